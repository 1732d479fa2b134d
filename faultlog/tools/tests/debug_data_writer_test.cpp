// The debug data the build step writes: read back by the library's reader it names the same
// routine, file and line as addr2line does for Lexmill, and hand-made facts survive every record
// form.
#include "faultlog/core/debug_data.h"
#include "faultlog/core/module_data.h"
#include "faultlog/core/modules_list.h"
#include "faultlog/tools/debug_data_writer.h"
#include "platform/testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

namespace debug_data_writer_test {

using namespace faultlog;
using namespace faultlog_tools;

namespace {
const std::string kLexmill = std::string(KX_BINARY_DIR) + "/lexmill/Lexmill";

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

TMishapModuleInfo recordOf(const TDebugFacts& facts, std::vector<uint8_t> data,
                           const std::string& password) {
    TMishapModuleInfo m;
    m.Handle = facts.BaseAddress;
    m.DataVersion = 6101;
    m.DebugData = std::move(data);
    m.Password = password;
    m.PasswordValid = true;
    return m;
}

// addr2line of binutils 2.40 sometimes names the unit's own file for a line of a header (a
// DWARF 5 file numbering slip); such a place does not exist and is not compared.
bool lineExists(const std::string& file, int line) {
    std::ifstream in(file);
    std::string text;
    for (int i = 0; i < line; ++i)
        if (!std::getline(in, text))
            return false;
    return true;
}

// Template arguments are spelled one way by the debug names, another by the demangler
// ("long unsigned int", "unsigned long"): names are compared without them.
std::string withoutTemplateArguments(const std::string& name) {
    std::string out;
    int depth = 0;
    for (char c : name) {
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0)
            out += c;
    }
    return out;
}

std::string routineOf(const std::string& addr2lineName) {
    std::string cls, routine;
    SplitQualifiedRoutine(DemangledRoutineName(addr2lineName), cls, routine);
    return cls.empty() ? routine : cls + "." + routine;
}
} // namespace

const std::string kUmlauts = [] {
    std::string s;
    for (int i = 0; i < 100; ++i)
        s += "\u00fc";
    return s;
}();
// 62 of them (124 bytes) and "xy": the 127 bytes less the half of an "ü".
const std::string kKeptUmlauts = kUmlauts.substr(0, 124) + "xy.cpp";

TEST(DebugDataWriter, HandMadeFactsReadBack) {
    TDebugFacts f;
    f.BaseAddress = 0;
    f.Rows = {{0x2000, "/src/a.cpp", 10, false},
              {0x2004, "/src/a.cpp", 11, false},
              {0x2010, "/src/a.cpp", 9, false},
              {0x2010, "/src/a.cpp", 30, false},
              {0x2200, "/usr/include/c++/12/vector", 500, false},
              {0x2300, "/src/a.cpp", 40, false},
              {0x2300 + 70000, "/src/a.cpp", 41, false},
              {0x2300 + 70010, "", 0, true},
              {0x800, "/src/below.cpp", 1, false},
              {0x1F00, "/src/b.cpp", 7, false},
              {0x1F10, "", 0, true},
              // A source file deeper than a name's piece holds: its end is kept, from the start
              // of a character (the last 127 bytes begin inside an "ü").
              {0x2300 + 70100, "/Projekte S\u00fcd/" + kUmlauts + "xy.cpp", 3, false},
              {0x2300 + 70110, "", 0, true}};
    f.Routines = {{0x2000, 0x10, "TMainFrm.Create"},
                  {0x2008, 0x300, "TMainFrm.Open.Inner"},
                  {0x2300, 80000, "Run"}};
    const auto data = BuildDebugData(f, "pw");
    const auto m = recordOf(f, data, "pw");
    struct Case {
        uint64_t address;
        const char* unit;
        const char* cls;
        const char* proc;
        int line;
    } cases[] = {
        {0x2000, "/src/a.cpp", "TMainFrm", "Create", 10},
        {0x2003, "/src/a.cpp", "TMainFrm", "Create", 10},
        {0x2004, "/src/a.cpp", "TMainFrm", "Create", 11},
        {0x2008, "/src/a.cpp", "TMainFrm", "Open.Inner", 11},
        {0x2010, "/src/a.cpp", "TMainFrm", "Open.Inner", 30},
        {0x21FF, "/src/a.cpp", "TMainFrm", "Open.Inner", 30},
        {0x2200, "/usr/include/c++/12/vector", "TMainFrm", "Open.Inner", 500},
        {0x2300 + 69999, "/src/a.cpp", "", "Run", 40},
        {0x2300 + 70005, "/src/a.cpp", "", "Run", 41},
        {0x1F05, "/src/b.cpp", "", "", 7},
        {0x2300 + 70105, kKeptUmlauts.c_str(), "", "Run", 3},
    };
    for (const auto& c : cases) {
        TMishapDebugInfo e;
        ASSERT_TRUE(GetDebugDataLocation(m, c.address, e)) << std::hex << c.address;
        EXPECT_EQ(e.UnitName, c.unit) << std::hex << c.address;
        EXPECT_EQ(e.ClassName, c.cls) << std::hex << c.address;
        EXPECT_EQ(e.ProcName, c.proc) << std::hex << c.address;
        EXPECT_EQ(e.Line, c.line) << std::hex << c.address;
    }
    TMishapDebugInfo e;
    EXPECT_FALSE(GetDebugDataLocation(m, 0x800, e)) << "below the first code page";
    EXPECT_FALSE(GetDebugDataLocation(m, 0x2300 + 70010, e));
    // Without the password the names are base64, but lines still come out.
    auto wrong = recordOf(f, data, "");
    wrong.PasswordValid = false;
    ASSERT_TRUE(GetDebugDataLocation(wrong, 0x2004, e));
    EXPECT_EQ(e.Line, 11);
    EXPECT_EQ(e.ProcName.rfind("?", 0), 0u);
}

