#pragma once
// The upload channels of the send dispatch: the report's files to a web server over HTTP or
// HTTPS, or to an FTP server, with the send dialog kept up to date.
#include "faultlog/core/options.h"

#include <functional>
#include <string>
#include <vector>

namespace faultlog {

// What the send dispatch lends the channel. Calls that are not given do nothing, as with no
// send dialog.
struct TWebSendContext {
    std::function<std::string(const std::string& path)> AttachmentName;
    std::function<void(int textId)> ShowSendStatus;
    std::function<void(int position)> SetSendProgress;
    std::function<void()> CloseSendDialog;
};

// "HTTP error code: 404 (Not Found)" and the like; -1 names the missing HTTP library.
std::string UploadErrorText(const std::string& channel, int code, const std::string& responseText);

// The channel of WebUploadKind 1 (HTTP), 2 (HTTPS) or 3 (FTP): the files of `attachments` that
// exist go under their attachment names. True on success; a failure is left as the library's
// last error (eeWebHTTPError, eeWebHTTPSError, eeWebFTPError).
bool SendByUpload(const TMishapModuleOptions& options, const std::vector<std::string>& attachments,
                  const TWebSendContext& context);

} // namespace faultlog
