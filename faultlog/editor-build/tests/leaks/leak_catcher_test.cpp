// The leak catcher in a program of its own: the report at its end, merging, the cap, block
// faults, and blocks that are not the catcher's.
#include "faultlog/editor-build/leak_blocks.h"
#include "faultlog/editor-build/leak_report.h"
#include "faultlog/editor-build/leak_stacks.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace leak_catcher_test {

using namespace faultlog;

struct TRun {
    int ExitCode = -1;
    std::vector<std::string> Lines;
};

TRun runScenario(const std::string& scenario, unsigned switches) {
    QTemporaryDir folder;
    const std::string file = folder.path().toStdString() + "/out.txt";
    const std::string program = std::string(KX_BINARY_DIR) + "/" KX_LEAK_SCENARIOS;
    const std::string switchText = std::to_string(switches);
    TRun run;
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), scenario.c_str(), switchText.c_str(), file.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        run.Lines.push_back(line);
    return run;
}

struct TLeakLine {
    std::string Class;
    uint64_t Size = 0;
    uint32_t Count = 0;
    std::string Routine;
};

// The leaks the scenario made itself (its routines are in its own namespace).
std::vector<TLeakLine> scenarioLeaks(const TRun& run) {
    std::vector<TLeakLine> leaks;
    for (const auto& line : run.Lines) {
        if (line.rfind("leak ", 0) != 0 || line.find("leak_scenarios::") == std::string::npos)
            continue;
        std::istringstream in(line.substr(5));
        TLeakLine l;
        in >> l.Class >> l.Size >> l.Count;
        std::getline(in >> std::ws, l.Routine);
        leaks.push_back(l);
    }
    return leaks;
}

int count(const TRun& run, const std::string& what) {
    return static_cast<int>(std::count(run.Lines.begin(), run.Lines.end(), what));
}

TEST(LeakCatcher, LeakFreeRunMakesNoStartCall) {
    const TRun run = runScenario("none", lkMergeChildren | lkCheckBlocks);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(count(run, "start"), 0);
    EXPECT_EQ(count(run, "show"), 0);
    EXPECT_EQ(count(run, "done"), 1); // the end procedure runs all the same
}

TEST(LeakCatcher, IdenticalLeaksAreMergedIntoOne) {
    const TRun run = runScenario("ten", 0);
    EXPECT_EQ(run.ExitCode, 0);
    const auto leaks = scenarioLeaks(run);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].Class, "Data");
    EXPECT_EQ(leaks[0].Size, 1000u);
    EXPECT_EQ(leaks[0].Count, 10u);
    EXPECT_EQ(leaks[0].Routine, "leak_scenarios::loseTen()");
    EXPECT_EQ(count(run, "start"), 1);
    EXPECT_EQ(count(run, "show"), 1);
}

TEST(LeakCatcher, ChildrenOfAnObjectMergeIntoItWithTheSwitch) {
    const TRun merged = runScenario("list", lkMergeChildren);
    const auto one = scenarioLeaks(merged);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Class, "leak_scenarios::TLeakyList");
    EXPECT_EQ(one[0].Size, 32u + 3 * 40u); // the object (vtable and three pointers), its buffers
    EXPECT_EQ(one[0].Count, 1u);
    EXPECT_EQ(one[0].Routine, "leak_scenarios::loseList()");

    const auto several = scenarioLeaks(runScenario("list", 0));
    ASSERT_EQ(several.size(), 2u); // the object; its three buffers (one creation point)
    EXPECT_EQ(several[0].Class, "leak_scenarios::TLeakyList");
    EXPECT_EQ(several[1].Class, "Data");
    EXPECT_EQ(several[1].Count, 3u);
    EXPECT_EQ(several[1].Routine, "leak_scenarios::TLeakyList::TLeakyList()");
}

TEST(LeakCatcher, BlockFaultsAreReportedOnlyWithTheSwitch) {
    struct TCase {
        const char* Scenario;
        unsigned Switches;
        const char* Report;
        int Expected;
    };
    for (const TCase& c :
         {TCase{"overrun", lkCheckBlocks, "overrun", 1}, TCase{"overrun", 0, "overrun", 0},
          TCase{"twice", lkCheckBlocks, "multifree", 1}, TCase{"twice", 0, "multifree", 0}}) {
        const TRun run = runScenario(c.Scenario, c.Switches);
        // A second free is dropped either way: the heap stays sound and the program ends.
        EXPECT_EQ(run.ExitCode, 0) << c.Scenario << " " << c.Switches;
        EXPECT_EQ(count(run, c.Report), c.Expected) << c.Scenario << " " << c.Switches;
        EXPECT_EQ(count(run, "done"), 1) << c.Scenario << " " << c.Switches;
    }
}

