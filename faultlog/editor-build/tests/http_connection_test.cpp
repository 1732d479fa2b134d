// Web transfers against loopback peers: the address routines, the connection's requests (body
// bytes, authorization, redirects, progress, hostile answers), the HTTP upload directly, through
// a proxy and over HTTPS to vouched-for and refused servers, and the FTP upload to pyftpdlib.
#include "faultlog/core/base64.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/editor-build/http_connection.h"
#include "faultlog/editor-build/tests/http_peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace http_connection_test {

using namespace faultlog;
using http_peer::THttpPeer;
using http_peer::TRequest;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string boundaryOf(const TRequest& r) {
    const std::string type = r.Header("Content-Type");
    const size_t at = type.find("boundary=");
    return at == std::string::npos ? "" : type.substr(at + 9);
}

// Binary content with every byte value, line ends and NULs included.
std::string binaryBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class TRecordingConnection : public THTTPConnectionBase {
public:
    using THTTPConnectionBase::THTTPConnectionBase;
    void NotifyStatus(uint8_t step, int percent) override { Steps.emplace_back(step, percent); }
    std::vector<std::pair<int, int>> Steps;
};

std::string local(uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

} // namespace

TEST(HttpAddressTest, ParseURL) {
    struct TCase {
        const char* Url;
        bool Ok;
        const char *Scheme, *User, *Password, *Host, *Path;
        uint16_t Port;
    };
    const TCase cases[] = {
        {"https://bugs.example.org/bugs", true, "https", "", "", "bugs.example.org", "bugs", 0},
        {" http://ann:secret@host.example/ ", true, "http", "ann", "secret", "host.example", "", 0},
        {"http://host:8080/", true, "http", "", "", "host", "", 8080},
        {"http://host:8080", true, "http", "", "", "host", "", 8080},
        {"http://host:8080/bugs", true, "http", "", "", "host", "bugs", 8080},
        {"http://127.0.0.1:57865/tracker/", true, "http", "", "", "127.0.0.1", "tracker", 57865},
        {"http://host:8080?id=1#top", true, "http", "", "", "host", "?id=1", 8080},
        {"http://[::1]:8443/a/b", true, "http", "", "", "[::1]", "a/b", 8443},
        {"http://[fe80::1%25eth0]/", true, "http", "", "", "[fe80::1%25eth0]", "", 0},
        {"http://ann@host:81", true, "http", "ann", "", "host", "", 81},
        // The last "@" ends the login; escapes in it are decoded.
        {"http://ann:p@ss:w@host/x", true, "http", "ann", "p@ss:w", "host", "x", 0},
        {"http://a%40b.example:p%2Fw@host/", true, "http", "a@b.example", "p/w", "host", "", 0},
        {"host.example/a/b/", true, "", "", "", "host.example", "a/b", 0},
        {"host/go?to=http://elsewhere:99/", true, "", "", "", "host", "go?to=http://elsewhere:99",
         0},
        {"ftp://u:p@10.0.0.1:2121", true, "ftp", "u", "p", "10.0.0.1", "", 2121},
        {"http://host:/", false, "", "", "", "", "", 0},
        {"http://host:99999/", false, "", "", "", "", "", 0},
        {"http://host:8o/", false, "", "", "", "", "", 0},
        {"http://[::1/", false, "", "", "", "", "", 0},
        {"http://[::1]x/", false, "", "", "", "", "", 0},
        {"http:///path", false, "", "", "", "", "", 0},
        {"http://ann@/", false, "", "", "", "", "", 0},
        {"ht tp://host/x", false, "", "", "", "", "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url);
        std::string scheme, user, path, host, password;
        uint16_t port = 1;
        ASSERT_EQ(ParseURL(c.Url, scheme, user, port, path, host, password), c.Ok);
        if (!c.Ok)
            continue;
        EXPECT_EQ(scheme, c.Scheme);
        EXPECT_EQ(user, c.User);
        EXPECT_EQ(password, c.Password);
        EXPECT_EQ(host, c.Host);
        EXPECT_EQ(path, c.Path);
        EXPECT_EQ(port, c.Port);
    }
}

TEST(HttpAddressTest, SplitBuildAndEncode) {
    struct TSplit {
        const char *Path, *Folder, *Document, *Query;
    };
    for (const TSplit& c : {TSplit{"bugs/login.php?a=1&b=2", "bugs/", "login.php", "?a=1&b=2"},
                            TSplit{"login.php", "", "login.php", ""},
                            TSplit{"http://h:81/x/y/z.cgi?q", "/x/y/", "z.cgi", "?q"},
                            TSplit{"/a/b/", "/a/b/", "", ""}}) {
        std::string folder, document, query;
        SplitURLPath(c.Path, folder, document, query);
        EXPECT_EQ(folder + "|" + document + "|" + query,
                  std::string(c.Folder) + "|" + c.Document + "|" + c.Query)
            << c.Path;
    }
    // The port and the login go into the address's authority, replacing its own, and read back.
    struct TBuild {
        const char *Url, *User, *Password;
        uint16_t Port;
        const char* Built;
    };
    for (const TBuild& c :
         {TBuild{"http://host/x", "u", "p", 8080, "http://u:p@host:8080/x"},
          TBuild{"host", "", "p", 0, ":p@host"},
          TBuild{"https://old:pw@host:81/bugs/?a=b:1", "", "", 444,
                 "https://old:pw@host:444/bugs/?a=b:1"},
          TBuild{"http://[::1]:81", "a@b", "p:/w", 82, "http://a%40b:p%3A%2Fw@[::1]:82"},
          TBuild{"http://host", "", "", 0, "http://host"}}) {
        std::string url = c.Url;
        BuildURL(url, c.User, c.Password, c.Port);
        EXPECT_EQ(url, c.Built);
        std::string scheme, user, path, host, password;
        uint16_t port = 0;
        ASSERT_TRUE(ParseURL(url, scheme, user, port, path, host, password)) << url;
        if (*c.User || *c.Password) {
            EXPECT_EQ(user + "|" + password, std::string(c.User) + "|" + c.Password);
        }
        if (c.Port) {
            EXPECT_EQ(port, c.Port);
        }
    }
    EXPECT_EQ(URLEncode("aZ09 -_.~\xE4/"), "aZ09%20%2D%5F%2E%7E%E4%2F");
    const std::string boundary = MakeBoundary();
    EXPECT_TRUE(std::regex_match(boundary, std::regex("-{27}[0-9A-F]{12}"))) << boundary;
}

TEST(HttpConnectionTest, AddressDecidesSecurityAndPort) {
    TRecordingConnection secure("https://bugs.example.org/bugs?x=1", "");
    EXPECT_TRUE(secure.Secure);
    EXPECT_EQ(secure.ServerPort, 443);
    EXPECT_EQ(secure.ScriptFolder, "bugs/");
    EXPECT_FALSE(secure.ViaProxy);
    TRecordingConnection plain("HTTP://ann:pw@host", "proxy.example:3128");
    EXPECT_FALSE(plain.Secure);
    EXPECT_EQ(plain.ServerPort, 80);
    EXPECT_EQ(plain.LoginName + ":" + plain.LoginPassword, "ann:pw");
    EXPECT_TRUE(plain.ViaProxy);
    EXPECT_EQ(plain.Proxy.ProxyHost + ":" + std::to_string(plain.Proxy.ProxyPort),
              "proxy.example:3128");
    TRecordingConnection noProxy("http://host", ":8080");
    EXPECT_FALSE(noProxy.ViaProxy);
    EXPECT_THROW(TRecordingConnection("http://bad host/", ""), EMishapHTTPError);
}

TEST(HttpConnectionTest, CustomFieldsLeaveTheFourFixedOnesOut) {
    TRecordingConnection c("http://host", "");
    c.PrepareRequest("x.php", rkMultipartPost);
    c.AddFormField("keep", "1");
    c.AddFormField("title", "old");
    const std::vector<std::string> fixed{"FogBugzTrialID=", "MH_OSType=Linux", "MH_OSBuild=6",
                                         "MH_ReproduceText="};
    std::vector<std::string> list{"title=new", "extra=a=b"};
    list.insert(list.end(), fixed.begin(), fixed.end());
    c.AddCustomFields(list);
    EXPECT_EQ(*c.FormFields, (std::vector<std::string>{"keep=1", "title=new", "extra=a=b"}));
    c.AddCustomFields(fixed);
    EXPECT_EQ(c.FormFields->size(), 3u);
}

TEST(HttpConnectionTest, MultipartPostCarriesFieldsFilesAndLogin) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/report.zip";
    const std::string bytes = binaryBytes(9000);
    writeFile(file, bytes);
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", "done"); });
    TRecordingConnection c("http://ann:s3cret@127.0.0.1:" + std::to_string(peer.Port()), "");
    c.PrepareRequest("bugs/add.php", rkMultipartPost);
    c.AddFormField("title", "Access violation");
    c.UploadFiles->push_back("file=" + file);
    c.UploadFiles->push_back("other=" + dir.path().toStdString() + "/missing.txt");
    // The steps of the base constructor do not reach the derived class: it opens again.
    EXPECT_TRUE(c.Steps.empty());
    c.Open();
    THTTPResponse response;
    ASSERT_TRUE(c.PerformRequest(response, true)) << response.ErrorText;
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.StatusText, "OK");
    EXPECT_EQ(response.Body, "done");
    EXPECT_EQ(response.Document, "add.php");
    EXPECT_EQ(c.Response->Body, "done");

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TRequest& r = requests[0];
    EXPECT_EQ(r.Line, "POST /bugs/add.php HTTP/1.1");
    EXPECT_EQ(r.Header("User-Agent"), "MishapLog");
    EXPECT_EQ(r.Header("Authorization"), "Basic " + EncodeBase64("ann:s3cret"));
    const std::string d = "--" + boundaryOf(r);
    EXPECT_EQ(r.Body,
              d +
                  "\r\nContent-Disposition: form-data; name=\"title\";\r\n\r\n"
                  "Access violation\r\n" +
                  d +
                  "\r\nContent-Disposition: form-data; name=\"file\"; "
                  "filename=\"report.zip\";\r\nContent-Type: application/octet-stream\r\n\r\n" +
                  bytes + "\r\n" + d +
                  "\r\nContent-Disposition: form-data; name=\"other\"; filename=\"\";\r\n"
                  "Content-Type: application/octet-stream\r\n\r\n\r\n" +
                  d + "--\r\n");

    // Connected, sending in pieces up to 50, reading up to 100, sent.
    ASSERT_GE(c.Steps.size(), 5u);
    EXPECT_EQ(c.Steps[0], std::make_pair(0, 0));
    EXPECT_EQ(c.Steps[1], std::make_pair(1, 0));
    EXPECT_EQ(c.Steps.back(), std::make_pair(7, 0));
    std::vector<int> sending;
    for (const auto& [step, percent] : c.Steps)
        if (step == 6)
            sending.push_back(percent);
    EXPECT_TRUE(std::is_sorted(sending.begin(), sending.end()));
    EXPECT_EQ(sending.size(), 3u /* 4096-byte pieces of the body */ + 1 /* end */ + 1 /* body */);
    EXPECT_EQ(sending.back(), 100);
    c.Close();
    EXPECT_EQ(c.Steps.back(), std::make_pair(9, 0));
    EXPECT_EQ(c.Steps[c.Steps.size() - 2], std::make_pair(8, 0));
}

