// The report text from a fixed facts record, against golden files (in the C locale and in one
// with a decimal comma), and the layout rules other parts rely on: numbering, alignment,
// multi-line values, table widths, thread headers, the inserted groups and the e-mail item.
// KX_UPDATE_GOLDEN=1 writes the golden files anew.
#include "faultlog/core/call_stack.h"
#include "faultlog/core/options.h"
#include "faultlog/core/report_builder.h"
#include "faultlog/core/report_text.h"
#include "report_fixture.h"

#include <QLocale>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace report_text_test {

using namespace faultlog;
using namespace report_fixture;

namespace {

// Compares bytes, line ends included, since the files are opened in binary mode. With
// KX_UPDATE_GOLDEN set, the text is written first and read back, so a run that updates passes
// without testing the report. A golden file that can't be opened reads as empty and fails for a
// report that has text.
void expectGolden(const std::string& name, const std::string& text) {
    const std::string path = std::string(KX_SOURCE_DIR) + "/faultlog/core/tests/golden/" + name;
    if (std::getenv("KX_UPDATE_GOLDEN"))
        std::ofstream(path, std::ios::binary) << text;
    std::ifstream in(path, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str()) << "golden file " << name;
}

// Fixed values for the general part, so that the golden files don't depend on the machine. The
// exception address is the fixture's fault: code(0x10C) is 0x555555550000 + 0x1000 + 0x10C =
// 0x55555555110C, the address the message also quotes. Changing a value here means writing the
// golden files anew.
TGeneralFacts generalFacts() {
    TGeneralFacts g;
    g.StartTime = EncodeDateTime(2024, 3, 5, 14, 3, 7);
    g.ExceptionTime = EncodeDateTime(2024, 3, 5, 15, 5, 10);
    g.MainModuleFile = "/opt/demo/demo";
    g.MainModuleDescription = "Demo editor";
    g.MainModuleVersion = "1.2.3.4";
    g.Parameters = "--open \"a file.lng\"";
    g.CompilationDate = EncodeDateTime(2024, 3, 1, 9, 30, 0);
    g.ExceptionAddress = code(0x10C);
    g.ExceptionModuleFile = "/opt/demo/demo";
    g.ExceptionModuleDescription = "Demo editor";
    g.ExceptionModuleVersion = "1.2.3.4";
    g.ExceptionType = "platform::EAccessViolation";
    g.ExceptionMessage = "Access violation at address 000055555555110C in module 'demo'. Read of "
                         "address 0000000000000000";
    g.BugId = "4F2A";
    g.UserId = "kim";
    g.UserName = "Kim Example";
    // Several lines, an empty one among them, and ": " inside.
    g.Privileges = "cap_kill                        - ON\r\n\r\ncap_sys_nice: scheduling - OFF\r\n";
    g.FormClass = "TMainFrm";
    g.FormText = "Demo - a.lng";
    g.ControlClass = "QLineEdit";
    g.ControlText = "***";
    g.ComputerName = "bench-7";
    g.TotalMemory = "15872 Mb";
    g.FreeMemory = "9011 Mb";
    g.DiskKnown = true;
    g.TotalDisk = 500107862016;
    g.FreeDisk = 123456789012;
    // A count of days: one day plus 3 * 3600 + 25 = 10825 seconds, which is 1 day, 3 hours, 0
    // minutes and 25 seconds, about 1.1253.
    g.SystemUpTime = 1 + (3 * 3600 + 25) / 86400.0;
    g.Processor = "Example CPU @ 3.00GHz";
    g.DisplayMode = "1920 x 1080, 24 bit";
    g.DisplayDpi = "96";
    g.VideoCard = "Example GPU (driver 1.0)";
    g.SystemType = "Debian GNU/Linux 12 (bookworm) (64 bit)";
    g.SystemBuild = "6.1.0-18-amd64";
    g.SystemUpdate = "#1 SMP PREEMPT_DYNAMIC";
    g.SystemLanguage = "English";
    g.SystemCharset = "0";
    g.Network = {
        "192.168.001.002", "255.255.255.000", "192.168.001.001", "192.168.001.001", "", "Off"};
    return g;
}

// The first row has the base of the fixture's module. In the second name the escape \x01 ends
// before the "n", which is no hexadecimal digit, so exactly one control character stands between
// "odd" and "name".
std::vector<TModuleRow> moduleRows() {
    return {
        {kBase, "/opt/demo/demo", "Demo editor", "1.2.3.4", 123456,
         EncodeDateTime(2024, 1, 2, 3, 4, 5)},
        // A control character in a name shows as "?".
        {0x00007F0000000000, "/usr/lib/x86_64-linux-gnu/libodd\x01name.so.1", "", "1", 4096,
         EncodeDateTime(2023, 12, 31, 23, 59, 59)},
    };
}

std::vector<TMishapProcessInfo> processRows() {
    return {
        // Id, file, description, version, priority class, memory, threads.
        {1, "/sbin/init", "", "", kPriorityNormal, 12345678, 1},
        {kMain, "/opt/demo/demo", "Demo editor", "1.2.3.4", kPriorityHigh, 50000000, 0},
        {999, "kworker/0:1", "", "", 0, 0, 1}, // a kernel thread: no file
    };
}

// Builds a report from a fresh fixture, so one test's changes can't reach another's facts. The
// fixture has to live until the text is built, because its temporary folder holds demo.map and
// goes away with it. A non-null `general` receives the general part, the piece of the text that
// comes before the tables.
std::string report(const TMishapModuleOptions& options, std::string* general = nullptr) {
    TFixture fixture;
    auto resolver = fixture.Resolver();
    auto stack = BuildReportCallStack(resolver, options.CallStackFlags);
    return BuildReportText(options, generalFacts(), *resolver, *stack, moduleRows(), processRows(),
                           general);
}

// Pins the two process-wide settings that change how a report reads, the time zone and Qt's
// default locale. `zone` is a member, so it is built before SetUp and destroyed after TearDown,
// and the whole test body runs in UTC.
class ReportText : public ::testing::Test {
protected:
    void SetUp() override {
        saved = QLocale();
        QLocale::setDefault(QLocale::c());
    }
    // Runs after a failed check too, so a test may switch the default locale without putting it
    // back itself.
    void TearDown() override { QLocale::setDefault(saved); }
    TUtcZone zone;
    QLocale saved;
};

} // namespace

