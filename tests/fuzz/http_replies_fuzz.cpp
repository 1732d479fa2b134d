// What a web server sends back, byte for byte, as the exception library's HTTP sending reads
// it: the status line, the headers (lengths, redirects by "Location" and "Refresh"), the body;
// once for a tracker's page request, which follows redirects, and once for a report upload.
// A server on loopback answers every request with the input and closes.
#include "fuzz_target.h"

#include "faultlog/editor-build/http_connection.h"
#include "faultlog/editor-build/tests/http_peer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace http_replies_fuzz {
namespace {
using namespace faultlog;

std::mutex replyLock;
std::string reply;
std::atomic<int> answered{0};

http_peer::THttpPeer& peer() {
    static http_peer::THttpPeer* p = new http_peer::THttpPeer([](const http_peer::TRequest&, int) {
        ++answered;
        std::lock_guard lock(replyLock);
        return reply;
    });
    return *p;
}

// A request that never reaches the server reads none of the input: the target would test
// nothing, and every input would pass. Said and stopped, whatever the request ended with.
struct MustReachServer {
    const char* what;
    std::string address;
    int before = answered.load();
    ~MustReachServer() {
        if (answered.load() != before)
            return;
        std::fprintf(stderr, "http_replies: the %s never reached its server at %s\n", what,
                     address.c_str());
        std::abort();
    }
};

void run(kxfuzz::Input input) {
    {
        std::lock_guard lock(replyLock);
        reply = kxfuzz::ToString(input);
    }
    const uint16_t port = peer().Port();
    {
        // Closed before the upload: the server answers one connection at a time.
        const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/tracker/";
        const MustReachServer reached{"tracker request", address};
        THTTPConnectionBase c(address, "");
        THTTPResponse response;
        c.PrepareRequest("view.php?id=7", rkUrlEncodedPost);
        c.AddFormField("summary", "Z\xFCrich-Ost");
        c.PerformRequest(response, true);
    }
    const MustReachServer reached{"upload", "127.0.0.1:" + std::to_string(port)};
    std::string text;
    UploadFilesHTTP("127.0.0.1", "/upload.cgi", "ann", "pw", nullptr, {"Version=1.0"}, {}, {},
                    false, port, text);
}

std::string answer(const std::string& status, const std::string& body,
                   const std::string& headers = "") {
    return http_peer::THttpPeer::Answer(status, body, headers);
}

kxfuzz::Seeds seeds() {
    return {
        {"page", kxfuzz::ToBytes(answer("200 OK",
                                        "<html>\xC7"
                                        "a fait 5\x80\r\n\tline</html>",
                                        "Content-Type: text/html\r\n"))},
        {"refresh", kxfuzz::ToBytes(answer("200 OK", "", "Refresh: 0; URL= done.php \r\n"))},
        {"moved", kxfuzz::ToBytes(answer("302 Found", "", "Location: /next/view.php?id=7\r\n"))},
        {"chunked", kxfuzz::ToBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                                    "Connection: close\r\n\r\n5\r\nhello\r\n0\r\n\r\n")},
        {"refused", kxfuzz::ToBytes(answer("404 Not Found", "no such page"))}};
}

const kxfuzz::Registration registration("http_replies", run, seeds);
} // namespace
} // namespace http_replies_fuzz