TEST(HttpConnectionTest, GetAndUrlEncodedPostBodies) {
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    // A port that a path follows.
    TRecordingConnection c(local(peer.Port()) + "/bugs", "");
    THTTPResponse response;
    c.PrepareRequest("find.php?project=1", rkGet);
    c.AddFormField("a b", "x&y");
    ASSERT_TRUE(c.PerformRequest(response, false));
    c.PrepareRequest("post.php", rkUrlEncodedPost);
    c.AddFormField("a b", "x&y=z");
    c.AddFormField("n", "");
    ASSERT_TRUE(c.PerformRequest(response, false));
    c.PrepareRequest("empty.php", rkUrlEncodedPost);
    ASSERT_TRUE(c.PerformRequest(response, false));
    const auto r = peer.Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Line, "GET /bugs/find.php?project=1&a%20b=x%26y HTTP/1.1");
    EXPECT_EQ(r[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r[1].Body, "a b=x%26y%3Dz&n=");
    EXPECT_EQ(r[2].Header("Content-Length"), "0");
    EXPECT_EQ(r[2].Body, "");
}

TEST(HttpConnectionTest, RedirectsAndAnswerText) {
    THttpPeer peer([](const TRequest& r, int) {
        if (r.Line.starts_with("POST /start.php"))
            return THttpPeer::Answer("302 Found", "", "Location: /next/view.php?id=7\r\n");
        if (r.Line.starts_with("GET /next/view.php"))
            return THttpPeer::Answer("200 OK", "", "Refresh: 0; URL= done.php \r\n");
        if (r.Line.starts_with("GET /next/done.php"))
            return THttpPeer::Answer("200 OK", "line one\r\nline\ttwo\x01");
        if (r.Line.starts_with("GET /moved.php"))
            return THttpPeer::Answer("301 Moved Permanently", "gone",
                                     "Location: http://127.0.0.1/elsewhere.php\r\n");
        return THttpPeer::Answer("302 Found", "", "Location: /loop.php\r\n");
    });
    TRecordingConnection c(local(peer.Port()), "");
    THTTPResponse response;
    c.PrepareRequest("start.php", rkUrlEncodedPost);
    c.AddFormField("secret", "1");
    ASSERT_TRUE(c.PerformRequest(response, false));
    EXPECT_EQ(response.Body, "line one  line two ");
    EXPECT_EQ(response.Document, "done.php");
    auto r = peer.Requests();
    ASSERT_EQ(r.size(), 3u);
    // The redirected requests are plain GETs without the fields.
    EXPECT_EQ(r[1].Line, "GET /next/view.php?id=7 HTTP/1.1");
    EXPECT_EQ(r[1].Body, "");
    EXPECT_EQ(r[2].Line, "GET /next/done.php HTTP/1.1");
    EXPECT_TRUE(c.FormFields->empty());

    // 301 ends the exchange with its own answer.
    c.PrepareRequest("moved.php", rkGet);
    ASSERT_TRUE(c.PerformRequest(response, false));
    EXPECT_EQ(response.StatusCode, 301);
    EXPECT_EQ(response.Body, "gone");
    EXPECT_EQ(c.RequestPath, "http://127.0.0.1/elsewhere.php");
    EXPECT_EQ(peer.Requests().size(), 4u);

    // A server that sends the client round for ever is left after ten requests.
    c.PrepareRequest("loop.php", rkGet);
    EXPECT_FALSE(c.PerformRequest(response, false));
    EXPECT_EQ(response.StatusCode, 302);
    EXPECT_EQ(peer.Requests().size(), 14u);
}

