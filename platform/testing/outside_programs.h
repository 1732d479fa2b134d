#pragma once
// Outside programs run by the tests (readers of what the programs wrote, converters, helpers),
// bounded by what they cost rather than by the clock: on a busy machine a program takes longer
// on the clock, not in processor time. A program is stopped once it (with the processes it
// started) has used more processor time than its bound, or when it uses none for a while (it
// waits on something that never comes). A start that fails for want of what the system frees
// again (EAGAIN, ENOMEM: a busy machine's process or memory limits) is tried again for a while;
// one that fails for good says why.
#include <QString>
#include <QStringList>
#include <string>

namespace testing_support {

struct ProgramOptions {
    // Processor time (user and system, of the program and what it started) after which it is
    // stopped.
    double CpuSeconds = 120;
    // Time on the clock without any processor time used after which it is stopped.
    double StallSeconds = 120;
    // "NAME=value" set, "NAME" removed, in the test's own environment.
    QStringList Environment;
    // Where it runs; the test's own folder when empty.
    QString Folder;
    // Its standard input (none when empty).
    std::string Input;
};

struct ProgramRun {
    bool Found = false; // the program is there (a path, or a name on PATH)
    bool Ended = false; // it ended by itself
    int ExitCode = -1;  // its exit code when it ended by itself and normally
    std::string Out;
    std::string Err;
    double CpuSeconds = 0; // of it and what it started
    double Seconds = 0;    // on the clock
    // Why it did not start, ended by a signal or was stopped; empty when it ended normally.
    std::string Why;
};

ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const ProgramOptions& options = {});

// "program: why" for a failed expectation; empty when the program ended normally.
std::string Said(const ProgramRun& run);

} // namespace testing_support
