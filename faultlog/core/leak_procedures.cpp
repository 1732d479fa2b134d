#include "faultlog/core/leak_procedures.h"

#include "faultlog/core/call_stack.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/debug_data.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/fault_signals.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/library_exceptions.h"
#include "faultlog/core/module_data.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/raise_data.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/virtual_file.h"
#include "platform/elf_file.h"
#include "platform/process_info.h"
#include "platform/thread_capture.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace faultlog {

constinit TLeakCatcherLink LeakCatcherLink{};
__attribute__((tls_model("initial-exec"))) thread_local int LeakUntrackedDepth = 0;

namespace {

// Noted while the library runs; plain values, still there when the program has ended.
struct TLeakReportPlace {
    uintptr_t Module = 0;
    double StartTime = 0;
    char TempFolder[PATH_MAX] = {};
    // The private folder of the options and facts handed to the reporter, once made.
    char Folder[PATH_MAX] = {};
    // The running options as the library stopped, for a report of leaks. From malloc: the
    // catcher, which tracks operator new, is not to count them as a leak.
    uint8_t* Options = nullptr;
    size_t OptionsSize = 0;
};
constinit TLeakReportPlace reportPlace{};

bool leakFolderReady() {
    return reportPlace.Folder[0] || (reportPlace.TempFolder[0] &&
                                     MakeProcessFolder(reportPlace.TempFolder, reportPlace.Folder,
                                                       sizeof reportPlace.Folder));
}
// The leaks collected at the end. Made when every static object is gone already, and never
// destroyed: the process ends right after.
TFaultFacts* collectedLeaks = nullptr;

// Which leaks the report would keep (BuildLeakList), judged in the program at its end from the
// modules' files alone: the report names an address by its module's line information, else by
// a routine the module exports there, and keeps a leak whose first named address has a line.
// Judged on the safe side: a module that may carry line information counts as one that does, so
// no leak the report would keep is dropped; the report judges again.
class TLeakScreen {
public:
    TLeakScreen() {
        for (const auto& m : platform::loadedModules()) {
            TModule& module = modules_.emplace_back();
            module.Base = m.Base;
            module.End = m.Base + m.Size;
            module.Path = m.Path;
        }
    }
    bool Kept(const uintptr_t* stack, size_t depth) {
        // The first address in a module with lines; the exports before it are read only then.
        size_t lines = 0;
        for (; lines < depth; ++lines) {
            const TModule* m = stack[lines] ? moduleOf(stack[lines]) : nullptr;
            if (m && m->Lines)
                break;
        }
        if (lines == depth)
            return false;
        for (size_t i = 0; i < lines; ++i) {
            TModule* m = stack[i] ? moduleOf(stack[i]) : nullptr;
            if (!m)
                continue;
            if (!m->ExportsRead) {
                m->ExportsRead = true;
                m->Exports.Handle = m->Base;
                if (const platform::TElfFile elf = platform::TElfFile::Open(m->Path); elf.Valid())
                    AddExportedFunctions(m->Exports, elf);
            }
            size_t index = 0;
            if (!m->Exports.Functions.empty() &&
                FindExportByAddress(stack[i], m->Exports, index, nullptr))
                return false; // named without a line
        }
        return true;
    }

private:
    struct TModule {
        uint64_t Base = 0;
        uint64_t End = 0;
        std::string Path;
        bool Read = false;
        bool Lines = false;
        bool ExportsRead = false;
        TMishapModuleInfo Exports;
    };
    TModule* moduleOf(uint64_t address) {
        for (TModule& m : modules_) {
            if (address < m.Base || address >= m.End)
                continue;
            if (!m.Read) {
                m.Read = true;
                const platform::TElfFile elf = platform::TElfFile::Open(m.Path);
                // The library's own debug data, DWARF, or the debug files of other builds.
                m.Lines = !elf.Valid() || IsMishapLogModuleFile(m.Path) ||
                          elf.HasSection(".debug_info") || elf.HasSection(".debug_line") ||
                          elf.HasSection("JCLDEBUG");
                for (const char* beside : {".map", ".tds", ".jdbg"})
                    m.Lines = m.Lines || access(ChangeFileExt(m.Path, beside).c_str(), F_OK) == 0;
            }
            return &m;
        }
        return nullptr;
    }
    std::vector<TModule> modules_;
};
TLeakScreen* leakScreen = nullptr;

void leaksStart() {
    if (collectedLeaks)
        return;
    auto* f = new TFaultFacts;
    f->Kind = TFactsKind::Exception;
    f->ProcessId = getpid();
    f->ThreadId = getpid();
    f->MainThreadId = getpid();
    f->ModuleHandle = reportPlace.Module;
    f->StartTime = reportPlace.StartTime;
    f->ExceptionTime = NowLocal();
    f->Parameters = GetCommandParameters();
    for (const auto& m : platform::loadedModules())
        f->Modules.push_back({m.Base, m.Size, m.Path});
    collectedLeaks = f;
    leakScreen = new TLeakScreen;
}

void leakAdd(const char* name, uint64_t size, uint32_t count, const uintptr_t* stack) {
    if (!collectedLeaks)
        return;
    TLeakFacts leak;
    leak.Type = name ? std::string(name).substr(0, 64) : std::string("Data");
    leak.Size = size;
    leak.Count = count;
    size_t depth = kLeakStackDepth;
    while (depth > 0 && stack[depth - 1] == 0)
        --depth;
    // The reporter starts only for what its report would show.
    if (leakScreen && !leakScreen->Kept(stack, depth))
        return;
    leak.Stack.assign(stack, stack + depth);
    collectedLeaks->Leaks.push_back(std::move(leak));
}

void leaksShow() {
    if (!collectedLeaks || collectedLeaks->Leaks.empty() || !leakFolderReady())
        return;
    // The options go to their file only now that a reporter is to read them.
    if (reportPlace.Options) {
        const std::string options =
            LeakOptionsFileName(reportPlace.Folder, reportPlace.Module, getpid());
        const int fd = CreatePrivateFile(options.c_str());
        if (fd >= 0) {
            const bool whole = write(fd, reportPlace.Options, reportPlace.OptionsSize) ==
                               static_cast<ssize_t>(reportPlace.OptionsSize);
            if (close(fd) != 0 || !whole)
                unlink(options.c_str()); // the report follows the module data's options
        }
    }
    const std::string file =
        std::string(reportPlace.Folder) + "mishap-" + std::to_string(getpid()) + "-leaks.facts";
    if (SaveFaultFacts(file, *collectedLeaks))
        RunReporterProcess(file);
    RemovePrivateFile(file.c_str());
}

void leaksDone() {
    if (reportPlace.Folder[0])
        RemovePrivateFile(
            LeakOptionsFileName(reportPlace.Folder, reportPlace.Module, getpid()).c_str());
    std::free(reportPlace.Options);
    reportPlace.Options = nullptr;
}

// A block fault is reported as if its exception had been raised at the freeing call; the
// freeing goes on without it (a release cannot throw).
void reportBlockFault(int text, bool overrun, uintptr_t returnAddress) {
    if (!IsMishapLogInstalled())
        return;
    const std::string message = CurrentMishapLogOptions()->GetCustomizedTexts(text);
    TNotifyArguments a;
    a.Exception = overrun ? std::make_exception_ptr(EMemoryOverrun(message))
                          : std::make_exception_ptr(EMultiFree(message));
    a.Address = returnAddress ? CallStartBefore(returnAddress) : 0;
    a.StackPointer = platform::currentStackPosition();
    a.StackTop = platform::currentThreadStack().High;
    a.ThreadID = platform::CurrentThreadId();
    ExceptNotify(a);
}

void memoryOverrun(uintptr_t returnAddress) {
    reportBlockFault(155, true, returnAddress);
}

void multipleFree(uintptr_t returnAddress) {
    reportBlockFault(154, false, returnAddress);
}

} // namespace