TEST(HttpConnectionTest, HostileAnswersStayWithinBounds) {
    THttpPeer peer([](const TRequest& r, int) -> std::string {
        if (r.Line.find("garbage") != std::string::npos)
            return "NOT HTTP AT ALL\r\n\r\n";
        if (r.Line.find("nolocation") != std::string::npos)
            return THttpPeer::Answer("302 Found", "x");
        return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort";
    });
    TRecordingConnection c(local(peer.Port()), "");
    THTTPResponse response;
    c.PrepareRequest("garbage.php", rkGet);
    EXPECT_FALSE(c.PerformRequest(response, true));
    EXPECT_NE(response.ErrorCode, 0);
    EXPECT_FALSE(response.ErrorText.empty());
    c.PrepareRequest("truncated.php", rkGet);
    EXPECT_FALSE(c.PerformRequest(response, true));
    EXPECT_NE(response.ErrorCode, 0);
    // A redirect without a target asks the folder again and ends at the cap.
    c.PrepareRequest("nolocation.php", rkGet);
    EXPECT_FALSE(c.PerformRequest(response, false));
}

TEST(HttpConnectionTest, UnreachableHostRecordsTheError) {
    uint16_t port;
    {
        THttpPeer gone([](const TRequest&, int) { return std::string(); });
        port = gone.Port();
    }
    TRecordingConnection c(local(port), "");
    THTTPResponse response;
    c.PrepareRequest("x.php", rkGet);
    EXPECT_FALSE(c.PerformRequest(response, false));
    EXPECT_EQ(response.ErrorCode, 12029);
    EXPECT_EQ(response.ErrorText, "The attempt to connect to the server failed.");
    std::string text;
    EXPECT_EQ(UploadFilesHTTP("127.0.0.1", "/up", "", "", nullptr, {}, {}, {}, false, port, text),
              12029);
    EXPECT_EQ(text, "The attempt to connect to the server failed.");
}

