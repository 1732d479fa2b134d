/*
 * Runs a CUPS daemon of its own in a temporary folder and points the program's CUPS client at it
 * through CUPS_SERVER. Start() comes first, because it finds the tools, writes the configuration
 * and sets the socket path that the queue, job and relay calls use. Queues and jobs are handled
 * with the command-line tools straight over that socket, while the program's own traffic can be
 * led through a relay on a loopback port that delays, cuts or replaces the answers. Stopping and
 * continuing the daemon process imitates a server that hangs. The requests the server got are read
 * from its access log, once a marker request shows that the log has caught up.
 */
#include "classlib/printing/testing/private_print_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace classlib::testing {

namespace {

// Binds `fd` to a port of the loopback interface that the system chooses: that port, or 0.
int bindToLoopback(int fd) {
    // The zeroed address leaves the port at 0, which makes the system choose one; getsockname then
    // tells which. No socket is ever bound to port 0, so 0 can stand for failure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A port nobody listens on now (the daemon takes it a moment later).
int freePort() {
    // The socket is bound but never listens or connects, so closing it frees the port at once for
    // the daemon.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    const int port = bindToLoopback(fd);
    ::close(fd);
    return port;
}

// The client library reads its server again on this thread (every other thread reads it from
// the environment when it first asks).
void resetClientServer() {
    // RTLD_NOLOAD finds the library only if the process has it already; otherwise there is nothing
    // to reset. A null server makes the library look it up anew, so CUPS_SERVER has to be changed
    // before this is called.
    if (void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD))
        if (auto setServer = reinterpret_cast<void (*)(const char*)>(dlsym(cups, "cupsSetServer")))
            setServer(nullptr);
}

// The jobs lpstat -o lists, one a line ("Queue-3 user 1024 date").
QStringList jobsOf(const QString& listing) {
    // The listing ends in a line break, so the split leaves an empty last piece that must not
    // count as a job.
    QStringList jobs;
    for (const QString& line : listing.split('\n'))
        if (!line.trimmed().isEmpty())
            jobs << line.section(' ', 0, 0);
    return jobs;
}

bool sendAll(int fd, const char* data, size_t size) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the other side into a false result instead of a SIGPIPE that would end the process.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

// Returns what the tool printed, errors included, since both channels are merged. A tool still
// running after 60 seconds is killed, and its exit code is then given as -1.
QString RunTool(const QString& program, const QStringList& args, int* exitCode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// Passes each connection of the program on to the server's socket; what the server sends back
// goes on `delay` after it came, in order, as over a link of that round trip.
class PrivatePrintServer::Relay {
public:
    // `upload` is called with the running total of bytes that one connection has passed to the
    // server, not with the size of the latest piece.
    Relay(QString target, std::chrono::milliseconds delay, RelayFault fault,
          std::function<void(qsizetype)> upload)
        : target_(QFile::encodeName(target)), delay_(delay), fault_(fault),
          upload_(std::move(upload)) {}
    // The order matters. Shutting the listener down wakes the accepting thread out of accept4, and
    // only once that thread is joined can no new connection thread appear. pass() sees stop_
    // within its 50 ms poll, but garble() and readRequest() do not look at it and may hold the
    // join for up to 10 seconds per awaited piece. The listener is closed last, so that its number
    // is not reused while a thread still holds it.
    ~Relay() {
        stop_ = true;
        if (listener_ >= 0)
            ::shutdown(listener_, SHUT_RDWR);
        if (accepting_.joinable())
            accepting_.join();
        std::vector<std::thread> pairs;
        {
            std::lock_guard lock(lock_);
            pairs.swap(pairs_);
        }
        for (std::thread& t : pairs)
            t.join();
        if (listener_ >= 0)
            ::close(listener_);
    }

    // Returns the port, or 0 on failure. The socket listens before the thread starts, so a client
    // may connect as soon as the port is known.
    int Start() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            return 0;
        const int port = bindToLoopback(listener_);
        if (port <= 0 || ::listen(listener_, 64) != 0)
            return 0;
        accepting_ = std::thread([this] { accept(); });
        return port;
    }

private:
    // Each connection gets a thread of its own, so a delayed one does not hold up the others. The
    // loop ends when accept4 fails, which the destructor brings about.
    void accept() {
        while (!stop_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::lock_guard lock(lock_);
            pairs_.emplace_back([this, client] { pass(client); });
        }
    }

    // Returns a socket the caller has to close, or -1 when the server cannot be reached. Copying
    // one byte less than the zeroed path field holds keeps the path terminated.
    int connectServer() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ::strncpy(address.sun_path, target_.constData(), sizeof address.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    // Waits for the client's request and sends back what no print server says.
    void garble(int client) {
        // One piece of the request is enough to trigger the junk. A client that sends nothing for
        // 10 seconds is disconnected without an answer.
        char buffer[4096];
        pollfd fd{client, POLLIN, 0};
        if (::poll(&fd, 1, 10000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
            const char junk[] =
                "SSH-2.0-Relay\r\n\x01\x02\xfe\xff no answer of a print server\r\n\r\n";
            sendAll(client, junk, sizeof junk - 1);
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }

    // Reads the client's request whole (its head, and its body as long as the head says,
    // going on past "Expect: 100-continue"); the request's number, or -1 when it did not come.
    static qint64 readRequest(int client) {
        // Everything received stays in `got`, which only grows, so offsets into it remain valid
        // while more is read.
        QByteArray got;
        char buffer[65536];
        // More of the request, until `got` holds `size` bytes; false when it does not come.
        const auto until = [&](qsizetype size) {
            // The 10 seconds apply to each piece, not to the whole request.
            while (got.size() < size) {
                pollfd fd{client, POLLIN, 0};
                if (::poll(&fd, 1, 10000) <= 0)
                    return false;
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return false;
                got.append(buffer, n);
            }
            return true;
        };
        // Offset of the next line break at or after `from`. While there is none, one byte more
        // than is there is asked for, which means whatever comes next.
        const auto lineEnd = [&](qsizetype from) {
            qsizetype at;
            while ((at = got.indexOf("\r\n", from)) < 0)
                if (!until(got.size() + 1))
                    return qsizetype(-1);
            return at;
        };
        qsizetype head;
        while ((head = got.indexOf("\r\n\r\n")) < 0)
            if (!until(got.size() + 1))
                return -1;
        // HTTP field names may come in any case, so the head is compared in lower case.
        const QByteArray fields = got.left(head).toLower();
        // A client that sent this field may hold its body back until it is told to go on, and the
        // reads below would wait for it.
        if (fields.contains("expect: 100-continue")) {
            const char go[] = "HTTP/1.1 100 Continue\r\n\r\n";
            sendAll(client, go, sizeof go - 1);
        }
        // The line break before the name keeps it from matching inside another field. The 3 skips
        // that break and the colon: for "content-length" the value starts 17 bytes after the
        // match.
        const auto fieldValue = [&](const QByteArray& name) {
            const qsizetype at = fields.indexOf("\r\n" + name + ":");
            if (at < 0)
                return QByteArray();
            const qsizetype from = at + name.size() + 3;
            return fields.mid(from, fields.indexOf('\r', from) - from).trimmed();
        };
        QByteArray ipp; // the body's start, the chunks' sizes taken out
        qsizetype at = head + 4;
        if (fieldValue("transfer-encoding").contains("chunked")) {
            // A chunk is a line with its size in hexadecimal, the data and a line break. With the
            // line "1a", 26 bytes follow, and `at` moves on by the line, 2, 26 and 2. Size 0 ends
            // the body.
            for (;;) {
                const qsizetype line = lineEnd(at);
                if (line < 0)
                    return -1;
                const qsizetype size = got.mid(at, line - at).toLongLong(nullptr, 16);
                if (size == 0)
                    break;
                if (!until(line + 2 + size + 2))
                    return -1;
                // Only the first 8 bytes of the body are needed; later chunks are read but not
                // kept.
                if (ipp.size() < 8)
                    ipp += got.mid(line + 2, size);
                at = line + 2 + size + 2;
            }
        } else {
            // Without a content-length the value is empty and counts as 0, so no body is waited
            // for.
            if (!until(at + fieldValue("content-length").toLongLong()))
                return -1;
            ipp = got.mid(at);
        }
        // An IPP message starts with two bytes of version, two of operation and a four-byte
        // request number in big-endian order. A request with less body than that, such as a GET,
        // gives 0 and is still answered; only -1 means that it did not come whole.
        return ipp.size() < 8 ? 0 : qFromBigEndian<quint32>(ipp.constData() + 4);
    }

    // Answers every request of the client itself, as a server with a fault of its own does.
    void answerWithError(int client) {
        // The request is read to its end before the answer goes out, because closing a socket with
        // unread data can reset the connection and lose the answer. An incomplete request gets
        // none.
        const qint64 id = readRequest(client);
        if (id >= 0) {
            QByteArray answer;
            if (fault_ == RelayFault::HttpError) {
                answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n";
            } else if (fault_ == RelayFault::HttpNotFound) {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n";
            } else {
                // An IPP attribute is a tag, the name and the value, with a two-byte length, high
                // byte first, before each of the two. "status-message" has 14 characters, so its
                // length is sent as 00 0e.
                const auto attribute = [](char tag, const QByteArray& name,
                                          const QByteArray& value) {
                    QByteArray a(1, tag);
                    a += char(name.size() >> 8);
                    a += char(name.size() & 0xff);
                    a += name;
                    a += char(value.size() >> 8);
                    a += char(value.size() & 0xff);
                    return a + value;
                };
                // The length is given because the bytes contain zeros, at which a plain C string
                // would end.
                QByteArray ipp("\x02\x00\x05\x00", 4); // version 2.0, server-error-internal-error
                char number[4];
                // The answer has to carry the request's number, by which the client matches the
                // two.
                qToBigEndian<quint32>(quint32(id), number);
                ipp.append(number, 4);
                ipp += '\x01'; // the operation's attributes
                // IPP wants the charset first and the language second, ahead of other operation
                // attributes.
                ipp += attribute('\x47', "attributes-charset", "utf-8");
                ipp += attribute('\x48', "attributes-natural-language", "en");
                ipp += attribute('\x41', "status-message", RelayErrorMessage);
                // Marks the end of the attributes. It belongs to the body, so the content length
                // is taken after it.
                ipp += '\x03';
                // An IPP error travels in a successful HTTP answer; the failure shows only in the
                // body.
                answer = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                         QByteArray::number(ipp.size()) + "\r\nConnection: close\r\n\r\n" + ipp;
            }
            sendAll(client, answer.constData(), size_t(answer.size()));
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }

    // Where the server's answer is cut: a few bytes into the body of the answer after its head
    // (a "100 Continue" before it passes whole); -1 while the answer has not come that far.
    static qsizetype cutAt(const QByteArray& answered) {
        // Each round looks at one head. If it ends at offset 200, the body starts at 204 and the
        // cut is at 220, which is returned once at least 221 bytes are there.
        for (qsizetype from = 0;;) {
            const qsizetype head = answered.indexOf("\r\n\r\n", from);
            if (head < 0)
                return -1;
            // The status stands within the first 16 bytes ("HTTP/1.1 100 Con"), so a " 100 "
            // further on in the answer is not taken for it.
            if (!answered.mid(from, 16).contains(" 100 ")) {
                const qsizetype cut = head + 4 + 16;
                return answered.size() > cut ? cut : -1;
            }
            from = head + 4;
        }
    }

    // Runs on the connection's own thread and closes `client` at the end. The faults that answer
    // by themselves return early and never connect to the server; the others shuttle bytes both
    // ways until both sides have ended.
    void pass(int client) {
        if (fault_ == RelayFault::Garbage) {
            garble(client);
            return;
        }
        if (fault_ == RelayFault::HttpError || fault_ == RelayFault::HttpNotFound ||
            fault_ == RelayFault::IppError) {
            answerWithError(client);
            return;
        }
        using Clock = std::chrono::steady_clock;
        const int server = connectServer();
        QByteArray answered; // what the server sent so far (a cut answer)
        struct Held {
            Clock::time_point due;
            QByteArray bytes; // empty: the server's end
        };
        // Answers waiting for their time. The delay is the same for each piece, so the queue is in
        // order of time and only its front needs looking at.
        std::deque<Held> back;
        // When the server cannot be reached, its end is queued at once, so the client sees a
        // closed connection instead of waiting.
        bool clientDone = false, serverDone = server < 0;
        if (serverDone)
            back.push_back({Clock::now(), {}});
        qsizetype uploaded = 0;
        char buffer[65536];
        while (!stop_ && !(clientDone && serverDone && back.empty())) {
            // The wait is at most 50 ms, so that stop_ is noticed, and shorter when a held piece
            // is due sooner: 12 ms for one due in 12 ms, 0 for one overdue.
            int timeout = 50;
            if (!back.empty())
                timeout =
                    int(std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  back.front().due - Clock::now())
                                                  .count(),
                                              0, 50));
            pollfd fds[2] = {{client, short(clientDone ? 0 : POLLIN), 0},
                             {server, short(serverDone ? 0 : POLLIN), 0}};
            ::poll(fds, 2, timeout);
            // A hang-up or an error is also settled by recv, which then returns 0 or less.
            if (!clientDone && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                // Requests are passed on without delay. When the client has finished sending, only
                // the sending half towards the server is closed, so that the answer can still come
                // back.
                if (n <= 0 || !sendAll(server, buffer, size_t(n))) {
                    clientDone = true;
                    if (server >= 0)
                        ::shutdown(server, SHUT_WR);
                } else {
                    // The total is reported after the bytes were sent, so a freeze set off by it
                    // finds them already on their way to the server.
                    uploaded += n;
                    upload_(uploaded);
                }
            }
            if (!serverDone && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                serverDone = n <= 0;
                QByteArray bytes = n > 0 ? QByteArray(buffer, n) : QByteArray();
                if (fault_ == RelayFault::Cut && n > 0) {
                    const qsizetype before = answered.size();
                    answered += bytes;
                    // Part of the answer may have been queued already. With 150 bytes before, 400
                    // now and the cut at 220, only bytes 150 to 219 of this piece pass. The cut
                    // never lies before `before`, since an earlier call would then have found it.
                    if (const qsizetype cut = cutAt(answered); cut >= 0) {
                        // The head and a few bytes more, then the end of the connection.
                        bytes = answered.mid(before, cut - before);
                        serverDone = true;
                        back.push_back({Clock::now() + delay_, bytes});
                        // Left empty, so that the step below queues the end of the connection
                        // right behind the cut piece.
                        bytes.clear();
                    }
                }
                // The server's end is queued like data, with the same delay, and so cannot
                // overtake the last bytes of the answer.
                if (!bytes.isEmpty() || serverDone)
                    back.push_back({Clock::now() + delay_, bytes});
            }
            while (!back.empty() && back.front().due <= Clock::now()) {
                const QByteArray bytes = back.front().bytes;
                back.pop_front();
                // Whether the answer has ended or the client takes no more, nothing further is
                // sent. The loop then goes on only until the client ends its side too.
                if (bytes.isEmpty() || !sendAll(client, bytes.constData(), size_t(bytes.size()))) {
                    ::shutdown(client, SHUT_WR);
                    serverDone = true;
                    back.clear();
                }
            }
        }
        ::close(client);
        if (server >= 0)
            ::close(server);
    }

    QByteArray target_;
    std::chrono::milliseconds delay_;
    RelayFault fault_;
    std::function<void(qsizetype)> upload_;
    // Set by the destructor and read by the accepting and connection threads, hence atomic.
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    std::thread accepting_;
    // Guards pairs_, which the accepting thread fills and the destructor empties.
    std::mutex lock_;
    std::vector<std::thread> pairs_;
};

PrivatePrintServer::PrivatePrintServer() = default;

// A daemon stopped by Freeze() would not act on the request to terminate, so it is continued
// first, and killed if it has not ended after 10 seconds. The variable is removed before the
// client library is reset, or the library would pick up the old server again.
PrivatePrintServer::~PrivatePrintServer() {
    if (daemon_.state() != QProcess::NotRunning) {
        Thaw();
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    relay_.reset();
    qunsetenv("CUPS_SERVER");
    resetClientServer();
}

// Returns an empty string on success, otherwise the reason as text. CUPS_SERVER is changed only at
// the very end, so a failed start leaves the program's server as it was.
QString PrivatePrintServer::Start() {
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"});
    lpadmin_ = QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/usr/bin"});
    lpstat_ = QStandardPaths::findExecutable("lpstat");
    if (cupsd.isEmpty() || lpadmin_.isEmpty() || lpstat_.isEmpty())
        return "cupsd, lpadmin or lpstat is not installed (packages cups, cups-client)";
    if (!QFile::exists(PdfDriver))
        return QString("the PDF printer driver is not installed (%1)").arg(PdfDriver);
    if (!dir_.isValid())
        return "no temporary folder";
    // Others may enter and read the folder and, with the mode given below, write into tmp, so that
    // helpers the server runs as another user can work there.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
    for (const char* sub : {"etc", "spool", "cache", "state", "out", "tmp"})
        QDir(dir_.path()).mkpath(sub);
    ::chmod(QFile::encodeName(path("tmp")).constData(), 01777);
    const int port = freePort();
    if (port <= 0)
        return "no free port on the loopback interface";
    // "MaxJobs 0" sets no limit on the jobs kept. "ErrorPolicy abort-job" ends a failing job
    // instead of retrying it, so CompletedJobs() is not left waiting for it.
    socket_ = path("cups.sock");
    // Every request goes into the access log: the tests count them.
    write("etc/cupsd.conf", QString("Listen %1\nListen 127.0.0.1:%2\nLogLevel info\n"
                                    "AccessLogLevel all\nMaxJobs 0\nBrowsing Off\nWebInterface No\n"
                                    "ErrorPolicy abort-job\nDefaultAuthType None\n"
                                    "<Location />\n  Order allow,deny\n  Allow all\n"
                                    "</Location>\n<Policy default>\n  <Limit All>\n"
                                    "    Order allow,deny\n    Allow all\n  </Limit>\n"
                                    "</Policy>\n")
                                .arg(socket_)
                                .arg(port));
    write("etc/cups-files.conf",
          QString("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir "
                  "%1/cache\nStateDir %1/state\nErrorLog %1/error_log\nAccessLog "
                  "%1/access_log\nPageLog %1/page_log\nPrintcap %1/printcap\n"
                  "FileDevice Yes\nSandboxing Relaxed\n")
              .arg(dir_.path()));
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    // A caller that ends without its destructor (a crash) takes the server with it, stopped or
    // not.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // With -f the daemon stays in the foreground, so the process started here is the server
    // itself; Freeze(), Thaw() and the signal set above depend on that.
    daemon_.start(cupsd, {"-f", "-c", path("etc/cupsd.conf"), "-s", path("etc/cups-files.conf")});
    if (!daemon_.waitForStarted(10000))
        return "cupsd did not start";
    QDeadlineTimer deadline(20000);
    // The socket file alone does not prove that the server answers, so lpstat is asked as well.
    // The wait ends early if the daemon exits.
    while (!QFile::exists(socket_) || lpstat({"-r"}).contains("not running")) {
        if (daemon_.state() == QProcess::NotRunning || deadline.hasExpired())
            return "cupsd ended or did not answer: " + QString::fromUtf8(daemon_.readAll()) + log();
        QThread::msleep(50);
    }
    // The client library takes the server from the environment.
    qputenv("CUPS_SERVER", QFile::encodeName(socket_));
    resetClientServer();
    return {};
}

// Replaces a running relay, whose connections end first, while the daemon keeps running. From then
// on the program reaches the server through the new port.
QString PrivatePrintServer::StartRelay(int delayMs, RelayFault fault) {
    relay_.reset();
    relay_ = std::make_unique<Relay>(socket_, std::chrono::milliseconds(delayMs), fault,
                                     [this](qsizetype uploaded) {
                                         // Called on a connection's thread. With a limit of 50000,
                                         // a total of 40000 passes and one of 65000 freezes the
                                         // server. The limit is cleared first, so the freeze
                                         // happens once and does not come back after Thaw().
                                         if (freezeAt_ > 0 && uploaded > freezeAt_.load()) {
                                             freezeAt_ = 0;
                                             Freeze();
                                         }
                                     });
    const int port = relay_->Start();
    if (port <= 0)
        return "the relay cannot listen on the loopback interface";
    qputenv("CUPS_SERVER", QString("127.0.0.1:%1").arg(port).toUtf8());
    resetClientServer();
    return {};
}

// Resetting the relay waits for its threads, so none of its connections is left when the program
// is sent to the socket again.
void PrivatePrintServer::StopRelay() {
    relay_.reset();
    qputenv("CUPS_SERVER", QFile::encodeName(socket_));
    resetClientServer();
}

// CUPS_SERVER and a relay stay as they are, so the program goes on asking a server that is no
// longer there.
void PrivatePrintServer::Stop() {
    if (daemon_.state() == QProcess::NotRunning)
        return;
    Thaw();
    daemon_.terminate();
    if (!daemon_.waitForFinished(10000)) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

// Takes effect only while a relay runs, since the relay does the counting, separately for each
// connection. 0 turns it off.
void PrivatePrintServer::FreezeOnDocument(qsizetype bytes) {
    freezeAt_ = bytes;
}

// Returns an empty string on success, otherwise what lpadmin said. -E has to follow -p, where it
// enables the queue and lets it accept jobs. The output path is percent-encoded except for its
// slashes, so "Büro" becomes "B%C3%BCro" in the address.
QString PrivatePrintServer::AddQueue(const QString& name, const QString& driver) {
    int code = 0;
    const QString out =
        RunTool(lpadmin_,
                {"-h", socket_, "-p", name, "-E", "-v",
                 "file://" + QString::fromUtf8(QUrl::toPercentEncoding(path("out/" + name), "/")),
                 "-P", driver},
                &code);
    return code == 0 ? QString() : out;
}

// -h names the daemon's socket, which keeps the tool clear of a relay's delays and faults. Its
// requests reach the same server and so appear in the access log too.
QString PrivatePrintServer::lpstat(const QStringList& args) {
    return RunTool(lpstat_, QStringList{"-h", socket_} + args);
}

QString PrivatePrintServer::MakeDefault(const QString& name) {
    return RunTool(lpadmin_, {"-h", socket_, "-d", name});
}

QString PrivatePrintServer::Remove(const QString& name) {
    return RunTool(lpadmin_, {"-h", socket_, "-x", name});
}

// The queue stays listed but takes no new jobs; -r gives the reason shown for it.
QString PrivatePrintServer::Refuse(const QString& name) {
    const QString reject = QStandardPaths::findExecutable("cupsreject", {"/usr/sbin"});
    return reject.isEmpty() ? QString("cupsreject is not installed")
                            : RunTool(reject, {"-h", socket_, "-r", "closed for the test", name});
}

// The system still accepts connections for a stopped process, so clients meet a server that is
// silent rather than one that refuses them.
void PrivatePrintServer::Freeze() {
    ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP);
    frozen_ = true;
}

// Continuing a process that is not stopped does nothing, so the destructor and Stop() call this
// without checking.
void PrivatePrintServer::Thaw() {
    ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT);
    frozen_ = false;
}

// Waits for the jobs of all queues, as CompletedJobs() does. The hyphen keeps "Kx" from matching a
// job such as "KxB-3".
QStringList PrivatePrintServer::JobsOn(const QString& queue) {
    QStringList on;
    for (const QString& job : CompletedJobs())
        if (job.startsWith(queue + "-"))
            on << job;
    return on;
}

QStringList PrivatePrintServer::CompletedJobs() {
    // An unfinished job on any queue prolongs the wait. After 90 seconds the jobs completed so far
    // are returned.
    QDeadlineTimer deadline(90000);
    while (!lpstat({"-W", "not-completed", "-o"}).trimmed().isEmpty() && !deadline.hasExpired())
        QThread::msleep(100);
    return jobsOf(lpstat({"-W", "completed", "-o"}));
}

// Does not wait: these are the jobs unfinished at this moment, including one being printed.
QStringList PrivatePrintServer::HeldJobs() {
    return jobsOf(lpstat({"-W", "not-completed", "-o"}));
}

QString PrivatePrintServer::path(const QString& name) const {
    return QDir(dir_.path()).filePath(name);
}

// Added to the message of a failed start; a log that does not exist yet is skipped.
QString PrivatePrintServer::log() const {
    QString text;
    for (const char* name : {"error_log", "page_log"}) {
        QFile f(path(name));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

namespace {

// The request the log's line names ("POST /printers/KxB%C3%BCro HTTP/1.1").
QString requestOf(const QString& line) {
    // Splitting at the quotes puts the request in the second piece, number 1.
    return line.section('"', 1, 1);
}

// Prefix of the log's own requests, by which settledLog() finds them and takes them out again.
constexpr const char* markPath = "/kx-log-mark/";

QStringList accessLog(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // Without the empty piece after the last line break, the number of lines is the number of
    // requests.
    lines.removeAll(QString());
    return lines;
}

// Asks the server at `socket` for the page `path` and reads its answer whole; false when the
// server cannot be reached or did not answer within `bound`.
bool askForPage(const QString& socket, const QByteArray& path, QDeadlineTimer bound) {
    // Speaks HTTP over the socket directly, so neither CUPS_SERVER nor a relay has a part in it.
    // "Connection: close" makes the end of the connection the end of the answer.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::strncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof address.sun_path - 1);
    const QByteArray request =
        "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    sendAll(fd, request.constData(), size_t(request.size()));
    while (answered) {
        pollfd in{fd, POLLIN, 0};
        // At least 1 ms, because poll takes a negative time as no limit at all.
        if (::poll(&in, 1, int(std::max<qint64>(1, bound.remainingTime()))) <= 0) {
            answered = false;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break; // the server closed the connection: its answer is whole
    }
    ::close(fd);
    return answered;
}

} // namespace

QStringList PrivatePrintServer::settledLog() const {
    const QString file = path("access_log");
    // A stopped or ended server writes nothing more.
    if (!frozen_ && daemon_.state() == QProcess::Running) {
        // A request of the log's own, asked once every answer before the call has come: the
        // server handles requests one after the other, so that its line follows theirs.
        const QByteArray mark = markPath + QByteArray::number(++marks_);
        QDeadlineTimer bound(30000);
        if (askForPage(socket_, mark, bound)) {
            // The closing space keeps mark 1 from matching the line of mark 12.
            const QString wanted = "GET " + QString::fromLatin1(mark) + " ";
            // The answer can arrive before its line is in the file, so the file is read again
            // every 5 ms within what is left of the 30 seconds.
            for (;;) {
                const QStringList lines = accessLog(file);
                if (std::any_of(
                        lines.begin(), lines.end(),
                        [&](const QString& line) { return requestOf(line).startsWith(wanted); }) ||
                    bound.hasExpired())
                    break;
                QThread::msleep(5);
            }
        }
    }
    // Read afresh, and without the marks of this and earlier calls, so that asking for the log
    // does not change the count.
    QStringList lines = accessLog(file);
    lines.removeIf([](const QString& line) { return requestOf(line).contains(markPath); });
    return lines;
}

// The number can be kept and given to RequestsSince() later to see only what came after it.
int PrivatePrintServer::Requests() const {
    return static_cast<int>(settledLog().size());
}

// `from` is the number of requests to skip: 5 starts at the sixth. Each line joins the request
// with what follows its closing quote, so a log line with "POST / HTTP/1.1" and then 200 gives
// POST / HTTP/1.1 200.
QString PrivatePrintServer::RequestsSince(int from) const {
    QString out;
    const QStringList lines = settledLog();
    for (qsizetype i = from; i < lines.size(); ++i)
        out += requestOf(lines[i]) + lines[i].section('"', 2) + '\n';
    return out;
}

void PrivatePrintServer::write(const QString& name, const QString& text) {
    QFile f(path(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
}

} // namespace classlib::testing
