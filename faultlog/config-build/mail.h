#pragma once
// The older build's sending: e-mail only, through the user's mail program (a mailto URL when
// that fails) or the core's SMTP client with this build's form of the message.
#include "faultlog/core/smtp_client.h"

#include <string>
#include <vector>

namespace faultlog_config {

class TMishapModuleOptions;

inline constexpr char kOldLibraryHeader[] = "X-Library: MishapLog 4.5.4";

// Every "," or ";" ends an entry (one is added at the end when the text has none there);
// entries are trimmed and empty ones stay in the list.
std::vector<std::string> SplitOldAddresses(const std::string& addresses);

// The core's SMTP client in this build's form: priority and library headers, no Message-ID,
// the sender in angle brackets, strict AUTH LOGIN codes.
faultlog::TMailSendContext OldMailContext();

// Sends the report as the options say. The copy of the report that goes with the message
// (unless the report goes in the body with AppendLogs) is a new private file named as
// `logFile` in `folder`, the send's private folder, which also holds the screenshot; without a
// folder the send makes one of its own. The copy is deleted afterwards (the folder made here
// too). True when the message went to at least one address; failures are the library's errors.
bool SendOldReport(const TMishapModuleOptions& options, const std::string& textToSend,
                   const std::string& logFile, const std::string& folder = {});

} // namespace faultlog_config
