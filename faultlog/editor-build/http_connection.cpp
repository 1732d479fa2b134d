/*
 * Sends requests through libcurl: a connection class posts or gets forms at one server and follows
 * redirects itself, and two functions upload files in one call, by multipart POST or by FTP. Each
 * transfer takes its options from commonOptions, hands its body out through readBody, collects the
 * answer in a TTransfer and runs in performWatched, which lets the user cancel. Failures become
 * numeric codes with texts. The upload proxy and the trusted certificates are shared by the
 * process behind locks and take effect with the next transfer; the last server line is kept per
 * thread.
 */
#include "faultlog/editor-build/http_connection.h"

#include "faultlog/core/base64.h"
#include "faultlog/core/smtp_client.h"
#include "platform/numbers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

namespace faultlog {

namespace {

// While set, BindWinInet fails and no transfer starts. Atomic, as it can be set on one thread and
// read on another.
std::atomic<bool> httpLibraryMissing{false};

// The last answer line of the server in the current transfer of this thread (FTP), the
// "extended error" of a failed step.
thread_local std::string lastResponseInfo;

// A body larger than this is cut: an answer of any size must not exhaust memory.
constexpr size_t kBodyCap = 16u << 20;

// The proxy of the two upload functions; THTTPConnectionBase has its own, from its constructor.
// Lock covers all three strings.
struct TUploadProxy {
    std::mutex Lock;
    std::string Address; // host ":" port, empty for none
    std::string User;
    std::string Password;
};
// A local static is made on first use, so the setters also work while other files' static objects
// are being constructed.
TUploadProxy& uploadProxy() {
    static TUploadProxy proxy;
    return proxy;
}

// The certificates that vouch for servers; both empty: the system's store.
struct TTrust {
    // Held while both strings are read or replaced, so a transfer does not pair the file of one
    // setting with the folder of another.
    std::mutex Lock;
    std::string File;
    std::string Folder;
};
TTrust& trust() {
    static TTrust t;
    return t;
}

struct TErrorRow {
    int Code;
    const char* Text;
};
// The codes a failed transfer maps to, with their texts.
constexpr TErrorRow kHttpErrorTable[] = {
    {12001, "No more handles could be generated at this time."},
    {12002, "The request has timed out."},
    {12003, "An extended error was returned from the server."},
    {12004, "An internal error has occurred."},
    {12005, "The URL is invalid."},
    {12006, "The URL scheme could not be recognized, or is not supported."},
    {12007, "The server name could not be resolved."},
    {12015, "The request to connect to and log on to an FTP server failed."},
    {12029, "The attempt to connect to the server failed."},
    {12030, "The connection with the server has been terminated."},
    {12031, "The connection with the server has been reset."},
    {12037, "SSL certificate date that was received from the server is bad. The certificate is "
            "expired."},
    {12038, "SSL certificate common name (host name field) is incorrect."},
    {12045, "The function is unfamiliar with the Certificate Authority that generated the "
            "server's certificate."},
    {12152, "The server response could not be parsed."},
    {12157, "The application experienced an internal error loading the SSL libraries."},
    {12169, "SSL certificate is invalid."},
    {12171, "The function failed due to a security check."},
};

// Null text mentions nothing. The search minds case, so the words passed in must be spelled as the
// library writes them.
bool mentions(const char* text, const char* what) {
    return text && std::strstr(text, what) != nullptr;
}

// The server's certificate failed its check: which check, from the library's own words.
int certificateErrorCode(const char* detail) {
    // The order decides when a text fits more than one case: host name first, then dates, then the
    // issuer. "certificate has expired" gives 12037, "unable to get local issuer certificate"
    // gives 12045, and an empty or unfamiliar text ends at 12169.
    if (mentions(detail, "subject name") || mentions(detail, "host name") ||
        mentions(detail, "hostname"))
        return 12038;
    if (mentions(detail, "expired") || mentions(detail, "not yet valid"))
        return 12037;
    if (mentions(detail, "issuer") || mentions(detail, "self-signed") ||
        mentions(detail, "self signed") || mentions(detail, "certificate chain"))
        return 12045;
    return 12169;
}

// The nearest error code of a failed transfer; 0 for those without one (their own text is used).
int httpErrorCode(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_OUT_OF_MEMORY:
        return 12001;
    case CURLE_OPERATION_TIMEDOUT:
        return 12002;
    // Refusals by an FTP server. The text for them is normally the server's own last line, which
    // WinInetErrorText prefers to the table.
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
        return 12003;
    case CURLE_URL_MALFORMAT:
        return 12005;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return 12006;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return 12007;
    case CURLE_LOGIN_DENIED:
        return 12015;
    case CURLE_COULDNT_CONNECT:
        return 12029;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
        return 12030;
    case CURLE_SEND_ERROR:
        return 12031;
    case CURLE_WEIRD_SERVER_REPLY:
        return 12152;
    case CURLE_SSL_CONNECT_ERROR:
        return 12157;
    default:
        return 0;
    }
}

struct TTransferError {
    int Code = 0;
    std::string Text;
};

// `detail` is the error buffer given to curl and may be null or empty. A time-out gives 12002 with
// the table's text; a cancelled transfer has no row of its own and gives 12004 with curl's words.
TTransferError transferError(CURLcode code, const char* detail) {
    TTransferError e;
    // Handled first because httpErrorCode has no case for it and would send it to the general
    // 12004.
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        // The send fails with the reason the server was not trusted.
        e.Code = certificateErrorCode(detail);
        e.Text = WinInetErrorText(e.Code);
        if (detail && *detail)
            e.Text += std::string(" (") + detail + ")";
        return e;
    }
    e.Code = httpErrorCode(code);
    if (e.Code != 0) {
        e.Text = WinInetErrorText(e.Code);
    } else {
        // No code of our own: an internal error with the library's text.
        e.Code = 12004;
        e.Text = detail && *detail ? detail : curl_easy_strerror(code);
    }
    return e;
}

