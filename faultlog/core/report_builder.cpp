/*
 * Puts the report text together from the facts of a fault. BuildFullReport settles which facts,
 * options and call stack apply, gathers the general facts and the module and process lists, and
 * hands them to BuildReportText, which formats the sections and joins them. The call stack and the
 * general section are kept in the exception record on the way. The two InternalError functions
 * work apart from this: they resolve addresses against the running process itself, through a
 * resolver made on the spot.
 */
#include "faultlog/core/report_builder.h"

#include "faultlog/core/assembler_text.h"
#include "faultlog/core/call_stack.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/facts_gathering.h"
#include "faultlog/core/memory_helpers.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "platform/elf_file.h"
#include "platform/os_exceptions.h"
#include "platform/process_info.h"
#include "platform/thread_capture.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace faultlog {
namespace {

// The module whose path is the running executable's, else the first one listed, else null. The
// pointer goes into f.Modules and holds only while that list is unchanged.
const TModuleFacts* mainModuleOf(const TFaultFacts& f) {
    const std::string exe = platform::executablePath();
    for (const auto& m : f.Modules)
        if (m.Path == exe)
            return &m;
    return f.Modules.empty() ? nullptr : &f.Modules.front();
}

TDateTime compilationDate(TLocationResolver& resolver, const TModuleFacts* main) {
    if (!main)
        return 0;
    const TMishapModuleInfo* record = resolver.ModuleByAddress(main->Base);
    if (!record)
        return 0;
    double date = 0;
    static_assert(sizeof date == 8);
    // The first eight header bytes are a double; copying them avoids an unaligned or wrongly typed
    // read.
    std::memcpy(&date, record->HeaderBytes.data(), sizeof date);
    // The range is written as a negated test so that a NaN, which fails every comparison, is
    // turned away as well.
    if (date == 0 || !(date > 0 && date < 2958466)) // no date, or none a date can be
        return 0;
    // The date counts in days, so the offset in hours is divided by 24: six hours add 0.25.
    return date + LocalOffsetHours() / 24.0;
}

// This thread's stack from here up and the process's modules.
std::shared_ptr<TLocationResolver> liveResolver() {
    auto f = std::make_shared<TFaultFacts>();
    f->ProcessId = getpid();
    f->ThreadId = platform::CurrentThreadId();
    // On Linux the main thread's id equals the process id, which serves until the core has noted
    // one.
    f->MainThreadId = Core().MainThreadId ? Core().MainThreadId : getpid();
    for (const auto& m : platform::loadedModules())
        f->Modules.push_back({m.Base, m.Size, m.Path});
    const uint64_t sp = CurrentStackPosition();
    // The block runs from the current position towards the stack's top, but no further than the
    // scan window, so a deep stack isn't taken whole.
    AddLiveBlock(*f, TBlockRole::Stack, f->ThreadId, sp,
                 std::min<uint64_t>(StackTop(), sp + kStackScanWindow), sp);
    return std::make_shared<TLocationResolver>(f);
}

std::string locationText(const TMishapDebugInfo& e) {
    const std::string module = e.Module ? ExtractFileName(e.Module->FileName) : std::string();
    // The offset is counted from the module's base: address 0x401234 in a module at 0x400000 gives
    // 0x1234. Without a module the address stands for itself and the name stays empty.
    const uint64_t offset = e.Module ? e.Address - e.Module->Handle : e.Address;
    std::string text = "$" + AddressText(e.Address) + " - [" + AddressText(offset) + "] " + module;
    return text;
}

std::string sourceLineText(const TMishapDebugInfo& e) {
    return " - " + e.UnitName + " - " + e.ClassName + " - " + e.ProcName + " - " +
           std::to_string(e.Line) + "[" + std::to_string(e.LineOffset) + "]";
}

// Marks the time in which the library examines an error of its own; the destructor clears the mark
// on an exception too. It sets false rather than the earlier value, so scopes must not be nested.
struct TOwnErrorScope {
    TOwnErrorScope() { SetReportingInternalError(true); }
    ~TOwnErrorScope() { SetReportingInternalError(false); }
};

} // namespace

std::string InternalErrorLocation(uintptr_t address) {
    // Declared before the resolver, so the mark is already set while the process is examined and
    // goes last.
    TOwnErrorScope scope;
    auto resolver = liveResolver();
    TMishapDebugInfo e;
    resolver->FillDebugInfo(address, 0, e, 0, 0);
    return locationText(e) + sourceLineText(e);
}

std::string InternalErrorCallStack() {
    TOwnErrorScope scope;
    auto stack = BuildReportCallStack(liveResolver(), 0);
    std::string text;
    int number = 0;
    for (size_t i = 0; i < stack->Count(); ++i) {
        const TMishapDebugInfo& e = stack->Items(i);
        // Entries known less well than by their module are left out and use up no number.
        if (e.Detail < ddModule)
            continue;
        char index[8];
        // Two hex digits counted from 00: the 27th line is 1A. The mask keeps the width, so the
        // 257th line starts at 00 again.
        std::snprintf(index, sizeof index, "%02X", number++ & 0xFF);
        text += std::string(index) + " " + locationText(e) + " " +
                (e.Line != 0 ? sourceLineText(e) : std::string()) + "\r\n";
    }
    return text;
}

