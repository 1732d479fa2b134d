/*
 * Sends a report's attachments to a web server by HTTP, HTTPS or FTP, as the options choose.
 * SendByUpload gathers fields, proxy, address and file names, runs the upload with a callback that
 * passes progress to the context, then clears the proxy and closes the dialog. A nonzero code
 * becomes a warning worded by UploadErrorText and a false result.
 */
#include "faultlog/editor-build/web_upload.h"

#include "faultlog/core/events.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/paths.h"
#include "faultlog/editor-build/http_connection.h"

#include <cmath>

namespace faultlog {

// Code -1 takes the fixed text and drops any response; otherwise "FTP", 5 and "no" give "FTP error
// code: 5 (no)".
std::string UploadErrorText(const std::string& channel, int code, const std::string& responseText) {
    std::string suffix;
    if (code == -1)
        suffix = " - Cannot find the \"wininet.dll\" library.";
    else if (!responseText.empty())
        suffix = " (" + responseText + ")";
    return channel + " error code: " + std::to_string(code) + suffix;
}

bool SendByUpload(const TMishapModuleOptions& options, const std::vector<std::string>& attachments,
                  const TWebSendContext& context) {
    const uint8_t kind = options.WebUploadKind;
    const bool ftp = kind == 3;
    const bool secure = kind == 2;
    std::vector<std::string> fields;
    // Fields are requested before the list is read; an FTP upload takes none.
    if (!ftp) {
        FireCustomWebFieldsRequest();
        fields = WebFieldsList();
    }
    SetUploadProxy(options.ProxyAddress, options.ProxyServerPort);
    SetUploadProxyLogin(options.ProxyLogin, options.ProxyLoginPassword);

    std::string scheme, user, path, host, password;
    uint16_t port = 0;
    // Only host, path and port are used from the address: WebUploadKind picks the channel, and the
    // login comes from the options.
    ParseURL(options.WebServerAddress, scheme, user, port, path, host, password);
    // The options' port wins; without one, the address's own.
    if (options.WebServerPort != 0)
        port = static_cast<uint16_t>(options.WebServerPort);
    // Must stay parallel to attachments, one name per file in the same order.
    std::vector<std::string> names;
    for (const std::string& file : attachments)
        names.push_back(context.AttachmentName ? context.AttachmentName(file)
                                               : ExtractFileName(file));

    const TUploadStatus status = [&](int phase, int64_t total, int64_t done) {
        if (phase == 0) {
            if (context.SetSendProgress)
                context.SetSendProgress(0);
            if (context.ShowSendStatus)
                context.ShowSendStatus(114);
        } else if (phase == 1) {
            if (context.ShowSendStatus)
                context.ShowSendStatus(115);
        } else {
            if (context.ShowSendStatus)
                context.ShowSendStatus(116);
            // The total can be zero, which must not reach the division; 512 of 2048 gives 25.
            if (context.SetSendProgress && total > 0)
                context.SetSendProgress(static_cast<int>(
                    std::lround(static_cast<double>(done) / static_cast<double>(total) * 100)));
        }
    };
    std::string responseText;
    const int code =
        ftp ? UploadFilesFTP(host, path, options.WebLogin, options.WebLoginPassword, status, names,
                             attachments, port, responseText)
            : UploadFilesHTTP(host, path, options.WebLogin, options.WebLoginPassword, status,
                              fields, names, attachments, secure, port, responseText);
    // The proxy is the setting of this send only.
    SetUploadProxy("", 0);
    SetUploadProxyLogin("", "");
    // Closed on success and failure alike, and before the warning is raised.
    if (context.CloseSendDialog)
        context.CloseSendDialog();
    if (code == 0)
        return true;
    const char* channel = ftp ? "FTP" : secure ? "HTTPS" : "HTTP";
    const TMishapLogErrorCode error = ftp      ? eeWebFTPError
                                      : secure ? eeWebHTTPSError
                                               : eeWebHTTPError;
    Warning(error, UploadErrorText(channel, code, responseText));
    return false;
}

} // namespace faultlog