TEST(DebugDataWriter, RecordFormsRoundTrip) {
    std::mt19937 random(116);
    for (int run = 0; run < 200; ++run) {
        std::vector<uint8_t> bytes;
        const uint32_t d = random() % 3 == 0 ? random() % 65537 : random() % 40;
        const int l = static_cast<int>(random() % 80) - 20;
        const bool named = random() % 2;
        if (d == 0 && !named)
            continue;
        WriteLineRecord(bytes, d, l, named);
        TDebugFacts f;
        f.Rows = {{0x1000, "u.cpp", 100, false}};
        // Decode through the reader: one unit holding just this record.
        std::vector<uint8_t> data = {1, 0, 0, 0};
        WriteCodedName(data, "u.cpp", 6101, "");
        auto u32 = [&data](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        u32(100);
        u32(0);
        u32(d + 10);
        u32(static_cast<uint32_t>(bytes.size() + (named ? 2 : 0)));
        data.insert(data.end(), bytes.begin(), bytes.end());
        if (named)
            WriteCodedName(data, "P", 6101, "");
        const auto m = recordOf(f, data, "");
        TMishapDebugInfo e;
        ASSERT_TRUE(GetDebugDataLocation(m, 0x1000 + d, e)) << d << " " << l;
        EXPECT_EQ(e.Line, 100 + l) << d << " " << l << " " << named;
        if (d > 0) {
            ASSERT_TRUE(GetDebugDataLocation(m, 0x1000 + d - 1, e));
            EXPECT_EQ(e.Line, 100) << d << " " << l << " " << named;
        }
    }
}

TEST(DebugDataWriter, InlinedCodeTakesTheLineOfItsCall) {
    // main.cpp lines 10..12 at 0x100..0x130; a header's routine inlined at 0x108..0x118 (called
    // from line 11) and at 0x128..0x140, past the sequence's end; another inlined without rows
    // at its edges.
    std::vector<TLineRow> rows = {{0x100, "main.cpp", 10, false},
                                  {0x108, "util.h", 3, false},
                                  {0x110, "util.h", 4, false},
                                  {0x120, "main.cpp", 12, false},
                                  {0x130, "", 0, true}};
    FoldInlinedCalls(rows, {{0x128, 0x140, "main.cpp", 12},
                            {0x108, 0x118, "main.cpp", 11},
                            {0x102, 0x104, "main.cpp", 10}});
    std::sort(rows.begin(), rows.end(),
              [](const TLineRow& a, const TLineRow& b) { return a.Address < b.Address; });
    std::vector<std::tuple<uint64_t, std::string, int, bool>> got;
    for (const TLineRow& r : rows)
        got.emplace_back(r.Address, r.File, r.Line, r.EndSequence);
    const std::vector<std::tuple<uint64_t, std::string, int, bool>> expected = {
        {0x100, "main.cpp", 10, false},
        {0x102, "main.cpp", 10, false},
        {0x104, "main.cpp", 10, false},
        {0x108, "main.cpp", 11, false},
        {0x110, "main.cpp", 11, false},
        {0x118, "util.h", 4, false},
        {0x120, "main.cpp", 12, false},
        {0x128, "main.cpp", 12, false},
        {0x130, "", 0, true}};
    EXPECT_EQ(got, expected);
}

TEST(DebugDataWriter, LexmillResolvesAsAddr2lineDoes) {
    const auto section = ReadModuleDataSection(kLexmill);
    ASSERT_TRUE(section);
    const auto read = ParseModuleData(*section, false, true);
    ASSERT_TRUE(read && read->DebugData);
    EXPECT_TRUE(CheckDebugDataPassword(read->CheckValue, ""));
    TDebugFacts facts;
    std::string error;
    ASSERT_TRUE(ReadDebugFacts(kLexmill, facts, error)) << error;
    const auto m = recordOf(facts, *read->DebugData, "");

    // Addresses inside routines spread over the whole program: a sanitizer runtime linked into
    // it (clang's) fills its first thousands of routines, which have no lines to compare.
    std::vector<uint64_t> addresses;
    std::mt19937 random(49);
    const size_t step = std::max<size_t>(1, facts.Routines.size() / 150);
    for (size_t i = random() % step; i < facts.Routines.size(); i += step) {
        const auto& r = facts.Routines[i];
        if (r.Size < 32)
            continue;
        addresses.push_back(r.Address);
        addresses.push_back(r.Address + random() % r.Size);
    }
    ASSERT_GT(addresses.size(), 50u);
    std::ostringstream command;
    command << "addr2line -f -C -i -a -e " << testing_support::shellQuoted(kLexmill);
    for (uint64_t a : addresses)
        command << " 0x" << std::hex << a;
    std::istringstream out(run(command.str()));
    // Per address: its own line, then function and place pairs, innermost first.
    std::vector<std::vector<std::pair<std::string, std::string>>> frames;
    std::string line;
    while (std::getline(out, line)) {
        if (line.rfind("0x", 0) == 0) {
            frames.emplace_back();
            continue;
        }
        std::string place;
        std::getline(out, place);
        frames.back().emplace_back(line, place);
    }
    ASSERT_EQ(frames.size(), addresses.size());
    int compared = 0, agreed = 0;
    std::string firstDifference;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const auto& f = frames[i];
        // Inlined code counts as the line of its call in the routine that holds it: the
        // outermost place, as the outermost name.
        const std::string place = f.back().second.substr(0, f.back().second.find(" ("));
        const auto colon = place.rfind(':');
        if (f.empty() || colon == std::string::npos || place[0] == '?' || place.back() == '?')
            continue;
        // No line row holds the address itself (the head of a routine's cold part, before its
        // first row): addr2line answers from the inlined call's record alone, which the line
        // table does not carry, naming no file or no line ("??:0", "unity_2_cxx.cxx:?").
        // Nothing to compare.
        const std::string& innermost = f.front().second;
        if (innermost.rfind("??:", 0) == 0 ||
            innermost.substr(0, innermost.find(" (")).ends_with(":?"))
            continue;
        const std::string file =
            std::filesystem::path(place.substr(0, colon)).lexically_normal().string();
        const int lineNumber = std::atoi(place.c_str() + colon + 1);
        // Relative names count from the build tree, where the compiler ran (not this test's
        // working folder).
        const std::string onDisk = std::filesystem::path(file).is_absolute()
                                       ? file
                                       : std::string(KX_BINARY_DIR) + "/" + file;
        if (lineNumber == 0 || !lineExists(onDisk, lineNumber))
            continue;
        // A lambda's call operator carries no scope in its debug name, so addr2line cannot say
        // whose it is ("operator()"); our name is the enclosing routine's. Nothing to compare.
        if (f.back().first == "operator()")
            continue;
        ++compared;
        TMishapDebugInfo e;
        const bool found = GetDebugDataLocation(m, addresses[i], e);
        const std::string routine =
            e.ClassName.empty() ? e.ProcName : e.ClassName + "." + e.ProcName;
        // Names longer than a coded name's piece are cut; those are compared by place only.
        const std::string expected = routineOf(f.back().first);
        // A member of a class local to a lambda has no scope in its debug name either: addr2line
        // names the routine alone, ours with its class.
        const std::string ours = withoutTemplateArguments(routine);
        const std::string theirs = withoutTemplateArguments(expected);
        const bool sameName = ours == theirs || (theirs.find('.') == std::string::npos &&
                                                 ours.ends_with("." + theirs));
        // A build folder deeper than the data keeps is named by its end.
        const bool same = found && e.UnitName == KeptName(file) && e.Line == lineNumber &&
                          (expected.size() > 120 || sameName);
        agreed += same;
        if (!same && firstDifference.empty()) {
            std::ostringstream s;
            s << std::hex << addresses[i] << std::dec << ": addr2line " << f.back().first << " "
              << place << "; ours " << routine << " " << e.UnitName << ":" << e.Line;
            firstDifference = s.str();
        }
    }
    EXPECT_GT(compared, 50);
    EXPECT_EQ(agreed, compared) << firstDifference;
}

} // namespace debug_data_writer_test
