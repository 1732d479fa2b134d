// The facts file: written and read back whole, and every damaged or cut form read without
// harm and with its damage named.
#include "faultlog/core/fault_facts.h"

#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fault_facts_test {

using namespace faultlog;

namespace {

TFaultFacts sampleFacts() {
    TFaultFacts f;
    f.Kind = TFactsKind::Signal;
    f.ProcessId = 4242;
    f.ThreadId = 4243;
    f.MainThreadId = 4242;
    f.ModuleHandle = 0x555500000000;
    f.StartTime = 46000.25;
    f.ExceptionTime = 46000.5;
    f.ExceptionCount = 3;
    f.Signal = 11;
    f.SignalCode = 1;
    f.FaultAddress = 0x10;
    f.WriteAccess = true;
    f.ExceptionAddress = 0x555500001234;
    f.Language = false;
    f.ExceptionClass = "EAccessViolation";
    f.ExceptionMessage = "Access violation";
    platform::TRegisters r;
    r.Rip = 0x555500001234;
    r.Rsp = 0x7ffc00001000;
    r.R15 = 15;
    f.Registers = r;
    f.Blocks.push_back({TBlockRole::Stack, 4243, 0x7ffc00001000, {1, 2, 3, 4, 5, 6, 7, 8}});
    f.Blocks.push_back({TBlockRole::Code, 4243, 0x555500001200, std::vector<uint8_t>(96, 0x90)});
    TThreadFacts main;
    main.ThreadId = 4242;
    main.Flags = tfMain | tfClassThread;
    main.Name = "demo";
    platform::TRegisters mr;
    mr.Rip = 0x1111;
    mr.Rsp = 0x2222;
    main.Registers = mr;
    TThreadFacts raiser;
    raiser.ThreadId = 4243;
    raiser.CreatorId = 4242;
    raiser.Flags = tfException;
    raiser.StackTop = 0x7ffc00002000;
    raiser.Name = "worker";
    raiser.Priority = -5;
    raiser.ClassName = "TWorker";
    f.Threads = {main, raiser};
    f.Modules.push_back({0x555500000000, 0x10000, "/usr/bin/demo"});
    f.Windows.Main[0] = 10;
    f.Windows.Main[3] = 300;
    f.Windows.FocusClass = "QLineEdit";
    f.Windows.FocusText = "***";
    f.Windows.FormText = "Main window";
    f.Parameters = "--open a.lng";
    f.Report = "a report\r\n";
    f.Leaks.push_back({"TLeakyList", 340, 2, {0x555500001000, 0x555500002000}});
    f.Leaks.push_back({"Data", 7770, 10, std::vector<uint64_t>(70, 0x555500003000)});
    return f;
}

std::vector<uint8_t> bytesOf(const TFaultFacts& f) {
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/f.facts";
    EXPECT_TRUE(SaveFaultFacts(name, f));
    FILE* file = std::fopen(name.c_str(), "rb");
    std::vector<uint8_t> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

} // namespace

TEST(FaultFacts, RoundTripKeepsEveryRecord) {
    const TFaultFacts f = sampleFacts();
    const TFaultFacts back = ParseFaultFacts(bytesOf(f));
    EXPECT_EQ(back.Damage, "");
    EXPECT_EQ(back.Kind, TFactsKind::Signal);
    EXPECT_EQ(back.ProcessId, 4242);
    EXPECT_EQ(back.ThreadId, 4243);
    EXPECT_EQ(back.ModuleHandle, f.ModuleHandle);
    EXPECT_EQ(back.ExceptionTime, 46000.5);
    EXPECT_EQ(back.ExceptionCount, 3u);
    EXPECT_EQ(back.Signal, 11);
    EXPECT_TRUE(back.WriteAccess);
    EXPECT_FALSE(back.Language);
    EXPECT_EQ(back.ExceptionClass, "EAccessViolation");
    ASSERT_TRUE(back.Registers);
    EXPECT_EQ(back.Registers->Rip, 0x555500001234u);
    EXPECT_EQ(back.Registers->R15, 15u);
    ASSERT_EQ(back.Threads.size(), 2u);
    ASSERT_TRUE(back.Threads[0].Registers);
    EXPECT_EQ(back.Threads[0].Registers->Rsp, 0x2222u);
    EXPECT_FALSE(back.Threads[1].Registers); // the raiser's are the facts' own
    EXPECT_EQ(back.Threads[1].CreatorId, 4242);
    EXPECT_EQ(back.Threads[1].Name, "worker");
    EXPECT_EQ(back.Threads[1].Priority, -5);
    EXPECT_EQ(back.Threads[1].ClassName, "TWorker");
    EXPECT_EQ(back.Threads[0].Priority, kUnknownPriority);
    ASSERT_EQ(back.Blocks.size(), 2u);
    EXPECT_EQ(back.Blocks[1].Bytes.size(), 96u);
    ASSERT_EQ(back.Modules.size(), 1u);
    EXPECT_EQ(back.Modules[0].Path, "/usr/bin/demo");
    EXPECT_EQ(back.Windows.Main[3], 300);
    EXPECT_EQ(back.Windows.FocusText, "***");
    EXPECT_EQ(back.Windows.FormText, "Main window");
    EXPECT_EQ(back.Parameters, "--open a.lng");
    EXPECT_EQ(back.Report, "a report\r\n");
    ASSERT_EQ(back.Leaks.size(), 2u);
    EXPECT_EQ(back.Leaks[0].Type, "TLeakyList");
    EXPECT_EQ(back.Leaks[0].Size, 340u);
    EXPECT_EQ(back.Leaks[0].Count, 2u);
    EXPECT_EQ(back.Leaks[0].Stack, (std::vector<uint64_t>{0x555500001000, 0x555500002000}));
    EXPECT_EQ(back.Leaks[1].Stack.size(), kMaxLeakStack); // a longer stack is cut

    uint8_t word[4];
    EXPECT_TRUE(back.ReadCaptured(0x7ffc00001004, word, 4));
    EXPECT_EQ(word[0], 5);
    EXPECT_FALSE(back.ReadCaptured(0x7ffc00001006, word, 4)); // runs past the block
    EXPECT_EQ(back.ModuleOf(0x555500001234)->Path, "/usr/bin/demo");
    EXPECT_EQ(back.ModuleOf(0x555500010000), nullptr);
}

TEST(FaultFacts, EveryCutIsReadWithoutHarmAndNamed) {
    const std::vector<uint8_t> whole = bytesOf(sampleFacts());
    for (size_t n = 0; n < whole.size(); ++n) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
        const TFaultFacts f = ParseFaultFacts(cut);
        EXPECT_FALSE(f.Damage.empty()) << n;
    }
}