// A section switched off in the options still gets its title, so the report keeps its layout. The
// facts come from the resolver, which ties addresses, registers and stack blocks to the same
// fault.
std::string BuildReportText(const TMishapModuleOptions& o, const TGeneralFacts& general,
                            TLocationResolver& resolver, const TMishapStackList& stack,
                            const std::vector<TModuleRow>& modules,
                            const std::vector<TMishapProcessInfo>& processes,
                            std::string* generalText) {
    const TFaultFacts& f = resolver.Facts();
    TReportPieces pieces;
    pieces.General = BuildGeneralSection(o, general);
    const std::string assembler = o.GetCustomizedTexts(14);
    if (o.LogOptions & loSaveAssemblerAndCPU) {
        const TAssemblerListing listing =
            BuildAssemblerListing(resolver, f.ExceptionAddress, assembler);
        pieces.AssemblerTitle = listing.Title;
        pieces.Listing = listing.Text;
        const TMemoryBlock* stackBlock = f.Block(TBlockRole::Stack, f.ThreadId);
        // Without a saved stack block for the faulting thread the address passed is 0.
        pieces.Cpu = BuildCpuText(o, f.Registers, resolver, stackBlock ? stackBlock->Address : 0,
                                  f.ExceptionAddress);
    } else {
        // The underline is one longer than the title to cover the colon: a title of 9 characters
        // gets 10 dashes.
        pieces.AssemblerTitle = assembler + ":\r\n" + std::string(assembler.size() + 1, '-');
        pieces.Cpu = EmptySection(o.GetCustomizedTexts(141));
    }
    pieces.Tables = BuildCallStackTable(o, stack, f);
    if (o.LogOptions & loSaveModulesAndProcesses)
        pieces.Tables += BuildModulesTable(o, modules) + BuildProcessesTable(o, processes);
    else
        pieces.Tables +=
            EmptySection(o.GetCustomizedTexts(10)) + EmptySection(o.GetCustomizedTexts(12));
    // Handed out separately, so the caller has the general section without parsing the joined
    // text.
    if (generalText)
        *generalText = pieces.General;
    return JoinReportText(pieces);
}

// Picks one of three texts: a composed one for a memory fault, a fixed one for a thrown object of
// a foreign type, else the message noted in the facts.
std::string ReportExceptionMessage(const TMishapExceptionRecord& record, const TFaultFacts& f) {
    // A SIGSEGV sent by a process carries no fault address, and one at the stack guard is a stack
    // overflow; neither may be worded as an access violation.
    if (f.Kind == TFactsKind::Signal && f.Signal == SIGSEGV && !f.StackGuard &&
        !platform::IsSentSignal(f.SignalCode)) {
        const std::string access = f.WriteAccess ? "Write" : "Read";
        if (const TModuleFacts* m = f.ModuleOf(f.ExceptionAddress))
            return "Access violation at address " + AddressText(f.ExceptionAddress) +
                   " in module '" + ExtractFileName(m->Path) + "'. " + access + " of address " +
                   AddressText(f.FaultAddress);
        // No module covers the address, for instance after a jump through a bad pointer, so the
        // text names none.
        return "Access violation at address " + AddressText(f.ExceptionAddress) + ". " + access +
               " of address " + AddressText(f.FaultAddress);
    }
    // Only types derived from std::exception offer a message through what().
    if (record.Exception && !IsAParent(record.ExceptionObject, typeid(std::exception)))
        return "Unknown error message.";
    return f.ExceptionMessage;
}

