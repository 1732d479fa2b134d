/*
 * Passes a session's signal from the handler, where few calls are allowed, to an ordinary thread
 * that can end the program in order. onSessionSignal keeps the first signal in sessionEndingSignal
 * and writes its number to the pipe; readSignals takes it out and calls EndOnSessionSignal.
 * Installation makes the pipe, then the thread, then the handlers, and removal starts with the
 * handlers. EndProcess reads the same stored number to choose how the process ends.
 */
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

// Filled only where sessionHandled is true at the same index; removal restores just those.
struct sigaction sessionPrevious[kSessionSignals.size()];
bool sessionHandled[kSessionSignals.size()] = {};
std::atomic<bool> sessionInstalled{false};
// Goes from 0 to the first signal's number once and is not reset, even by removal.
std::atomic<int> sessionEndingSignal{0};
std::atomic<bool> sessionInReporter{false};
// The handler's end of the pipe, and the thread's.
std::atomic<int> sessionWriteEnd{-1};
int sessionReadEnd = -1;
std::thread* sessionEnder = nullptr;

void onSessionSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    int none = 0;
    // The first one ends the program; the others find its end under way.
    if (sessionEndingSignal.compare_exchange_strong(none, signal)) {
        const unsigned char number = static_cast<unsigned char>(signal);
        if (const int fd = sessionWriteEnd.load(); fd >= 0) {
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
        // 0 is the stop byte from RemoveSessionSignals, as no signal has that number; a read of 0
        // bytes means that the write end is closed.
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

namespace {

bool installSessionSignals(bool reporter) {
    // A second call changes nothing, not even sessionInReporter.
    if (sessionInstalled.exchange(true))
        return true;
    sessionInReporter = reporter;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        sessionInstalled = false;
        return false;
    }
    sessionReadEnd = ends[0];
    sessionWriteEnd = ends[1];
    try {
        sessionEnder = new std::thread(readSignals, sessionReadEnd);
    } catch (...) {
        close(ends[0]);
        close(ends[1]);
        sessionWriteEnd = -1;
        sessionInstalled = false;
        return false;
    }
    // The handlers come last: a signal caught from here on finds the pipe open and a thread to
    // read it.
    for (size_t i = 0; i < kSessionSignals.size(); ++i) {
        struct sigaction now {};
        sigaction(kSessionSignals[i], nullptr, &now);
        // Ignored by whoever started the program (nohup, a shell's background job): it stays so.
        sessionHandled[i] = now.sa_handler != SIG_IGN || (now.sa_flags & SA_SIGINFO);
        if (!sessionHandled[i])
            continue;
        struct sigaction action {};
        action.sa_handler = onSessionSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(kSessionSignals[i], &action, &sessionPrevious[i]);
    }
    return true;
}

} // namespace

bool InstallSessionSignals(bool reporter) {
    const bool installed = installSessionSignals(reporter);
    // Also after a failed installation, or the signals would stay blocked in this thread.
    if (reporter)
        UnblockSessionSignals();
    return installed;
}

void UnblockSessionSignals() {
    sigset_t session;
    sigemptyset(&session);
    for (const int signal : kSessionSignals)
        sigaddset(&session, signal);
    pthread_sigmask(SIG_UNBLOCK, &session, nullptr);
}

void RemoveSessionSignals() {
    if (!sessionInstalled.load())
        return;
    // The handlers go first, so that no new signal is written to the pipe while it is taken down.
    for (size_t i = 0; i < kSessionSignals.size(); ++i)
        if (std::exchange(sessionHandled[i], false))
            sigaction(kSessionSignals[i], &sessionPrevious[i], nullptr);
    // A signal's end under way ends the process: its thread is left to it.
    if (sessionEndingSignal.load() == 0 && sessionEnder) {
        const unsigned char stop = 0;
        if (write(sessionWriteEnd.load(), &stop, 1) == 1)
            sessionEnder->join();
        else
            sessionEnder->detach();
        delete sessionEnder;
        sessionEnder = nullptr;
        close(sessionWriteEnd.exchange(-1));
        close(sessionReadEnd);
        sessionReadEnd = -1;
    }
    sessionInstalled = false;
}

int SessionEndSignal() {
    return sessionEndingSignal.load();
}

void EndProcess(int code) {
    const int signal = sessionEndingSignal.load();
    if (signal != 0 && !sessionInReporter.load()) {
        // Ends as the signal would have ended it: its parent, a shell or the session, sees so.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(signal, &byDefault, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        // For SIGTERM, number 15, a shell then shows the status 143, which is 128 + 15.
        kill(getpid(), signal);
        // Delivered to some thread of the process; none takes long.
        for (int i = 0; i < 100; ++i) {
            // 100 pauses of 10 ms give the signal about a second; _exit is the way out should it
            // not end the process.
            timespec pause{0, 10000000};
            nanosleep(&pause, nullptr);
        }
    }
    _exit(code);
}

} // namespace faultlog