TEST(FaultFacts, DamagedRecordsAreNamedAndTheRestIsKept) {
    struct Case {
        const char* name;
        size_t at; // offset of a uint32 to overwrite
        uint32_t value;
        const char* damage;
    };
    const std::vector<uint8_t> whole = bytesOf(sampleFacts());
    // The header record: magic (8), tag (4), length (4), 41 bytes; then the signal record.
    const size_t headerLength = 8 + 4;
    const size_t signalTag = 8 + 8 + 41;
    const Case cases[] = {
        {"length beyond the end", headerLength, 0x7fffffff, "is cut"},
        {"header too short", headerLength, 3, "Record 1 "},
        {"unknown record skipped", signalTag, 77, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = whole;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        const TFaultFacts f = ParseFaultFacts(bytes);
        if (*c.damage)
            EXPECT_NE(f.Damage.find(c.damage), std::string::npos) << c.name << ": " << f.Damage;
        else
            EXPECT_EQ(f.Damage, "") << c.name;
    }
    EXPECT_EQ(ParseFaultFacts({'M', 'Z', 0, 0, 0, 0, 0, 0, 0}).Damage, "This is not a facts file.");
    EXPECT_NE(ReadFaultFacts("/no/such/facts").Damage.find("cannot be read"), std::string::npos);
}

TEST(FaultFacts, LiveBlocksStopAtUnreadablePages) {
    // Two pages: the first readable, the second not.
    const long page = sysconf(_SC_PAGESIZE);
    auto* area =
        static_cast<uint8_t*>(mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    std::memset(area, 0xAB, static_cast<size_t>(page));
    ASSERT_EQ(mprotect(area + page, static_cast<size_t>(page), PROT_NONE), 0);
    const auto base = reinterpret_cast<uint64_t>(area);

    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/live.facts";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    {
        TFactsWriter w(fd);
        w.Magic();
        // Anchored 20 bytes before the unreadable page: the block ends at the page.
        WriteLiveBlockRecord(w, TBlockRole::Code, 1, base + page - 20 - 128, base + page - 20 + 256,
                             base + page - 20);
        // Anchored in the unreadable page: no bytes.
        WriteLiveBlockRecord(w, TBlockRole::Dump, 1, base + page, base + page + 256, base + page);
        w.Record(ftEnd, 0);
        ASSERT_TRUE(w.Flush());
    }
    close(fd);
    const TFaultFacts f = ReadFaultFacts(name);
    EXPECT_EQ(f.Damage, "");
    ASSERT_EQ(f.Blocks.size(), 2u);
    EXPECT_EQ(f.Blocks[0].Address, base + page - 148);
    EXPECT_EQ(f.Blocks[0].Bytes.size(), 148u);
    EXPECT_EQ(f.Blocks[0].Bytes.front(), 0xAB);
    EXPECT_TRUE(f.Blocks[1].Bytes.empty());
    munmap(area, static_cast<size_t>(2 * page));
}

} // namespace fault_facts_test
