#pragma once
// A print server of the caller's own for tests and benchmarks: a cupsd with its own configuration
// folder, socket and loopback port, queues that write their output into files, and on request a
// relay between the program and the server that holds each answer back as a network link does.
// Its filters run as another user where the caller runs as root: the folder is readable by all
// and its temporary folder writable by all.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

namespace classlib::testing {

// The PDF printer's driver, which the queues take unless told otherwise.
inline constexpr const char* PdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Runs a program and gives what it wrote (both channels); `exitCode` -1 when it did not end.
QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr);

class PrivatePrintServer {
public:
    PrivatePrintServer();
    ~PrivatePrintServer();
    PrivatePrintServer(const PrivatePrintServer&) = delete;
    PrivatePrintServer& operator=(const PrivatePrintServer&) = delete;

    // Empty when running (the program asks it from now on), else why not.
    QString Start();
    // A queue printing to `out/<name>` with the driver; empty when added, else the reason.
    QString AddQueue(const QString& name, const QString& driver = PdfDriver);
    QString lpstat(const QStringList& args);
    // The queue becomes the server's default.
    QString MakeDefault(const QString& name);
    // The queue goes, as an administrator's lpadmin -x takes it away.
    QString Remove(const QString& name);
    // The queue refuses new jobs, as an administrator's cupsreject leaves it.
    QString Refuse(const QString& name);
    // The server stops answering (SIGSTOP), and goes on.
    void Freeze();
    void Thaw();
    // The jobs each queue has done, by queue.
    QStringList JobsOn(const QString& queue);
    // Waits until no job is left to do; the jobs done then.
    QStringList CompletedJobs();
    // The jobs not done yet ("Queue-3"), as a disabled queue holds them.
    QStringList HeldJobs();
    QString path(const QString& name) const;
    // What the daemon logged and the pages it counted, for a failure's message.
    QString log() const;

    // What the relay does to the server's answers: passes them on; sends back bytes that are
    // no answer of a print server, for every request; passes each answer on up to a few bytes
    // after its head and then closes the connection; answers every request itself, with the
    // web server's "500 Internal Server Error" or "404 Not Found" (a web server where the print
    // server was looked for), or with a print server's answer whose status is
    // "server-error-internal-error" and whose message is RelayErrorMessage.
    enum class RelayFault { None, Garbage, Cut, HttpError, HttpNotFound, IppError };
    static constexpr const char* RelayErrorMessage = "Out of spool space";
    // The program asks through a relay from now on, which holds each answer of the server back
    // `delayMs` milliseconds, as a link to an office's server does. Empty when it runs.
    QString StartRelay(int delayMs, RelayFault fault = RelayFault::None);
    // The program asks the server directly again.
    void StopRelay();
    // The server ends (as an administrator stops it); a relay goes on taking connections and
    // closes each at once, as a link to a server that has ended does.
    void Stop();
    // The server stops answering (as Freeze) once a document of more than `bytes` has begun to
    // come through the relay: a server that takes a job and then falls silent.
    void FreezeOnDocument(qsizetype bytes = 4096);
    // The server was stopped (Freeze, or a document through the relay) and not thawed since.
    bool Frozen() const { return frozen_; }
    // The requests the server has answered so far, whoever asked (the caller's own lpstat too).
    // The server writes a request's line into its log once it has sent the answer: these wait
    // until the log holds every request answered before the call.
    int Requests() const;
    // What the server was asked since the request `from` (0 the first): one operation a line.
    QString RequestsSince(int from) const;
    // The socket the server listens on, for the caller's own tools.
    const QString& Socket() const { return socket_; }

private:
    class Relay;
    void write(const QString& name, const QString& text);
    // The lines of the server's log, once it holds every request answered before the call.
    QStringList settledLog() const;

    QTemporaryDir dir_;
    QProcess daemon_;
    QString socket_;
    QString lpadmin_;
    QString lpstat_;
    std::atomic<qsizetype> freezeAt_{0};
    std::atomic<bool> frozen_{false};
    mutable std::atomic<int> marks_{0};
    std::unique_ptr<Relay> relay_;
};

} // namespace classlib::testing
