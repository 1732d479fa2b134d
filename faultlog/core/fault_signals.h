#pragma once
// Faults the program cannot survive (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are reported by a
// second process: the handler, on its thread's alternate stack and with only async-signal-safe
// calls, writes the facts of the fault to a file in a private folder, starts the same
// program again as the reporter of that file and waits for its answer: go on (the fault takes
// its course as without the library), terminate, or restart.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/types.h>

namespace faultlog {

// The reporter's answers (its exit code).
enum : int { roGoOn = 0, roTerminate = 1, roRestart = 2 };

// Installs the handlers (keeping the previous ones) and the main thread's alternate stack.
// What the handler needs later is prepared here, so that it allocates nothing.
bool InstallFaultSignals();
void RemoveFaultSignals();
bool FaultSignalsInstalled();
// True while a fault's handler waits for its report: the thread it stopped is not frozen.
bool FaultBeingReported();
// The thread whose fault is being reported; 0 while none is.
pid_t FaultReportingThread();

// Every thread needs its own alternate stack; the thread wrappers give one to each thread.
void PrepareThreadSignalStack();
void ReleaseThreadSignalStack();

// The reporter's option, and the name of a new facts file in a new private folder of the
// temporary folder (empty when no folder could be made); RemovePrivateFile removes both.
inline constexpr char kReporterOption[] = "--mishap-facts";
// The reporter of a fault whose facts no file took: kNoReportOption, the temporary folder and
// the system's error number follow the program's name.
inline constexpr char kNoReportOption[] = "--mishap-no-report";
std::string NewFactsFileName();

// Starts the program again as the reporter of the facts file (the same executable, with
// kReporterOption and the file), waits for it and returns its answer; roTerminate when it could
// not be started or did not answer.
int RunReporterProcess(const std::string& factsFile);

// While an error is being reported, a fault on one of the threads that report it (the report's
// own making) is reported with that error: the error's class, message, address and the blocks
// of its thread (its raise's stack, its code) go into the fault's facts. `error` must stay as
// it is until ClearErrorInHand.
struct TFaultFacts;
void NoteErrorInHand(const TFaultFacts& error, std::initializer_list<pid_t> reportingThreads);
void ClearErrorInHand();

// The program's command line, kept for a restart from the fault handler.
void NoteRestartCommand();
// Starts the program again (async-signal-safe, from what NoteRestartCommand kept).
bool RestartFromHandler();

} // namespace faultlog