uint8_t LeakSwitchesOfModuleData(const std::vector<uint8_t>& data) {
    if (data.size() < 16)
        return 0;
    uint32_t magic = 0;
    uint16_t version = 0;
    std::memcpy(&magic, data.data(), 4);
    std::memcpy(&version, data.data() + 4, 2);
    if (!IsModuleDataMagic(magic))
        return 0;
    if (version >= 600 && version <= 602)
        version = static_cast<uint16_t>(version * 10);
    return version >= 6000 ? data[14] : 0;
}

uint8_t ReadLeakSwitches(const std::string& moduleFile) {
    const auto data = ReadModuleDataSection(moduleFile);
    return data ? LeakSwitchesOfModuleData(*data) : 0;
}

std::string LeakOptionsFileName(const std::string& folder, uintptr_t moduleHandle,
                                pid_t processId) {
    return folder + VirtualFileName(moduleHandle, processId) + ".bin";
}

void InstallLeakProcedures() {
    if (!LeakCatcherLink.Active || !IsMishapLogInstalled())
        return;
    const std::string temp = TempFolder();
    if (temp.size() >= sizeof reportPlace.TempFolder)
        return;
    std::memcpy(reportPlace.TempFolder, temp.c_str(), temp.size() + 1);
    reportPlace.Module = Core().Module;
    reportPlace.StartTime = Core().StartTime;
    TLeakProcedures& p = LeakCatcherLink.Procedures;
    p.OnLeaksStart = leaksStart;
    p.OnLeakAdd = leakAdd;
    p.OnLeaksShow = leaksShow;
    p.OnLeaksDone = leaksDone;
    p.OnMemoryOverrun = memoryOverrun;
    p.OnMultipleFree = multipleFree;
}

