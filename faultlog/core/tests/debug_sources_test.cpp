// The readers of debug files beside a module (map, TD32, JDBG) on small hand-made files, the
// DWARF reader on this test program itself (against addr2line), and damaged data of each.
#include "faultlog/core/debug_sources.h"
#include "faultlog/core/modules_list.h"
#include "platform/process_info.h"
#include "platform/testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

// Outside the test namespace: the test reads its plain name.
__attribute__((noinline)) int kxKnownFunction(int x) {
    return x * 3 + 1;
}

// A call made from inside a standard library routine inlined into kxCallsThroughALibrary.
uintptr_t kxCalledFrom = 0;
// Must not be inlined, or level 0 would give the return address of the function around it. The
// value is the address just after the call instruction.
__attribute__((noinline)) void kxNoteCaller(int) {
    kxCalledFrom = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
}
// Counts from this line to the std::for_each call two lines below. Nothing, not even a comment,
// may be put between the two, or the expected line number is wrong.
constexpr int kxLibraryCallLine = __LINE__ + 2;
__attribute__((noinline)) void kxCallsThroughALibrary(const std::vector<int>& values) {
    std::for_each(values.begin(), values.end(), kxNoteCaller);
}

namespace debug_sources_test {

using namespace faultlog;

namespace {
constexpr uintptr_t kModule = 0x400000;
uintptr_t code(uint64_t r) {
    return kModule + 0x1000 + r;
}

// Owns a new folder for one test and deletes it with its contents at the end. mkdtemp writes the
// random part into its argument, hence the writable array and not a literal.
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/kx_sources_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

const char* kMap = R"(
 Start         Length     Name                   Class
 0001:00401000 000002000H .text                  CODE
 0002:00403000 000000100H .data                  DATA

Detailed map of segments

 0001:00000000 00000100 C=CODE     S=.text    G=(none)   M=System   ACBP=A9
 0001:00000100 00000200 C=CODE     S=.text    G=(none)   M=Unit1    ACBP=A9
 0002:00000000 00000010 C=DATA     S=.data    G=DGROUP   M=Unit1    ACBP=A9

  Address         Publics by Name

 0001:00000110       Unit1.TForm1.Button1Click

  Address         Publics by Value

 0001:00000000       System.Move
 0001:00000100       Unit1.TForm1.Create
 0001:00000110       Unit1.TForm1.Button1Click
 0002:00000004       Unit1.Form1


Line numbers for Unit1(Unit1.pas) segment .text

    20 0001:00000100    21 0001:00000104    30 0001:00000110    31 0001:00000118
    32 0001:00000108    33 0001:00000120

Line numbers for System(System.pas) segment .text