TEST(HttpConnectionTest, WithoutTheLibraryEverythingFailsCleanly) {
    SetWinInetMissing(true);
    TRecordingConnection c("http://127.0.0.1:1/", "");
    SetWinInetMissing(false);
    EXPECT_FALSE(c.Available());
    THTTPResponse response;
    c.PrepareRequest("x.php", rkGet);
    c.AddFormField("a", "b");
    EXPECT_FALSE(c.PerformRequest(response, true));
    SetWinInetMissing(true);
    std::string text;
    EXPECT_EQ(UploadFilesHTTP("127.0.0.1", "/", "", "", nullptr, {}, {}, {}, false, 1, text), -1);
    EXPECT_EQ(UploadFilesFTP("127.0.0.1", "/", "", "", nullptr, {"a"}, {"/etc/hostname"}, 1, text),
              -1);
    SetWinInetMissing(false);
}

// A web server that takes the connection and never answers: while the transfer waits the send's
// window is kept answering every 50 ms, not once a second, and the Cancel it takes ends the
// transfer at once; for an upload and for a tracker's request alike.
TEST(HttpUploadTest, ASilentServerHoldsNeitherTheWindowNorCancel) {
    // Connections wait in the backlog, taken by the system and never answered.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &size), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    const uint16_t port = ntohs(a.sin_port);
    const std::function<bool()> transfers[] = {
        [port] {
            std::string text;
            return UploadFilesHTTP("127.0.0.1", "/upload.cgi", "", "", nullptr, {"Version=1"}, {},
                                   {}, false, port, text) == 0;
        },
        [port] {
            TRecordingConnection c(local(port) + "/tracker/", "");
            THTTPResponse response;
            c.PrepareRequest("login.php", rkUrlEncodedPost);
            return c.PerformRequest(response, true);
        },
    };
    for (const auto& transfer : transfers) {
        // The window answers at each pump: the user's Cancel is taken at the first one after
        // 1.5 s of waiting. On a busy machine a pump comes late now and then: the answers are
        // judged by their middle gap, which a wait in pieces of a second makes a second long.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0, cancelled = 0;
        std::vector<qint64> gaps;
        SendWatch().Pump = [&] {
            const qint64 now = clock.elapsed();
            if (!cancelled) {
                gaps.push_back(now - last);
                longest = std::max(longest, now - last);
            }
            last = now;
            if (!cancelled && now > 1500) {
                SendWatch().Cancelled = true;
                cancelled = now;
            }
        };
        EXPECT_FALSE(transfer());
        const qint64 took = clock.elapsed() - cancelled;
        SendWatch().Pump = nullptr;
        SendWatch().Cancelled = false;
        EXPECT_LT(took, 10000) << "the cancel waited for the server";
        std::sort(gaps.begin(), gaps.end());
        ASSERT_FALSE(gaps.empty());
        EXPECT_LT(gaps[gaps.size() / 2], 500)
            << "the window answered every " << gaps[gaps.size() / 2] << " ms (at most "
            << longest << " ms between two answers)";
    }
    ::close(silent);
}