TEST(LeakCatcher, OnlyTheFirstLeaksAreReported) {
    const auto leaks = scenarioLeaks(runScenario("many", 0));
    EXPECT_EQ(leaks.size(), kMaxReportedLeaks);
    ASSERT_FALSE(leaks.empty());
    EXPECT_EQ(leaks.front().Size, 1u); // in the order of allocation
    EXPECT_EQ(leaks.back().Size, kMaxReportedLeaks);
}

TEST(LeakCatcher, BlocksThatAreNotTheCatchersGoToThePreviousAllocator) {
    const TRun run = runScenario("foreign", lkCheckBlocks);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(count(run, "multifree"), 0);
    EXPECT_EQ(count(run, "overrun"), 0);
    EXPECT_TRUE(scenarioLeaks(run).empty());
}

TEST(LeakCatcher, BlocksKeepOnlyStackWordsThatMayBeCode) {
    // The chain gives nothing: the one return address among the stack's words names the routine.
    const TRun run = runScenario("chainless", 0);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(count(run, "kept 1"), 1);
    const auto leaks = scenarioLeaks(run);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].Class, "Data");
    EXPECT_EQ(leaks[0].Size, 24u);
    EXPECT_EQ(leaks[0].Routine, "leak_scenarios::loseWithoutChain()");
}

TEST(LeakCatcher, WordFilterLeavesOutTheStackTheHeapAndSmallValues) {
    TLeakWordFilter filter;
    filter.StackLow = 0x7ff000000000;
    filter.StackHigh = 0x7ff000100000;
    filter.HeapLow = 0x555500000000;
    filter.HeapHigh = 0x555500200000;
    const struct {
        uintptr_t Word;
        bool Kept;
    } cases[] = {
        {0x7fa012345678, true},  // a library's code, say
        {0x7ff000000000, false}, // the stack's first word
        {0x7ff0000fffff, false}, // its last
        {0x7ff000100000, true},  // right above it
        {0x555500000000, false}, // the heap's first word
        {0x5554ffffffff, true},  // right below it
        {0xFFFF, false},         // a small value
        {0x10000, true},         // the lowest a module may lie
        {0, false},
        {UINTPTR_MAX, true}, // nothing rules it out
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filter.MayBeCode(c.Word), c.Kept) << std::hex << c.Word;
        // Unknown ranges rule out only small values.
        EXPECT_EQ(TLeakWordFilter{}.MayBeCode(c.Word), c.Word >= 0x10000) << std::hex << c.Word;
    }
    // A stack's words filtered as the catcher filters them (four at a time where it can, the
    // rest one by one), for every count up to three times the cases: the words kept, in order.
    std::vector<uintptr_t> words;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < std::size(cases); ++i)
            words.push_back(cases[(i * 7 + round) % std::size(cases)].Word);
    for (size_t count = 0; count <= words.size(); ++count) {
        for (const TLeakWordFilter& f : {filter, TLeakWordFilter{}}) {
            std::vector<uintptr_t> expected, kept(count + 1);
            for (size_t i = 0; i < count; ++i)
                if (f.MayBeCode(words[i]))
                    expected.push_back(words[i]);
            kept.resize(KeepCodeWords(words.data(), count, f, kept.data()));
            EXPECT_EQ(kept, expected) << count;
        }
    }
}

// A frame chain as code without frame pointers leaves it: the walk reads only the thread's
// stack, upwards, and stops at the first link it cannot trust.
TEST(LeakCatcher, FrameChainWalkStaysInsideTheStack) {
    alignas(16) uintptr_t stack[32] = {};
    const auto low = reinterpret_cast<uintptr_t>(stack);
    const auto high = low + sizeof stack;
    const auto slot = [&](size_t i) { return low + i * sizeof(uintptr_t); };
    const struct {
        const char* What;
        uintptr_t Link; // what the second frame (slot 4) links to
        size_t Frames;  // return addresses the walk gives
    } cases[] = {
        {"a sound chain to slot 10, which ends it", slot(10), 3},
        {"a link that wraps round past the top", UINTPTR_MAX - 15, 2},
        {"a link at the last word of the address space", UINTPTR_MAX - 7, 2},
        {"a link back down the stack", slot(2), 2},
        {"a link to itself", slot(4), 2},
        {"a link past the stack's top", high, 2},
        {"a link far above the stack", high + 0x100000, 2},
        {"a link to the last word of the stack (no room for a frame)", high - 8, 2},
        {"a misaligned link", slot(10) + 3, 2},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(stack), std::end(stack), 0);
        stack[0] = slot(4); // the first frame, at slot 0
        stack[1] = 0x401000;
        stack[4] = c.Link;
        stack[5] = 0x402000;
        stack[10] = 0; // the sound chain's last frame: its link ends the walk
        stack[11] = 0x403000;
        uintptr_t out[8] = {};
        const size_t n = LeakFrameChain(slot(0), low, high, out, 8);
        EXPECT_EQ(n, c.Frames) << c.What;
        EXPECT_EQ(out[0], 0x401000u) << c.What;
        EXPECT_EQ(out[1], 0x402000u) << c.What;
    }
    uintptr_t out[8] = {};
    // A first frame outside the stack, or too near its top, gives nothing; the count is bounded.
    EXPECT_EQ(LeakFrameChain(high, low, high, out, 8), 0u);
    EXPECT_EQ(LeakFrameChain(low - 16, low, high, out, 8), 0u);
    EXPECT_EQ(LeakFrameChain(high - 8, low, high, out, 8), 0u);
    EXPECT_EQ(LeakFrameChain(UINTPTR_MAX - 15, low, high, out, 8), 0u);
    for (size_t i = 0; i + 2 < 32; i += 2)
        stack[i] = slot(i + 2);
    EXPECT_EQ(LeakFrameChain(slot(0), low, high, out, 8), 8u);
}

