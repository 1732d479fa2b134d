// The leak catcher's start and its report at the very end of the program. The start runs in the
// program's earliest constructor: it reads the switches from the module data and, when the
// catcher is on, registers the report there, so that the report runs after every static object
// of the program is gone. The report works on copies of the headers: tracking has stopped, so
// what it allocates comes from the previous allocator.
#include "faultlog/editor-build/leak_report.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/leak_procedures.h"
#include "faultlog/editor-build/leak_blocks.h"
#include "faultlog/editor-build/leak_stacks.h"
#include "platform/process_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace faultlog {
namespace {

// The catcher's messages: at the start and at the end of the program no window can be shown.
void leakCatcherMessage(const std::string& text, const char* caption) {
    const std::string line = std::string(caption) + ": " + text + "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

// Objects that Qt keeps until its own library is unloaded, after the report: the main thread's
// record and the plugin instances and accessibility backend of a program with windows, as the
// report of a leak-free Lexmill and fault demonstration showed them (switch 0x04).
constexpr const char* kKnownObjects[] = {
    "QAdoptedThread",
    "QThreadPrivate",
    "QPlatformAccessibility",
    "QOffscreenIntegrationPlugin",
    "QXcbIntegrationPlugin",
    "QGifPlugin",
    "QICOPlugin",
    "QJpegPlugin",
};

struct TLeakEntry {
    const TLeakBlockHeader* Header = nullptr;
    const std::type_info* Type = nullptr; // null: data
    std::string Name;                     // of the object's class
    bool Excluded = false;
    uint64_t Size = 0;
    uint32_t Count = 1;
    TLeakStack Full{};  // every call that led to the allocation, the innermost first
    TLeakStack Stack{}; // from the creation point on
};

std::string typeName(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? std::string(text) : std::string(type.name());
    std::free(text);
    return name;
}

bool isKnownObject(const std::string& name) {
    for (const char* known : kKnownObjects)
        if (name == known)
            return true;
    return false;
}

// A block allocated while the parent object was made: its calls pass through a constructor of
// the parent's class, called from the routine that created the parent, by the parent's caller.
bool isChild(TLeakCode& code, const TLeakEntry& child, const TLeakEntry& parent) {
    if (!parent.Stack[0])
        return false;
    const uintptr_t creator = code.RoutineStart(parent.Stack[0]);
    if (!creator)
        return false;
    for (size_t j = 0; j + 1 < child.Full.size() && child.Full[j + 1]; ++j) {
        if (code.ConstructorClass(child.Full[j]) != parent.Name ||
            code.RoutineStart(child.Full[j + 1]) != creator)
            continue;
        const uintptr_t caller = j + 2 < child.Full.size() ? child.Full[j + 2] : 0;
        if (caller == parent.Stack[1])
            return true;
    }
    return false;
}

void mergeChildren(TLeakCode& code, std::vector<TLeakEntry>& entries, size_t parent) {
    for (size_t k = parent + 1; k < entries.size(); ++k) {
        TLeakEntry& e = entries[k];
        if (e.Excluded || !isChild(code, e, entries[parent]))
            continue;
        if (e.Type)
            mergeChildren(code, entries, k);
        entries[parent].Size += e.Size;
        e.Excluded = true;
    }
}

// Which step of the report runs, for the message of a failure.
const char* reportStep = "";

void reportLeaks(const TLeakReportSettings& settings) {
    reportStep = "Initialize the Memory Pages Cache";
    TLeakMemoryMap map;
    if (!map.Load())
        return;
    reportStep = "Lock AllocatedList_Lock";
    const TLeakBlockHeader* first = FirstLeakBlock();
    if (!first)
        return;
    if (!map.IsReadable(reinterpret_cast<uintptr_t>(first), kLeakHeaderSize)) {
        leakCatcherMessage("The application contains some memory leaks but it's impossible to "
                           "show them because another memory manager has already freed them.",
                           "Error");
        return;
    }
    std::vector<TLeakEntry> entries;
    for (const TLeakBlockHeader* h = first; h; h = h->Next) {
        if (h->State != lbLive)
            continue;
        TLeakEntry e;
        e.Header = h;
        e.Size = h->Size;
        e.Type = LeakObjectType(LeakDataOf(const_cast<TLeakBlockHeader*>(h)), h->Size, map);
        if (e.Type)
            e.Name = typeName(*e.Type);
        entries.push_back(e);
    }

    reportStep = "PurgeInvalidLeaks";
    if (settings.Switches & lkKnownObjects)
        for (TLeakEntry& e : entries)
            if (e.Type && isKnownObject(e.Name))
                e.Excluded = true;

    reportStep = "RemoveExtraLeaks";
    size_t counted = 0;
    for (TLeakEntry& e : entries)
        if (!e.Excluded && ++counted > kMaxReportedLeaks)
            e.Excluded = true;

    reportStep = "PurgeCallStacks";
    auto modules = std::make_shared<TFaultFacts>();
    for (const auto& m : platform::loadedModules())
        modules->Modules.push_back({m.Base, m.Size, m.Path});
    TLeakCode code(modules);
    // The frame chain holds only calls; the copied words may hold stale ones as well, so they
    // serve when the chain gives no creation point.
    for (TLeakEntry& e : entries) {
        if (e.Excluded)
            continue;
        const TLeakStack raw = LeakRawStack(e.Header);
        const TLeakStack frame = LeakFrameStack(e.Header);
        const bool object = e.Type != nullptr;
        e.Full = e.Stack = code.Clean(frame);
        if (!code.CutAtCreation(e.Stack, object)) {
            e.Full = e.Stack = code.Clean(raw);
            if (!code.CutAtCreation(e.Stack, object))
                e.Stack = TLeakStack{};
        }
    }

    reportStep = "CountAllLeaks";
    for (size_t i = 0; i < entries.size(); ++i) {
        TLeakEntry& e = entries[i];
        if (e.Excluded)
            continue;
        for (size_t k = i + 1; k < entries.size(); ++k) {
            TLeakEntry& other = entries[k];
            if (other.Excluded || other.Stack[0] != e.Stack[0] ||
                other.Header->Size != e.Header->Size)
                continue;
            other.Excluded = true;
            e.Size += other.Size;
            ++e.Count;
        }
    }

    reportStep = "RemovdAvevoSons";
    if (settings.Switches & lkMergeChildren)
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].Excluded && entries[i].Type)
                mergeChildren(code, entries, i);

