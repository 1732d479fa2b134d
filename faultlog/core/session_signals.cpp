#include "faultlog/core/session_signals.h"

#include "faultlog/core/dispatch.h"
#include "faultlog/core/threads_list.h"
#include "platform/process_info.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace faultlog {
namespace {

constexpr std::array<int, 4> kSessionSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

struct sigaction previous[kSessionSignals.size()];
bool handled[kSessionSignals.size()] = {};
std::atomic<bool> installed{false};
std::atomic<int> endingSignal{0};
std::atomic<bool> inReporter{false};
// The handler's end of the pipe, and the thread's.
std::atomic<int> writeEnd{-1};
int readEnd = -1;
std::thread* ender = nullptr;

void onSessionSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    // The first one ends the program; the others find its end under way.
    if (endingSignal.compare_exchange_strong(none, signal)) {
        const unsigned char number = static_cast<unsigned char>(signal);
        if (const int fd = writeEnd.load(); fd >= 0) {
            ssize_t n;
            do {
                n = write(fd, &number, 1);
            } while (n < 0 && errno == EINTR);
        }
    }
    errno = savedErrno;
}

void readSignals(int fd) {
    const pid_t self = platform::CurrentThreadId();
    NoteOwnThread(self, true);
    for (;;) {
        unsigned char number = 0;
        const ssize_t n = read(fd, &number, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || number == 0)
            break; // the library stops
        EndOnSessionSignal(number);
    }
    NoteOwnThread(self, false);
}

} // namespace

std::span<const int> SessionEndSignals() {
    return kSessionSignals;
}

bool InstallSessionSignals(bool reporter) {
    if (installed.exchange(true))
        return true;
    inReporter = reporter;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        installed = false;
        return false;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    try {
        ender = new std::thread(readSignals, readEnd);
    } catch (...) {
        close(ends[0]);
        close(ends[1]);
        writeEnd = -1;
        installed = false;
        return false;
    }
    for (size_t i = 0; i < kSessionSignals.size(); ++i) {
        struct sigaction now {};
        sigaction(kSessionSignals[i], nullptr, &now);
        // Ignored by whoever started the program (nohup, a shell's background job): it stays so.
        handled[i] = now.sa_handler != SIG_IGN || (now.sa_flags & SA_SIGINFO);
        if (!handled[i])
            continue;
        struct sigaction action {};
        action.sa_handler = onSessionSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(kSessionSignals[i], &action, &previous[i]);
    }
    return true;
}

void RemoveSessionSignals() {
    if (!installed.load())
        return;
    for (size_t i = 0; i < kSessionSignals.size(); ++i)
        if (std::exchange(handled[i], false))
            sigaction(kSessionSignals[i], &previous[i], nullptr);
    // A signal's end under way ends the process: its thread is left to it.
    if (endingSignal.load() == 0 && ender) {
        const unsigned char stop = 0;
        if (write(writeEnd.load(), &stop, 1) == 1)
            ender->join();
        else
            ender->detach();
        delete ender;
        ender = nullptr;
        close(writeEnd.exchange(-1));
        close(readEnd);
        readEnd = -1;
    }
    installed = false;
}

int SessionEndSignal() {
    return endingSignal.load();
}

void EndProcess(int code) {
    const int signal = endingSignal.load();
    if (signal != 0 && !inReporter.load()) {
        // Ends as the signal would have ended it: its parent, a shell or the session, sees so.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(signal, &byDefault, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        kill(getpid(), signal);
        // Delivered to some thread of the process; none takes long.
        for (int i = 0; i < 100; ++i) {
            timespec pause{0, 10000000};
            nanosleep(&pause, nullptr);
        }
    }
    _exit(code);
}

} // namespace faultlog