TEST(HttpUploadTest, FilesGoAsNumberedPartsWithProgress) {
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/a.bin";
    const std::string c = dir.path().toStdString() + "/c.bin";
    writeFile(a, binaryBytes(3000));
    writeFile(c, "third");
    THttpPeer peer([](const TRequest& r, int index) {
        return index == 0 ? THttpPeer::Answer("200 OK", "")
                          : THttpPeer::Answer("404 Not Found", r.Line);
    });
    std::vector<std::tuple<int, int64_t, int64_t>> calls;
    std::string text = "old";
    const int result = UploadFilesHTTP(
        "127.0.0.1", "/cgi/upload.cgi", "ann", "pw",
        [&](int phase, int64_t total, int64_t done) { calls.emplace_back(phase, total, done); },
        {"kind=crash"}, {"BugReport.zip", "gone.txt", "shot.png"},
        {a, dir.path().toStdString() + "/none", c}, false, peer.Port(), text);
    ASSERT_EQ(result, 0) << text;
    EXPECT_EQ(text, "");
    const TRequest r = peer.Requests().at(0);
    EXPECT_EQ(r.Line, "POST /cgi/upload.cgi HTTP/1.1");
    EXPECT_EQ(r.Header("Authorization"), "Basic " + EncodeBase64("ann:pw"));
    const std::string d = "--" + boundaryOf(r);
    const std::string part = "\r\nContent-Disposition: form-data; name=\"";
    EXPECT_EQ(r.Body, d + part + "kind\";\r\n\r\ncrash\r\n" + d + part +
                          "mh_upload_file_0\"; filename=\"BugReport.zip\";\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n" +
                          binaryBytes(3000) + "\r\n" + d + part +
                          "mh_upload_file_2\"; filename=\"shot.png\";\r\n"
                          "Content-Type: application/octet-stream\r\n\r\nthird\r\n" +
                          d + "--\r\n");
    const auto total = static_cast<int64_t>(r.Body.size());
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], std::make_tuple(0, total, int64_t{0}));
    EXPECT_EQ(calls[1], std::make_tuple(1, total, int64_t{0}));
    EXPECT_EQ(calls.size(), 2 + (r.Body.size() + 1023) / 1024);
    EXPECT_EQ(calls.back(), std::make_tuple(2, total, total));

    EXPECT_EQ(
        UploadFilesHTTP("127.0.0.1", "/x", "", "", nullptr, {}, {}, {}, false, peer.Port(), text),
        404);
    EXPECT_EQ(text, "Not Found");
}