   100 0001:00000000
)";

struct Bytes {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void at32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Writes seven bits to a byte, low bits first, with the high bit set on all but the last:
    // 0x100 becomes 0x80 0x02, and 0x7FFFFFFF takes five bytes.
    void value(uint32_t v) {
        while (v >= 0x80) {
            u8(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<uint8_t>(v));
    }
    std::string str() const { return std::string(b.begin(), b.end()); }
};

// Packed 6-bit name text.
void packed(Bytes& out, const std::string& text) {
    std::vector<uint32_t> codes;
    for (char c : text)
        codes.push_back(c >= '0' && c <= '9'   ? c - '0' + 1
                        : c >= 'A' && c <= 'Z' ? c - 'A' + 11
                        : c >= 'a' && c <= 'z' ? c - 'a' + 37
                                               : 63);
    codes.push_back(0);
    while (codes.size() % 4)
        codes.push_back(0);
    for (size_t i = 0; i < codes.size(); i += 4) {
        const uint32_t bits =
            codes[i] | codes[i + 1] << 6 | codes[i + 2] << 12 | codes[i + 3] << 18;
        out.u8(static_cast<uint8_t>(bits));
        out.u8(static_cast<uint8_t>(bits >> 8));
        out.u8(static_cast<uint8_t>(bits >> 16));
    }
}

// Builds a whole JDBG file: a 36-byte header, the names, then tables of units, routines and lines.
// Table entries hold steps from the entry before, and 0x7FFFFFFF ends a table. The table offsets
// go into the header last, once the places are known. They are unaligned there, so they are
// patched byte by byte.
std::vector<uint8_t> jdbg(bool checksum) {
    Bytes d;
    d.u32(0x4742444A);
    d.u8(1);
    while (d.b.size() < 36)
        d.u8(0);
    // Names: "Unit1" packed at 0, "Button1Click" with the XOR form at 8, "@Init" at 30.
    const size_t names = d.b.size();
    packed(d, "Unit1");
    while (d.b.size() - names < 8)
        d.u8(0);
    d.u8(1);
    for (char c : std::string("Button1Click"))
        d.u8(static_cast<uint8_t>(c ^ 0xAA));
    d.u8(0);
    while (d.b.size() - names < 30)
        d.u8(0);
    d.u8(2);
    packed(d, "Init");
    const size_t units = d.b.size();
    d.value(0x100);
    d.value(0);
    d.value(0x7FFFFFFF);
    const size_t procs = d.b.size();
    d.value(0x100);
    d.value(0);
    d.value(8);
    // The second routine is at 0x100 + 0x20 = 0x120, in the same unit, with its name at 8 + 22 =
    // 30, where "@Init" lies.
    d.value(0x20);
    d.value(0);
    d.value(22);
    d.value(0x7FFFFFFF);
    const size_t lines = d.b.size();
    d.value(0x100);
    d.value(50);
    d.value(0x10);
    d.value(2);
    d.value(0x7FFFFFFF);
    // The reader refuses a length that is not a multiple of 4, and the checksum loop below reads
    // four bytes at a time.
    while (d.b.size() % 4)
        d.u8(0);
    d.at32(9, static_cast<uint32_t>(units));
    d.at32(13, static_cast<uint32_t>(procs));
    d.at32(17, static_cast<uint32_t>(lines));
    d.at32(21, static_cast<uint32_t>(names));
    if (checksum) {
        // Set before the search because this byte is itself part of the words summed.
        d.b[33] = 1;
        // Solve stored = ror(sum of words - stored, 8) by trying: words hold the stored value
        // unaligned, so search the value that satisfies it.
        for (uint32_t guess = 0;; ++guess) {
            d.at32(29, guess);
            uint32_t sum = 0;
            for (size_t i = 0; i < d.b.size(); i += 4)
                sum += uint32_t{d.b[i]} | uint32_t{d.b[i + 1]} << 8 | uint32_t{d.b[i + 2]} << 16 |
                       uint32_t{d.b[i + 3]} << 24;
            sum -= guess;
            if (((sum >> 8) | (sum << 24)) == guess)
                break;
            if (guess == 0xFFFF) {
                d.b[33] = 0; // no small solution: leave it unchecked
                break;
            }
        }
    }
    return d.b;
}

// Builds a TD32 file: a signature, four blocks and, last, the directory that tells where each
// block lies. Name indices count from 1, so 2 is TForm1.Button1Click and 3 is Unit1.pas.
// headerSize changes only the size that the directory header claims; the header written is 16
// bytes long either way.
std::vector<uint8_t> td32(uint16_t headerSize = 16) {
    Bytes d;
    d.u8('F');
    d.u8('B');
    d.u8('0');
    d.u8('9');
    d.u32(0); // directory offset, set below
    // names
    const size_t names = d.b.size();
    d.u32(4);
    for (const char* n : {"Unit1", "TForm1.Button1Click", "Unit1.pas", "Other"}) {
        d.u8(static_cast<uint8_t>(std::strlen(n)));
        for (const char* c = n; *c; ++c)
            d.u8(static_cast<uint8_t>(*c));
        d.u8(0);
    }
    const size_t namesSize = d.b.size() - names;
    // module 1: one segment, name index 1
    const size_t module = d.b.size();
    d.u16(0);
    d.u16(0);
    d.u16(1);
    d.u16(0x5643);
    d.u16(1);
    d.u16(0);
    d.u32(0x100);
    d.u32(0x100);
    d.u32(1);
    const size_t moduleSize = d.b.size() - module;
    // symbols: one global procedure at 0x110, size 0x20, name index 2
    const size_t symbols = d.b.size();
    d.u32(1);
    // The record's length without this field: 2 + 12 + 4 + 4 + 4 + 4 + 2 + 4 + 1 + 4 = 41. A field
    // added below must be counted here too.
    d.u16(41);
    d.u16(0x0205);
    for (int i = 0; i < 3; ++i)
        d.u32(0);
    d.u32(0x20);
    d.u32(0);
    d.u32(0);
    d.u32(0x110);
    d.u16(1);
    d.u32(0);
    d.u8(0);
    d.u32(2);
    const size_t symbolsSize = d.b.size() - symbols;
    // source module: one file, one segment, lines 30 at 0x110, 31 at 0x118, 40 at 0x200
    const size_t source = d.b.size();
    d.u16(1);
    d.u16(1);
    // Offsets in this block count from its own start. The fields up to the file record fill
    // exactly 16 bytes, and the record's 20 bytes then reach 36, so the padding loops add nothing
    // as long as the fields stay as they are.
    d.u32(16); // file record at +16
    d.u32(0x100);
    d.u32(0x200);
    // file record (at +12... padded to +16)
    while (d.b.size() - source < 16)
        d.u8(0);
    d.u16(1);
    d.u16(0);
    d.u32(36); // line block at +36
    d.u32(0x100);
    d.u32(0x200);
    d.u32(3); // name index of "Unit1.pas"
    while (d.b.size() - source < 36)
        d.u8(0);
    d.u16(1);
    d.u16(3);
    d.u32(0x110);
    d.u32(0x118);
    d.u32(0x200);
    d.u16(30);
    d.u16(31);
    d.u16(40);
    const size_t sourceSize = d.b.size() - source;
    // directory
    const size_t directory = d.b.size();
    d.at32(4, static_cast<uint32_t>(directory));
    d.u16(headerSize);
    d.u16(12);
    d.u32(4);
    d.u32(0);
    d.u32(0);
    auto entry = [&d](uint16_t type, size_t at, size_t size) {
        d.u16(type);
        d.u16(1);
        d.u32(static_cast<uint32_t>(at));
        d.u32(static_cast<uint32_t>(size));
    };
    entry(0x130, names, namesSize);
    entry(0x120, module, moduleSize);
    entry(0x125, symbols, symbolsSize);
    entry(0x127, source, sourceSize);
    return d.b;
}

// Appends by the count read, so zero bytes in the output survive. If the pipe can't be opened the
// result is empty, and the command's exit status is dropped.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    size_t n;
    while (pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    if (pipe)
        pclose(pipe);
    return out;
}
} // namespace

TEST(DebugSources, MapFile) {
    TempFolder t;
    t.write("mod.map", kMap);
    // Only the module's path is given; the map is found beside it under the same name with another
    // ending. mod.so itself does not exist in the folder.
    TMHDebugInfoMap map(kModule, t.path + "/mod.so");
    ASSERT_TRUE(map.InitializeSource());
    ASSERT_TRUE(map.IsValid());
    TMHLocationInfo info;
    ASSERT_TRUE(map.GetLocationInfo(code(0x11A), info));
    EXPECT_EQ(info.UnitName, "Unit1");
    EXPECT_EQ(info.ProcedureName, "Unit1.TForm1.Button1Click");
    EXPECT_EQ(info.LineNumber, 31);
    EXPECT_EQ(info.ProcOffsetLine, 1);
    EXPECT_EQ(info.SourceName, "Unit1.pas");
    ASSERT_TRUE(map.GetLocationInfo(code(0x10), info));
    EXPECT_EQ(info.UnitName, "System");
    EXPECT_EQ(info.LineNumber, 0) << "a block below the previous address is refused";
    // Past every segment of segment 1: nothing.
    EXPECT_FALSE(map.GetLocationInfo(code(0x400), info));
    // The pair whose address went down was refused and marks its unit.
    TMHMapScanner scanner(kMap);
    EXPECT_EQ(scanner.LinkerBugUnit(), "Unit1");
    EXPECT_GE(scanner.RejectedLines(), 1);
    int32_t line = 0;
    uint64_t offset = 0;
    ASSERT_TRUE(scanner.FindLine(0x10A, line, offset));
    EXPECT_EQ(line, 21);
    // No map beside the module.
    TMHDebugInfoMap none(kModule, t.path + "/other.so");
    EXPECT_FALSE(none.InitializeSource());
}

TEST(DebugSources, JdbgData) {
    for (bool checksum : {false, true}) {
        TMHBinDebugScanner s(jdbg(checksum));
        ASSERT_TRUE(s.ValidFormat());
        EXPECT_EQ(s.ModuleNameFromAddr(0x110), "Unit1");
        EXPECT_EQ(s.ProcNameFromAddr(0x110), "Unit1.Button1Click");
        EXPECT_EQ(s.ProcNameFromAddr(0x125), "Unit1.@Init");
        int32_t line = 0;
        ASSERT_TRUE(s.LineNumberFromAddr(0x112, line));
        EXPECT_EQ(line, 52);
        EXPECT_FALSE(s.LineNumberFromAddr(0x50, line));
    }
    auto bad = jdbg(false);
    bad.push_back(0);
    EXPECT_FALSE(TMHBinDebugScanner(bad).ValidFormat()) << "length not a multiple of 4";
    bad = jdbg(false);
    bad[4] = 2;
    EXPECT_FALSE(TMHBinDebugScanner(bad).ValidFormat());
    bad = jdbg(false);
    // The stored checksum counts only when this flag is set, and jdbg(false) leaves both at zero,
    // so the flag has to be raised as well as the value changed.
    bad[33] = 1;
    bad[29] ^= 0x55;
    EXPECT_FALSE(TMHBinDebugScanner(bad).ValidFormat()) << "checksum";

    TempFolder t;
    const auto bytes = jdbg(false);
    // The only file in the folder, so the source can come from nothing but the JDBG data. It is
    // asked with loaded addresses, while the scanner above takes offsets within the segment.
    t.write("mod.jdbg", std::string(bytes.begin(), bytes.end()));
    auto source = CreateDebugInfoSource(kModule, t.path + "/mod.so");
    ASSERT_TRUE(source);
    TMHLocationInfo info;
    ASSERT_TRUE(source->GetLocationInfo(code(0x112), info));
    EXPECT_EQ(info.UnitName, "Unit1");
    EXPECT_EQ(info.LineNumber, 52);
}

TEST(DebugSources, Td32Data) {
    TMHTD32InfoScanner s(td32());
    ASSERT_TRUE(s.Valid());
    TMHLocationInfo info;
    ASSERT_TRUE(s.Find(0x11A, info));
    EXPECT_EQ(info.UnitName, "Unit1");
    EXPECT_EQ(info.ProcedureName, "TForm1.Button1Click");
    EXPECT_EQ(info.LineNumber, 31);
    EXPECT_EQ(info.ProcOffsetLine, 1);
    EXPECT_EQ(info.SourceName, "Unit1.pas");
    EXPECT_FALSE(s.Find(0x300, info));
    // A directory header of another size makes the data invalid, without a failure.
    EXPECT_FALSE(TMHTD32InfoScanner(td32(12)).Valid());

    TempFolder t;
    const auto bytes = td32();
    t.write("mod.tds", std::string(bytes.begin(), bytes.end()));
    auto source = CreateDebugInfoSource(kModule, t.path + "/mod.so");
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->GetLocationInfo(code(0x11A), info));
    EXPECT_EQ(info.LineNumber, 31);
}