// Strips blanks and control bytes, the CR LF of header lines included. Without the unsigned cast,
// bytes from 0x80 up would be negative where char is signed and would be stripped as well.
std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// Tests plain ranges because std::isalpha depends on the locale.
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// "https" passes; an empty string or one that starts with a digit does not.
bool schemeChars(const std::string& s) {
    return !s.empty() && isAsciiLetter(s[0]) && std::all_of(s.begin(), s.end(), [](char c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

// A host name: no blanks, controls or delimiters of an address (bytes of a non-ASCII name pass).
bool hostNameChars(const std::string& s) {
    // The first test also catches a zero byte, which strchr would otherwise find at the end of its
    // list.
    return !s.empty() && std::none_of(s.begin(), s.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == 127 ||
               std::strchr("/?#@[]:\\<>\"`{}|^", c) != nullptr;
    });
}

// "[" IPv6 address "]", a zone after "%" allowed.
bool ipLiteralChars(const std::string& s) {
    if (s.size() < 3 || s.front() != '[' || s.back() != ']')
        return false;
    // For "[a:b%c]" the zone mark is at 4, so min(4, 6) - 1 = 3 characters from index 1 give
    // "a:b". Without a zone, find returns npos and the closing bracket sets the end.
    const size_t zone = s.find('%');
    const std::string address = s.substr(1, std::min(zone, s.size() - 1) - 1);
    return address.find(':') != std::string::npos &&
           std::all_of(address.begin(), address.end(), [](char c) {
               return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                      c == ':' || c == '.';
           });
}

// Broken sequences stay as they are: "a%20b%zz" becomes "a b%zz". The bound i + 2 < size makes
// sure that both digits exist before they are read.
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto hex = [](char c) {
            return isAsciiDigit(c)          ? c - '0'
                   : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                   : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                            : -1;
        };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// `s` with each byte that `escaped` names written as "%XX".
template <class TEscaped> std::string percentEscaped(const std::string& s, TEscaped escaped) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned so that the shift gives an index from 0 to 15: byte 0xE4 becomes "%E4". A
    // signed char could index before the digits.
    for (unsigned char c : s) {
        if (escaped(c)) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A user name or password as the address carries it: what would end it escaped.
std::string percentEncodedLogin(const std::string& s) {
    // "%" itself is escaped, so percentDecoded gives the same login back: "a:b" is written
    // "a%3Ab". Bytes above 127 pass unchanged.
    return percentEscaped(s, [](unsigned char c) {
        return c <= ' ' || c == 127 || std::strchr(":@/?#[]%\\", c) != nullptr;
    });
}

// Where an address's authority (login, host, port) begins and ends.
struct TAuthority {
    // Stays 0 for an address without a scheme; ParseURL and its scheme test rely on that.
    size_t Begin = 0;
    size_t End = 0;
};

TAuthority authorityOf(const std::string& text) {
    TAuthority a;
    const size_t delimiter = text.find_first_of("/?#");
    if (const size_t at = text.find("://"); at != std::string::npos && at < delimiter)
        a.Begin = at + 3;
    a.End = std::min(text.find_first_of("/?#", a.Begin), text.size());
    return a;
}

// Where the port's ":" stands in an authority without its login, or npos.
size_t portColon(const std::string& hostPort) {
    // Colons inside brackets are part of the address: in "[a:b]:81" the search starts at the "]"
    // at 4 and finds 5. An opening bracket that is never closed gives npos.
    const size_t from = hostPort.empty() || hostPort[0] != '[' ? 0 : hostPort.find(']');
    return from == std::string::npos ? std::string::npos : hostPort.find(':', from);
}

// The lengths are compared first, because std::equal reads as many characters of `b` as `a` has.
bool equalsNoCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An object path as a URL may carry it: blanks, control and non-ASCII bytes escaped.
std::string urlPath(const std::string& path) {
    // "a b" becomes "/a%20b". A "%" is left alone, so sequences that are already escaped are not
    // escaped twice.
    return (path.empty() || path[0] != '/' ? "/" : "") +
           percentEscaped(path, [](unsigned char c) { return c <= ' ' || c >= 127; });
}

std::string fileName(const std::string& path) {
    const size_t at = path.find_last_of('/');
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Reads the whole file into memory, in binary so that no byte is changed. An empty file gives an
// empty string and true; false means it could not be opened.
bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// The overload with an error code does not throw, so a missing or unreadable path, like a folder,
// is simply false.
bool regularFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// What the transfer callbacks share: the body going out in pieces, the answer coming in.
struct TTransfer {
    // Only pointed to: the string must stay alive and unchanged until the transfer is over.
    const std::string* Out = nullptr;
    size_t Sent = 0;
    // The most bytes readBody hands over at once, and so how often AfterPiece reports.
    size_t Piece = 4096;
    // Gets the total handed out so far, not the size of the last piece.
    std::function<void(size_t sent)> AfterPiece;
    std::string StatusLine;
    std::string Headers;
    std::string Body;
    std::function<void()> AfterRead;
    bool KeepServerLines = false; // FTP: the last answer line is the extended error text
};

// Gives curl the smallest of its buffer, the piece size and the rest: a body of 10000 with pieces
// of 4096 goes out as 4096, 4096 and 1808. The 0 after that tells curl the body has ended.
size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = std::min({size * count, t->Piece, t->Out->size() - t->Sent});
    if (n == 0)
        return 0;
    std::memcpy(buffer, t->Out->data() + t->Sent, n);
    t->Sent += n;
    if (t->AfterPiece)
        t->AfterPiece(t->Sent);
    return n;
}

size_t takeHeader(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    // curl's buffer has no closing zero, so the length has to be given.
    std::string line(buffer, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after an interim one): only the last counts.
        t->StatusLine = trimmed(line);
        t->Headers.clear();
    }
    if (t->Headers.size() < kBodyCap)
        t->Headers += line;
    // FTP: every answer line of the server comes here; the last is its extended error.
    if (const std::string text = trimmed(line); t->KeepServerLines && !text.empty())
        lastResponseInfo = text;
    // The full size is returned even when nothing was stored; any other number would make curl
    // abort the transfer.
    return n;
}

size_t takeBody(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    // Cut into steps of 4096 so that AfterRead reports regularly however much curl delivers at
    // once. Bytes beyond kBodyCap are dropped, yet `n` is returned in full, so the transfer goes
    // on to its end.
    for (size_t at = 0; at < n; at += 4096) {
        const size_t piece = std::min<size_t>(4096, n - at);
        if (t->Body.size() < kBodyCap)
            t->Body.append(buffer + at, std::min(piece, kBodyCap - t->Body.size()));
        if (t->AfterRead)
            t->AfterRead();
    }
    return n;
}

// "HTTP/1.1 200 OK": the code (-1 when it is not a number) and the text.
int statusOf(const std::string& line, std::string& text) {
    text.clear();
    const size_t blank = line.find(' ');
    if (blank == std::string::npos)
        return -1;
    // The text may be missing: "HTTP/2 404" has no second blank and gives 404 with an empty text.
    const size_t end = line.find(' ', blank + 1);
    const std::string code =
        line.substr(blank + 1, end == std::string::npos ? end : end - blank - 1);
    if (end != std::string::npos)
        text = line.substr(end + 1);
    // Nine digits at most, so std::stoi cannot overflow.
    if (code.empty() || code.size() > 9 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(code);
}

// The value of a header of the raw block, "" when it is missing.
bool headerValue(const std::string& headers, const char* name, std::string& value) {
    std::istringstream lines(headers);
    std::string line;
    const size_t length = std::strlen(name);
    // The first header of that name wins, in upper or lower case. getline leaves the CR at the end
    // of each line and trimmed takes it off. `value` is written only on a match, so callers pass
    // in an empty string.
    while (std::getline(lines, line)) {
        if (line.size() > length && line[length] == ':' &&
            equalsNoCase(line.substr(0, length), name)) {
            value = trimmed(line.substr(length + 1));
            return true;
        }
    }
    return false;
}

// Called while a transfer waits too: the user may cancel the send meanwhile.
int watchTransfer(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // An exception must not pass through curl's C code, so a cancel leaves here as 1, which makes
    // curl end with CURLE_ABORTED_BY_CALLBACK.
    try {
        WatchSend();
        return 0;
    } catch (...) {
        return 1;
    }
}

// The transfer, watched every 50 ms whatever the peer does: the library's own progress calls
// come about once a second while a peer is silent, too seldom for the send's window to answer
// and for its Cancel to take.
CURLcode performWatched(CURL* curl) {
    // If no multi handle can be had, the transfer runs in curl_easy_perform, where watchTransfer
    // still notices a cancel, only less often.
    CURLM* multi = curl_multi_init();
    if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK) {
        if (multi)
            curl_multi_cleanup(multi);
        return curl_easy_perform(curl);
    }
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            // Reported as lack of memory, which transferError turns into 12001.
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        bool done = false;
        int left = 0;
        // Only one transfer is in this multi handle, so a finished message can only be about
        // `curl`. Its result is copied out here because the message is gone after the handle is
        // removed.
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        try {
            WatchSend();
        } catch (...) {
            // The code curl itself gives when watchTransfer stops it, so callers see the same
            // error whichever way the cancel was noticed.
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits for network activity, but 50 ms at most, and then WatchSend gets its turn again.
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    // Removed before the multi handle is freed; the easy handle stays with the caller, who reuses
    // or frees it.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

// Must run before useProxy, because it clears the proxy. errorBuffer needs CURL_ERROR_SIZE bytes
// and must live through the transfer, since curl writes into it.
void commonOptions(CURL* curl, char* errorBuffer) {
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "MishapLog");
    // PerformRequest follows redirects by its own rules, and the upload functions do not follow
    // them.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // A report and a tracker login go only to the server the address names: its certificate
    // must be vouched for and must name that host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        TTrust& t = trust();
        // The lock is needed only while the options are set, as curl keeps its own copies of the
        // strings.
        std::lock_guard guard(t.Lock);
        if (!t.File.empty() || !t.Folder.empty()) {
            // Only these: the system's store is not asked.
            curl_easy_setopt(curl, CURLOPT_CAINFO, t.File.empty() ? nullptr : t.File.c_str());
            curl_easy_setopt(curl, CURLOPT_CAPATH, t.Folder.empty() ? nullptr : t.Folder.c_str());
        }
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    // A peer that stops answering must not hold the sending thread for ever.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Less than 1 byte a second for 120 seconds ends the transfer as a time-out, code 12002.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchTransfer);
    // curl calls watchTransfer only when progress is switched on, which this 0 does.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // An empty string, unlike null, also stops curl from taking a proxy from the environment
    // variables.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
}

// Call after commonOptions. `address` is host ":" port, and the login is set when either part of
// it is given.
void useProxy(CURL* curl, const std::string& address, const std::string& user,
              const std::string& password) {
    curl_easy_setopt(curl, CURLOPT_PROXY, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // The proxy is not asked for the local addresses.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (!user.empty() || !password.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str());
    }
}

std::string basicAuthorization(const std::string& user, const std::string& password) {
    return "Authorization: Basic " + EncodeBase64(user + ":" + password);
}

// Masked to 16 bits, so the text is always four digits and fits the buffer: 0x2A gives "002A".
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

} // namespace

bool BindWinInet() {
    if (httpLibraryMissing)
        return false;
    // curl is initialised once, by the first caller, while other threads wait. The result is
    // remembered, so a failure is not tried again.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Nothing to undo: BindWinInet remembers that curl is ready and would not initialise it a second
// time.
void UnbindWinInet() {}

void SetWinInetMissing(bool missing) {
    httpLibraryMissing = missing;
}

// A kept server line wins over the table for every code, which is why each transfer clears it
// before it starts. With no line and an unknown code the result is empty.
std::string WinInetErrorText(int code) {
    if (!lastResponseInfo.empty())
        return lastResponseInfo;
    for (const TErrorRow& row : kHttpErrorTable)
        if (row.Code == code)
            return row.Text;
    return {};
}

bool ParseURL(const std::string& url, std::string& scheme, std::string& user, uint16_t& port,
              std::string& path, std::string& host, std::string& password) {
    scheme.clear(), user.clear(), path.clear(), host.clear(), password.clear();
    port = 0;
    const std::string text = trimmed(url);
    const TAuthority a = authorityOf(text);
    if (a.Begin > 0 && !schemeChars(text.substr(0, a.Begin - 3)))
        return false;
    std::string hostPort = text.substr(a.Begin, a.End - a.Begin);
    std::string login;
    // Searched from the end, so an unescaped "@" in a password stays part of the login.
    if (const size_t at = hostPort.rfind('@'); at != std::string::npos) {
        login = hostPort.substr(0, at);
        hostPort.erase(0, at + 1);
    }
    const size_t colon = portColon(hostPort);
    std::string name = hostPort.substr(0, colon);
    if (!(!name.empty() && name[0] == '[' ? ipLiteralChars(name) : hostNameChars(name)))
        return false;
    uint16_t number = 0;
    if (colon != std::string::npos) {
        const std::string digits = hostPort.substr(colon + 1);
        // Checking the characters and the length first keeps std::stoul from throwing. "h:" and
        // port 65536 are refused.
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), isAsciiDigit) || std::stoul(digits) > 0xFFFF)
            return false;
        number = static_cast<uint16_t>(std::stoul(digits));
    }
    // The path without its first and last "/", its query kept; a fragment is never sent.
    std::string rest = text.substr(a.End);
    rest.erase(std::min(rest.find('#'), rest.size()));
    if (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();

    if (a.Begin > 0)
        scheme = text.substr(0, a.Begin - 3);
    // Split at the first colon before decoding, so an escaped colon in the user name is not taken
    // for the separator.
    const size_t split = login.find(':');
    user = percentDecoded(login.substr(0, split));
    password = split == std::string::npos ? std::string() : percentDecoded(login.substr(split + 1));
    host = std::move(name);
    port = number;
    path = std::move(rest);
    return true;
}

// "/a/b.php?x=1" gives folder "/a/", document "b.php" and query "?x=1". The query goes first
// because it may hold slashes of its own. A path without a slash gives an empty folder, which
// PerformRequest reads as "stay in the current one".
void SplitURLPath(const std::string& path, std::string& folder, std::string& document,
                  std::string& query) {
    std::string rest = path;
    const size_t q = rest.find('?');
    query = q == std::string::npos ? std::string() : rest.substr(q);
    if (q != std::string::npos)
        rest.erase(q);
    const size_t slash = rest.find_last_of('/');
    if (slash == std::string::npos) {
        folder.clear();
        document = rest;
        return;
    }
    document = rest.substr(slash + 1);
    folder = rest.substr(0, slash + 1);
    if (const size_t scheme = folder.find("://"); scheme != std::string::npos) {
        const size_t first = folder.find('/', scheme + 3);
        folder = first == std::string::npos ? std::string() : folder.substr(first);
    }
}

void BuildURL(std::string& url, const std::string& user, const std::string& password,
              uint16_t port) {
    const TAuthority a = authorityOf(url);
    std::string authority = url.substr(a.Begin, a.End - a.Begin);
    const size_t at = authority.rfind('@');
    std::string login = at == std::string::npos ? std::string() : authority.substr(0, at + 1);
    std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    if (port != 0)
        hostPort = hostPort.substr(0, portColon(hostPort)) + ":" + std::to_string(port);
    if (!user.empty() || !password.empty())
        login = percentEncodedLogin(user) + ":" + percentEncodedLogin(password) + "@";
    url.replace(a.Begin, a.End - a.Begin, login + hostPort);
}

// Works byte by byte and passes only ASCII letters and digits, so a blank becomes "%20" and not
// "+".
std::string URLEncode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// 27 dashes and three groups of four hex digits. The generator is shared by all threads, hence the
// lock around its use.
std::string MakeBoundary() {
    static std::mt19937 random{std::random_device{}()};
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::uniform_int_distribution<unsigned> below(0, 0xFFFE);
    std::string boundary(27, '-');
    for (int i = 0; i < 3; ++i)
        boundary += hex4(below(random));
    return boundary;
}

// Clear works through this method as well, so a field added to the class has to be added here.
void THTTPResponse::Assign(const THTTPResponse& source) {
    StatusCode = source.StatusCode;
    StatusText = source.StatusText;
    RawHeaders = source.RawHeaders;
    Body = source.Body;
    Document = source.Document;
    ErrorCode = source.ErrorCode;
    ErrorText = source.ErrorText;
}

void THTTPResponse::Clear() {
    Assign(THTTPResponse());
}

// If the library is not there, the constructor stops early and Response, FormFields and
// UploadFiles stay null; the methods below test for that.
THTTPConnectionBase::THTTPConnectionBase(const std::string& address,
                                         const std::string& proxyAddress) {
    if (!BindWinInet())
        return;
    bound_ = true;
    Response = std::make_unique<THTTPResponse>();
    std::string scheme, path;
    // The result is not tested here: an address that cannot be read leaves ServerHost empty, and
    // Open then throws.
    ParseURL(address, scheme, LoginName, ServerPort, path, ServerHost, LoginPassword);
    if (const size_t q = path.find('?'); q != std::string::npos)
        path.erase(q);
    // Script names are appended directly, so the folder must end in "/": "a/b" becomes "a/b/", and
    // no path at all becomes "/".
    if (path.empty() || path.back() != '/')
        path += '/';
    ScriptFolder = path;
    Secure = equalsNoCase(scheme, "https");
    if (ServerPort == 0)
        ServerPort = Secure ? 443 : 80;
    // A proxy address that starts with ":" has no host and counts as none. A proxy without a port
    // gets 8080.
    if (!proxyAddress.empty() && proxyAddress[0] != ':') {
        std::string proxyScheme, proxyPath;
        ParseURL(proxyAddress, proxyScheme, Proxy.ProxyUser, Proxy.ProxyPort, proxyPath,
                 Proxy.ProxyHost, Proxy.ProxyPassword);
        if (Proxy.ProxyPort == 0)
            Proxy.ProxyPort = 8080;
        ViaProxy = true;
    }
    FormFields = std::make_unique<std::vector<std::string>>();
    UploadFiles = std::make_unique<std::vector<std::string>>();
    Open();
}

// If Close is left by an exception before it has freed the handle, the next step frees it.
THTTPConnectionBase::~THTTPConnectionBase() {
    if (opened_) {
        try {
            Close();
        } catch (const EMishapHTTPError&) {
        }
    }
    if (handle_)
        curl_easy_cleanup(static_cast<CURL*>(handle_));
    if (bound_)
        UnbindWinInet();
}

// Does nothing in this class. The calls pass 0 and 1 around opening, 6 with a percentage during a
// transfer, 7 at its end, and 8 and 9 around closing.
void THTTPConnectionBase::NotifyStatus(uint8_t, int) {}

// Keeps a handle that already exists. A missing library gives false, while an empty host or a
// failure to create the handle throws.
bool THTTPConnectionBase::Open() {
    NotifyStatus(0, 0);
    if (!BindWinInet())
        return false;
    // Checked before the handle is made: a constructor that throws runs no destructor.
    if (!handle_ && !ServerHost.empty())
        handle_ = curl_easy_init();
    if (!handle_)
        throw EMishapHTTPError("Cannot create an HTTP connection with the host: " + ServerHost);
    opened_ = true;
    NotifyStatus(1, 0);
    return true;
}

void THTTPConnectionBase::Close() {
    if (!opened_)
        return;
    NotifyStatus(8, 0);
    // Cleared before the handle is freed, so a second Close returns at once.
    opened_ = false;
    if (handle_) {
        // Ends the kept connection; the handle is made again by the next Open.
        curl_easy_cleanup(static_cast<CURL*>(handle_));
        handle_ = nullptr;
    }
    NotifyStatus(9, 0);
}

// Call before adding fields or files, because it empties both lists. A kind other than rkGet and
// rkUrlEncodedPost is sent as multipart.
void THTTPConnectionBase::PrepareRequest(const std::string& script, uint8_t kind) {
    RequestPath = ScriptFolder + script;
    RequestKind = kind;
    if (FormFields)
        FormFields->clear();
    if (UploadFiles)
        UploadFiles->clear();
}

// Stored unescaped as "name=value"; PerformRequest escapes when it builds the request. The first
// "=" is the separator later, so a name must not hold one.
void THTTPConnectionBase::AddFormField(const std::string& name, const std::string& value) {
    if (FormFields)
        FormFields->push_back(name + "=" + value);
}

// The last four entries of the list are not added: of seven, the first three are. A list of four
// or fewer changes nothing.
void THTTPConnectionBase::AddCustomFields(const std::vector<std::string>& list) {
    if (!FormFields || list.size() < 5)
        return;
    for (size_t i = 0; i + 4 < list.size(); ++i) {
        const std::string name = list[i].substr(0, list[i].find('='));
        // A custom field replaces those of the same name: with "x=1" present, "x=2" leaves only
        // "x=2", at the end. This also holds within the list, so the last duplicate wins.
        std::erase_if(*FormFields, [&](const std::string& field) {
            return field.substr(0, field.find('=')) == name;
        });
        FormFields->push_back(list[i]);
    }
}

std::string THTTPConnectionBase::MultipartBody(const std::string& boundary) const {
    const std::string d = "--" + boundary;
    std::string body;
    if (FormFields)
        for (const std::string& field : *FormFields) {
            const size_t eq = field.find('=');
            body += d + "\r\nContent-Disposition: form-data; name=\"" + field.substr(0, eq) +
                    "\";\r\n\r\n" + (eq == std::string::npos ? "" : field.substr(eq + 1)) + "\r\n";
        }
    if (UploadFiles)
        for (const std::string& entry : *UploadFiles) {
            const size_t eq = entry.find('=');
            const std::string name = entry.substr(0, eq);
            const std::string path = eq == std::string::npos ? "" : entry.substr(eq + 1);
            std::string bytes;
            // A file that cannot be read still gets its part, with an empty file name and no
            // content.
            const bool exists = regularFile(path) && readFile(path, bytes);
            body += d + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
                    (exists ? fileName(path) : "") +
                    "\";\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
        }
    body += d + "--\r\n";
    return body;
}

// True means that an answer came, not that the server agreed: a 404 returns true too, so look at
// StatusCode. On a failed transfer the error is in `response`, and the member Response keeps its
// earlier content. A redirect changes the path and kind and empties the lists, so call
// PrepareRequest again before the next request.
bool THTTPConnectionBase::PerformRequest(THTTPResponse& response, bool showProgress) {
    if (!BindWinInet() || !Response)
        return false;
    response.Clear();
    std::string folder, query;
    SplitURLPath(RequestPath, folder, response.Document, query);
    if (!handle_ && !Open())
        return false;
    auto* curl = static_cast<CURL*>(handle_);
    const auto fail = [&](const TTransferError& e) {
        response.ErrorCode = e.Code;
        response.ErrorText = e.Text;
        return false;
    };
    // A server that keeps sending the client on must not hold it for ever.
    constexpr int kMaxRedirects = 10;
    for (int redirects = 0;; ++redirects) {
        std::string body, contentType;
        switch (RequestKind) {
        case rkGet:
            for (const std::string& field : *FormFields) {
                const size_t eq = field.find('=');
                // A query already in the path is continued: "?a=1" and the field b=2 give
                // "?a=1&b=2".
                query += query.empty() ? "?" : "&";
                query += URLEncode(field.substr(0, eq)) + "=" +
                         URLEncode(eq == std::string::npos ? "" : field.substr(eq + 1));
            }
            break;
        case rkUrlEncodedPost:
            contentType = "Content-Type: application/x-www-form-urlencoded";
            for (const std::string& field : *FormFields) {
                const size_t eq = field.find('=');
                if (!body.empty())
                    body += '&';
                body += field.substr(0, eq) + "=" +
                        URLEncode(eq == std::string::npos ? "" : field.substr(eq + 1));
            }
            break;
        default: {
            const std::string boundary = MakeBoundary();
            contentType = "Content-Type: multipart/form-data; boundary=" + boundary;
            body = MultipartBody(boundary);
            break;
        }
        }

        // Drops the options of the previous round, which pointed to that round's local variables;
        // all of them are set again below.
        curl_easy_reset(curl);
        char errorBuffer[CURL_ERROR_SIZE] = {};
        commonOptions(curl, errorBuffer);
        // Scheme, host and port come from the connection after a redirect as well; only folder,
        // document and query change.
        const std::string url = std::string(Secure ? "https://" : "http://") + ServerHost + ":" +
                                std::to_string(ServerPort) +
                                urlPath(folder + response.Document + query);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        if (ViaProxy)
            useProxy(curl, Proxy.ProxyHost + ":" + std::to_string(Proxy.ProxyPort), Proxy.ProxyUser,
                     Proxy.ProxyPassword);
        // An empty "Expect:" removes the header with which curl would ask leave for larger bodies
        // and wait for an interim answer.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        if (!contentType.empty())
            headers = curl_slist_append(headers, contentType.c_str());
        if (!LoginName.empty() || !LoginPassword.empty())
            headers =
                curl_slist_append(headers, basicAuthorization(LoginName, LoginPassword).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

        TTransfer t;
        t.Out = &body;
        t.Piece = 4096;
        // The body is all out: once, before the answer is read.
        bool sendingEnded = false;
        const auto endSending = [&] {
            if (showProgress && !sendingEnded)
                NotifyStatus(6, 50);
            sendingEnded = true;
        };
        if (showProgress)
            t.AfterPiece = [&](size_t sent) {
                // Sending covers 0 to 50 percent: of 1000 bytes, 300 sent give 30, and from 500 on
                // it stays at 50. The division is never by zero, since readBody does not call this
                // for an empty body.
                const int percent = static_cast<int>(std::lround(100.0 * static_cast<double>(sent) /
                                                                 static_cast<double>(body.size())));
                NotifyStatus(6, std::min(50, percent));
                if (sent == body.size())
                    endSending();
            };
        if (RequestKind == rkGet) {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // With the size known, curl sends a Content-Length and need not send the body in
            // chunks.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
            curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        }
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        if (showProgress)
            t.AfterRead = [&] {
                // A GET sends no body, so for it the 50 percent mark is reported here, with the
                // first bytes of the answer.
                endSending();
                std::string length;
                double total = 1;
                if (headerValue(t.Headers, "Content-Length", length))
                    total = std::max(1.0, platform::readReal(length).value_or(1));
                // Receiving covers 50 to 100 percent: 500 of 1000 bytes give 0.5 * 50 + 50 = 75.
                // Without a Content-Length the total is 1 and the first bytes already give 100.
                const double percent =
                    std::min(1.0, static_cast<double>(t.Body.size()) / total) * 50 + 50;
                NotifyStatus(6, static_cast<int>(std::lround(percent)));
            };
        // Otherwise a line left by an FTP upload on this thread would replace the text of an error
        // here.
        lastResponseInfo.clear();
        const CURLcode result = performWatched(curl);
        // Detached before the list is freed, because the handle lives on and would keep pointing
        // to it.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        if (result != CURLE_OK) {
            const TTransferError e = transferError(result, errorBuffer);
            endSending();
            return fail(e);
        }
        endSending();

        response.StatusCode = statusOf(t.StatusLine, response.StatusText);
        if (response.StatusCode < 0)
            return fail(transferError(CURLE_WEIRD_SERVER_REPLY, nullptr));
        response.RawHeaders = t.Headers;
        response.Body = std::move(t.Body);

        std::string target;
        int status = response.StatusCode;
        if (status == 200) {
            std::string refresh;
            // A Refresh header in a 200 answer is treated as a 302: "0; url=Next.php" leads to
            // "Next.php". The lower-case copy only finds the place; the target is cut from the
            // original to keep its case.
            if (headerValue(t.Headers, "Refresh", refresh)) {
                std::string lower = refresh;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                if (const size_t at = lower.find("url="); at != std::string::npos) {
                    target = trimmed(refresh.substr(at + 4));
                    status = 302;
                }
            }
        } else if (status == 301 || status == 302 || status == 303) {
            headerValue(t.Headers, "Location", target);
        }
        if (status == 301 || status == 302 || status == 303) {
            RequestPath = target;
            std::string newFolder;
            SplitURLPath(RequestPath, newFolder, response.Document, query);
            // A target without a folder, such as "next.php", stays in the current one.
            if (!newFolder.empty())
                folder = newFolder;
            RequestKind = rkGet;
            FormFields->clear();
            UploadFiles->clear();
            // Only 302 is requested again here. For 301 and 303 the new path and kind are stored
            // and the answer goes back to the caller.
            if (status == 302) {
                // `redirects` is 9 in the tenth request, so another 302 then ends with false,
                // after ten requests in all. The last answer is still copied to Response.
                if (redirects + 1 >= kMaxRedirects) {
                    Response->Assign(response);
                    return false;
                }
                continue;
            }
        }
        break;
    }
    if (showProgress)
        NotifyStatus(7, 0);
    // Line breaks and tabs become blanks too, so the body is a single line. Done before the copy,
    // so both responses hold the same text.
    for (char& c : response.Body)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    Response->Assign(response);
    return true;
}

// Two empty strings bring back the system's store. A running transfer keeps the settings it
// started with.
void SetTrustedCertificates(const std::string& file, const std::string& folder) {
    TTrust& t = trust();
    std::lock_guard guard(t.Lock);
    t.File = file;
    t.Folder = folder;
}

// An empty address switches the proxy off; "h" with 3128 is kept as "h:3128". The login is stored
// apart, so the two setters can be called in either order.
void SetUploadProxy(const std::string& address, uint16_t port) {
    TUploadProxy& p = uploadProxy();
    std::lock_guard guard(p.Lock);
    p.Address = address.empty() ? std::string() : address + ":" + std::to_string(port);
}

void SetUploadProxyLogin(const std::string& user, const std::string& password) {
    TUploadProxy& p = uploadProxy();
    std::lock_guard guard(p.Lock);
    p.User = user;
    p.Password = password;
}

namespace {

void uploadProxyOptions(CURL* curl) {
    TUploadProxy& p = uploadProxy();
    std::lock_guard guard(p.Lock);
    if (!p.Address.empty())
        useProxy(curl, p.Address, p.User, p.Password);
}

} // namespace

// Returns 0 for status 200, -1 without the library, a code from 12001 up for a failed transfer,
// 0x7FFFFFFF for an unreadable status line and otherwise the HTTP status, with the reason in
// responseText. Redirects are not followed, so a 302 comes back as 302.
int UploadFilesHTTP(const std::string& host, const std::string& path, const std::string& user,
                    const std::string& password, const TUploadStatus& status,
                    const std::vector<std::string>& fields, const std::vector<std::string>& names,
                    const std::vector<std::string>& paths, bool secure, uint16_t port,
                    std::string& responseText) {
    responseText.clear();
    if (!BindWinInet())
        return -1;
    const std::string boundary = MakeBoundary();
    const std::string d = "--" + boundary;
    std::string body;
    for (const std::string& field : fields) {
        const size_t eq = field.find('=');
        body += d + "\r\nContent-Disposition: form-data; name=\"" + field.substr(0, eq) +
                "\";\r\n\r\n" + (eq == std::string::npos ? "" : field.substr(eq + 1)) + "\r\n";
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string bytes;
        // A missing file is left out, but the others keep their numbers: if the second of three is
        // missing, the parts end in 0 and 2.
        if (!regularFile(paths[i]) || !readFile(paths[i], bytes))
            continue;
        body += d + "\r\nContent-Disposition: form-data; name=\"mh_upload_file_" +
                std::to_string(i) + "\"; filename=\"" + (i < names.size() ? names[i] : "") +
                "\";\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
    }
    body += d + "--\r\n";
    const auto total = static_cast<int64_t>(body.size());
    if (status)
        status(0, total, 0);

    CURL* curl = curl_easy_init();
    if (!curl)
        return 12001;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    commonOptions(curl, errorBuffer);
    uploadProxyOptions(curl);
    const std::string url = std::string(secure ? "https://" : "http://") + host + ":" +
                            std::to_string(port != 0 ? port : (secure ? 443 : 80)) + urlPath(path);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (status)
        status(1, total, 0);
    const std::string contentType = "Content-Type: multipart/form-data; boundary=" + boundary;
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, contentType.c_str());
    if (!user.empty() || !password.empty())
        headers = curl_slist_append(headers, basicAuthorization(user, password).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    TTransfer t;
    t.Out = &body;
    t.Piece = 1024;
    if (status)
        t.AfterPiece = [&](size_t sent) {
            status(2, total, std::min<int64_t>(static_cast<int64_t>(sent), total));
        };
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    lastResponseInfo.clear();
    const CURLcode result = performWatched(curl);
    // The handle goes before the header list it refers to. errorBuffer is a local array and can
    // still be read below.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    int outcome = 0;
    if (result != CURLE_OK) {
        const TTransferError e = transferError(result, errorBuffer);
        outcome = e.Code;
        responseText = e.Text;
    } else {
        const int code = statusOf(t.StatusLine, responseText);
        outcome = code < 0 ? 0x7FFFFFFF : code == 200 ? 0 : code;
        // The text of a 200 answer, such as "OK", is not passed on: an empty responseText goes
        // with outcome 0.
        if (outcome == 0)
            responseText.clear();
    }
    UnbindWinInet();
    return outcome;
}

// Sends the files one after another and stops at the first error, so files sent before it stay on
// the server. Missing files are skipped, and an empty list is a success.
int UploadFilesFTP(const std::string& host, const std::string& path, const std::string& user,
                   const std::string& password, const TUploadStatus& status,
                   const std::vector<std::string>& names, const std::vector<std::string>& paths,
                   uint16_t port, std::string& responseText) {
    responseText.clear();
    if (paths.empty())
        return 0;
    if (!BindWinInet())
        return -1;
    int64_t total = 0;
    for (const std::string& p : paths) {
        std::error_code error;
        if (regularFile(p))
            total += static_cast<int64_t>(std::filesystem::file_size(p, error));
    }
    if (status)
        status(0, total, 0);
    CURL* curl = curl_easy_init();
    if (!curl)
        return 12001;
    if (status)
        status(1, total, 0);
    std::string folder = path;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    int outcome = 0;
    for (size_t i = 0; i < paths.size() && outcome == 0; ++i) {
        std::string bytes;
        if (!regularFile(paths[i]) || !readFile(paths[i], bytes))
            continue;
        curl_easy_reset(curl);
        char errorBuffer[CURL_ERROR_SIZE] = {};
        commonOptions(curl, errorBuffer);
        uploadProxyOptions(curl);
        // Only the last part of a name is used, so "a/b.txt" goes to "b.txt" in the target folder.
        // Without a name, the local file's name is taken.
        const std::string remote = folder + fileName(i < names.size() ? names[i] : paths[i]);
        const std::string url =
            "ftp://" + host + ":" + std::to_string(port != 0 ? port : 21) + urlPath(remote);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
        // Binary mode: the server must not convert line ends.
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
        if (!user.empty() || !password.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        }
        TTransfer t;
        t.Out = &bytes;
        t.Piece = 1024;
        // Makes takeHeader keep the server's last line, which becomes the error text if this file
        // fails.
        t.KeepServerLines = true;
        if (status)
            t.AfterPiece = [&](size_t sent) { status(2, total, static_cast<int64_t>(sent)); };
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        // Cleared for each file, so a reply to the previous one cannot pass for the reason of this
        // failure.
        lastResponseInfo.clear();
        const CURLcode result = performWatched(curl);
        if (result != CURLE_OK) {
            const TTransferError e = transferError(result, errorBuffer);
            outcome = e.Code;
            responseText = e.Text;
        }
    }
    curl_easy_cleanup(curl);
    UnbindWinInet();
    return outcome;
}

} // namespace faultlog
