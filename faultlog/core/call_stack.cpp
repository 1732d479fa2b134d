#include "faultlog/core/call_stack.h"

#include "faultlog/core/debug_data.h"
#include "faultlog/core/debug_sources.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/stack_unwind.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <strings.h>

namespace faultlog {
namespace {

// Sorted paths from the project's top, written by the build.
constexpr const char* kOwnSourceUnits[] = {
#include "faultlog/core/own_units.inc"
};

std::atomic<bool> reportingInternalError{false};

std::string withoutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// "Unit.Class.Proc", "Unit.Proc", "Class.Proc" or "Proc" into class and routine.
void splitProcedure(const std::string& text, const std::string& unitName, std::string& className,
                    std::string& routine) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dot = text.find('.'); dot != std::string::npos; dot = text.find('.', start)) {
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(text.substr(start));
    className.clear();
    routine = parts.back();
    if (parts.size() >= 3) {
        className = parts[parts.size() - 2];
    } else if (parts.size() == 2) {
        const std::string unit = withoutExtension(ExtractFileName(unitName));
        if (strcasecmp(parts[0].c_str(), unit.c_str()) != 0)
            className = parts[0];
    }
}

bool isDetailed(const TMishapDebugInfo& e) {
    return e.Detail >= ddProcedure && e.Detail <= ddSourceCode;
}

bool sameProcedure(const TMishapDebugInfo& a, const TMishapDebugInfo& b) {
    return a.UnitName == b.UnitName && a.ClassName == b.ClassName && a.ProcName == b.ProcName;
}

bool isRex(uint8_t b) {
    return (b & 0xF0) == 0x40;
}

} // namespace

// ---- Own units

bool IsOwnSourceUnit(const std::string& unitName) {
    if (unitName.empty())
        return false;
    const std::string file = ExtractFileName(unitName);
    for (const char* own : kOwnSourceUnits) {
        const std::string_view path(own);
        if (path.size() < file.size() || path.substr(path.size() - file.size()) != file ||
            (path.size() > file.size() && path[path.size() - file.size() - 1] != '/'))
            continue;
        // The unit's path ends with the whole path from the project's top, or is that file
        // alone.
        if (unitName == file || unitName == path ||
            (unitName.size() > path.size() &&
             unitName.compare(unitName.size() - path.size(), path.size(), path) == 0 &&
             unitName[unitName.size() - path.size() - 1] == '/'))
            return true;
    }
    return false;
}

void SetReportingInternalError(bool reporting) {
    reportingInternalError = reporting;
}

// ---- Resolution

TLocationResolver::TLocationResolver(std::shared_ptr<const TFaultFacts> facts)
    : memory_(std::move(facts)), registered_(memory_.Facts().Modules.size(), false) {}

TMishapModuleInfo* TLocationResolver::ModuleByAddress(uint64_t address) {
    const auto& modules = memory_.Facts().Modules;
    for (size_t i = 0; i < modules.size(); ++i) {
        const TModuleFacts& m = modules[i];
        if (address < m.Base || address - m.Base >= m.Size)
            continue;
        if (!registered_[i]) {
            registered_[i] = true;
            if (!modules_.Find(m.Base))
                modules_.RegisterModule(m.Base, m.Path, true);
        }
        return modules_.Find(m.Base);
    }
    return nullptr;
}

