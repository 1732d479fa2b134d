#pragma once
// Helpers of the hook tests: the library's options for a test, its log, and child programs.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/exception_cache.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hook_tests {

// The running options, reset for a test: message box, log in `folder`, no crash limit.
inline faultlog::TMishapModuleOptionsEx* ResetOptions(const QTemporaryDir& folder,
                                                     uint8_t dialogStyle = 1) {
    faultlog::TMishapModuleOptionsEx* o = faultlog::CurrentMishapLogOptions();
    o->SetToDefaultOptions();
    o->SetOutputPath(folder.path().toStdString());
    o->SetDialogStyle(dialogStyle);
    o->SetCrashLimitAction(0);
    faultlog::RecentExceptions().Clear();
    faultlog::ResetHandlingState();
    faultlog::ResetDispatchStages();
    return o;
}

inline std::string ReadText(const std::string& fileName) {
    QFile f(QString::fromStdString(fileName));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct TChild {
    int ExitCode = -1; // -1 when it did not end by itself
    int Signal = 0;
    pid_t Pid = 0;
};

// Runs a program with extra environment variables and waits at most `seconds`. `inChild` runs
// in the new process just before the program starts there (it may only make system calls).
inline TChild RunProgram(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         int seconds = 30, void (*inChild)(pid_t self) = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        if (inChild)
            inChild(getpid());
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    TChild result;
    result.Pid = child;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.Signal = WTERMSIG(status);
    return result;
}

} // namespace hook_tests