// Mixes two sources: what the facts noted about the fault, and values asked for here, while the
// report is being built.
TGeneralFacts GatherGeneralFacts(const TMishapExceptionRecord& record, const TFaultFacts& f,
                                 TLocationResolver& resolver) {
    TGeneralFacts g;
    g.StartTime = f.StartTime;
    // A time of 0 means none was noted; the present moment stands in.
    g.ExceptionTime = f.ExceptionTime ? f.ExceptionTime : NowLocal();
    const TModuleFacts* main = mainModuleOf(f);
    if (main) {
        g.MainModuleFile = main->Path;
        GetFileVersionTexts(main->Path, g.MainModuleDescription, g.MainModuleVersion);
    }
    g.Parameters = f.Parameters;
    // Called even when no main module was found: it takes null and answers 0, for no date.
    g.CompilationDate = compilationDate(resolver, main);

    g.ExceptionAddress = f.ExceptionAddress;
    // An address outside every module leaves the exception module's fields at their defaults.
    if (const TModuleFacts* m = f.ModuleOf(f.ExceptionAddress)) {
        g.ExceptionModuleFile = m->Path;
        GetFileVersionTexts(m->Path, g.ExceptionModuleDescription, g.ExceptionModuleVersion);
    }
    g.ExceptionType = f.ExceptionClass;
    g.ExceptionMessage = ReportExceptionMessage(record, f);
    g.BugId = BugIdentifier();
    g.Note = f.Damage;

    g.UserId = GetUserLogonName();
    g.UserName = GetRegisteredOwner();
    g.Company = GetRegisteredCompany();
    g.Privileges = GetTokenPrivileges();
    g.Email = UserEmailAddress();

    g.WindowProgram = !IsConsole();
    g.FormClass = f.Windows.FormClass;
    g.FormText = f.Windows.FormText;
    g.ControlClass = f.Windows.FocusClass;
    g.ControlText = f.Windows.FocusText;

    g.ComputerName = GetComputerNameText();
    GetMemoryTexts(g.TotalMemory, g.FreeMemory);
    // The result is kept beside the sizes, so that unknown sizes can be told from real ones.
    g.DiskKnown = GetDiskSizes(g.TotalDisk, g.FreeDisk);
    g.SystemUpTime = SystemUpTimeDays();
    g.Processor = GetProcessorName();
    g.DisplayMode = GetDisplayModeText();
    g.DisplayDpi = GetDisplayDpiText();
    g.VideoCard = GetVideoCardText();
    g.Printer = GetPrinterText();

    g.SystemType = GetWindowsName();
    g.SystemBuild = GetWindowsBuild();
    g.SystemUpdate = GetWindowsUpdate();
    g.SystemLanguage = GetSystemLanguage();
    g.SystemCharset = GetSystemCharset();
    g.Network = GetNetworkTexts();
    return g;
}

std::vector<TModuleRow> ModuleRowsOf(const TFaultFacts& f) {
    std::vector<TModuleRow> rows;
    for (const TModuleFacts& m : f.Modules) {
        // Data files mapped into the process are no modules.
        if (!platform::TElfFile::Open(m.Path).Valid())
            continue;
        TModuleRow row;
        row.Handle = m.Base;
        row.FileName = m.Path;
        GetFileVersionTexts(m.Path, row.Description, row.Version);
        struct stat st {};
        // A file that can't be examined keeps its row, with Size at its default.
        if (stat(m.Path.c_str(), &st) == 0)
            row.Size = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
        row.Modified = FileTime(m.Path);
        rows.push_back(std::move(row));
    }
    // By load address; rows with equal handles keep the order of the facts.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TModuleRow& a, const TModuleRow& b) { return a.Handle < b.Handle; });
    return rows;
}

std::string BuildFullReport(TMishapExceptionRecord& record, const TFaultFacts& facts) {
    std::shared_ptr<const TFaultFacts> shared = record.Facts;
    // The resolver holds its facts by shared pointer and stays in the record with the call stack,
    // so it can outlive the caller's reference. The record's own facts are shared when they are
    // this very object; otherwise a copy is made.
    if (!shared || shared.get() != &facts)
        shared = std::make_shared<TFaultFacts>(facts);
    // Must live as long as `options`, which may refer to it until the function returns.
    TMishapModuleOptions defaults("");
    const TMishapModuleOptions& options =
        record.ModuleOptions ? static_cast<const TMishapModuleOptions&>(*record.ModuleOptions)
                             : defaults;
    std::shared_ptr<TMishapStackList> stack = record.CallStack;
    // An earlier call stack is reused only when it was resolved from the same facts object,
    // compared by address and not by content. Facts copied just above therefore lead to a new
    // stack.
    if (!stack || !stack->Resolver || &stack->Resolver->Facts() != shared.get()) {
        stack = BuildReportCallStack(std::make_shared<TLocationResolver>(shared),
                                     options.CallStackFlags);
        record.CallStack = stack;
    }
    TLocationResolver& resolver = *stack->Resolver;
    const TGeneralFacts general = GatherGeneralFacts(record, facts, resolver);
    std::vector<TModuleRow> modules;
    std::vector<TMishapProcessInfo> processes;
    // Otherwise both lists stay empty, which BuildReportText never reads under the same option,
    // and the cost of opening each module file is spared.
    if (options.LogOptions & loSaveModulesAndProcesses) {
        modules = ModuleRowsOf(facts);
        auto& core = Core();
        if (core.Processes) {
            // A process list already held by the core is copied, leaving the core's own intact;
            // without one a fresh list is taken and moved out.
            processes = core.Processes->Items;
        } else {
            TMishapProcessesList list;
            RefreshProcessesList(list);
            processes = std::move(list.Items);
        }
    }
    return BuildReportText(options, general, resolver, *stack, modules, processes,
                           &record.GeneralText);
}

} // namespace faultlog
