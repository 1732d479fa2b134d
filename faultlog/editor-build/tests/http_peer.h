/*
 * The constructor binds and listens before it starts the thread, so a client may connect as soon
 * as the object exists. The thread takes one connection at a time: it reads the head, then the
 * body, stores the request and only then asks the replier for the answer. The test's thread and
 * the serving thread share the stored requests under a mutex and the stop flag as an atomic. The
 * replier runs on the serving thread, so what it shares with the test needs its own guard.
 */
#pragma once
// A scripted HTTP server on 127.0.0.1 at a free port, on a thread of the test: it records each
// request (line, headers, body) and answers it with the raw text the test's replier gives, then
// closes the connection. Every wait is bounded; the peer stops when it goes.
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace http_peer {

struct TRequest {
    std::string Line; // "POST /path HTTP/1.1"
    std::vector<std::string> Headers;
    std::string Body;

    std::string Header(const std::string& name) const {
        for (const std::string& h : Headers)
            if (h.size() > name.size() && h[name.size()] == ':' &&
                ::strncasecmp(h.c_str(), name.c_str(), name.size()) == 0)
                return h.substr(name.size() + (h[name.size() + 1] == ' ' ? 2 : 1));
        return "<none>";
    }
};

class THttpPeer {
public:
    using TReplier = std::function<std::string(const TRequest& request, int index)>;

    explicit THttpPeer(TReplier replier) : replier_(std::move(replier)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        // The port was left 0 for the kernel to choose, so the real one is known only after
        // getsockname.
        port_ = ntohs(a.sin_port);
        ::listen(listener_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~THttpPeer() {
        stop_ = true;
        // Joined before the listener closes, as the thread still polls it; an idle thread sees the
        // flag within about 50 ms.
        thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }
    std::vector<TRequest> Requests() const {
        std::lock_guard l(lock_);
        return requests_;
    }

    // A whole answer: status line, headers and body with its length.
    static std::string Answer(const std::string& status, const std::string& body,
                              const std::string& headers = "") {
        // Extra headers must each end in "\r\n", since the blank line that ends the head follows
        // them directly.
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + headers + "\r\n" + body;
    }

private:
    static bool readable(int s, int ms) {
        pollfd p{s, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void serve() {
        while (!stop_) {
            if (!readable(listener_, 50))
                continue;
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            talk(c);
            ::close(c);
        }
    }
    void talk(int c) {
        std::string in;
        char buffer[4096];
        size_t headEnd;
        // The head may come in pieces; a connection that ends or stalls before the blank line is
        // neither recorded nor answered.
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            if (!readable(c, 5000))
                return;
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            in.append(buffer, static_cast<size_t>(n));
            if (in[0] == '\x16') // a TLS handshake: this peer speaks plain HTTP only
                return;
        }
        TRequest r;
        size_t at = 0;
        // For "GET / HTTP/1.1\r\nA: b\r\n\r\n" headEnd is 20: the first line ends at 14, the
        // header starts at 16 and ends at 20, which stops the loop.
        for (size_t end; (end = in.find("\r\n", at)) <= headEnd; at = end + 2) {
            const std::string line = in.substr(at, end - at);
            if (r.Line.empty())
                r.Line = line;
            else
                r.Headers.push_back(line);
            if (end == headEnd)
                break;
        }
        const std::string length = r.Header("Content-Length");
        const size_t want = length == "<none>" ? 0 : std::stoul(length);
        // The reads for the head may already have taken in part of the body.
        r.Body = in.substr(headEnd + 4);
        // A body cut short is still recorded and answered.
        while (r.Body.size() < want) {
            if (!readable(c, 5000))
                break;
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            r.Body.append(buffer, static_cast<size_t>(n));
        }
        int index;
        {
            // The lock is released before the replier runs, so the replier may call Requests(),
            // which already holds this request at index.
            std::lock_guard l(lock_);
            index = static_cast<int>(requests_.size());
            requests_.push_back(r);
        }
        const std::string answer = replier_(r, index);
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        // Let the client read to the end before the socket goes.
        while (readable(c, 1000) && ::recv(c, buffer, sizeof buffer, 0) > 0) {
        }
    }

    TReplier replier_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<TRequest> requests_;
};

} // namespace http_peer
