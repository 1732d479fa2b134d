// The facts file: written and read back whole, every damaged or cut form read without harm and
// with its damage named, records held to what a report needs; written only as a new file in a
// private folder, and read only when it is the user's own.
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/fault_signals.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/tests/file_bytes.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fault_facts_test {

using namespace faultlog;

namespace {

// Facts with nearly every kind of record filled, and with values that differ from one another, so
// that a field lost or swapped on the way shows up. The ids belong together: 4242 is the process
// and its main thread, 4243 the thread that raised.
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
    // Lies 0x1234 past the module handle, inside the 0x10000 bytes of the one module listed below,
    // so that looking up the module of this address succeeds.
    f.ExceptionAddress = 0x555500001234;
    f.Language = false;
    f.ExceptionClass = "EAccessViolation";
    f.ExceptionMessage = "Access violation";
    f.SenderPid = 4100;
    f.SenderUid = 1000;
    f.SenderName = "kill";
    f.RaiseFramePointer = 0x7ffc00001f80;
    platform::TRegisters r;
    r.Rip = 0x555500001234;
    r.Rsp = 0x7ffc00001000;
    r.R15 = 15;
    f.Registers = r;
    // Eight bytes counting from 1, starting at the stack pointer above: a byte read at offset n
    // must be n + 1.
    f.Blocks.push_back({TBlockRole::Stack, 4243, 0x7ffc00001000, {1, 2, 3, 4, 5, 6, 7, 8}});
    // The 96 bytes run from 0x555500001200 up to, but not including, 0x555500001260, and so cover
    // the exception address.
    f.Blocks.push_back({TBlockRole::Code, 4243, 0x555500001200, std::vector<uint8_t>(96, 0x90)});
    // Its priority and creator registers are left unset on purpose; the round trip has to bring
    // them back as unknown and absent.
    TThreadFacts main;
    main.ThreadId = 4242;
    main.Flags = tfMain | tfClassThread;
    main.Name = "demo";
    platform::TRegisters mr;
    mr.Rip = 0x1111;
    mr.Rsp = 0x2222;
    main.Registers = mr;
    // Has the registers of its creator but none of its own, as those of the raising thread are
    // kept once, in f.Registers.
    TThreadFacts raiser;
    raiser.ThreadId = 4243;
    raiser.CreatorId = 4242;
    raiser.Flags = tfException;
    raiser.StackTop = 0x7ffc00002000;
    raiser.Name = "worker";
    raiser.Priority = -5;
    raiser.ClassName = "TWorker";
    platform::TRegisters cr;
    cr.Rip = 0x555500001500;
    cr.Rsp = 0x7ffc00003000;
    cr.R12 = 12;
    raiser.CreatorRegisters = cr;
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
    // Seventy stack entries are more than kMaxLeakStack, so this leak shows the cut on writing.
    f.Leaks.push_back({"Data", 7770, 10, std::vector<uint64_t>(70, 0x555500003000)});
    // The errors that waited to be logged: one kept, one in hand with its report made.
    f.Pending.push_back({1, 4242, 46000.4, 0x555500001111, "std::runtime_error", "Sturm #1", ""});
    f.Pending.push_back({3, 4244, 46000.45, 0x555500002222, "std::logic_error", "Zürich",
                         "its report\r\n"});
    return f;
}

// Goes through a real file, since saving takes a name. The folder is new for each call because
// SaveFaultFacts refuses a name that already exists.
std::vector<uint8_t> bytesOf(const TFaultFacts& f) {
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/f.facts";
    // EXPECT rather than ASSERT, as the fatal form returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(SaveFaultFacts(name, f));
    FILE* file = std::fopen(name.c_str(), "rb");
    std::vector<uint8_t> bytes(std::filesystem::file_size(name));
    // Cuts the buffer to what fread delivered, so a short read cannot pass off zero bytes as part
    // of the file.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

} // namespace

TEST(FaultFacts, RoundTripKeepsEveryRecord) {
    const TFaultFacts f = sampleFacts();
    const TFaultFacts back = ParseFaultFacts(bytesOf(f));
    // Damage is the reader's only complaint channel for a file it accepts; empty means that every
    // record was understood up to the end record.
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
    EXPECT_EQ(back.SenderPid, 4100);
    EXPECT_EQ(back.SenderUid, 1000u);
    EXPECT_EQ(back.SenderName, "kill");
    EXPECT_EQ(back.RaiseFramePointer, 0x7ffc00001f80u);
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
    // Where the walk of its creator's stack starts.
    EXPECT_FALSE(back.Threads[0].CreatorRegisters);
    ASSERT_TRUE(back.Threads[1].CreatorRegisters);
    EXPECT_EQ(back.Threads[1].CreatorRegisters->Rip, 0x555500001500u);
    EXPECT_EQ(back.Threads[1].CreatorRegisters->Rsp, 0x7ffc00003000u);
    EXPECT_EQ(back.Threads[1].CreatorRegisters->R12, 12u);
    // A priority that was never set must not come back as an ordinary number such as 0, which
    // would read as a real priority; the -5 above checks that the sign survives.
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
    ASSERT_EQ(back.Pending.size(), 2u);
    EXPECT_EQ(back.Pending[0].Kind, 1);
    EXPECT_EQ(back.Pending[0].ThreadId, 4242);
    // 46000.4 has no exact binary form, but the comparison may be exact because the stored value
    // is the same double, not a text of it.
    EXPECT_EQ(back.Pending[0].Time, 46000.4);
    EXPECT_EQ(back.Pending[0].Address, 0x555500001111u);
    EXPECT_EQ(back.Pending[0].Class, "std::runtime_error");
    EXPECT_EQ(back.Pending[0].Message, "Sturm #1");
    EXPECT_EQ(back.Pending[0].Report, "");
    EXPECT_EQ(back.Pending[1].Message, "Zürich");
    EXPECT_EQ(back.Pending[1].Report, "its report\r\n");

    uint8_t word[4];
    // Offset 4 in the stack block with 4 bytes wanted gives 5, 6, 7, 8, which just reaches its
    // end. Offset 6 would need bytes up to 10 of a block of 8, and is refused as a whole.
    EXPECT_TRUE(back.ReadCaptured(0x7ffc00001004, word, 4));
    EXPECT_EQ(word[0], 5);
    EXPECT_FALSE(back.ReadCaptured(0x7ffc00001006, word, 4)); // runs past the block
    EXPECT_EQ(back.ModuleOf(0x555500001234)->Path, "/usr/bin/demo");
    // The end of a module is exclusive: base plus 0x10000 is the first address that no longer
    // belongs to it, and the result is null.
    EXPECT_EQ(back.ModuleOf(0x555500010000), nullptr);
}

TEST(FaultFacts, EveryCutIsReadWithoutHarmAndNamed) {
    const std::vector<uint8_t> whole = bytesOf(sampleFacts());
    // Tries each length from 0 to one byte short of the whole. Cuts between two records count too:
    // without the last 8 bytes all the data is there, but the missing end record must still be
    // named.
    for (size_t n = 0; n < whole.size(); ++n) {
        // A copy of just the right size, so that a read beyond the cut leaves the vector instead
        // of finding the rest of the file there.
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
    // Magic, tag and length, and the 41 bytes of the header make 57, where the tag of the second
    // record begins.
    const size_t signalTag = 8 + 8 + 41;
    // A length past the end counts as a cut, and a header of 3 bytes as damage to record 1. An
    // unknown tag is no damage: its length still tells where the next record starts, so newer
    // kinds of record can be passed over.
    const Case cases[] = {
        {"length beyond the end", headerLength, 0x7fffffff, "is cut"},
        {"header too short", headerLength, 3, "Record 1 "},
        {"unknown record skipped", signalTag, 77, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = whole;
        // Copied byte by byte because offset 57 is not aligned for a uint32.
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        const TFaultFacts f = ParseFaultFacts(bytes);
        if (*c.damage)
            EXPECT_NE(f.Damage.find(c.damage), std::string::npos) << c.name << ": " << f.Damage;
        else
            EXPECT_EQ(f.Damage, "") << c.name;
    }
    // Nine bytes are more than the magic takes, so it is the wrong content and not the shortness
    // that is named.
    EXPECT_EQ(ParseFaultFacts({'M', 'Z', 0, 0, 0, 0, 0, 0, 0}).Damage, "This is not a facts file.");
    EXPECT_NE(ReadFaultFacts("/no/such/facts").Damage.find("cannot be read"), std::string::npos);
}

namespace {

// The bytes of a facts file of a header and the given records.
std::vector<uint8_t> factsWith(const std::function<void(TFactsWriter&)>& records) {
    // Default facts, so that what a test counts in the result can come only from the records it
    // adds.
    TFaultFacts header;
    std::vector<uint8_t> bytes = bytesOf(header);
    // The file without its end record (tag 0xFFFF, length 0), then the records and the end.
    bytes.resize(bytes.size() - 8);
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/records";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0600);
    {
        // The writer collects bytes and passes them on at Flush, which has to come before the
        // descriptor is closed and the file is read. Closing the descriptor is left to this
        // function.
        TFactsWriter w(fd);
        records(w);
        w.Record(ftEnd, 0);
        w.Flush();
    }
    close(fd);
    FILE* file = std::fopen(name.c_str(), "rb");
    std::vector<uint8_t> more(std::filesystem::file_size(name));
    more.resize(std::fread(more.data(), 1, more.size(), file));
    std::fclose(file);
    // The result is the header part, then the given records, then the end record written above: a
    // complete file whose only oddity is what the test put in.
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// A record that is nothing but text, its length being the number of characters.
void text(TFactsWriter& w, uint32_t tag, size_t size) {
    const std::string t(size, 'x');
    w.Record(tag, t.size());
    w.Bytes(t.data(), t.size());
}

// Writes a record with a string between fixed fields, given as `before` and `after` bytes of zero.
// The length announced must equal what follows, or the reader would lose its place and name some
// other damage than the one tested.
void named(TFactsWriter& w, uint32_t tag, size_t before, size_t size, size_t after) {
    const std::string t(size, 'x');
    w.Record(tag, before + TFactsWriter::StrSize(size) + after);
    // One buffer serves both fields, so it takes the larger size: for 17 before and 8 after it
    // holds 17 zeros.
    const std::vector<uint8_t> zeros(std::max(before, after));
    w.Bytes(zeros.data(), before);
    w.Str(t.data(), t.size());
    w.Bytes(zeros.data(), after);
}

} // namespace

// A record longer than any writer makes, or more records than a report holds, are damage: they
// are dropped and named, the rest is kept. What the writers write never goes beyond.
TEST(FaultFacts, RecordsAreHeldToWhatAReportNeeds) {
    // `kept` picks the one number that tells whether the record was taken; an empty `damage` means
    // that none may be reported.
    struct Case {
        const char* name;
        std::function<void(TFactsWriter&)> records;
        std::function<size_t(const TFaultFacts&)> kept;
        size_t expected;
        const char* damage;
    };
    // The long texts go just past a round limit, 65537, 1025 and 4097 characters and 1 MB plus
    // one, so a bound that is off by one shows. Parameters of 8192 are still taken. The 1100
    // threads are each valid; only their number is too high, and the list stops at
    // kMaxFactsThreads.
    const Case cases[] = {
        {"parameters at the bound", [](TFactsWriter& w) { text(w, ftParameters, 8192); },
         [](const TFaultFacts& f) { return f.Parameters.size(); }, 8192, ""},
        {"30 MB of parameters", [](TFactsWriter& w) { text(w, ftParameters, 30u << 20); },
         [](const TFaultFacts& f) { return f.Parameters.size(); }, 0, "Record 10 "},
        {"a report beyond 1 MB", [](TFactsWriter& w) { text(w, ftReport, (1u << 20) + 1); },
         [](const TFaultFacts& f) { return f.Report.size(); }, 0, "Record 9 "},
        {"a long message", [](TFactsWriter& w) { named(w, ftException, 9 + 4, 65537, 0); },
         [](const TFaultFacts& f) { return f.ExceptionMessage.size(); }, 0, "Record 3 "},
        {"a long thread name", [](TFactsWriter& w) { named(w, ftThread, 17, 1025, 8); },
         [](const TFaultFacts& f) { return f.Threads.size(); }, 0, "Record 6 "},
        {"a long module path", [](TFactsWriter& w) { named(w, ftModule, 16, 4097, 0); },
         [](const TFaultFacts& f) { return f.Modules.size(); }, 0, "Record 7 "},
        {"too many threads",
         [](TFactsWriter& w) {
             for (int i = 0; i < 1100; ++i)
                 named(w, ftThread, 17, 4, 8);
         },
         [](const TFaultFacts& f) { return f.Threads.size(); }, kMaxFactsThreads,
         "more records 6 "},
    };
    for (const Case& c : cases) {
        const TFaultFacts f = ParseFaultFacts(factsWith(c.records));
        // Damage and refusal are two things: a file with an oversized record is still used without
        // that record, while a refused one gives nothing at all.
        EXPECT_FALSE(f.Refused) << c.name;
        EXPECT_EQ(c.kept(f), c.expected) << c.name;
        if (*c.damage)
            EXPECT_NE(f.Damage.find(c.damage), std::string::npos) << c.name << ": " << f.Damage;
        else
            EXPECT_EQ(f.Damage, "") << c.name;
    }

    // The writers cut what they write to the same bounds.
    TFaultFacts big = sampleFacts();
    // Where the reader drops a record that is too long, the writer shortens the text, so a long
    // message still reaches the report in part.
    big.Parameters = std::string(20000, 'p');
    big.ExceptionMessage = std::string(100000, 'm');
    big.ExceptionClass = std::string(2000, 'c');
    big.SenderName = std::string(300, 's');
    big.Threads[0].Name = std::string(2000, 'n');
    big.Report = std::string(3u << 20, 'r');
    const TFaultFacts back = ParseFaultFacts(bytesOf(big));
    // Also shows that the lengths written are those of the shortened texts; with the original
    // lengths the reader would run into the following records.
    EXPECT_EQ(back.Damage, "");
    EXPECT_EQ(back.Parameters.size(), kMaxFactsParameters);
    EXPECT_EQ(back.ExceptionMessage.size(), kMaxFactsMessage);
    EXPECT_EQ(back.ExceptionClass.size(), kMaxFactsName);
    // at() throws if the thread record was dropped, where the plain index would read outside the
    // empty list.
    EXPECT_EQ(back.Threads.at(0).Name.size(), kMaxFactsName);
    EXPECT_EQ(back.RaiseFramePointer, big.RaiseFramePointer); // past the longest texts
    EXPECT_EQ(back.SenderName.size(), kMaxSenderName);
    EXPECT_EQ(back.SenderPid, 4100);
    EXPECT_EQ(back.Report.size(), kMaxFactsReport);
}

// The reporter reads a facts file only when it is a regular file of its own user that nobody
// else may change; a file that is not a facts file at all is refused as well. Damage says why.
TEST(FaultFacts, OnlyTheUsersOwnFactsFileIsRead) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string own = folder + "/own.facts";
    ASSERT_TRUE(SaveFaultFacts(own, sampleFacts()));
    // The plain case first: the file that the cases below copy or link to is accepted, so each
    // refusal comes from the one thing changed.
    const TFaultFacts read = ReadFaultFacts(own);
    EXPECT_FALSE(read.Refused);
    EXPECT_EQ(read.Damage, "");
    EXPECT_EQ(read.Folder, folder + "/");

    const auto copyOf = [&](const char* name, mode_t mode) {
        const std::string path = folder + "/" + name;
        std::filesystem::copy_file(own, path);
        // Set after the copy, since chmod gives exactly this mode while the mode of a newly made
        // file is narrowed by the umask.
        chmod(path.c_str(), mode);
        return path;
    };
    const auto write = [&](const char* name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        file_bytes::writeAll(path, bytes);
        return path;
    };
    struct Case {
        std::string path;
        const char* why;
    };
    // Both modes give write access beyond the owner: 0666 to the group and all others, 0620 to the
    // group alone. The random bytes contain a zero, so their length, 18, is given explicitly;
    // without it the string would end there. The magic alone is no facts file either, as no record
    // follows it.
    std::vector<Case> cases = {
        {copyOf("open.facts", 0666), "other users may change it"},
        {copyOf("group.facts", 0620), "other users may change it"},
        {folder, "not a regular file"},
        {folder + "/missing.facts", "cannot be read"},
        {write("empty.facts", ""), "holds no facts"},
        {write("random.facts", std::string("\x8f\x13 random bytes\x00\x01\xfe", 18)),
         "holds no facts"},
        {write("magic.facts", std::string(kFactsMagic, sizeof kFactsMagic)), "holds no facts"},
    };
    const std::string link = folder + "/link.facts";
    // The link leads to a file that is accepted under its own name, so it is refused for being a
    // link and not for its target.
    ASSERT_EQ(symlink(own.c_str(), link.c_str()), 0);
    cases.push_back({link, "symbolic link"});
    const std::string pipe = folder + "/pipe.facts";
    // Opening a pipe for reading normally waits until someone opens it for writing, and here
    // nobody does; a reader that opened it in the ordinary way would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    cases.push_back({pipe, "not a regular file"}); // and no wait for a writer
    // Only root may give a file to another user, so the case is left out for other accounts. The
    // mode 0600 makes the owner the sole reason to refuse.
    if (geteuid() == 0) {
        const std::string foreign = copyOf("foreign.facts", 0600);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({foreign, "another user"});
    }
    for (const Case& c : cases) {
        const TFaultFacts f = ReadFaultFacts(c.path);
        EXPECT_TRUE(f.Refused) << c.path;
        EXPECT_NE(f.Damage.find(c.why), std::string::npos) << c.path << ": " << f.Damage;
        // The message must name the file as well as the reason, for a user who sees nothing but
        // this text.
        EXPECT_NE(f.Damage.find(c.path), std::string::npos) << f.Damage;
        EXPECT_TRUE(f.Threads.empty() && f.Modules.empty()) << c.path;
    }
}

// A facts file is always a new file in a new private folder: a name planted before, as a link
// or as a file, is neither written through nor over.
TEST(FaultFacts, FactsAreWrittenOnlyAsNewFilesInAPrivateFolder) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string victim = folder + "/victim.txt";
    FILE* v = std::fopen(victim.c_str(), "wb");
    // Eight bytes, which the size check below relies on: a file truncated or overwritten with
    // facts would have another size.
    std::fputs("precious", v);
    std::fclose(v);
    const std::string link = folder + "/link.facts";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    // The target exists and may be written by this user, so only the refusal to go through an
    // existing name keeps it intact. The next line tries the same with the file itself.
    EXPECT_FALSE(SaveFaultFacts(link, sampleFacts()));
    EXPECT_FALSE(SaveFaultFacts(victim, sampleFacts()));
    EXPECT_EQ(std::filesystem::file_size(victim), 8u);

    const char* savedTemp = std::getenv("TMPDIR");
    // Copied before the setenv, which may invalidate the pointer that getenv returned.
    const std::string kept = savedTemp ? savedTemp : "";
    setenv("TMPDIR", folder.c_str(), 1);
    // TMPDIR is restored right after the two names are made and before any ASSERT, so that a
    // failure does not leave the changed folder to later tests.
    const std::string first = NewFactsFileName(), second = NewFactsFileName();
    if (savedTemp)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_FALSE(first.empty());
    const std::filesystem::path place = std::filesystem::path(first).parent_path();
    // Two calls give two folders, each directly below TMPDIR. RemovePrivateFile can therefore take
    // a folder away with its file without touching another report.
    EXPECT_NE(place, std::filesystem::path(second).parent_path());
    EXPECT_EQ(place.parent_path(), std::filesystem::path(folder));
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report the directory behind
    // it.
    ASSERT_EQ(lstat(place.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // The name belongs to a file that does not exist yet, only its folder does; saving would fail
    // if NewFactsFileName had made the file already.
    ASSERT_TRUE(SaveFaultFacts(first, sampleFacts()));
    EXPECT_FALSE(ReadFaultFacts(first).Refused);
    RemovePrivateFile(first.c_str());
    RemovePrivateFile(second.c_str()); // never made: its folder goes all the same
    EXPECT_FALSE(std::filesystem::exists(place));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(second).parent_path()));
}

// A write that fails names its own reason, whatever later calls leave in errno: a disk that is
// full before the facts are written (every write refused), and one that takes the first part
// only. Said so by the writer and by the file's save.
TEST(FaultFacts, AFailedWriteKeepsItsOwnReason) {
    const std::vector<uint8_t> block(10000, 0x5A);
    // With 0, the descriptor is /dev/full and the very first write fails with ENOSPC. With 4096, a
    // pipe takes the first part, then its reader is closed and the next write fails with EPIPE.
    for (const size_t before : {size_t{0}, size_t{4096}}) {
        SCOPED_TRACE(before);
        // /dev/full takes nothing; a pipe whose reader has gone, past what it held, neither.
        int pipeEnds[2] = {-1, -1};
        const bool piped = before > 0;
        int fd = -1;
        if (piped) {
            ASSERT_EQ(pipe(pipeEnds), 0);
            fd = pipeEnds[1];
        } else {
            fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        }
        ASSERT_GE(fd, 0);
        TFactsWriter w(fd);
        EXPECT_EQ(w.Error(), 0);
        w.Bytes(block.data(), before);
        // Succeeds both times: with nothing to write /dev/full has nothing to refuse, and 4096
        // bytes fit in the empty pipe without a reader taking them.
        ASSERT_TRUE(w.Flush());
        if (piped)
            close(pipeEnds[0]);
        // Writing to a pipe without a reader raises SIGPIPE, which ends the process by default.
        // Ignored, it leaves the write to fail with EPIPE, which is what the test needs.
        const sighandler_t previous = signal(SIGPIPE, SIG_IGN);
        w.Bytes(block.data(), block.size());
        errno = 0; // what the calls after a failed write leave
        EXPECT_FALSE(w.Flush());
        errno = EINVAL;
        // A writer that has failed stays failed: further data does not bring it back, Flush goes
        // on returning false, and Error keeps the first reason instead of the EINVAL placed in
        // errno here.
        w.U32(1);
        EXPECT_FALSE(w.Flush());
        signal(SIGPIPE, previous);
        EXPECT_EQ(w.Error(), piped ? EPIPE : ENOSPC);
        close(fd);
    }
    int error = 0;
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // The same reason must come out through the pointer, as the caller has no access to the writer
    // inside.
    EXPECT_FALSE(WriteFaultFacts(full, sampleFacts(), &error));
    EXPECT_EQ(error, ENOSPC);
    close(full);
}

TEST(FaultFacts, LiveBlocksStopAtUnreadablePages) {
    // Two pages: the first readable, the second not.
    const long page = sysconf(_SC_PAGESIZE);
    auto* area =
        static_cast<uint8_t*>(mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    // Filled while the whole area may still be written; a plain read of the second page after the
    // mprotect below would end the test with a fault.
    std::memset(area, 0xAB, static_cast<size_t>(page));
    ASSERT_EQ(mprotect(area + page, static_cast<size_t>(page), PROT_NONE), 0);
    const auto base = reinterpret_cast<uint64_t>(area);

    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/live.facts";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    {
        TFactsWriter w(fd);
        w.Magic();
        w.Record(ftHeader, 41);
        // The reader expects a header record before anything else, so one is written by hand; its
        // 41 zero bytes have the right length and say nothing.
        const uint8_t header[41] = {};
        w.Bytes(header, sizeof header);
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
    // The block was asked for from 148 bytes before the unreadable page to 236 bytes into it. With
    // pages of 4096 it starts at offset 3948 and stops at 4096, so 148 bytes are kept.
    EXPECT_EQ(f.Blocks[0].Address, base + page - 148);
    EXPECT_EQ(f.Blocks[0].Bytes.size(), 148u);
    EXPECT_EQ(f.Blocks[0].Bytes.front(), 0xAB);
    // The record is written even when nothing could be read, with no bytes in it, so the reader
    // sees two blocks and no damage.
    EXPECT_TRUE(f.Blocks[1].Bytes.empty());
    munmap(area, static_cast<size_t>(2 * page));
}

} // namespace fault_facts_test