// Both reports come from the same facts and options; the default locale is the one thing that
// changes between them, so a difference between the two golden files is due to it.
TEST_F(ReportText, TheFullReportMatchesItsGoldenInBothLocales) {
    TMishapModuleOptions options("");
    expectGolden("full_report.txt", report(options));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    expectGolden("full_report_decimal_comma.txt", report(options));
}

TEST_F(ReportText, NothingShownAndNoMachineSections) {
    TMishapModuleOptions options("");
    // Clears the show bits as a whole, while LogOptions = 0 below takes out the machine sections.
    // What remains of the general part is its first line and a blank one.
    options.ShowOptions.fill(0);
    options.LogOptions = 0;
    std::string general;
    const std::string text = report(options, &general);
    expectGolden("nothing_shown.txt", text);
    // Every group is gone; the call stack is still there; the end is the empty Assembler
    // title, two line ends and the empty "Registers" section.
    EXPECT_EQ(general, "MishapLog 6.1-kx\r\n\r\n");
    EXPECT_NE(text.find("Call Stack Information:\r\n"), std::string::npos);
    const std::string end = "Assembler Information:\r\n----------------------\r\n\r\n"
                            "Registers:\r\n----------\r\n\r\n";
    // Compares the tail, so the text has to stop right after the empty Registers section. Were the
    // text shorter than `end`, the subtraction would wrap and substr would throw, which also fails
    // the test.
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST_F(ReportText, HiddenItemsKeepTheirNumbers) {
    TMishapModuleOptions options("");
    // Show bits are stored eight to a byte: 16 / 8 = 2 gives the byte and 16 % 8 = 0 the bit,
    // hence the mask ~1.
    options.ShowOptions[2] &= static_cast<uint8_t>(~1u); // bit 16: User ID
    std::string general;
    report(options, &general);
    // The spaces around the number keep the search from matching digits inside another value. The
    // two checks below show that 3.2 and 3.3 don't move up into the gap.
    EXPECT_EQ(general.find("  3.1 "), std::string::npos);
    EXPECT_NE(general.find("\r\n  3.2 Name      : Kim Example\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("\r\n  3.3 Email     : \r\n"), std::string::npos) << general;
}

// Numbers are given out before hiding: "Hidden" uses up 1.2, and "Empty", left out because its one
// item is hidden, uses up group 2. The rule under a title is as long as the group's longest line:
// the value column starts at 6 + 12 + 2 = 20, and "three:_3" adds 8, which gives 28 dashes.
TEST_F(ReportText, LogItemLayout) {
    TLogItem log(0);
    log.AddHeader("First");
    log.AddItem("A", "one", true);
    log.AddItem("Hidden", "x", false);
    // Covers both kinds of line break, a lone CR and a lone LF. In the lines that follow the
    // first, ": " turns into ":_" and an empty line into ".", so a continued value doesn't look
    // like a new item or a group's end.
    log.AddItem("Longer label", "two\rthree: 3\n\nfour", true);
    log.AddHeader("Empty");
    log.AddItem("Nothing", "y", false);
    log.AddHeader("Third");
    log.AddItem("B", "", true);
    EXPECT_EQ(log.GetText(), "First:\r\n"
                             "----------------------------\r\n"
                             "  1.1 A           : one\r\n"
                             "  1.3 Longer label: two\r\n"
                             "                    three:_3\r\n"
                             "                    .\r\n"
                             "                    four\r\n"
                             "\r\n"
                             "Third:\r\n"
                             "---------\r\n"
                             "  3.1 B: \r\n");
    // With its one item hidden, the whole text is empty, without even a title.
    TLogItem none(0);
    none.AddHeader("Only");
    none.AddItem("X", "x", false);
    EXPECT_EQ(none.GetText(), "");
    // With no lines to measure, the rule takes the length of the title with its colon: "Modules:"
    // gives 8 dashes.
    EXPECT_EQ(EmptySection("Modules"), "Modules:\r\n--------\r\n\r\n");
    // The literal is split after \x7f because the "c" would otherwise be read as part of the
    // hexadecimal escape. The count 6 covers a, tab, b, 0x7F, c and 0x80. The tab and 0x7F become
    // "?", while the byte 0x80 stays, as bytes of that range occur in UTF-8 text.
    EXPECT_EQ(FilterCharacters(std::string("a\tb\x7f"
                                           "c\x80",
                                           6)),
              "a?b?c\x80");
}

// The address 7F00AB has 6 digits. Under the 10-character label it is filled with 10 zeros to the
// minimum of 16; under the 20-character label it gets 14 zeros to reach 20. The name column shows
// x.so without its folder.
TEST_F(ReportText, TheHandleColumnIsAsWideAsItsLabelAndAtLeastSixteen) {
    TMishapModuleOptions options("");
    const std::vector<TModuleRow> rows = {{0x7F00AB, "/lib/x.so", "", "", 1, 0}};
    options.CustomizedTexts[126] = "HandleText"; // 10 characters
    std::string text = BuildModulesTable(options, rows);
    EXPECT_NE(text.find("|00000000007F00AB|x.so|"), std::string::npos) << text;
    options.CustomizedTexts[126] = "A twenty char handle";
    text = BuildModulesTable(options, rows);
    EXPECT_NE(text.find("|000000000000007F00AB|x.so|"), std::string::npos) << text;
}

TEST_F(ReportText, CallStackFlagsChooseTheDetailShown) {
    TFixture fixture;
    TMishapStackList list(fixture.Resolver());
    // Puts entries into the list by hand, one for each level of detail, so the outcome depends on
    // the flags and not on what a stack scan finds. They share one thread, and the list takes
    // ownership of them.
    auto add = [&](uint8_t detail, const char* proc) {
        auto e = std::make_unique<TMishapDebugInfo>();
        e->Detail = detail;
        e->ProcName = proc;
        e->Running = 1;
        e->ThreadID = kSaver;
        list.Add(std::move(e));
    };
    add(ddSourceCode, "WithLine");
    add(ddUnitAndProcedure, "WithUnit");
    add(ddProcedure, "Exported");
    add(ddModule, "ModuleOnly");
    TMishapModuleOptions options("");
    struct Case {
        uint8_t flags;
        std::vector<const char*> shown, hidden;
    };
    // An entry with a source line shows even with no flag set. Bit 0 adds "Exported" and bit 1,
    // tried here together with bit 0, adds "WithUnit". An entry that knows just its module stays
    // hidden in these three cases.
    const Case cases[] = {
        {0x00, {"WithLine"}, {"WithUnit", "Exported", "ModuleOnly"}},
        {0x01, {"WithLine", "Exported"}, {"WithUnit", "ModuleOnly"}},
        {0x03, {"WithLine", "WithUnit", "Exported"}, {"ModuleOnly"}},
    };
    for (const Case& c : cases) {
        options.CallStackFlags = c.flags;
        // The same list serves the three cases, so building the table must not drop the entries it
        // hides.
        const std::string text = BuildCallStackTable(options, list, *fixture.Facts);
        for (const char* p : c.shown)
            EXPECT_NE(text.find(p), std::string::npos) << int(c.flags) << " " << p;
        for (const char* p : c.hidden)
            EXPECT_EQ(text.find(p), std::string::npos) << int(c.flags) << " " << p;
    }
}

TEST_F(ReportText, ThreadHeadersAndLongHeadersWidenTheTable) {
    TFixture fixture;
    TMishapModuleOptions options("");
    const TFaultFacts& f = *fixture.Facts;
    // The calls differ in their flags to pin each part of the header: the star before the
    // exception thread goes when the last argument is false, and so does the empty "Class=" of the
    // main thread. A thread shown as not running is headed "Calling Thread".
    EXPECT_EQ(ThreadHeaderText(options, f, kSaver, true, 1, "saver", true),
              "*Exception Thread: ID=4243; Priority=5; Class=TSaveThread (saver)");
    EXPECT_EQ(ThreadHeaderText(options, f, kSaver, true, 1, "saver", false),
              "Exception Thread: ID=4243; Priority=5; Class=TSaveThread (saver)");
    EXPECT_EQ(ThreadHeaderText(options, f, kMain, false, 0, "", true),
              "Calling Thread: ID=4242; Priority=0; Class=; [Main]");
    EXPECT_EQ(ThreadHeaderText(options, f, kMain, true, 0, "", false),
              "Running Thread: ID=4242; Priority=0; [Main]");
    EXPECT_EQ(ThreadHeaderText(options, f, 77, true, 0, "", true),
              "Running Thread: ID=77; Priority=??; Class=");

    TMishapStackList list(fixture.Resolver());
    auto e = std::make_unique<TMishapDebugInfo>();
    e->Detail = ddSourceCode;
    e->ProcName = "P";
    e->Line = 1;
    e->Running = 1;
    e->ThreadID = kSaver;
    // A name of 120 characters makes the thread header longer than the short columns of this entry
    // need, so the table has to grow to fit the header.
    e->ThreadName = std::string(120, 'n');
    list.Add(std::move(e));
    const std::string text = BuildCallStackTable(options, list, f);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); // the title
    std::getline(lines, line);
    // The table's first line sets the width for the rest. getline removes the LF but leaves the
    // CR, which therefore counts in both lengths compared and is what a blank line consists of.
    const size_t width = line.size();
    while (std::getline(lines, line)) {
        if (!line.empty() && line != "\r") {
            EXPECT_EQ(line.size(), width) << line;
        }
    }
}

TEST_F(ReportText, GroupsGoAfterTheGeneralTextAndTheEmailIntoItsItem) {
    TMishapModuleOptions options("");
    std::string general;
    std::string text = report(options, &general);
    // Taken before the groups go in: the general part is the start of the text, so the remainder
    // is the tables.
    const std::string tables = text.substr(general.size());
    // The pair is split at "=" and both halves are trimmed, so " Build = 17 " becomes "Build" and
    // "17". The call changes `text` and `general` together; were one left behind, the next group
    // would go in at the wrong place.
    AddCustomDataGroup(text, general, options, {" Build = 17 ", "Branch=main"});
    AddRequestGroup(text, general, options, "Opened a file\r\nand saved it");
    // Holds only if `general` grew by exactly what was inserted into `text`, and at the end of the
    // general part.
    EXPECT_EQ(text.substr(general.size()), tables);
    // Both groups carry the number 8. The request's item has an empty label, so its value starts
    // at column 8 and the second line is indented by as much.
    const std::string groups = "\r\nCustom Information:\r\n"
                               "------------------\r\n"
                               "  8.1 Build : 17\r\n"
                               "  8.2 Branch: main\r\n"
                               "\r\n"
                               "Request:\r\n"
                               "---------------------\r\n"
                               "  8.1 : Opened a file\r\n"
                               "        and saved it\r\n";
    EXPECT_EQ(general.substr(general.size() - groups.size()), groups);
    // Without ShowOptions bit 47 no custom data goes in.
    options.ShowOptions[5] &= 0x7F;
    const std::string before = text;
    AddCustomDataGroup(text, general, options, {"a=b"});
    EXPECT_EQ(text, before);

    SetReportEmail(text, "kim@example.org");
    EXPECT_NE(text.find("  3.3 Email     : kim@example.org\r\n"), std::string::npos);
    // Without an Email item there is no place for the address, and the text has to stay as it was.
    std::string hidden = "  3.2 Name: x\r\n";
    SetReportEmail(hidden, "kim@example.org");
    EXPECT_EQ(hidden, "  3.2 Name: x\r\n");
}

TEST_F(ReportText, IncompleteFactsEmptyOnlyTheSectionsTheyAffect) {
    TMishapModuleOptions options("");
    // Works on a copy of the facts with its own resolver, so nothing looked up for one variant
    // carries over to the next.
    auto build = [&](const TFaultFacts& facts) {
        auto resolver = std::make_shared<TLocationResolver>(std::make_shared<TFaultFacts>(facts));
        auto stack = BuildReportCallStack(resolver, options.CallStackFlags);
        return BuildReportText(options, generalFacts(), *resolver, *stack, moduleRows(),
                               processRows());
    };
    // Takes the facts by value, so removing blocks leaves `whole` intact for the later variants.
    auto without = [](TFaultFacts f, TBlockRole role) {
        std::erase_if(f.Blocks, [role](const TMemoryBlock& b) { return b.Role == role; });
        return f;
    };
    // Stays alive for the whole test, because the module path in the copied facts points into its
    // temporary folder.
    TFixture fixture;
    const TFaultFacts& whole = *fixture.Facts;

    // No code: no listing and no dump, the stack as before.
    std::string text = build(without(whole, TBlockRole::Code));
    EXPECT_EQ(text.find("Assembler Information"), std::string::npos);
    EXPECT_EQ(text.find("<-- EXCEPTION"), std::string::npos);
    // The fault's own entry: code(0x10C), named through the linker map, which doesn't need the
    // captured code.
    EXPECT_NE(text.find("|000055555555110C|demo  |Main.cpp|TEditor|Save"), std::string::npos);
    EXPECT_NE(text.find("\r\nRIP: 000055555555110C\r\n"), std::string::npos);
    EXPECT_EQ(text.find("00007FFC00010000: "), std::string::npos);

    // A cut stack: fewer entries, no dump, the rest as before.
    TFaultFacts cut = whole;
    // 13 bytes leave one whole 8-byte slot, which holds 0, and 5 bytes of the next. The return
    // addresses code(0x10A) in slot 1 and code(0x11E) in slot 3 are lost.
    for (auto& b : cut.Blocks)
        if (b.Role == TBlockRole::Stack && b.ThreadId == kSaver)
            b.Bytes.resize(13);
    // Moves on by one character after a match, so two matches that share a "|" would both be
    // counted.
    auto count = [](const std::string& t, const std::string& what) {
        size_t n = 0;
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1))
            ++n;
        return n;
    };
    // An entry shows the call, not the return address: code(0x11E) less the 5 bytes of the call
    // instruction is code(0x119), or 0x555555551119.
    EXPECT_EQ(count(build(whole), "|0000555555551119|"), 2u); // its stack, its creator's copy
    text = build(cut);
    EXPECT_EQ(count(text, "|0000555555551119|"), 1u);
    EXPECT_NE(text.find("<-- EXCEPTION"), std::string::npos);
    EXPECT_EQ(text.find("00007FFC00010000: "), std::string::npos);

    // An unknown module: addresses without names (not shown), the listing without headers.
    TFaultFacts unknown = whole;
    // Without a module no map is found for the addresses, but the captured bytes remain, so the
    // instruction at the fault can still be listed.
    unknown.Modules.clear();
    text = build(unknown);
    EXPECT_EQ(text.find("|Save"), std::string::npos);
    EXPECT_EQ(text.find("; Main."), std::string::npos);
    EXPECT_NE(text.find("000055555555110C  mov     eax,dword ptr [rax]"), std::string::npos);

    // Nothing at all.
    text = build(TFaultFacts{});
    EXPECT_NE(text.find("Call Stack Information:"), std::string::npos);
    // Facts without registers show question marks, so a missing value can't be mistaken for a
    // zero.
    EXPECT_NE(text.find("RAX: ????"), std::string::npos);

    // Every cut of the facts file gives a report.
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/f.facts";
    // Ends the test if saving fails: with no file, `bytes` would be empty and the loop below would
    // pass without checking anything.
    ASSERT_TRUE(SaveFaultFacts(file, whole));
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // Tries the lengths 0, 37, 74 and so on below the file's size, so cuts fall at varied places
    // inside the records while the test stays quick. What could be read must still give a report
    // that gets as far as its Registers section.
    for (size_t n = 0; n < bytes.size(); n += 37) {
        const TFaultFacts read = ParseFaultFacts(
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        EXPECT_NE(build(read).find("Registers:"), std::string::npos) << n;
    }
}

} // namespace report_text_test
