/*
 * Starts an outside program for a test, feeds it input, collects what it writes and stops it when
 * it costs too much or stalls. A run resolves the program, builds its arguments and environment,
 * spawns it in a process group of its own and then loops over its pipes until it ends or is
 * stopped. The group's id is the child's process id, which ties the spawning, the measuring
 * through /proc and the killing together. Failures come back as text in the result, which can then
 * be turned into one line for a test's message.
 */
#include "platform/testing/outside_programs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of the processes of a process group, those it waited for included.
double groupCpuSeconds(pid_t group) {
    // Clock ticks per second, by which /proc counts processor time: at 100 ticks a second, 250
    // ticks are 2.5 s.
    static const double tick = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        // Read by hand: a process that ends between the listing and the read fails the read
        // (ESRCH), which a stream's buffer would throw out of its iterator.
        std::string stat;
        const int fd =
            open(("/proc/" + entry + "/stat").toStdString().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char chunk[512];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
            stat.append(chunk, size_t(n));
        close(fd);
        // The name stands in parentheses and may itself hold spaces or ')', so the fields are
        // counted from the last ')'. An empty read finds none and is skipped.
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        // After the name: state, ppid, pgrp, ... utime (the 12th), stime, cutime, cstime.
        std::vector<std::string> fields;
        // Steps over the ')' and the space after it, onto the state.
        size_t at = nameEnd + 2;
        while (at < stat.size() && fields.size() < 15) {
            const size_t end = stat.find(' ', at);
            fields.push_back(stat.substr(at, end - at));
            at = end == std::string::npos ? stat.size() : end + 1;
        }
        // Index 2 is the process group; processes of other groups, and lines cut short, add
        // nothing.
        if (fields.size() < 15 || std::atol(fields[2].c_str()) != group)
            continue;
        for (int i = 11; i < 15; ++i)
            total += double(std::atoll(fields[size_t(i)].c_str())) / tick;
    }
    return total;
}

