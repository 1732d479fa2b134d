#include "faultlog/core/reporter.h"

#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/fault_signals.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/leak_procedures.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/library_exceptions.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/version.h"
#include "faultlog/core/virtual_file.h"
#include "platform/dialogs.h"
#include "platform/file_writer.h"
#include "platform/os_exceptions.h"
#include "platform/process_info.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace faultlog {
namespace {

// The options the faulting process published for its module.
bool loadParentOptions(const TFaultFacts& facts, TMishapModuleOptionsEx& options) {
    if (!facts.ModuleHandle || !facts.ProcessId)
        return false;
    TVirtualFile file = CreateVirtualFile(facts.ModuleHandle, 0, facts.ProcessId);
    if (!file)
        return false;
    // Read once: a process that goes on publishes its options again, one that ends (crashed or
    // killed) would leave its shared memory behind for good.
    RemoveVirtualFile(facts.ModuleHandle, facts.ProcessId);
    if (file.DataSize < 1 || file.Data[0] == 0)
        return false;
    const std::vector<uint8_t> bytes(file.Data + 1, file.Data + file.DataSize);
    DeleteVirtualFile(file);
    TMishapModuleOptions scratch("");
    TByteReader reader(bytes);
    scratch.LoadFromStream(reader, kMishapVersion);
    options.Assign(&scratch);
    options.Active = scratch.Active;
    return true;
}

std::exception_ptr exceptionOf(const TFaultFacts& f, const TMishapModuleOptions& options) {
    switch (f.Kind) {
    case TFactsKind::Signal: {
        platform::TSignalFault fault;
        fault.Signal = f.Signal;
        fault.Code = f.SignalCode;
        fault.FaultAddress = f.FaultAddress;
        fault.InstructionAddress = f.ExceptionAddress;
        fault.Write = f.WriteAccess;
        fault.StackGuard = f.StackGuard;
        fault.SenderPid = f.SenderPid;
        fault.SenderName = f.SenderName;
        fault.ProcessId = f.ProcessId;
        if (const TModuleFacts* m = f.ModuleOf(f.ExceptionAddress))
            fault.ModuleName = ExtractFileName(m->Path);
        return platform::MakeSignalException(fault);
    }
    case TFactsKind::Freeze:
        return std::make_exception_ptr(EFrozenApplication(options.GetCustomizedTexts(txtFrozen)));
    case TFactsKind::Exception:
        break;
    }
    return std::make_exception_ptr(EReportedException(f.ExceptionClass, f.ExceptionMessage));
}

// A fault that came while an error was being reported, in the report's own making: the report
// is of that error, as it would have been, and its note names the fault. The faulting thread
// stays among the others, with its registers and stack.
void takeErrorInHand(TFaultFacts& f, const std::string& fault) {
    const TErrorInHand e = *f.ErrorInHand;
    f.ErrorInHand.reset();
    for (TThreadFacts& t : f.Threads) {
        if (t.ThreadId == f.ThreadId && f.Registers) {
            t.Registers = f.Registers;
            t.Flags = static_cast<uint8_t>((t.Flags & ~tfException) | tfStopped);
        } else if (t.ThreadId == e.ThreadId) {
            // As in the process: the raising thread is shown by its raise alone.
            t.Registers.reset();
            t.Flags = static_cast<uint8_t>((t.Flags & ~tfStopped) | tfException);
        }
    }
    // The fault's code and memory go; the error's thread has the stack of its raise.
    std::erase_if(f.Blocks, [&e](const TMemoryBlock& b) {
        return b.Role == TBlockRole::Code || b.Role == TBlockRole::Dump ||
               (b.ThreadId == e.ThreadId &&
                (b.Role == TBlockRole::Stack || b.Role == TBlockRole::StackBase));
    });
    for (TMemoryBlock& b : f.Blocks) {
        if (b.Role == TBlockRole::ErrorStack)
            b.Role = TBlockRole::Stack;
        else if (b.Role == TBlockRole::ErrorCode)
            b.Role = TBlockRole::Code;
    }
    f.Kind = TFactsKind::Exception;
    f.Registers.reset();
    f.Signal = f.SignalCode = 0;
    f.FaultAddress = 0;
    f.WriteAccess = f.StackGuard = false;
    f.SenderPid = 0;
    f.SenderUid = 0;
    f.SenderName.clear();
    f.ThreadId = e.ThreadId;
    f.ExceptionAddress = e.Address;
    f.RaiseFramePointer = e.RaiseFramePointer;
    f.Language = e.Language;
    f.ExceptionClass = e.Class;
    f.ExceptionMessage = e.Message;
    const std::string note = "While this error was reported, the report failed: " + fault;
    f.Damage = f.Damage.empty() ? note : note + " " + f.Damage;
}

// An error the faulting program had taken and not logged yet: logged here without asking,
// with the report it had made, or one made from what the facts tell of it.
void logPending(const TFaultFacts& fault, const TPendingFacts& pending,
                const TMishapModuleOptions& options) {
    auto f = std::make_shared<TFaultFacts>();
    f->Kind = TFactsKind::Exception;
    f->ProcessId = fault.ProcessId;
    f->ThreadId = pending.ThreadId;
    f->MainThreadId = fault.MainThreadId;
    f->ModuleHandle = fault.ModuleHandle;
    f->StartTime = fault.StartTime;
    f->ExceptionTime = pending.Time;
    f->ExceptionCount = fault.ExceptionCount;
    f->Parameters = fault.Parameters;
    f->ExceptionAddress = pending.Address;
    f->ExceptionClass = pending.Class;
    f->ExceptionMessage = pending.Message;
    f->Threads = fault.Threads;
    for (TThreadFacts& t : f->Threads)
        t.Flags = static_cast<uint8_t>((t.Flags & ~tfException) |
                                       (t.ThreadId == pending.ThreadId ? tfException : 0));
    f->Modules = fault.Modules;
    f->Windows = fault.Windows;
    f->Report = pending.Report;
    f->Folder = fault.Folder;
    TDispatchStages saved = DispatchStages();
    if (!f->Report.empty())
        DispatchStages().BuildReport = [f](const TMishapExceptionRecord&, const TFaultFacts&) {
            return f->Report;
        };
    TNotifyArguments a;
    a.Exception = exceptionOf(*f, options);
    a.Address = static_cast<uintptr_t>(pending.Address);
    a.Facts = f;
    a.Kind = ekAutomatic;
    a.ThreadID = pending.ThreadId;
    a.Module = Core().Module;
    a.Time = pending.Time;
    a.Silent = true;
    ExceptNotify(a);
    DispatchStages() = saved;
}

} // namespace

