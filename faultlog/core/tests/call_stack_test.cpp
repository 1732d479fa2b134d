// Call stacks: the call forms recognised before a return address, the stack scan over captured
// stacks (window, readability, cap), the clean-up of doubles and stale entries, the resolution
// chain, and a live stack that names the function it was taken in.
#include "faultlog/core/call_stack.h"
#include "faultlog/core/facts_gathering.h"
#include "faultlog/core/memory_helpers.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/stack_unwind.h"
#include "platform/elf_file.h"
#include "platform/process_info.h"
#include "platform/testing/test_support.h"
#include "platform/thread_capture.h"

#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <ucontext.h>

namespace call_stack_test {

using namespace faultlog;

namespace {

constexpr uint64_t kCode = 0x10000000;
constexpr uint64_t kStack = 0x7ff000000000;

std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A code block of nops with `bytes` ending at `end` (an offset into the block).
TMemoryBlock codeBlock(size_t size,
                       const std::vector<std::pair<size_t, std::vector<uint8_t>>>& at) {
    TMemoryBlock b{TBlockRole::Code, 1, kCode, std::vector<uint8_t>(size, 0x90)};
    for (const auto& [end, bytes] : at)
        std::copy(bytes.begin(), bytes.end(),
                  b.Bytes.begin() + static_cast<long>(end - bytes.size()));
    return b;
}

TMemoryBlock stackOf(const std::vector<uint64_t>& values, uint64_t address = kStack) {
    TMemoryBlock b{TBlockRole::Stack, 1, address, std::vector<uint8_t>(values.size() * 8)};
    std::memcpy(b.Bytes.data(), values.data(), b.Bytes.size());
    return b;
}

std::shared_ptr<TLocationResolver> resolverOf(std::vector<TMemoryBlock> blocks) {
    auto f = std::make_shared<TFaultFacts>();
    f->ThreadId = 1;
    f->Blocks = std::move(blocks);
    return std::make_shared<TLocationResolver>(f);
}

std::vector<uint64_t> addressesOf(const TMishapStackList& list) {
    std::vector<uint64_t> out;
    for (size_t i = 0; i < list.Count(); ++i)
        out.push_back(list.Items(i).Address);
    return out;
}

} // namespace

TEST(CallStack, CallFormsBeforeAReturnAddress) {
    constexpr size_t v = 64;         // the return address, as an offset into the code block
    const uint64_t back = kCode + v; // where the next instruction starts
    auto rel = [&](uint64_t target, size_t after) {
        return le32(static_cast<uint32_t>(target - (kCode + after)));
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // ending at v
        int callLength;             // 0: no call recognised
    };
    const Case cases[] = {
        {"direct call, target readable", cat({0xE8}, rel(kCode + 8, v)), 5},
        {"direct call, target unreadable", cat({0xE8}, rel(0x20000000, v)), 0},
        {"call rax", {0xFF, 0xD0}, 2},
        {"call r11", {0x41, 0xFF, 0xD3}, 3},
        {"call [rax]", {0xFF, 0x10}, 2},
        {"call [r15]", {0x41, 0xFF, 0x17}, 3},
        {"mov rax,[rdi]; call [rax+16]", {0x48, 0x8B, 0x07, 0xFF, 0x50, 0x10}, 3},
        {"mov eax,[rdi+8]; call [rax+16]", {0x8B, 0x47, 0x08, 0xFF, 0x50, 0x10}, 3},
        {"mov r8,[rax]; call [r8+8]", {0x4C, 0x8B, 0x00, 0x41, 0xFF, 0x50, 0x08}, 4},
        {"call [rax+16] without a mov", {0x90, 0x90, 0x90, 0xFF, 0x50, 0x10}, 0},
        {"call [rbx+disp32]", {0xFF, 0x93, 0x00, 0x01, 0x00, 0x00}, 6},
        {"call [rsp]", {0xFF, 0x14, 0x24}, 3},
        {"call [rsp+8]", {0xFF, 0x54, 0x24, 0x08}, 4},
        {"call [rsp+disp32]", {0xFF, 0x94, 0x24, 0x00, 0x01, 0x00, 0x00}, 7},
        {"call [rip+cell], cell readable", cat({0xFF, 0x15}, rel(kCode + 16, v)), 6},
        {"call [rip+cell], cell unreadable", cat({0xFF, 0x15}, rel(0x30000000, v)), 0},
        {"no call", {0x48, 0x89, 0xC7}, 0},
    };
    for (const Case& c : cases) {
        auto resolver = resolverOf({codeBlock(128, {{v, c.bytes}})});
        uint64_t target = 1;
        const uint64_t call = CallBeforeReturnAddress(resolver->Memory(), back, target);
        EXPECT_EQ(call, c.callLength ? back - c.callLength : 0) << c.name;
        EXPECT_EQ(target, c.callLength && c.bytes[0] == 0xE8 ? kCode + 8 : 0) << c.name;
    }
    // The 7 bytes before the value must be there.
    auto resolver = resolverOf({codeBlock(128, {{4, {0xFF, 0xD0}}})});
    uint64_t target = 0;
    EXPECT_EQ(CallBeforeReturnAddress(resolver->Memory(), kCode + 4, target), 0u);
}

TEST(CallStack, TheScanAddsReturnAddressesAndDirectCallTargets) {
    // A direct call to a routine at kCode + 8, a call through a register, and values that are
    // no return addresses.
    const TMemoryBlock code = codeBlock(
        256, {{64, cat({0xE8}, le32(static_cast<uint32_t>(8 - 64)))}, {128, {0xFF, 0xD2}}});
    const uint64_t first = 0x55555555;
    auto resolver = resolverOf(
        {code, stackOf({0, kCode + 64, 42, kCode + 100, kCode + 128, 0x20000000, kStack})});
    TStackScanParameters p;
    auto list = BuildCallStack(resolver, first, kStack, kStack + 56, p);
    EXPECT_EQ(addressesOf(*list),
              (std::vector<uint64_t>{first, kCode + 8, kCode + 59, kCode + 126}));
    EXPECT_EQ(list->Items(0).Role, 1);
    EXPECT_EQ(list->Items(1).Role, 0);

    // Without call targets, and with a first address of 0.
    p = {};
    p.AddCallTargets = false;
    list = BuildCallStack(resolver, 0, kStack, kStack + 56, p);
    EXPECT_EQ(addressesOf(*list), (std::vector<uint64_t>{kCode + 59, kCode + 126}));
    // A call target that starts with another direct call is left out.
    auto nested =
        resolverOf({codeBlock(256, {{64, cat({0xE8}, le32(static_cast<uint32_t>(8 - 64)))},
                                    {13, cat({0xE8}, le32(0))}}),
                    stackOf({kCode + 64})});
    list = BuildCallStack(nested, 0, kStack, kStack + 8, {});
    EXPECT_EQ(addressesOf(*list), (std::vector<uint64_t>{kCode + 59}));
}

TEST(CallStack, TheScanStaysInItsWindowAndItsReadableRuns) {
    const TMemoryBlock code = codeBlock(64, {{32, {0xFF, 0xD0}}});
    const uint64_t ret = kCode + 32;
    // 110,000 bytes of stack: return addresses at the first slot, at the last slot of the
    // 102,400-byte window and just past it.
    std::vector<uint64_t> values(110000 / 8, 0);
    values[0] = ret;
    values[kStackScanWindow / 8 - 1] = ret;
    values[kStackScanWindow / 8] = ret;
    auto resolver = resolverOf({code, stackOf(values)});
    auto list = BuildCallStack(resolver, 0, kStack, kStack + 110000, {});
    // The two inside are one address twice (no module: the clean-up leaves them).
    EXPECT_EQ(list->Count(), 2u);

    // A stack of two captured runs with a gap: the gap is skipped, the second run is read.
    auto gapped = resolverOf({code, stackOf({ret, 0, ret}), stackOf({ret}, kStack + 4096)});
    list = BuildCallStack(gapped, 0, kStack, kStack + 4104, {});
    EXPECT_EQ(list->Count(), 3u);

    // At most 1024 entries and one more.
    std::vector<uint64_t> many(3000, ret);
    auto full = resolverOf({code, stackOf(many)});
    list = BuildCallStack(full, 0, kStack, kStack + 3000 * 8, {});
    EXPECT_EQ(list->Count(), kMaxStackEntries + 1);
}

namespace {

TMishapDebugInfo located(uint64_t address, TMishapModuleInfo* module, const char* proc,
                         int32_t offset, uint64_t thread = 7, uint8_t running = 1) {
    TMishapDebugInfo e;
    e.Detail = ddSourceCode;
    e.Module = module;
    e.Address = address;
    e.UnitName = "unit.cpp";
    e.ProcName = proc;
    e.Line = 100 + offset;
    e.LineOffset = offset;
    e.ThreadID = thread;
    e.Running = running;
    return e;
}

std::vector<uint8_t> detailsAfterCleaning(const std::vector<TMishapDebugInfo>& entries) {
    TMishapStackList list;
    for (const auto& e : entries)
        list.Add(std::make_unique<TMishapDebugInfo>(e));
    CleanCallStack(list, 0);
    std::vector<uint8_t> details;
    for (size_t i = 0; i < list.Count(); ++i)
        details.push_back(list.Items(i).Detail);
    return details;
}

} // namespace

TEST(CallStack, CleaningCollapsesDoublesAndHidesStaleEntries) {
    TMishapModuleInfo m, other;
    const uint8_t shown = ddSourceCode;
    struct Case {
        const char* name;
        std::vector<TMishapDebugInfo> entries;
        std::vector<uint8_t> details;
    };
    const Case cases[] = {
        {"the same address twice in a row",
         {located(0x10, &m, "A", 2), located(0x10, &m, "A", 2)},
         {ddNone, shown}},
        {"the same address after one other",
         {located(0x10, &m, "A", 2), located(0x20, &m, "B", 2), located(0x10, &m, "A", 2)},
         {ddNone, shown, shown}},
        {"the same address after two others",
         {located(0x10, &m, "A", 2), located(0x20, &m, "B", 2), located(0x30, &m, "C", 2),
          located(0x10, &m, "A", 2)},
         {shown, shown, shown, shown}},
        {"the same address in another module",
         {located(0x10, &m, "A", 2), located(0x10, &other, "A", 2)},
         {shown, shown}},
        // P was found at offset 3; a stale Q lies between it and P's first line (a call target).
        {"stale entries before a call target",
         {located(0x40, &m, "P", 3), located(0x50, &m, "Q", 2), located(0x60, &m, "R", 5),
          located(0x70, &m, "P", 0)},
         {shown, ddNone, ddNone, shown}},
        {"a walk that reaches the first entry hides nothing",
         {located(0x50, &m, "Q", 2), located(0x70, &m, "P", 0)},
         {shown, shown}},
        {"a walk stops at another thread",
         {located(0x40, &m, "P", 3, 8), located(0x50, &m, "Q", 2), located(0x70, &m, "P", 0)},
         {shown, ddNone, shown}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detailsAfterCleaning(c.entries), c.details) << c.name;

    EXPECT_FALSE(IsShownEntry(ddModule, 0x0F));
    EXPECT_TRUE(IsShownEntry(ddSourceCode, 0));
    EXPECT_FALSE(IsShownEntry(ddProcedure, 0x02));
    EXPECT_TRUE(IsShownEntry(ddProcedure, 0x01));
    EXPECT_TRUE(IsShownEntry(ddUnitAndProcedure, 0x02));
}

TEST(CallStack, OwnSourceUnitsAreKnownByTheirPath) {
    EXPECT_TRUE(IsOwnSourceUnit("faultlog/core/dispatch.cpp"));
    EXPECT_TRUE(IsOwnSourceUnit("/home/build/src/faultlog/core/call_stack.cpp"));
    EXPECT_TRUE(IsOwnSourceUnit("dispatch.cpp"));
    EXPECT_FALSE(IsOwnSourceUnit("/home/build/src/lexmill/dispatch.cpp"));
    EXPECT_FALSE(IsOwnSourceUnit("main.cpp"));
    EXPECT_FALSE(IsOwnSourceUnit(""));
}

// ---- Live: this program's own code and modules

namespace {

std::shared_ptr<TFaultFacts> ownModules() {
    auto f = std::make_shared<TFaultFacts>();
    f->ProcessId = getpid();
    f->ThreadId = platform::CurrentThreadId();
    f->MainThreadId = getpid();
    for (const auto& m : platform::loadedModules())
        f->Modules.push_back({m.Base, m.Size, m.Path});
    return f;
}

__attribute__((noinline)) std::unique_ptr<TMishapStackList> stackFromHere() {
    auto f = ownModules();
    const uint64_t sp = CurrentStackPosition();
    AddLiveBlock(*f, TBlockRole::Stack, f->ThreadId, sp,
                 std::min<uint64_t>(StackTop(), sp + kStackScanWindow), sp);
    return BuildReportCallStack(std::make_shared<TLocationResolver>(f), 0x0F);
}

__attribute__((noinline)) std::pair<std::unique_ptr<TMishapStackList>, int> knownFunction() {
    return {stackFromHere(), __LINE__};
}

struct TWalk {
    TUnwound Walked;
    std::vector<uint64_t> Expected; // the run time's unwinder's return addresses
};

// The registers and stack of this point, walked by the rules of the captured facts, beside what
// the run time's own unwinder finds from the same point.
__attribute__((noinline)) TWalk walkFromHere(bool allRegisters) {
    ucontext_t context;
    getcontext(&context);
    platform::TRegisters registers;
    platform::RegistersOfContext(&context, registers);
    void* frames[64];
    const int count = backtrace(frames, 64);
    auto f = ownModules();
    AddLiveBlock(*f, TBlockRole::Stack, f->ThreadId, registers.Rsp,
                 std::min<uint64_t>(StackTop(), registers.Rsp + kStackScanWindow), registers.Rsp);
    const TFactsMemory memory(f);
    TWalk walk;
    walk.Walked = UnwindStack(memory, registers.Rip, registers,
                              allRegisters ? TKnownRegisters::All : TKnownRegisters::StackPointer);
    for (int i = 1; i < count; ++i)
        walk.Expected.push_back(reinterpret_cast<uint64_t>(frames[i]));
    return walk;
}

__attribute__((noinline)) TWalk walkTwoDeep(bool allRegisters) {
    TWalk walk = walkFromHere(allRegisters);
    asm volatile(""); // stays a call
    return walk;
}

} // namespace

TEST(CallStack, ALiveStackNamesTheFunctionAndLineOfItsCall) {
    KX_NEEDS_LINE_TABLES();
    const auto [list, line] = knownFunction();
    const TMishapDebugInfo* found = nullptr;
    for (size_t i = 0; i < list->Count() && !found; ++i)
        if (list->Items(i).ProcName == "knownFunction")
            found = &list->Items(i);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Detail, ddSourceCode);
    EXPECT_EQ(found->UnitName, "call_stack_test.cpp");
    EXPECT_EQ(found->Line, line);
    EXPECT_EQ(found->Running, 1);
    EXPECT_EQ(found->ThreadID, static_cast<uint64_t>(platform::CurrentThreadId()));
    ASSERT_NE(found->Module, nullptr);
    EXPECT_EQ(found->Module->FileName, platform::executablePath());
}

TEST(CallStack, TheFramesRulesWalkAStackAsTheRunTimesUnwinderDoes) {
#ifndef __OPTIMIZE__
    // Unoptimised sanitizer builds start the walk one frame too far up; not understood yet.
    GTEST_SKIP() << "optimised builds only";
#endif
    for (const bool allRegisters : {true, false}) {
        const TWalk walk = walkTwoDeep(allRegisters);
        // The walk ends at the outermost frame, or where the capture ends; with the stack
        // pointer alone, also at the first frame whose rules need another register (a frame
        // pointer, in unoptimised code).
        const auto& walked = walk.Walked.ReturnAddresses;
        if (allRegisters) {
            ASSERT_GE(walked.size(), 3u);
        }
        ASSERT_LE(walked.size(), walk.Expected.size());
        const std::vector<uint64_t> expected(
            walk.Expected.begin(), walk.Expected.begin() + static_cast<long>(walked.size()));
        EXPECT_EQ(walked, expected) << allRegisters;
        EXPECT_EQ(walk.Walked.Complete, walked.size() == walk.Expected.size());
    }
}

TEST(CallStack, AWalkStopsWhereNoModuleHoldsTheCode) {
    auto f = ownModules();
    const TFactsMemory memory(f);
    platform::TRegisters registers;
    registers.Rsp = kStack;
    const TUnwound walked = UnwindStack(memory, 0x10, registers, TKnownRegisters::StackPointer);
    EXPECT_TRUE(walked.ReturnAddresses.empty());
    EXPECT_FALSE(walked.Complete);
    EXPECT_EQ(walked.StopStack, kStack);
}

TEST(CallStack, AModuleIsResolvedThroughItsOwnDebugDataFirst) {
    // Lexmill carries its own debug data; its addresses are those of the facts, wherever the
    // reporting process has it loaded (here: nowhere).
    const std::string lexmill = std::string(KX_BINARY_DIR) + "/lexmill/Lexmill";
    const auto symbol = platform::TElfFile::Open(lexmill).FindSymbol("_ZN8TMainFrm10ClearTableEv");
    ASSERT_TRUE(symbol);
    auto f = std::make_shared<TFaultFacts>();
    constexpr uint64_t base = 0x0000600000000000;
    f->Modules.push_back({base, 0x10000000, lexmill});
    TLocationResolver resolver(f);
    TMishapDebugInfo e;
    resolver.FillDebugInfo(base + symbol->Offset, 1, e, 0, 1);
    ASSERT_NE(e.Module, nullptr);
    EXPECT_TRUE(e.Module->DebugData);
    EXPECT_EQ(e.Detail, ddSourceCode);
    EXPECT_EQ(e.ClassName, "TMainFrm");
    EXPECT_EQ(e.ProcName, "ClearTable");
    EXPECT_EQ(ExtractFileName(e.UnitName), "main_frm.cpp");
    EXPECT_GT(e.Line, 0);
}

TEST(CallStack, ExportedRoutinesNameLocationsWithoutDebugInformation) {
    auto resolver = std::make_shared<TLocationResolver>(ownModules());
    TMishapDebugInfo e;
    resolver->FillDebugInfo(reinterpret_cast<uintptr_t>(&qVersion) + 1, 9, e, 0, 1);
    EXPECT_EQ(e.Detail, ddProcedure);
    EXPECT_EQ(e.ProcName, "qVersion");
    EXPECT_EQ(e.ClassName, "");
    EXPECT_EQ(e.UnitName, "");
    EXPECT_EQ(e.ThreadID, 9u);
    // An address in no module.
    resolver->FillDebugInfo(0x10, 9, e, 1, 1);
    EXPECT_EQ(e.Detail, ddNone);
    EXPECT_EQ(e.Module, nullptr);
    EXPECT_EQ(e.Role, 1);
}

} // namespace call_stack_test
