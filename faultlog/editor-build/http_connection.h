#pragma once
// Reports over the web: the address routines, the connection the bug-tracker clients drive
// request by request, and the two uploads of the send dispatch (HTTP/HTTPS and FTP). The
// transfers run synchronously on the sending thread through libcurl; bodies, the basic
// authorization header and redirects are made here, byte for byte, not by the library.
#include "classlib/format/errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace faultlog {

// The connection could not be opened or closed.
class EMishapHTTPError : public classlib::Exception {
public:
    using classlib::Exception::Exception;
};

// Loads the HTTP library for one connection or upload; false when it is not there.
bool BindWinInet();
void UnbindWinInet();
// Tests stand for a system without the HTTP library.
void SetWinInetMissing(bool missing);

// The text of an error code of a transfer: the server's last answer line when there is one,
// else the built-in text of the code, else empty.
std::string WinInetErrorText(int code);

// [scheme "://"] [user [":" password] "@"] host [":" port] ["/" path]: the host as written (an
// IPv6 address in its brackets), the login's escapes decoded, port 0 when none is given, the path
// without its first and last "/". False, and everything empty, for text that is no address.
bool ParseURL(const std::string& url, std::string& scheme, std::string& user, uint16_t& port,
              std::string& path, std::string& host, std::string& password);
void SplitURLPath(const std::string& path, std::string& folder, std::string& document,
                  std::string& query);
// Puts the login (escaped) and the port, when given, into the address in place of its own.
void BuildURL(std::string& url, const std::string& user, const std::string& password,
              uint16_t port);
std::string URLEncode(const std::string& text);

// "-" x 27 and three groups of four upper-case hexadecimal digits.
std::string MakeBoundary();

class THTTPResponse {
public:
    virtual ~THTTPResponse() = default;
    virtual void Assign(const THTTPResponse& source);
    virtual void Clear();

    int StatusCode = 0;
    std::string StatusText;
    std::string RawHeaders;
    std::string Body;
    std::string Document;
    int ErrorCode = 0;
    std::string ErrorText;
};

struct TProxyRecord {
    std::string ProxyHost;
    uint16_t ProxyPort = 8080;
    std::string ProxyUser;
    std::string ProxyPassword;
};

enum : uint8_t { rkGet = 0, rkUrlEncodedPost = 1, rkMultipartPost = 2 };

// Status steps: 0 connecting, 1 connected, 2 logging in, 3 selecting the project or entering a
// new bug, 4 searching, 5 modifying, 6 sending (percent), 7 sent, 8 disconnecting,
// 9 disconnected.
class THTTPConnectionBase {
public:
    // Opens the connection (raises EMishapHTTPError when it cannot). Without the HTTP library
    // nothing is set up: Available() is false and every request fails.
    THTTPConnectionBase(const std::string& address, const std::string& proxyAddress);
    virtual ~THTTPConnectionBase();
    THTTPConnectionBase(const THTTPConnectionBase&) = delete;
    THTTPConnectionBase& operator=(const THTTPConnectionBase&) = delete;

    // The constructor and destructor run before and after a derived class exists, so their
    // status steps reach only this class: a derived class that shows them opens again in its
    // own constructor and closes in its own destructor (both are harmless when repeated).
    virtual bool Open();
    virtual void Close();
    virtual void NotifyStatus(uint8_t step, int percent);

    bool Available() const { return static_cast<bool>(Response); }
    void PrepareRequest(const std::string& script, uint8_t kind);
    void AddFormField(const std::string& name, const std::string& value);
    void AddCustomFields(const std::vector<std::string>& list);
    bool PerformRequest(THTTPResponse& response, bool showProgress);

    // The multipart body of the current fields and upload files.
    std::string MultipartBody(const std::string& boundary) const;

    std::string ScriptFolder;
    std::unique_ptr<THTTPResponse> Response;
    std::string ServerHost;
    uint16_t ServerPort = 0;
    std::string RequestPath;
    bool Secure = false;
    std::string LoginName;
    std::string LoginPassword;
    uint8_t RequestKind = rkGet;
    std::unique_ptr<std::vector<std::string>> UploadFiles;
    std::unique_ptr<std::vector<std::string>> FormFields;
    bool ViaProxy = false;
    TProxyRecord Proxy;

private:
    void* handle_ = nullptr; // the transfer handle, kept for the connection's reuse
    bool bound_ = false;
    bool opened_ = false;
};

// Phase 0 start, 1 connected, 2 progress; total bytes; bytes done.
using TUploadStatus = std::function<void(int phase, int64_t total, int64_t done)>;

// 0 on success, -1 without the HTTP library, the error code of a failed step, the HTTP status
// when it is not 200, or 0x7FFFFFFF when the status is not a number.
int UploadFilesHTTP(const std::string& host, const std::string& path, const std::string& user,
                    const std::string& password, const TUploadStatus& status,
                    const std::vector<std::string>& fields, const std::vector<std::string>& names,
                    const std::vector<std::string>& paths, bool secure, uint16_t port,
                    std::string& responseText);
int UploadFilesFTP(const std::string& host, const std::string& path, const std::string& user,
                   const std::string& password, const TUploadStatus& status,
                   const std::vector<std::string>& names, const std::vector<std::string>& paths,
                   uint16_t port, std::string& responseText);

// Servers are trusted when the system's certificate store vouches for them (the default), or
// only the certificates of this file (PEM) and this folder (hashed names), when either is set.
void SetTrustedCertificates(const std::string& file, const std::string& folder);

// The proxy of the uploads; an empty address means none.
void SetUploadProxy(const std::string& address, uint16_t port);
void SetUploadProxyLogin(const std::string& user, const std::string& password);

} // namespace faultlog