TEST(DebugSources, DwarfOfThisProgramAsAddr2lineSees) {
    KX_NEEDS_LINE_TABLES();
    const auto module = platform::moduleOfAddress(reinterpret_cast<const void*>(&kxKnownFunction));
    ASSERT_TRUE(module);
    auto source = CreateDebugInfoSource(module->Base, module->Path);
    ASSERT_TRUE(source);
    TMHLocationInfo info;
    const auto address = reinterpret_cast<uintptr_t>(&kxKnownFunction);
    ASSERT_TRUE(source->GetLocationInfo(address, info));
    EXPECT_EQ(info.ProcedureName, "kxKnownFunction");
    std::ostringstream command;
    // addr2line works on the file and does not know where it was loaded, so it gets the address
    // less the module's base. With -C it prints the parameter list too, which the reader's name
    // leaves out.
    command << "addr2line -f -C -e " << testing_support::shellQuoted(module->Path) << " 0x"
            << std::hex << (address - module->Base);
    const std::string out = run(command.str());
    const auto newline = out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(out.substr(0, newline), "kxKnownFunction(int)");
    // "file:line", maybe followed by " (discriminator n)"; the file's path may hold spaces.
    std::string place = out.substr(newline + 1, out.find('\n', newline + 1) - newline - 1);
    if (const size_t note = place.find(" (discriminator"); note != std::string::npos)
        place.resize(note);
    // Split at the last colon, as the path may hold others. Both paths are normalised so that
    // parts such as "a/../" make no difference.
    EXPECT_EQ(std::filesystem::path(place.substr(0, place.rfind(':'))).lexically_normal(),
              std::filesystem::path(info.SourceName).lexically_normal());
    EXPECT_EQ(std::atoi(place.c_str() + place.rfind(':') + 1), info.LineNumber);
    EXPECT_FALSE(source->GetLocationInfo(module->Base + module->Size + 0x100000, info));
    // Registration keeps a source for a module without module data.
    TMishapModulesList list;
    TMishapModuleInfo* r = list.ModuleByAddress(address);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->OtherDebugData && r->OtherDebugData->Source);
}