TEST(HttpUploadTest, ProxyCarriesTheRequestAndItsLogin) {
    THttpPeer proxy([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    SetUploadProxy("127.0.0.1", proxy.Port());
    SetUploadProxyLogin("pu", "pp");
    std::string text;
    const int result = UploadFilesHTTP("reports.example", "/up", "", "", nullptr, {"a=b"}, {}, {},
                                       false, 81, text);
    SetUploadProxy("", 0);
    SetUploadProxyLogin("", "");
    ASSERT_EQ(result, 0) << text;
    // The connection's own proxy.
    TRecordingConnection c("http://tracker.example/bugs",
                           "pv:pw@127.0.0.1:" + std::to_string(proxy.Port()));
    THTTPResponse response;
    c.PrepareRequest("login.php", rkGet);
    ASSERT_TRUE(c.PerformRequest(response, false)) << response.ErrorText;
    const auto r = proxy.Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Line, "POST http://reports.example:81/up HTTP/1.1");
    EXPECT_EQ(r[0].Header("Proxy-Authorization"), "Basic " + EncodeBase64("pu:pp"));
    EXPECT_EQ(r[1].Line, "GET http://tracker.example/bugs/login.php HTTP/1.1");
    EXPECT_EQ(r[1].Header("Proxy-Authorization"), "Basic " + EncodeBase64("pv:pw"));
}

// A child process serving one kind of peer; its first output line is its port.
class TPythonPeer {
public:
    TPythonPeer(const char* script, const QStringList& arguments) {
        process_.start("/usr/bin/python3", QStringList{QString(KX_SOURCE_DIR) +
                                                       "/faultlog/editor-build/tests/" + script} +
                                               arguments);
        if (process_.waitForReadyRead(20000))
            port_ = static_cast<uint16_t>(process_.readLine().trimmed().toUInt());
    }
    ~TPythonPeer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    uint16_t Port() const { return port_; }

private:
    QProcess process_;
    uint16_t port_ = 0;
};

TEST(FtpUploadTest, FilesArriveWhole) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root + "/incoming"));
    const std::string a = dir.path().toStdString() + "/a.zip";
    writeFile(a, binaryBytes(5000));
    TPythonPeer peer("ftp_peer.py", {root, "ann", "pw"});
    ASSERT_NE(peer.Port(), 0);
    std::vector<std::tuple<int, int64_t, int64_t>> calls;
    std::string text;
    const int result = UploadFilesFTP(
        "127.0.0.1", "incoming", "ann", "pw",
        [&](int phase, int64_t total, int64_t done) { calls.emplace_back(phase, total, done); },
        {"BugReport 1.zip", "none"}, {a, dir.path().toStdString() + "/none"}, peer.Port(), text);
    ASSERT_EQ(result, 0) << text;
    EXPECT_EQ(readAll(root.toStdString() + "/incoming/BugReport 1.zip"), binaryBytes(5000));
    ASSERT_EQ(calls.size(), 2u + 5u);
    EXPECT_EQ(calls[0], std::make_tuple(0, int64_t{5000}, int64_t{0}));
    EXPECT_EQ(calls.back(), std::make_tuple(2, int64_t{5000}, int64_t{5000}));

    // A refused login: the server's own answer is the text.
    EXPECT_EQ(
        UploadFilesFTP("127.0.0.1", "", "ann", "wrong", nullptr, {"a.zip"}, {a}, peer.Port(), text),
        12015);
    EXPECT_NE(text.find("530"), std::string::npos) << text;
    EXPECT_EQ(UploadFilesFTP("127.0.0.1", "", "", "", nullptr, {}, {}, peer.Port(), text), 0);
}

