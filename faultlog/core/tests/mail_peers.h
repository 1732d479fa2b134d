#pragma once
// Loopback peers for the mail tests: a scripted SMTP server and a scripted name server, each on
// a thread of the test on 127.0.0.1 at a free port, and the aiosmtpd server of smtp_peer.py as
// a child process. Every wait is bounded; each peer stops when it goes.
#include "platform/testing/outside_programs.h"

#include <QProcess>
#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mail_peers {

// The interpreter whose packages the development script installs (aiosmtpd).
inline const QString kPython = QStringLiteral("/usr/bin/python3");

inline QString testScript(const char* name) {
    return QString(KX_SOURCE_DIR) + "/faultlog/core/tests/" + name;
}

// Runs a Python script to its end; its standard output, or "" when it failed (`errors` then
// says why).
inline std::string runPython(const QString& script, const QStringList& arguments,
                             std::string* errors = nullptr) {
    const testing_support::ProgramRun run =
        testing_support::RunProgram(kPython, QStringList{script} + arguments);
    if (errors)
        *errors = run.ExitCode == 0 ? run.Err : testing_support::Said(run);
    return run.ExitCode == 0 ? run.Out : std::string();
}

inline int loopbackSocket(int type, uint16_t& port) {
    const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return -1;
    port = ntohs(a.sin_port);
    return s;
}

inline bool readable(int s, int milliseconds) {
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) > 0;
}

// An SMTP server that answers each command line as the test's replier says. The greeting goes
// in pieces, each after its pause. After a 354 reply the data up to its closing "." line is
// taken as one line "<data>" whose text is kept (as it came, dots doubled). A reply that ends in
// kHangUp is sent without it, and the server then closes the connection.
class TScriptedSmtpPeer {
public:
    static constexpr const char* kHangUp = "<hang up>";
    struct TPiece {
        int PauseMs;
        std::string Text;
    };
    using TReplier = std::function<std::string(const std::string& line, int connection)>;

    TScriptedSmtpPeer(std::vector<TPiece> greeting, TReplier replier)
        : greeting_(std::move(greeting)), replier_(std::move(replier)) {
        listener_ = loopbackSocket(SOCK_STREAM, port_);
        ::listen(listener_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~TScriptedSmtpPeer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }
    // The command lines of each connection, in order ("<data>" for a message).
    std::vector<std::vector<std::string>> Lines() const {
        std::lock_guard l(lock_);
        return lines_;
    }
    std::vector<std::string> Data() const {
        std::lock_guard l(lock_);
        return data_;
    }

private:
    void serve() {
        while (!stop_) {
            if (!readable(listener_, 50))
                continue;
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            int connection;
            {
                std::lock_guard l(lock_);
                connection = static_cast<int>(lines_.size());
                lines_.emplace_back();
            }
            talk(c, connection);
            ::close(c);
        }
    }
    void send(int c, const std::string& text) { ::send(c, text.data(), text.size(), MSG_NOSIGNAL); }
    void talk(int c, int connection) {
        for (const TPiece& piece : greeting_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(piece.PauseMs));
            send(c, piece.Text);
        }
        std::string pending;
        bool inData = false;
        // A client silent for 30 s is given up; the time the replier held a line is not the
        // client's (a test's replier may hold one as long as a busy machine takes).
        const auto idleBound = std::chrono::seconds(30);
        auto end = std::chrono::steady_clock::now() + idleBound;
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            if (!readable(c, 50))
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            pending.append(buffer, static_cast<size_t>(n));
            for (;;) {
                std::string line;
                if (inData) {
                    const size_t close = pending.find("\r\n.\r\n");
                    if (close == std::string::npos)
                        break;
                    std::lock_guard l(lock_);
                    data_.push_back(pending.substr(0, close + 2));
                    pending.erase(0, close + 5);
                    line = "<data>";
                    inData = false;
                } else {
                    const size_t lineEnd = pending.find("\r\n");
                    if (lineEnd == std::string::npos)
                        break;
                    line = pending.substr(0, lineEnd);
                    pending.erase(0, lineEnd + 2);
                }
                {
                    std::lock_guard l(lock_);
                    lines_[static_cast<size_t>(connection)].push_back(line);
                }
                std::string reply = replier_(line, connection);
                const bool hangUp = reply.size() >= std::strlen(kHangUp) &&
                                    reply.compare(reply.size() - std::strlen(kHangUp),
                                                  std::string::npos, kHangUp) == 0;
                if (hangUp)
                    reply.resize(reply.size() - std::strlen(kHangUp));
                inData = reply.rfind("354", 0) == 0;
                if (!reply.empty())
                    send(c, reply);
                if (hangUp)
                    return;
                end = std::chrono::steady_clock::now() + idleBound;
            }
        }
    }

    std::vector<TPiece> greeting_;
    TReplier replier_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::vector<std::string>> lines_;
    std::vector<std::string> data_;
    std::thread thread_;
};