std::string ReporterFactsArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], kReporterOption) == 0)
            return argv[i + 1];
    return {};
}

bool NoReportArguments(int argc, char** argv, std::string& folder, int& error) {
    for (int i = 1; i + 2 < argc; ++i)
        if (std::strcmp(argv[i], kNoReportOption) == 0) {
            folder = argv[i + 1];
            error = std::atoi(argv[i + 2]);
            return true;
        }
    return false;
}

int NoReportMain(const std::string& folder, int error) {
    const QString text =
        QCoreApplication::translate("MishapLog",
                                    "No report of this error could be made: its facts could not "
                                    "be written into the temporary folder \"%1\": %2.")
            .arg(QString::fromLocal8Bit(folder.c_str()),
                 QString::fromStdString(platform::systemErrorText(error)));
    // The program said so on the standard error already.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        platform::MessageBox(text, QCoreApplication::translate("MishapLog", "Error report"),
                             platform::MB_OK | platform::MB_ICONERROR);
    return roGoOn;
}

int RunReporter(const TFaultFacts& given) {
    // A file that is no facts file of this user is not reported: no dialog, no log entry.
    if (given.Refused) {
        const QString text = platform::fromAnsi(given.Damage);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            platform::MessageBox(text, QCoreApplication::translate("MishapLog", "Error report"),
                                 platform::MB_OK | platform::MB_ICONERROR);
        return roTerminate;
    }
    // Most programs never send: the reporter is where the folders of their killed reporters
    // are found.
    SweepLeftFolders();
    if (!given.Leaks.empty())
        return RunLeakReporter(given);
    if (!MishapCoreInit(ReporterInstallSettings()))
        return roTerminate;
    struct TDone {
        ~TDone() { MishapCoreDone(); }
    } done;
    auto& core = Core();
    loadParentOptions(given, *core.Options);

    // The errors that waited to be logged when the fault came go first, in the order they came,
    // into a log written once for them all.
    {
        const TLogBatch batch;
        for (const TPendingFacts& pending : given.Pending)
            logPending(given, pending, *core.Options);
    }
    auto facts = std::make_shared<TFaultFacts>(given);
    facts->Pending.clear();
    if (facts->ErrorInHand)
        takeErrorInHand(*facts, ExceptionMessageOf(exceptionOf(given, *core.Options)));
    const std::exception_ptr error = exceptionOf(*facts, *core.Options);
    if (facts->Kind != TFactsKind::Exception) {
        facts->ExceptionClass.clear();
        facts->ExceptionMessage.clear();
    }
    // A report made already comes as it is, past the filters that chose it.
    const bool finished = !facts->Report.empty();
    TDispatchStages saved = DispatchStages();
    if (finished) {
        core.Options->SetActivateHandle(false);
        DispatchStages().BuildReport = [facts](const TMishapExceptionRecord&, const TFaultFacts&) {
            return facts->Report;
        };
    }
    int outcome = -1;
    const TProgramEnd previousEnd = SetProgramEnd([&outcome](uint8_t operation) {
        outcome = operation == toRestart ? roRestart : roTerminate;
    });
    TNotifyArguments a;
    a.Exception = error;
    a.Address = static_cast<uintptr_t>(facts->ExceptionAddress);
    a.Language = facts->Kind == TFactsKind::Exception && facts->Language;
    a.Context = facts->Registers;
    a.Facts = facts;
    a.Kind = facts->Kind == TFactsKind::Freeze ? ekWindow : ekAutomatic;
    a.ThreadID = facts->ThreadId;
    a.Module = core.Module;
    const bool passOn = ExceptNotify(a);
    SetProgramEnd(previousEnd);
    DispatchStages() = saved;
    if (outcome >= 0)
        return outcome;
    // A fault the library dealt with ends the program; one passed on takes its course.
    return given.Kind == TFactsKind::Signal && !passOn ? roTerminate : roGoOn;
}

int ReporterMain(const std::string& factsFile) {
    return RunReporter(ReadFaultFacts(factsFile));
}

int ReportThroughProcess(const TFaultFacts& facts) {
    // A report that cannot be made is said, with the folder and the system's reason.
    const auto noFacts = [](int error) {
        std::fprintf(stderr,
                     "%s: the report of this error could not be made: its facts could not be "
                     "written into the temporary folder \"%s\": %s\n",
                     ExtractFileName(platform::executablePath()).c_str(), TempFolder().c_str(),
                     platform::systemErrorText(error).c_str());
        return roTerminate;
    };
    errno = 0;
    const std::string file = NewFactsFileName();
    if (file.empty())
        return noFacts(errno ? errno : EIO);
    int error = 0;
    if (!SaveFaultFacts(file, facts, &error)) {
        RemovePrivateFile(file.c_str());
        return noFacts(error ? error : EIO);
    }
    const int answer = RunReporterProcess(file);
    RemovePrivateFile(file.c_str());
    // The reporter removed the options it read: a program that goes on shares them again.
    if (answer == roGoOn && Core().Options)
        Core().Options->StoreSharedData();
    return answer;
}

} // namespace faultlog