void TLocationResolver::FillDebugInfo(uint64_t address, uint64_t threadId, TMishapDebugInfo& e,
                                      uint8_t role, uint8_t running) {
    e = TMishapDebugInfo{};
    e.Address = address;
    e.ThreadID = threadId;
    e.Role = role;
    e.Running = running;
    TMishapModuleInfo* m = ModuleByAddress(address);
    e.Module = m;
    if (!m)
        return;
    const TCodeReader read = [this](uintptr_t at, void* out, size_t length) {
        return memory_.Read(at, out, length);
    };

    // The module's own debug data.
    if (m->DebugData && GetDebugDataLocation(*m, address, e, read)) {
        e.Address = address;
        if (!reportingInternalError && IsOwnSourceUnit(e.UnitName)) {
            e.Detail = ddModule;
            e.OwnCode = true;
            e.UnitName.clear();
            e.ClassName.clear();
            e.ProcName.clear();
            e.Line = 0;
            e.LineOffset = 0;
        }
        return;
    }

    // Its debug-information sources.
    e.Detail = ddModule;
    if (!DebugDataSwitchedOff() && CreateDebugInfoSource(*m)) {
        TMHLocationInfo info;
        if (m->OtherDebugData->Source->GetLocationInfo(address, info)) {
            TMishapDebugInfo found = e;
            found.UnitName =
                !info.SourceName.empty() ? ExtractFileName(info.SourceName) : info.UnitName;
            if (!info.ProcedureName.empty())
                splitProcedure(info.ProcedureName, info.UnitName, found.ClassName, found.ProcName);
            if (!found.ProcName.empty() && found.ProcName[0] == '@')
                found.ProcName[0] = '_';
            found.Line = info.LineNumber;
            found.LineOffset = info.ProcOffsetLine;
            found.Detail = found.Line != 0           ? ddSourceCode
                           : !found.UnitName.empty() ? ddUnitAndProcedure
                           : !found.ProcName.empty() ? ddProcedure
                                                     : ddModule;
            if (isDetailed(found)) {
                e = std::move(found);
                return;
            }
        }
    }

    // Its exported routines.
    size_t index = 0;
    if (!m->Functions.empty() && FindExportByAddress(address, *m, index, read) &&
        index < m->Functions.size())
        ExportNameToLocation(m->Functions[index].Name, e);
}

void RebindCallStack(TMishapStackList& list, std::shared_ptr<TLocationResolver> resolver) {
    if (!resolver || list.Resolver == resolver)
        return;
    for (size_t i = 0; i < list.Count(); ++i) {
        TMishapDebugInfo& e = list.Items(i);
        if (e.Module)
            e.Module = resolver->ModuleByAddress(e.Address);
    }
    list.Resolver = std::move(resolver);
}

// ---- Scanning

bool IsShownEntry(uint8_t detail, uint8_t callStackFlags) {
    uint8_t mask = 1u << ddSourceCode;
    if (callStackFlags & 0x01)
        mask |= 1u << ddProcedure;
    if (callStackFlags & 0x02)
        mask |= 1u << ddUnitAndProcedure;
    return detail <= 7 && (mask >> detail & 1);
}

void AddStackEntry(TMishapStackList& list, uint64_t address, uint8_t role,
                   TStackScanParameters& p) {
    if (list.Count() > kMaxStackEntries || !list.Resolver)
        return;
    auto entry = std::make_unique<TMishapDebugInfo>();
    if (p.UseDebugInfo) {
        list.Resolver->FillDebugInfo(address, p.ThreadID, *entry, role, p.Running);
    } else {
        entry->Detail = ddModule;
        entry->Running = p.Running;
        entry->Role = role;
        entry->ThreadID = p.ThreadID;
        entry->Address = address;
        entry->Module = list.Resolver->ModuleByAddress(address);
    }
    const bool passes = entry->Detail <= 7 && (p.KindMask >> entry->Detail & 1);
    const bool keep =
        passes && (p.FirstIndex == -1 || (p.Candidates >= p.FirstIndex && p.Kept < p.MaxCount));
    if (passes)
        ++p.Candidates;
    if (keep) {
        ++p.Kept;
        list.Add(std::move(entry));
    }
}