void SaveOptionsForLeakReport() {
    if (!LeakCatcherLink.Active || !LeakCatcherLink.Procedures.OnLeaksStart ||
        !IsMishapLogInstalled() || reportPlace.Options)
        return;
    try {
        const std::vector<uint8_t> bytes = CurrentMishapLogOptions()->StreamBytes();
        if (auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()))) {
            std::memcpy(copy, bytes.data(), bytes.size());
            reportPlace.Options = copy;
            reportPlace.OptionsSize = bytes.size();
        }
    } catch (...) {
        // The report then follows the options of the module data.
    }
}

TLeakList BuildLeakList(std::shared_ptr<const TFaultFacts> facts) {
    TLeakList result;
    auto resolver = std::make_shared<TLocationResolver>(facts);
    result.Stack = std::make_shared<TMishapStackList>(resolver);
    bool addressNoted = false;
    for (const TLeakFacts& leak : facts->Leaks) {
        std::vector<std::unique_ptr<TMishapDebugInfo>> kept;
        for (uint64_t address : leak.Stack) {
            if (!address)
                continue;
            auto e = std::make_unique<TMishapDebugInfo>();
            resolver->FillDebugInfo(address, 0, *e, 0, 0);
            if (e->Detail >= ddProcedure && e->Detail <= ddSourceCode)
                kept.push_back(std::move(e));
        }
        if (kept.empty() || kept.front()->Detail != ddSourceCode)
            continue;
        for (auto& e : kept) {
            e->LeakType = leak.Type.substr(0, 64);
            e->LeakSize = leak.Size;
            e->LeakCount = leak.Count;
        }
        kept.front()->IsLeak = 1; // it heads the leak's rows
        const uint64_t first = kept.front()->Address;
        if (!addressNoted)
            result.Address = first;
        else if (result.Address != first)
            result.Address = 0;
        addressNoted = true;
        result.TotalSize += leak.Size;
        result.TotalCount += leak.Count;
        for (auto& e : kept)
            result.Stack->Add(std::move(e));
    }
    return result;
}

std::string LeakMessage(const TMishapModuleOptions& o, uint64_t totalSize, uint64_t totalCount) {
    return o.GetCustomizedTexts(txtMemoryLeak) + ": " + o.GetCustomizedTexts(108) + "=" +
           std::to_string(totalSize) + " - " + o.GetCustomizedTexts(109) + "=" +
           std::to_string(totalCount);
}

int RunLeakReporter(const TFaultFacts& given) {
    if (!MishapCoreInit(ReporterInstallSettings()))
        return roGoOn;
    struct TDone {
        ~TDone() { MishapCoreDone(); }
    } done;
    auto& core = Core();
    // The options the program ran with, when it left them beside the facts.
    const std::string optionsFile =
        LeakOptionsFileName(given.Folder, given.ModuleHandle, given.ProcessId);
    if (const int fd = given.Folder.empty() ? -1 : OpenOwnFile(optionsFile); fd >= 0) {
        close(fd);
        try {
            core.Options->LoadFromFile(optionsFile);
        } catch (...) {
        }
    }
    auto facts = std::make_shared<TFaultFacts>(given);
    const TLeakList leaks = BuildLeakList(facts);
    if (leaks.Stack->Count() == 0 || leaks.TotalSize == 0)
        return roGoOn;

    // Nothing of the program is left to take part: no events, no code listing.
    SetEventsSuppressed(true);
    core.Options->SetLogOptions(core.Options->LogOptions & ~loSaveAssemblerAndCPU);
    const std::string message = LeakMessage(*core.Options, leaks.TotalSize, leaks.TotalCount);
    facts->ExceptionAddress = leaks.Address;
    facts->ExceptionMessage = message;
    facts->Language = true;
    TNotifyArguments a;
    a.Exception = std::make_exception_ptr(EMemoryLeak(message));
    a.Address = static_cast<uintptr_t>(leaks.Address);
    a.Facts = facts;
    a.CallStack = leaks.Stack;
    a.ThreadID = facts->ThreadId;
    a.Module = core.Module;
    const TProgramEnd previousEnd = SetProgramEnd([](uint8_t) {});
    ExceptNotify(a);
    SetProgramEnd(previousEnd);
    SetEventsSuppressed(false);
    return roGoOn;
}

} // namespace faultlog