// The program's path: as given when it holds a slash, else the first on PATH.
QString located(const QString& program) {
    if (program.contains('/'))
        return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

// Copies this process's environment and applies the changes in order, so of two changes to one
// name the later wins.
std::vector<std::string> environmentWith(const QStringList& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const QString& change : changes) {
        const std::string c = change.toStdString();
        const std::string name = c.substr(0, c.find('='));
        // The "=" is part of the match: a change to "LANG" drops "LANG=C" but leaves "LANGUAGE=de"
        // alone. Dropping the old entry first keeps a name from standing there twice.
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        if (c.find('=') != std::string::npos)
            env.push_back(c);
    }
    return env;
}

} // namespace

ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const ProgramOptions& options) {
    ProgramRun run;
    const Clock::time_point started = Clock::now();
    const QString path = located(program);
    if (path.isEmpty()) {
        run.Why = program.toStdString() + " is not installed";
        return run;
    }
    run.Found = true;
    const std::string file = path.toStdString();
    // The program sees its name as the caller gave it, while the path that was found is what gets
    // started.
    std::vector<std::string> args{program.toStdString()};
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    // These pointers lead into the strings of args, and those of envp into env. Neither vector may
    // change between here and the spawn, or the pointers would dangle.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environmentWith(options.Environment);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipes' own descriptors out of the program, which gets just the three
    // copies made by dup2. If it inherited the writing end of its own input, it would never see
    // that input end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        run.Why = std::string("no pipe for its output: ") + std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const std::string folder = options.Folder.toStdString();
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // A group of its own, so that what it starts is stopped with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered as the child itself, which is why child serves below as
    // the group to measure and, negated, to kill.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Spawned as vfork does (no copy of the test's memory, which under the sanitizers is large):
    // a start refused for want of processes or memory is tried again, for a minute at most.
    pid_t child = -1;
    int error = 0;
    auto pause = std::chrono::milliseconds(50);
    int tries = 0;
    while (true) {
        ++tries;
        error = posix_spawn(&child, file.c_str(), &actions, &attributes, argv.data(), envp.data());
        // Any other error, or success, ends the loop at once. The pauses double from 50 ms (100,
        // 200, 400 and so on) up to 2 s.
        if ((error != EAGAIN && error != ENOMEM) || secondsSince(started) > 60)
            break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are closed here whether or not it started. While this process held a
    // writing end, reading the output could never reach its end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (error != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        run.Why = "it could not be started (" + std::to_string(tries) + " tries in " +
                  std::to_string(int(secondsSince(started))) + " s): " + std::strerror(error);
        return run;
    }

    // Its input, then its output as it comes; its processor time looked at twice a second.
    size_t written = 0;
    // Without input the pipe is closed straight away, so a program that reads its input finds the
    // end instead of waiting.
    if (options.Input.empty()) {
        close(in[1]);
        in[1] = -1;
    } else {
        // Input larger than the pipe must not block this side: the program may itself be blocked
        // until its output is read.
        fcntl(in[1], F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    double cpu = 0;
    Clock::time_point lastUse = Clock::now(), lastLook = Clock::now();
    int status = 0;
    rusage usage{};
    bool reaped = false;
    char buffer[65536];
    while (!reaped) {
        pollfd fds[3];
        nfds_t n = 0;
        // Only pipes still open are polled. The wait is at most 250 ms, so the checks below run
        // even when the program is silent, and 10 ms once both outputs are closed and just its end
        // is awaited.
        if (outOpen)
            fds[n++] = {out[0], POLLIN, 0};
        if (errOpen)
            fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0)
            fds[n++] = {in[1], POLLOUT, 0};
        ::poll(fds, n, outOpen || errOpen ? 250 : 10);
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in[1]) {
                const ssize_t w =
                    ::write(in[1], options.Input.data() + written, options.Input.size() - written);
                if (w > 0)
                    written += size_t(w);
                // Closing the pipe after the last byte tells the program that its input is
                // complete; a failed write gives up on the rest.
                if (w < 0 || written == options.Input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            if (r > 0) {
                (fds[i].fd == out[0] ? run.Out : run.Err).append(buffer, size_t(r));
            } else if (r == 0 || errno != EINTR) {
                (fds[i].fd == out[0] ? outOpen : errOpen) = false;
            }
        }
        // Ended: what it wrote is read to the end of the pipes (unless something it started
        // holds them open, which is not waited for).
        if (wait4(child, &status, WNOHANG, &usage) == child) {
            reaped = true;
            for (int fd : {out[0], err[0]}) {
                // Non-blocking, so that a process still holding the pipe open makes the read fail
                // once the pipe is empty, rather than wait for more.
                fcntl(fd, F_SETFL, O_NONBLOCK);
                ssize_t r;
                while ((r = ::read(fd, buffer, sizeof buffer)) > 0)
                    (fd == out[0] ? run.Out : run.Err).append(buffer, size_t(r));
            }
            break;
        }
        if (secondsSince(lastLook) < 0.5)
            continue;
        lastLook = Clock::now();
        const double now = groupCpuSeconds(child);
        // Growth of 0.01 s or less since the highest sum so far does not count as use, and the
        // stall clock runs on.
        if (now > cpu + 0.01)
            lastUse = Clock::now();
        // The sum can fall when a process of the group disappears, so the highest value seen is
        // kept.
        cpu = std::max(cpu, now);
        std::string stop;
        if (cpu > options.CpuSeconds)
            stop = "it was stopped after " + std::to_string(int(cpu)) + " s of processor time";
        else if (secondsSince(lastUse) > options.StallSeconds)
            stop = "it was stopped after " + std::to_string(int(options.StallSeconds)) +
                   " s without using the processor (it waited on something that never came)";
        if (!stop.empty()) {
            // The negative number sends the signal to the whole group. The wait that follows may
            // block, since SIGKILL cannot be caught or ignored.
            kill(-child, SIGKILL);
            wait4(child, &status, 0, &usage);
            run.Why = stop;
            break;
        }
    }
    // What it started and left behind goes with it.
    kill(-child, SIGKILL);
    for (int fd : {in[1], out[0], err[0]})
        if (fd >= 0)
            close(fd);
    const double waited = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A program that ends before the first look has cpu at 0, and the system's count on its end
    // supplies the time. The sampled sum can be the larger one when it includes processes nobody
    // waited for.
    run.CpuSeconds = std::max(cpu, waited);
    run.Seconds = secondsSince(started);
    // Up to here a reason is set only when the program was stopped, so Ended stays false for it.
    if (!run.Why.empty())
        return run;
    // A death by signal counts as ended too, but leaves the exit code at -1 and gives a reason.
    run.Ended = true;
    if (WIFEXITED(status))
        run.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.Why = std::string("it ended by SIG") + sigabbrev_np(WTERMSIG(status));
    return run;
}

// Gives the reason if there is one, else the exit code, then the times cut to whole seconds (1.9 s
// shows as 1) and whatever came on the error output.
std::string Said(const ProgramRun& run) {
    std::string said = run.Why.empty() ? "exit code " + std::to_string(run.ExitCode) : run.Why;
    said += " (" + std::to_string(int(run.Seconds)) + " s on the clock, " +
            std::to_string(int(run.CpuSeconds)) + " s of processor time)";
    if (!run.Err.empty())
        said += "; it said: " + run.Err;
    return said;
}

} // namespace testing_support