// A server that accepts everything with the usual codes.
inline std::string acceptingReply(const std::string& line) {
    if (line == "DATA")
        return "354 Go ahead\r\n";
    if (line.rfind("EHLO", 0) == 0)
        return "250-peer\r\n250 8BITMIME\r\n";
    return "250 OK\r\n";
}

// A name server that answers each query with the bytes the test's responder makes of it (none:
// silence), and counts the queries.
class TScriptedDnsPeer {
public:
    using TResponder = std::function<std::string(const std::string& query)>;
    explicit TScriptedDnsPeer(TResponder responder) : responder_(std::move(responder)) {
        socket_ = loopbackSocket(SOCK_DGRAM, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~TScriptedDnsPeer() {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    int Queries() const { return queries_; }

private:
    void serve() {
        while (!stop_) {
            if (!readable(socket_, 50))
                continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            if (n <= 0)
                continue;
            ++queries_;
            const std::string reply = responder_(std::string(buffer, static_cast<size_t>(n)));
            if (!reply.empty())
                ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                         size);
        }
    }
    TResponder responder_;
    int socket_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

// ---- Name-server replies

inline std::string be16(unsigned value) {
    return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

// A domain name in labels.
inline std::string dnsName(const std::string& name) {
    std::string out;
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        out += static_cast<char>(dot - start);
        out += name.substr(start, dot - start);
        start = dot + 1;
    }
    return out + '\0';
}

struct TAnswer {
    unsigned Type;    // 15 MX, 5 CNAME
    std::string Data; // the record's data
};

inline TAnswer mxAnswer(unsigned preference, const std::string& host) {
    return {15, be16(preference) + dnsName(host)};
}

// The reply to a query: its id and question, then the answers, each owned by the question's
// name (a pointer to offset 12).
inline std::string dnsReply(const std::string& query, const std::vector<TAnswer>& answers) {
    size_t end = 12;
    while (end < query.size() && query[end] != 0)
        end += static_cast<unsigned char>(query[end]) + 1;
    end += 5; // the closing zero, type and class
    std::string reply = query.substr(0, 2) + be16(0x8180) + be16(1) + be16(answers.size()) +
                        be16(0) + be16(0) + query.substr(12, end - 12);
    for (const TAnswer& a : answers)
        reply += be16(0xC00C) + be16(a.Type) + be16(1) + be16(0) + be16(60) + be16(a.Data.size()) +
                 a.Data;
    return reply;
}

// The aiosmtpd server of smtp_peer.py, storing each message it takes as <n>.eml in a folder.
// Its port is its first line, printed once Python has loaded the server: on a busy machine many
// seconds after its start. A start refused for want of processes or memory is tried again for
// a minute. Port() is 0 when it did not come, and Why() says why.
class TSmtpPythonPeer {
public:
    explicit TSmtpPythonPeer(const QString& folder) {
        const auto started = std::chrono::steady_clock::now();
        const auto since = [&] { return std::chrono::steady_clock::now() - started; };
        using std::chrono::milliseconds;
        for (auto pause = milliseconds(50);; pause = std::min(pause * 2, milliseconds(2000))) {
            process_.start(kPython, {testScript("smtp_peer.py"), folder});
            if (process_.waitForStarted(60000))
                break;
            why_ = "python3 could not be started: " + process_.errorString().toStdString();
            if (since() > std::chrono::seconds(60))
                return;
            std::this_thread::sleep_for(pause);
        }
        while (!process_.canReadLine() && process_.state() == QProcess::Running &&
               since() < std::chrono::minutes(3))
            process_.waitForReadyRead(1000);
        if (process_.canReadLine()) {
            port_ = static_cast<uint16_t>(process_.readLine().trimmed().toUInt());
            why_.clear();
        } else {
            why_ =
                "smtp_peer.py told no port (" +
                std::string(process_.state() == QProcess::Running ? "still running" : "it ended") +
                "): " + process_.readAllStandardError().toStdString();
        }
    }
    ~TSmtpPythonPeer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    uint16_t Port() const { return port_; }
    const std::string& Why() const { return why_; }

private:
    QProcess process_;
    uint16_t port_ = 0;
    std::string why_;
};

} // namespace mail_peers
