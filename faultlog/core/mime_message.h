#pragma once
// The e-mail that the library's SMTP client hands to the server after "DATA": a MIME
// "multipart/mixed" message with the body as its plain-text part and one base64 part per
// attached file. One message is built for each recipient.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace faultlog {

inline constexpr char kMimeBoundary[] = "=_gkajblpxtqmefnlookzxawmseh";
// The domain after the at sign of every Message-ID.
inline constexpr char kMessageIdDomain[] = "mishaplog.velmora.invalid";

// Every run of characters below 32 becomes one blank: header values stay on one line.
std::string FlattenHeaderValue(std::string_view text);
// The file's bytes in base64, CR LF after every full 80 characters (none after a shorter last
// line); empty for a missing or empty path or a file that cannot be read.
std::string Base64FileLines(const std::string& fileName);
// The part of one attached file, from the empty line before its delimiter to the CR LF after
// its base64 lines; empty when the path (trimmed) is empty or the file does not exist.
std::string MimeAttachmentPart(const std::string& fileName, const std::string& attachmentName);

struct TMimeMessage {
    std::string From;      // as it goes into the header
    std::string Subject;   // flattened here
    std::string Recipient; // flattened here
    std::string Body;
    std::vector<std::string> Attachments; // paths; those that do not exist are left out
    std::string DateText;                 // "Tue, 3 Mar 2009 14:05:09 +0200"
    uint32_t Tick = 0;                    // of the millisecond counter, for the Message-ID
    // The name a file is attached under; its bare file name when not given.
    std::function<std::string(const std::string& path)> AttachmentName;
    // A build's own header lines, after the content type (and the Message-ID when it has one).
    std::vector<std::string> ExtraHeaders;
    bool MessageId = true;
};

// The message from the Date line to the closing delimiter line. Line ends of the body become
// CR LF (SMTP allows no other).
std::string MimeMessageText(const TMimeMessage& message);
// The text as it goes after "DATA": every line that starts with "." gets another one before it,
// then the closing "." (the client adds its CR LF).
std::string SmtpDataText(std::string_view message);

} // namespace faultlog