TEST(LeakCatcher, AlignedBlocksKeepTheirAlignment) {
    const TRun run = runScenario("aligned", lkCheckBlocks);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(count(run, "misaligned"), 0);
    const auto leaks = scenarioLeaks(run);
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].Size, 100u);
    EXPECT_EQ(leaks[0].Routine, "leak_scenarios::loseAligned()");
}

TEST(LeakCatcher, SwitchesComeFromTheModuleData) {
    std::vector<uint8_t> data = {0x10, 0xAB, 0x0F, 0x10, 0x71, 0x17, 0,    0,
                                 0,    0,    0,    0,    0,    0,    0x1F, 0};
    EXPECT_EQ(LeakSwitchesOfModuleData(data), 0x1F); // version 6001
    data[4] = 0x59;                                  // version 601 counts as 6001
    data[5] = 0x02;
    EXPECT_EQ(LeakSwitchesOfModuleData(data), 0x1F);
    data[4] = 0xF4; // version 500: no switches
    data[5] = 0x01;
    EXPECT_EQ(LeakSwitchesOfModuleData(data), 0);
    data[0] = 0; // not module data
    EXPECT_EQ(LeakSwitchesOfModuleData(data), 0);
    EXPECT_EQ(LeakSwitchesOfModuleData({0x10, 0xAB}), 0); // cut
    EXPECT_EQ(ReadLeakSwitches(std::string(KX_BINARY_DIR) + "/" KX_LEAK_SCENARIOS) & lkActive, lkActive);
}

TEST(LeakCatcher, RoutineNamesTellConstructorsAndAllocationHelpers) {
    struct TCase {
        const char* Demangled;
        const char* ConstructorOf; // empty: no constructor
        bool Helper;
    };
    for (const TCase& c : {
             TCase{"ns::TList::TList()", "ns::TList", false},
             TCase{"ns::TMap<int, std::less<int> >::TMap(int) [clone .cold]",
                   "ns::TMap<int, std::less<int> >", false},
             TCase{"ns::TList::~TList()", "", false},
             TCase{"ns::TList::Add(ns::TList::TList const&)", "", false},
             TCase{"ns::Make()", "", false},
             TCase{"operator new[](unsigned long)", "", true},
             TCase{"std::__new_allocator<char>::allocate(unsigned long, void const*)", "", true},
             TCase{"ns::TPool::allocate(unsigned long)", "", false},
         }) {
        EXPECT_EQ(ConstructorClassOfName(c.Demangled), c.ConstructorOf) << c.Demangled;
        EXPECT_EQ(IsAllocationHelperName(c.Demangled), c.Helper) << c.Demangled;
    }
}

TEST(LeakCatcher, MemoryMapTellsReadableRanges) {
    TLeakMemoryMap map;
    map.Parse("1000-3000 r--p 00000000 08:01 1 /bin/a\n"
              "3000-4000 rw-p 00000000 00:00 0\n"
              "5000-6000 ---p 00000000 00:00 0\n"
              "7000-8000 r--p 00000000 00:00 0 [vvar]\n"
              "not a line\n");
    EXPECT_TRUE(map.IsReadable(0x1000, 0x3000)); // across two regions
    EXPECT_TRUE(map.IsReadOnly(0x2ff0, 0x10));
    EXPECT_FALSE(map.IsReadOnly(0x2ff8, 0x10)); // into the writable one
    EXPECT_FALSE(map.IsReadable(0x3ff8, 0x10)); // into the gap
    EXPECT_FALSE(map.IsReadable(0x5000, 1));    // no access
    EXPECT_FALSE(map.IsReadable(0x7000, 8));    // the kernel's variable page
    EXPECT_FALSE(map.IsReadable(0xfff, 2));
    EXPECT_FALSE(map.IsReadable(UINTPTR_MAX - 4, 8)); // wraps
    EXPECT_TRUE(map.IsReadable(0x9000, 0));
    EXPECT_TRUE(map.Load()); // this process's own
    const int local = 0;
    EXPECT_TRUE(map.IsReadable(reinterpret_cast<uintptr_t>(&local), sizeof local));
}

} // namespace leak_catcher_test