namespace {

// Runs openssl; true when it succeeded.
bool openssl(const QStringList& arguments) {
    QProcess run;
    run.start("openssl", arguments);
    return run.waitForFinished(20000) && run.exitStatus() == QProcess::NormalExit &&
           run.exitCode() == 0;
}

// A test certificate authority of its own, and server certificates: signed by it for this
// machine's loopback address or for another name, or signed by nobody but themselves.
struct TTestCertificates {
    explicit TTestCertificates(const QString& folder) : Folder(folder) {
        const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-days", "2"};
        Made = openssl(QStringList{"req", "-x509", "-keyout", folder + "/ca.key", "-out",
                                   folder + "/ca/ca.pem", "-subj", "/CN=Test CA", "-addext",
                                   "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign"} +
                       key) &&
               server("loopback", "subjectAltName=IP:127.0.0.1", true) &&
               server("othername", "subjectAltName=DNS:tracker.invalid", true) &&
               server("selfsigned", "subjectAltName=IP:127.0.0.1", false) &&
               openssl({"rehash", folder + "/ca"});
    }
    bool server(const QString& name, const QString& names, bool signedByCa) {
        QStringList arguments = {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                 "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                                 "-keyout", Key(name), "-out", Cert(name), "-subj",
                                 "/CN=" + name, "-addext", names};
        if (signedByCa)
            arguments += {"-CA", Folder + "/ca/ca.pem", "-CAkey", Folder + "/ca.key"};
        return openssl(arguments);
    }
    QString Key(const QString& name) const { return Folder + "/" + name + ".key"; }
    QString Cert(const QString& name) const { return Folder + "/" + name + ".pem"; }
    std::string CaFile() const { return (Folder + "/ca/ca.pem").toStdString(); }
    std::string CaFolder() const { return (Folder + "/ca").toStdString(); }

    QString Folder;
    bool Made = false;
};

} // namespace

// Uploads and tracker requests go only to a server whose certificate is vouched for and names
// the host: the trusted certificates come from the test's own file or folder, never from the
// machine's store. A refused server fails the send with its reason.
TEST(HttpsUploadTest, OnlyAVouchedForServerOfTheRightNameIsAccepted) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/ca"));
    const TTestCertificates certificates(dir.path());
    ASSERT_TRUE(certificates.Made);
    struct Case {
        const char* server;
        std::string trustFile, trustFolder;
        int code; // 0: accepted; -1: refused for whatever reason
        const char* reason;
    };
    const Case cases[] = {
        {"loopback", certificates.CaFile(), "", 0, ""},
        {"loopback", "", certificates.CaFolder(), 0, ""},
        {"loopback", "", "", -1, ""}, // the system's store knows no test authority
        {"selfsigned", certificates.CaFile(), "", 12045, "self-signed"},
        {"othername", certificates.CaFile(), "", 12038, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " trusting '" + c.trustFile + c.trustFolder + "'");
        const QString received = dir.path() + "/received";
        QFile::remove(received);
        TPythonPeer peer("https_peer.py", {certificates.Cert(c.server),
                                          certificates.Key(c.server), received});
        ASSERT_NE(peer.Port(), 0);
        SetTrustedCertificates(c.trustFile, c.trustFolder);
        std::string text;
        const int result = UploadFilesHTTP("127.0.0.1", "/up.php", "", "", nullptr, {"n=v"}, {},
                                           {}, true, peer.Port(), text);
        TRecordingConnection connection("https://127.0.0.1:" + std::to_string(peer.Port()), "");
        THTTPResponse response;
        connection.PrepareRequest("page.php", rkGet);
        const bool got = connection.PerformRequest(response, false);
        SetTrustedCertificates("", "");
        if (c.code == 0) {
            EXPECT_EQ(result, 0) << text;
            EXPECT_NE(readAll(received.toStdString()).find("name=\"n\";\r\n\r\nv\r\n"),
                      std::string::npos);
            ASSERT_TRUE(got) << response.ErrorText;
            EXPECT_EQ(response.Body, "secure GET /page.php");
            continue;
        }
        // Nothing reached the server: neither the fields nor the request.
        EXPECT_FALSE(QFile::exists(received));
        EXPECT_FALSE(got);
        EXPECT_NE(result, 0);
        if (c.code < 0)
            continue;
        EXPECT_EQ(result, c.code) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(text.rfind(WinInetErrorText(c.code), 0), 0u) << text;
        EXPECT_EQ(response.ErrorCode, c.code) << response.ErrorText;
    }
}

} // namespace http_connection_test