    reportStep = "HandleAnyLeak";
    const TLeakProcedures& p = settings.Procedures;
    bool started = false;
    for (const TLeakEntry& e : entries) {
        if (e.Excluded || !e.Stack[0])
            continue;
        if (!started) {
            try {
                if (p.OnLeaksStart)
                    p.OnLeaksStart();
                started = true;
            } catch (...) {
                continue; // tried again at the next leak
            }
        }
        try {
            if (p.OnLeakAdd)
                p.OnLeakAdd(e.Type ? e.Name.c_str() : "Data", e.Size, e.Count, e.Stack.data());
        } catch (...) {
        }
    }
    if (started && p.OnLeaksShow)
        p.OnLeaksShow();
}

void leakCatcherStop() {
    if (!LeakCatcherLink.Active)
        return;
    SetLeakTracking(false);
    BeginLeakReport();
    try {
        reportLeaks({LeakCatcherLink.Switches, LeakCatcherLink.Procedures});
    } catch (...) {
        leakCatcherMessage(std::string("Error in DAvevo \"") + reportStep + "\" section.", "Error");
    }
    EndLeakReport();
    LeakCatcherLink.Active = false;
    try {
        if (auto done = LeakCatcherLink.Procedures.OnLeaksDone)
            done();
    } catch (...) {
        leakCatcherMessage("Error in DAvevo Finalization.", "Error");
    }
}

__attribute__((constructor(101))) void leakCatcherStart() {
    try {
        const uint8_t switches = ReadLeakSwitches("/proc/self/exe");
        LeakCatcherLink.Switches = switches;
        if (!(switches & lkActive))
            return;
        ProtectLeakListAtFork();
        // Registered first, run last: after every static object of the program is gone.
        if (std::atexit(leakCatcherStop) != 0)
            return;
        LeakCatcherLink.Active = true;
        SetLeakTracking(true);
    } catch (...) {
        leakCatcherMessage("Error in DAvevo Initialization.", "Error");
    }
}

} // namespace

} // namespace faultlog
