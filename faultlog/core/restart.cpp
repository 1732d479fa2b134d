#include "faultlog/core/restart.h"

#include "faultlog/core/child_environment.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/virtual_file.h"
#include "platform/process_info.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace faultlog {
namespace {
std::mutex folderLock;
// The working folder, or empty. Asked of the C library straight: the file system library's
// first call costs the start of every program that carries this library some tenths of a
// millisecond, and the path is the same.
std::string workingFolder() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer))
        return buffer;
    std::error_code ec; // a longer path than the buffer takes
    return std::filesystem::current_path(ec).string();
}
std::string& folderSlot() {
    static std::string folder = workingFolder();
    return folder;
}
// The start folder is noted while the program starts.
[[maybe_unused]] const bool noted = (folderSlot(), true);
} // namespace

void NoteStartFolder() {
    std::string cwd = workingFolder();
    std::lock_guard lock(folderLock);
    if (!cwd.empty())
        folderSlot() = std::move(cwd);
}

std::string StartFolder() {
    std::lock_guard lock(folderLock);
    return folderSlot();
}

TRestartCommand RestartCommand(bool removeVshost) {
    TRestartCommand c;
    c.Program = platform::executablePath();
    c.Arguments = platform::commandLine();
    if (c.Arguments.empty())
        c.Arguments.push_back(c.Program);
    if (removeVshost) {
        c.Program = RemoveVshost(c.Program);
        c.Arguments[0] = RemoveVshost(c.Arguments[0]);
    }
    c.Folder = StartFolder();
    return c;
}

bool StartProgram(const TRestartCommand& command) {
    if (command.Program.empty())
        return false;
    std::vector<char*> argv;
    for (const auto& a : command.Arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment(4096);
    ChildEnvironment(environment.data(), environment.size());
    // The child reports a failed start through a pipe that a successful start closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    // A busy machine that has no process slot or memory free for a moment (EAGAIN, ENOMEM) is
    // asked again for a few seconds.
    pid_t child = fork();
    for (useconds_t pause = 10000; child < 0 && (errno == EAGAIN || errno == ENOMEM) &&
                                   pause <= 1280000;
         pause *= 2) {
        usleep(pause);
        child = fork();
    }
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        if (!command.Folder.empty() && chdir(command.Folder.c_str()) != 0) {
            // Starting elsewhere beats not starting.
        }
        execve(command.Program.c_str(), argv.data(), environment.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t n = write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n > 0) {
        waitpid(child, nullptr, 0);
        return false;
    }
    return true;
}

void RestartOrTerminate(bool restart, bool removeVshost) {
    if (restart)
        StartProgram(RestartCommand(removeVshost));
    CloseSharedOptionsFile();
    std::fflush(nullptr);
    _exit(1);
}

} // namespace faultlog