uint64_t CallBeforeReturnAddress(const TFactsMemory& memory, uint64_t v, uint64_t& target) {
    target = 0;
    uint8_t c[7]; // the bytes v-7 .. v-1: c[7 - k] is the byte at v - k
    if (v < 7 || !memory.Read(v - 7, c, sizeof c))
        return 0;
    auto at = [&](int k) { return c[7 - k]; };
    // An optional REX prefix before the call that starts at v - k.
    auto start = [&](int k) -> uint64_t { return k < 7 && isRex(at(k + 1)) ? v - k - 1 : v - k; };

    // A direct call: its target must be code that can be read.
    if (at(5) == 0xE8) {
        int32_t displacement;
        std::memcpy(&displacement, c + 3, 4);
        const uint64_t t = v + static_cast<int64_t>(displacement);
        if (!memory.IsReadable(t, 1))
            return 0;
        target = t;
        return v - 5;
    }
    // Through a register.
    if (at(2) == 0xFF && at(1) >= 0xD0 && at(1) <= 0xD7)
        return start(2);
    // Through a register without displacement.
    if (at(2) == 0xFF && ((at(1) >= 0x10 && at(1) <= 0x13) || at(1) == 0x16 || at(1) == 0x17))
        return start(2);
    // Through a register with an 8-bit displacement, after a MOV that loaded it.
    if (at(3) == 0xFF && ((at(2) >= 0x50 && at(2) <= 0x53) || (at(2) >= 0x55 && at(2) <= 0x57))) {
        const uint64_t s = start(3);
        const int k = static_cast<int>(v - s);
        if (k + 2 <= 7 && (at(k + 2) == 0x8B || (k + 3 <= 7 && at(k + 3) == 0x8B)))
            return s;
        return 0;
    }
    // Through a register with a 32-bit displacement.
    if (at(6) == 0xFF && ((at(5) >= 0x90 && at(5) <= 0x93) || (at(5) >= 0x95 && at(5) <= 0x97)))
        return start(6);
    // Through the stack pointer, without, with an 8-bit and with a 32-bit displacement.
    if (at(3) == 0xFF && at(2) == 0x14 && at(1) == 0x24)
        return v - 3;
    if (at(4) == 0xFF && at(3) == 0x54 && at(2) == 0x24)
        return v - 4;
    if (at(7) == 0xFF && at(6) == 0x94 && at(5) == 0x24)
        return v - 7;
    // Through a cell addressed relative to the next instruction: the cell must be there.
    if (at(6) == 0xFF && at(5) == 0x15) {
        int32_t displacement;
        std::memcpy(&displacement, c + 3, 4);
        return memory.IsReadable(v + static_cast<int64_t>(displacement), 8) ? v - 6 : 0;
    }
    return 0;
}

void ScanStackForCalls(TMishapStackList& list, uint64_t firstAddress, uint64_t stackPointer,
                       uint64_t stackTop, TStackScanParameters& p) {
    if (!list.Resolver)
        return;
    const size_t before = list.Count();
    if (firstAddress)
        AddStackEntry(list, firstAddress, 1, p);
    const TFactsMemory& memory = list.Resolver->Memory();
    if (stackTop > stackPointer && stackTop - stackPointer > kStackScanWindow)
        stackTop = stackPointer + kStackScanWindow;
    uint64_t run = 0; // readable bytes left from the last probe
    for (uint64_t slot = stackPointer; slot + 8 <= stackTop && slot + 8 > slot; slot += 8) {
        if (run < 8) {
            if (memory.IsReadable(slot, kReadabilityRun))
                run = kReadabilityRun;
            else if (memory.IsReadable(slot, 8))
                run = 8;
            else
                continue;
        }
        run -= 8;
        uint64_t value = 0;
        if (!memory.Read(slot, &value, sizeof value)) {
            run = 0;
            continue;
        }
        uint64_t target = 0;
        const uint64_t call = CallBeforeReturnAddress(memory, value, target);
        if (!call)
            continue;
        if (target && p.AddCallTargets) {
            const uint64_t routine = memory.FollowJumpThunk(target);
            uint8_t first = 0;
            if (memory.IsReadable(routine, 5) && memory.Read(routine, &first, 1) && first != 0xE8)
                AddStackEntry(list, routine, 0, p);
        }
        AddStackEntry(list, call, 0, p);
    }
    CleanCallStack(list, before);
}

std::unique_ptr<TMishapStackList> BuildCallStack(std::shared_ptr<TLocationResolver> resolver,
                                                 uint64_t firstAddress, uint64_t stackPointer,
                                                 uint64_t stackTop, TStackScanParameters p) {
    auto list = std::make_unique<TMishapStackList>(std::move(resolver));
    ScanStackForCalls(*list, firstAddress, stackPointer, stackTop, p);
    return list;
}

void CleanCallStack(TMishapStackList& list, size_t from) {
    const size_t count = list.Count();
    // Doubles: an entry whose address comes again as the next (or the one after the next)
    // located entry of its module.
    for (size_t i = count > 0 ? count - 1 : 0; i-- > from;) {
        TMishapDebugInfo& e = list.Items(i);
        if (!isDetailed(e))
            continue;
        size_t found = 0;
        for (size_t j = i + 1; j < count && found < 2; ++j) {
            const TMishapDebugInfo& n = list.Items(j);
            if (!isDetailed(n) || n.Module != e.Module)
                continue;
            ++found;
            if (n.Address == e.Address) {
                e.Detail = ddNone;
                break;
            }
        }
    }
    // A routine's first line (a call target) hides the stale entries between it and the place
    // where the routine itself was found on the stack.
    for (size_t i = count; i-- > 1;) {
        const TMishapDebugInfo& e = list.Items(i);
        if (e.Detail != ddSourceCode || e.LineOffset != 0)
            continue;
        auto walks = [&](const TMishapDebugInfo& k) {
            return k.ThreadID == e.ThreadID && k.Running == e.Running &&
                   (!sameProcedure(k, e) || k.LineOffset == 0);
        };
        size_t k = i - 1;
        bool allWalked = false;
        while (walks(list.Items(k))) {
            if (k == 0) {
                allWalked = true;
                break;
            }
            --k;
        }
        if (allWalked)
            continue;
        for (size_t h = k + 1; h < i; ++h)
            list.Items(h).Detail = ddNone;
    }
}