TEST(DebugSources, ALibraryRoutineInlinedIsNamedByTheCodeThatCallsIt) {
#ifndef __OPTIMIZE__
    GTEST_SKIP() << "optimised builds only: the others inline nothing";
#endif
    KX_NEEDS_LINE_TABLES();
    // One element makes kxNoteCaller run once. With an empty list kxCalledFrom would stay 0 and
    // there would be no call to look up.
    kxCallsThroughALibrary({1});
    const auto module = platform::moduleOfAddress(reinterpret_cast<const void*>(kxCalledFrom));
    ASSERT_TRUE(module);
    auto source = CreateDebugInfoSource(module->Base, module->Path);
    ASSERT_TRUE(source);
    TMHLocationInfo info;
    // The call instruction, one byte before the address it returns to.
    ASSERT_TRUE(source->GetLocationInfo(kxCalledFrom - 1, info));
    EXPECT_EQ(std::filesystem::path(info.SourceName).filename(), "debug_sources_test.cpp")
        << info.SourceName;
    // The call itself belongs to std::for_each in a library header; the reader has to climb out of
    // the inlined routine to the line in this file that uses it.
    EXPECT_EQ(info.LineNumber, kxLibraryCallLine);
    EXPECT_EQ(info.ProcedureName, "kxCallsThroughALibrary");

    EXPECT_TRUE(IsSystemHeader("/usr/include/x86_64-linux-gnu/bits/stdio2.h"));
    EXPECT_TRUE(IsSystemHeader("/usr/include/c++/12/bits/stl_algo.h"));
    EXPECT_FALSE(IsSystemHeader("/usr/src/kanterix/lexmill/main.cpp"));
    EXPECT_FALSE(IsSystemHeader("/home/u/kanterix/include/x.h"));
}

