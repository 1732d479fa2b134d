#pragma once
// The path every exception takes once a hook hands it over, until the handler returns: where the
// handling runs (a handler thread while the raising thread waits, or the raising thread itself),
// and the handling proper in its numbered stages: options, filters, the facts of all threads,
// report, events, dialog or console output, log, sending, termination or restart.
// Every routine answers the pass-on flag: true tells the caller to run its original handler too.
#include "faultlog/core/date_time.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/virtual_file.h"
#include "platform/thread_capture.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <typeinfo>

namespace faultlog {

class TMishapModulesList;
class TMishapStackList;
struct TStackSnapshot;

// Kind: where the output goes.
enum : uint8_t { ekAutomatic = 0, ekWindow = 1, ekWebPage = 2 };
// Raise context: ordinary, or caught next by the thread procedure of a class-library thread.
enum : uint8_t { rcOrdinary = 0, rcSafeCall = 1, rcThreadProcedure = 2 };
// Termination operations.
enum : uint8_t { toNone = 0, toTerminate = 1, toRestart = 2 };

// What the entry point knows about the raise.
struct TExceptNotifyParams {
    bool Handled = false;
    std::optional<platform::TRegisters> Context;
    std::shared_ptr<const TFaultFacts> Facts; // facts gathered elsewhere (the reporter's)
    uintptr_t StackTop = 0;
    uintptr_t StackPointer = 0;
    pid_t ThreadID = 0;
    std::string ActiveControlClass;
    std::string ActiveControlText;
};

// The exception being handled, as the events see it.
struct TMishapExceptionRecord {
    std::exception_ptr Exception;
    TObjectRef ExceptionObject;
    uintptr_t ExceptionAddress = 0;
    pid_t ThreadID = 0;
    std::shared_ptr<const TFaultFacts> Facts; // in place of the context and exception record
    std::shared_ptr<TMishapStackList> CallStack;
    std::string LogText;
    // The header line and General section of LogText: later groups go right after it.
    std::string GeneralText;
    TMishapModulesList* ModulesList = nullptr;
    TMishapModuleOptionsEx* ModuleOptions = nullptr;
    // A web program's last page, kept for sending.
    std::string LastHtmlPage;
    // The private folder (with its "/") of the send's files: the screenshot, the log copies and
    // the archive; empty before the handling sends.
    std::string FilesFolder;
    // Why the screenshot the send was to carry could not be written into that folder; empty
    // when it was, or when none was to go.
    std::string ScreenshotError;
    // The handling's variables of this exception, which its texts name (the send's too).
    std::shared_ptr<const THandlingVariables> Variables;
    // Its note among the errors not logged yet (pending_notes.h); 0 once it is logged.
    uint32_t PendingNote = 0;
};

// Everything a caller hands to ExceptNotify.
struct TNotifyArguments {
    std::exception_ptr Exception;
    uintptr_t Address = 0;
    bool Language = true;
    uintptr_t StackTop = 0;
    uintptr_t StackPointer = 0;
    std::optional<platform::TRegisters> Context;
    std::shared_ptr<const TFaultFacts> Facts;
    uint8_t Kind = ekAutomatic;
    uintptr_t Module = 0; // 0: the library's own module
    uint8_t RaiseContext = rcOrdinary;
    bool Handled = false;
    pid_t ThreadID = 0; // 0: the calling thread
    // A call stack the caller built already (the leak report's); taken in place of the
    // exception's own.
    std::shared_ptr<TMishapStackList> CallStack;
    // An exception kept while the GUI thread was held by another handling, reported later: the
    // stack its raise left and the time it came (0: now).
    bool Kept = false;
    std::shared_ptr<const TStackSnapshot> Snapshot;
    TDateTime Time = 0;
    // Logged without asking, and neither sent nor counted towards the crash limit: the program
    // ends (an exception kept or waiting its turn then, a terminate's that nothing can show).
    bool Silent = false;
    // The note of an exception kept or waiting its turn among the errors not logged yet.
    uint32_t NoteSerial = 0;
};

bool ExceptNotify(const TNotifyArguments& arguments);
// The handling proper; runs on the handler thread or, in direct mode, in the raising thread.
bool InternalExceptNotify(const TNotifyArguments& arguments, TExceptNotifyParams params);
// The common front door of the framework hooks and of other modules.
bool ExceptionManager(std::exception_ptr exception, uintptr_t address, uint8_t kind,
                      uintptr_t module = 0);
// Called once per raise by the raise hook, in the raising thread, before any handler runs.
// `stackPosition` is the raising code's stack position before its call, `framePointer` its
// frame pointer (rbp) then, when known: the report's walk of the stack starts from both. Never
// allocates.
void NotifyRaise(const void* object, const std::type_info* type, uintptr_t returnAddress,
                 uintptr_t stackPosition, bool language = true, uintptr_t framePointer = 0);
// Called by the end-of-catch hook while the caught exception is still current: with
// BehaviourFlags 0x0100 an exception the program handles itself is reported once, marked as
// handled, with the stack of its raise.
void NotifyEndCatch();

bool IsMishapLogInstalled();
bool IsMishapLogActive();
void SetMishapLogState(bool active);
bool IsMishapLogActiveInThread(pid_t thread);
void SetMishapLogInThread(pid_t thread, bool active);
// Marks termination as requested with that operation; false when the library is not installed.
bool ForceApplicationTermination(uint8_t operation);
// The handling's last steps, for a send that ran on a thread of its own: the send's folder
// goes with the screenshot, the crash limit is checked, and a requested end or restart of the
// program is carried out.
void FinishThreadedSend(const TMishapExceptionRecord& record);
// The running options; throws when the library is not installed.
TMishapModuleOptionsEx* CurrentMishapLogOptions();

// Runs the routine in the raising thread (a handler thread hands it over and waits); its
// exceptions are swallowed. Nothing runs while events are suppressed.
void RunInRaisingThread(const std::function<void()>& routine);

// Runs the routine on the GUI thread and waits for it (its exceptions travel back): in this
// thread when it is the GUI thread, handed to the GUI thread when that one waits for the
// handling, else queued for it. False when no GUI thread took it: there is no application, or
// its thread did not take the call within a bound.
bool RunOnGuiThread(const std::function<void()>& routine);
// On the GUI thread: one pass of its events as a thread that waits for the handling takes
// them (input dropped with a beep, except the send progress window's); elsewhere nothing.
void PumpWhileWaiting();
// The exceptions of the GUI thread that came while a handling held it (its dialog, its wait for
// the handler thread or for its turn behind a send) and wait to be reported, one at a time and
// in the order they came, once the GUI thread is free again.
size_t KeptExceptionCount();
// Shows a window of the library that nothing else holds the GUI thread for (the outcome box a
// send on a thread of its own queued): the GUI thread's exceptions meanwhile are kept, and
// reported once it has gone. On the GUI thread.
void ShowLibraryWindow(const std::function<void()>& show);
// A message box of the library, made and shown on the GUI thread whatever thread asks; the
// answer (IDOK when nobody could answer). Without an application the dialog hook answers here;
// with one whose GUI thread does not take the box, or once the program ends, the text goes to
// the standard error.
int LibraryMessageBox(const QString& text, const QString& caption, unsigned flags);
// The program ends: its GUI thread takes no more calls from other threads, and their windows
// are not made (what they would say goes to the standard error).
void SetGuiClosing(bool closing);
bool GuiClosing();

// ---- The program's end while exceptions wait

// The program's end has begun from within (a terminate, the library's own end after a report,
// a crash being reported): every exception from now on is logged without asking and not sent,
// no window of the library is made, and none ends the program itself: whoever ends it logs
// first what is kept or waits its turn. Async-signal-safe.
void BeginLastWords();
// The end did not come (a test's program end, a crash's reporter that says go on).
void EndLastWords();
bool LastWords();
// The program ends through std::terminate on this thread with `error`: when nothing holds the
// program, `report` reports it (its dialog shows); else it is logged. Then everything kept or
// waiting its turn is logged, a send under way is given a few seconds and then ended (its folder
// goes), and the program ends as the handling decided. Never returns.
[[noreturn]] void TerminateWithReport(const std::exception_ptr& error,
                                      const std::function<void()>& report);
// Another thread's terminate ends the program: `error`, this thread's, waits to be logged with
// what it logs. Never returns.
[[noreturn]] void WaitForTheEnd(const std::exception_ptr& error);
// The program's end (its event loop over, its application going, exit()): the exceptions kept
// or waiting their turn are logged without asking. Does nothing while a handling holds this
// thread.
void LogKeptExceptions();
// The program's event loop has ended: an error whose dialog its GUI thread does not take is
// logged without asking, not handed to a reporter process.
void NoteMainLoopEnded();
// The exceptions that wait their turn behind another handling (not those kept).
size_t WaitingExceptionCount();

// ---- Handling state that other parts read

// Back to the state of a fresh installation: no exception counted, no crash times, no
// termination requested.
void ResetHandlingState();

uint32_t HandlingStage();
// The record of the exception being handled; null outside a handling.
TMishapExceptionRecord* CurrentExceptionRecord();
uint32_t ExceptionCounter();
bool TerminationRequested();
std::string LastExceptionMessage();
std::string CustomExceptionMessage();
std::string BugIdentifier();
bool DirectMode();
void SetEventsSuppressed(bool suppressed);
bool EventsSuppressed();
// A dialog of the library is showing (the waiting thread then pumps events).
void SetDialogShowing(bool showing);
bool DialogShowing();
pid_t MainThreadId();

// The dialog to show and the user's choices, preset before the output and changed by dialogs.
struct TDialogChoices {
    uint8_t DialogKind = 0; // 0 none, 1 message box, 2 classic, 3 detailed
    bool FilterChoseDialog = false;
    bool Send = false;
    bool SecondChoice = false;
    bool AttachScreenshot = false;
    bool CopyToClipboard = false;
    // The dialogs' outcome beside the choices: terminate or restart chosen, closed with Escape;
    // a dialog was shown before in this handling; one was painted; none could be shown.
    bool TerminateRequested = false;
    bool Cancelled = false;
    bool ShownBefore = false;
    bool DialogPainted = false;
    bool DialogFailed = false;
    // The report is in the log already (sending is then not offered).
    bool Duplicate = false;
    // The work area of the monitor where the error happened: left, top, right, bottom.
    int WorkArea[4] = {0, 0, 0, 0};
};
TDialogChoices& DialogChoices();

// How the handling ends the process (restart or terminate; the reporter process answers its
// parent instead). Replaced by tests and by the reporter.
using TProgramEnd = std::function<void(uint8_t operation)>;
TProgramEnd SetProgramEnd(TProgramEnd end);
// Restarts (toRestart) or terminates the program through the program end in force, once
// what is kept or waits its turn is logged.
void EndProgram(uint8_t operation);

// The stack snapshot's thread and address go with an exception object that was thrown: what a
// boundary that catches the object later reports as its thread and address.
struct TRaiseSite {
    uintptr_t Address = 0;
    pid_t ThreadId = 0;
    uint64_t Serial = 0;
    bool Language = true;
};
TRaiseSite RaiseSiteOf(const std::exception_ptr& exception);

} // namespace faultlog