// ---- The report's stack

std::unique_ptr<TMishapStackList> BuildReportCallStack(std::shared_ptr<TLocationResolver> resolver,
                                                       uint8_t callStackFlags) {
    auto list = std::make_unique<TMishapStackList>(resolver);
    if (!resolver)
        return list;
    const TFaultFacts& f = resolver->Facts();
    const TThreadFacts* main = f.Thread(f.MainThreadId);
    auto threadName = [&](pid_t tid) -> std::string {
        const TThreadFacts* t = f.Thread(tid);
        if (!t || tid == f.MainThreadId || t->Name.empty() || (main && t->Name == main->Name))
            return {};
        return t->Name;
    };
    // A stack is walked by its frames' rules as far as they lead from the thread's registers
    // (or from the raise's call with the stack pointer and frame pointer before it). The base of
    // a stack too deep for its snapshot has no registers: it is walked from its first return
    // address whose rules lead to the outermost frame, as is the rest of a stack whose walk
    // stopped early; what no walk reaches is scanned.
    TFrameRules rules(resolver->Memory());
    const TFactsMemory& memory = resolver->Memory();
    auto walkFromBelow = [&](uint64_t from, uint64_t to) {
        for (uint64_t slot = from; slot + 8 <= to; slot += 8) {
            uint64_t value = 0, target = 0;
            if (!memory.Read(slot, &value, sizeof value) ||
                !CallBeforeReturnAddress(memory, value, target))
                continue;
            platform::TRegisters start;
            start.Rsp = slot + 8;
            TUnwound walked = rules.Unwind(value - 1, start, TKnownRegisters::StackPointer);
            // Code that keeps frame pointers needs one: a callee that keeps one saved its
            // caller's right below the return address.
            if (!walked.Complete && slot >= from + 8 && memory.Read(slot - 8, &start.Rbp, 8))
                walked = rules.Unwind(value - 1, start, TKnownRegisters::StackAndFramePointer);
            if (walked.Complete) {
                walked.ReturnAddresses.insert(walked.ReturnAddresses.begin(), value);
                return walked;
            }
        }
        return TUnwound{};
    };
    // A frame that the walk found but no symbol names still stands there: it is shown as its
    // module and its offset in it.
    auto addFrame = [&](uint64_t address, uint8_t role, TStackScanParameters& p) {
        const size_t before = list->Count();
        AddStackEntry(*list, address, role, p);
        if (list->Count() == before)
            return;
        TMishapDebugInfo& e = list->Items(before);
        if (e.Detail == ddModule && e.Module && !e.OwnCode && address >= e.Module->Handle) {
            char offset[32];
            std::snprintf(offset, sizeof offset, "+0x%llX",
                          static_cast<unsigned long long>(address - e.Module->Handle));
            e.ProcName = offset;
            e.Detail = ddProcedure;
        }
    };
    // `creator`: the registers are a creator's at its call that created a thread (Rip is that
    // call's return address, and only what a call preserves is known).
    auto scan = [&](pid_t tid, uint8_t running, uint64_t first, const TMemoryBlock* stack,
                    const std::optional<platform::TRegisters>& registers, bool stackBase = false,
                    uint64_t framePointer = 0, bool creator = false) {
        const size_t before = list->Count();
        // This stack's own bytes first, where a creator's copy lies over it.
        struct TPrefer {
            const TFactsMemory& Memory;
            const TMemoryBlock* Previous;
            ~TPrefer() { Memory.PreferBlock(Previous); }
        } prefer{memory, memory.PreferBlock(stack)};
        TStackScanParameters p;
        p.Running = running;
        p.ThreadID = static_cast<uint64_t>(std::max<pid_t>(tid, 0));
        uint64_t sp = 0, top = 0;
        if (stack) {
            sp = stack->Address;
            top = stack->Address + stack->Bytes.size();
        }
        TUnwound walked;
        // Registers taken elsewhere than at `first` (a raise's) do not count.
        const bool all = registers && (!first || registers->Rip == first);
        // Where the thread stands: the exception's address, a stopped thread's instruction, or
        // the call of a creator. A return address is looked up at its call.
        uint64_t here = first;
        if (!here && all && registers->Rip)
            here = creator ? registers->Rip - 1 : registers->Rip;
        if (stack && (all || first)) {
            platform::TRegisters start = all ? *registers : platform::TRegisters{};
            TKnownRegisters known = creator ? TKnownRegisters::Preserved : TKnownRegisters::All;
            if (!all) {
                // A raise: its stack position, and its frame pointer when noted.
                start.Rsp = sp;
                start.Rbp = framePointer;
                known = framePointer ? TKnownRegisters::StackAndFramePointer
                                     : TKnownRegisters::StackPointer;
            }
            walked = rules.Unwind(here, start, known);
        } else if (stack && stackBase) {
            walked = walkFromBelow(sp, top);
        }
        // The frame the thread stands in comes first.
        const auto addHere = [&] {
            if (first) {
                AddStackEntry(*list, first, 1, p);
            } else if (here && creator) {
                uint64_t target = 0;
                const uint64_t call = CallBeforeReturnAddress(memory, registers->Rip, target);
                addFrame(call ? call : here, 0, p);
            } else if (here) {
                addFrame(here, 0, p);
            }
        };
        if (walked.ReturnAddresses.empty()) {
            if (!first)
                addHere();
            ScanStackForCalls(*list, first, sp, top, p);
        } else {
            addHere();
            uint64_t previous = 0;
            auto addFrames = [&](const TUnwound& frames) {
                for (const uint64_t returnAddress : frames.ReturnAddresses) {
                    // A recursion's frames come once.
                    if (returnAddress == previous)
                        continue;
                    previous = returnAddress;
                    uint64_t target = 0;
                    const uint64_t call = CallBeforeReturnAddress(memory, returnAddress, target);
                    addFrame(call ? call : returnAddress - 1, 0, p);
                }
            };
            addFrames(walked);
            // Where the rules lead no further, the walk goes on from the next return address
            // whose rules lead to the outermost frame; a scan, which may take values left over
            // from earlier calls for frames, only when there is none.
            if (!walked.Complete && walked.StopStack < top) {
                const TUnwound rest = walkFromBelow(walked.StopStack, top);
                if (!rest.ReturnAddresses.empty())
                    addFrames(rest);
                else
                    ScanStackForCalls(*list, 0, walked.StopStack, top, p);
            }
        }
        const std::string name = threadName(tid);
        for (size_t i = before; i < list->Count(); ++i)
            list->Items(i).ThreadName = name;
    };
    // The creator's stack as it was when it created the thread.
    auto caller = [&](const TThreadFacts* t) {
        if (!t || !t->CreatorId)
            return;
        if (const TMemoryBlock* copy = f.Block(TBlockRole::CreatorStack, t->ThreadId)) {
            // Registers that belong to where the copy starts lead the walk; without them the
            // copy is scanned.
            const bool walkable = t->CreatorRegisters && t->CreatorRegisters->Rsp == copy->Address;
            scan(t->CreatorId, 0, 0, copy,
                 walkable ? t->CreatorRegisters : std::optional<platform::TRegisters>{}, false, 0,
                 walkable);
        }
    };

    scan(f.ThreadId, 1, f.ExceptionAddress, f.Block(TBlockRole::Stack, f.ThreadId), f.Registers,
         false, f.RaiseFramePointer);
    if (const TMemoryBlock* base = f.Block(TBlockRole::StackBase, f.ThreadId))
        scan(f.ThreadId, 1, 0, base, std::nullopt, true);
    caller(f.Thread(f.ThreadId));
    for (const TThreadFacts& t : f.Threads) {
        if (t.ThreadId == f.ThreadId)
            continue;
        const bool classThread = (t.Flags & tfClassThread) != 0;
        if (!(callStackFlags & (classThread ? 0x04 : 0x08)))
            continue;
        const TMemoryBlock* stack = f.Block(TBlockRole::Stack, t.ThreadId);
        if (!stack)
            continue;
        scan(t.ThreadId, 1, 0, stack, t.Registers);
        caller(&t);
    }
    return list;
}

} // namespace faultlog