TEST(DebugSources, DamagedDataStaysInBounds) {
    std::mt19937 random(112);
    const std::vector<std::vector<uint8_t>> wholes = {
        jdbg(false), jdbg(true), td32(), std::vector<uint8_t>(kMap, kMap + std::strlen(kMap))};
    for (size_t w = 0; w < wholes.size(); ++w) {
        const auto& whole = wholes[w];
        // Picks the reader by position in wholes: 0 and 1 are JDBG, 2 is TD32 and the last is map
        // text, so the order of that list matters. Results are ignored; a fault would show as a
        // crash or an exception.
        auto probe = [w](const std::vector<uint8_t>& bytes) {
            TMHLocationInfo info;
            int32_t line = 0;
            if (w < 2) {
                TMHBinDebugScanner s(bytes);
                s.ProcNameFromAddr(0x110);
                s.LineNumberFromAddr(0x110, line);
            } else if (w == 2) {
                TMHTD32InfoScanner(bytes).Find(0x110, info);
            } else {
                TMHMapScanner s(std::string(bytes.begin(), bytes.end()));
                uint64_t o;
                s.FindLine(0x110, line, o);
            }
        };
        // The step grows with the length: each cut is tried up to 32 bytes, where the headers lie,
        // while around 320 bytes the step is 11.
        for (size_t length = 0; length < whole.size(); length += 1 + length / 32)
            probe(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        for (int run = 0; run < 400; ++run) {
            auto bytes = whole;
            for (int k = 0; k < 3; ++k)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            probe(bytes);
        }
    }
}

} // namespace debug_sources_test
