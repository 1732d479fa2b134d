// The reader of the library's own debug data, on small hand-made data: record forms, names of
// every version, nesting, the last block, line offsets; exported-routine lengths; damaged data.
#include "faultlog/core/base64.h"
#include "faultlog/core/cipher.h"
#include "faultlog/core/debug_data.h"
#include "faultlog/core/modules_list.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace debug_data_test {

using namespace faultlog;

namespace {
constexpr uintptr_t kBase = 0x10000000;
// Offsets in the debug data count from 0x1000 past the module's base, so code(0x100) is
// 0x10001100.
uintptr_t code(uint32_t offset) {
    return kBase + 0x1000 + offset;
}

// Builds debug data byte by byte, low byte first. The version picks how names are coded here and
// which record forms the reader expects. A test writes the number of units, then opens each with
// unit(), adds records and closes it with endUnit().
struct Data {
    uint16_t version;
    std::string password;
    std::vector<uint8_t> bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // Writes a byte with the length in the low 7 bits and, in bit 7, whether another piece
    // follows, then the coded text. A piece must stay within 127 bytes, since a length of 128
    // would read as that flag. Empty text is the length byte alone and is not enciphered.
    void piece(const std::string& text, bool more) {
        std::vector<uint8_t> b(text.begin(), text.end());
        if (version < 500) {
            for (auto& c : b)
                c ^= 0x62;
        } else if (!b.empty()) {
            SetCipherKey(password);
            EncryptBuffer(b.data(), b.data(), b.size());
        }
        u8(static_cast<uint8_t>(b.size() | (more ? 0x80 : 0)));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    void name(const std::string& text) { piece(text, false); }
    // A unit whose records follow; returns where its length goes.
    size_t unit(const std::string& unitName, int32_t firstLine, uint32_t start, uint32_t size) {
        name(unitName);
        u32(static_cast<uint32_t>(firstLine));
        u32(start);
        u32(size);
        // An index and not a pointer, because records appended later may move the vector's
        // storage. The zero written next holds the place until endUnit() fills in the length.
        const size_t at = bytes.size();
        u32(0);
        return at;
    }
    void endUnit(size_t at) {
        // Counts the record bytes without the 4 bytes of the length field itself, so a unit
        // without records gets 0.
        const uint32_t length = static_cast<uint32_t>(bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    // Record forms.
    void small(uint32_t d, int l) { u8(static_cast<uint8_t>(((d - 1) << 1) | ((l - 1) << 6))); }
    // Bit 0 is set here and clear in small(). Bits 2 to 4 hold d - 1 and bits 5 to 7 hold l - 1,
    // so both must be 1 to 8: d = 4 and l = 3 give 1 | 12 | 64 = 0x4D. In small() d may go up to
    // 32, but l only to 4.
    void smallNamed(uint32_t d, int l, const std::string& n) {
        u8(static_cast<uint8_t>(1 | ((d - 1) << 2) | ((l - 1) << 5)));
        name(n);
    }
    // Bit 2 says that a name follows. There are 7 bits for d - 1 and 5 for l - 1, so d may be 1 to
    // 128 and l 1 to 32; word(100, 20) stores 0x9E33. A larger d would spill into the line bits.
    void word(uint32_t d, int l, const std::string* n = nullptr) {
        u16(static_cast<uint16_t>(3 | (n ? 4 : 0) | ((d - 1) << 4) | ((l - 1) << 11)));
        if (n)
            name(*n);
    }
    // The upper 12 of the 28 bits of x hold the address step less one, the lower 16 the signed
    // line step less one. An upper part of 0xFFF means no address step, so 0x0FFFFFFF moves
    // neither address nor line and serves to name the current position.
    void dword(uint32_t x, const std::string* n = nullptr) {
        u32(0xB | (n ? 4 : 0) | (x << 4));
        if (n)
            name(*n);
    }
};

TMishapModuleInfo module(const Data& d, bool passwordValid = true,
                         const std::string& password = "") {
    TMishapModuleInfo m;
    m.Handle = kBase;
    m.DataVersion = d.version;
    m.DebugData = d.bytes;
    m.PasswordValid = passwordValid;
    m.Password = password;
    return m;
}

// Code of the fake module for the prologue test.
struct FakeCode {
    std::map<uintptr_t, std::vector<uint8_t>> at;
    // A read succeeds only if it lies wholly inside one stored range; otherwise out is left
    // untouched. The lambda captures this, so the FakeCode must outlive the reader.
    TCodeReader reader() const {
        return [this](uintptr_t address, void* out, size_t length) {
            for (const auto& [start, bytes] : at)
                if (address >= start && address + length <= start + bytes.size()) {
                    std::memcpy(out, bytes.data() + (address - start), length);
                    return true;
                }
            return false;
        };
    }
};

// Returns the location even when the lookup fails, so a test that needs to know must pass found.
// The default reader refuses each read, which leaves the routine's code bytes unknown.
TMishapDebugInfo lookup(
    const TMishapModuleInfo& m, uintptr_t address, bool* found = nullptr,
    const TCodeReader& reader = [](uintptr_t, void*, size_t) { return false; }) {
    TMishapDebugInfo e;
    const bool f = GetDebugDataLocation(m, address, e, reader);
    if (found)
        *found = f;
    return e;
}
} // namespace

TEST(DebugData, RecordFormsLinesAndNames) {
    Data d{6101, "secret", {}};
    d.u32(1);
    const size_t u = d.unit("main_window.cpp", 10, 0x100, 0x200);
    const std::string create = "TMainFrm.Create";
    d.dword(0x0FFFFFFF, &create);         // zero-length, names the start
    d.small(16, 2);                       // 0x100..0x10F line 10
    d.word(100, 20);                      // 0x110..0x173 line 12
    d.smallNamed(4, 3, "TMainFrm.Close"); // 0x174..0x177 line 32
    d.endUnit(u);
    const auto m = module(d, true, "secret");
    bool found = false;
    auto e = lookup(m, code(0x100), &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(e.Detail, ddSourceCode);
    EXPECT_EQ(e.UnitName, "main_window.cpp");
    EXPECT_EQ(e.ClassName, "TMainFrm");
    EXPECT_EQ(e.ProcName, "Create");
    EXPECT_EQ(e.Line, 10);
    EXPECT_EQ(lookup(m, code(0x10F)).Line, 10);
    EXPECT_EQ(lookup(m, code(0x110)).Line, 12);
    EXPECT_EQ(lookup(m, code(0x177)).Line, 32);
    // After the last record: the last block with the last line and the new routine.
    e = lookup(m, code(0x2FF));
    EXPECT_EQ(e.Line, 35);
    EXPECT_EQ(e.ProcName, "Close");
    // Outside the unit.
    lookup(m, code(0x300), &found);
    EXPECT_FALSE(found);
    lookup(m, code(0xFF), &found);
    EXPECT_FALSE(found);
}

TEST(DebugData, FourByteFormsByVersion) {
    // From 423 on, an upper part of 0xFFE announces two more 16-bit words with the line and
    // address steps, each less one. In 422 it is an ordinary step of 0xFFE + 1 = 4095, so the same
    // record leads to different addresses.
    for (uint16_t version : {422, 423}) {
        Data d{version, "", {}};
        d.u32(0); // the routine block of 405..499, skipped
        d.u32(1);
        const size_t u = d.unit("Unit1", 100, 0, 0x10000);
        d.dword(0x0FFEFFFE); // 422: address delta 4095, line delta -1
        if (version >= 423) {
            d.u16(9);   // line delta 10
            d.u16(299); // address delta 300
        }
        d.small(1, 1);
        d.endUnit(u);
        const auto m = module(d);
        if (version == 422) {
            EXPECT_EQ(lookup(m, code(4094)).Line, 100);
            EXPECT_EQ(lookup(m, code(4095)).Line, 99);
            EXPECT_EQ(lookup(m, code(4096)).Line, 100);
        } else {
            EXPECT_EQ(lookup(m, code(299)).Line, 100);
            EXPECT_EQ(lookup(m, code(300)).Line, 110);
        }
        EXPECT_EQ(lookup(m, code(0)).UnitName, "Unit1.pas");
    }
    // X >> 16 = 0xFFF: the line moves, the address does not: an empty block.
    Data d{500, "", {}};
    d.u32(1);
    const size_t u = d.unit("U.pas", 5, 0, 0x100);
    d.small(8, 1);
    d.dword((0xFFFu << 16) | 4); // line +5
    d.small(8, 1);
    d.endUnit(u);
    const auto m = module(d);
    EXPECT_EQ(lookup(m, code(7)).Line, 5);
    EXPECT_EQ(lookup(m, code(8)).Line, 11);
    EXPECT_EQ(lookup(m, code(16)).Line, 12);
}

TEST(DebugData, NamesOfEveryVersion) {
    // Before 500: XOR 0x62; unit names without a dot get ".pas".
    {
        Data d{450, "", {}};
        d.u32(0); // the routine block of 405..499, skipped
        d.u32(1);
        const size_t u = d.unit("Forms", 1, 0, 0x10);
        d.smallNamed(1, 1, "@Init");
        d.endUnit(u);
        const auto e = lookup(module(d), code(5));
        EXPECT_EQ(e.UnitName, "Forms.pas");
        EXPECT_EQ(e.ProcName, "_Init");
    }
    // 500 without a valid password: "?" and base64, and "p" inserted into the unit name.
    {
        Data d{500, "right", {}};
        d.u32(1);
        const size_t u = d.unit("Abc", 1, 0, 0x10);
        d.smallNamed(1, 1, "xyz");
        d.endUnit(u);
        // Three enciphered bytes become four base64 characters. With "?" the routine name has 5,
        // and the unit name with its extra "p" has 6.
        const auto e = lookup(module(d, false), code(0));
        ASSERT_EQ(e.ProcName.size(), 5u);
        EXPECT_EQ(e.ProcName[0], '?');
        EXPECT_EQ(e.UnitName[1], 'p');
        EXPECT_EQ(e.UnitName.size(), 6u);
    }
    // 502 on: continued names are joined with "."; a leading "." takes the unit's last class.
    {
        Data d{6101, "", {}};
        d.u32(1);
        const size_t u = d.unit("", 1, 0, 0x40);
        // Written by hand because dword() can add only a name of one piece.
        d.u32(0xB | 4 | (0x0FFFFFFFu << 4));
        d.piece("TForm1", true);
        d.piece("Show", false);
        d.small(8, 1);
        d.smallNamed(8, 1, ".Hide");
        d.endUnit(u);
        const auto m = module(d);
        auto e = lookup(m, code(0));
        EXPECT_EQ(e.ClassName, "TForm1");
        EXPECT_EQ(e.ProcName, "Show");
        EXPECT_EQ(e.UnitName, "");
        e = lookup(m, code(0x20));
        EXPECT_EQ(e.ClassName, "TForm1");
        EXPECT_EQ(e.ProcName, "Hide");
    }
}

TEST(DebugData, InnermostUnitWins) {
    Data d{6101, "", {}};
    d.u32(3);
    size_t u = d.unit("outer.cpp", 1, 0, 0x100);
    d.small(32, 1);
    d.endUnit(u);
    // Lies inside outer.cpp at 0x40 to 0x4F. It has no records, so the whole unit is one block on
    // its first line, 50.
    u = d.unit("inner.h", 50, 0x40, 0x10);
    d.endUnit(u);
    u = d.unit("after.cpp", 7, 0x200, 0x10);
    d.endUnit(u);
    const auto m = module(d);
    EXPECT_EQ(lookup(m, code(0x10)).UnitName, "outer.cpp");
    EXPECT_EQ(lookup(m, code(0x45)).UnitName, "inner.h");
    EXPECT_EQ(lookup(m, code(0x45)).Line, 50);
    // Past the inner unit but still in the outer one: the unit with the nearest start below an
    // address need not be the one that holds it.
    EXPECT_EQ(lookup(m, code(0x80)).UnitName, "outer.cpp");
    EXPECT_EQ(lookup(m, code(0x205)).UnitName, "after.cpp");
}

TEST(DebugData, LineOffsetFromTheRoutinesFirstLine) {
    struct Case {
        const char* name;
        std::vector<uint8_t> prologue;
        int offset;
    } cases[] = {
        {"Run", {0x55, 0x8B, 0xEC}, 3},
        {"Run", {0x53}, 3},
        {"Run", {0xF3, 0x0F, 0x1E, 0xFA, 0x55, 0x48, 0x89, 0xE5}, 3},
        {"Run", {0x90}, 4},
        {"Initialization", {0x90}, 3},
        {"Finalization", {0x55, 0x8B, 0xEC}, 4},
    };
    for (const auto& c : cases) {
        Data d{6101, "", {}};
        d.u32(1);
        const size_t u = d.unit("a.cpp", 20, 0, 0x100);
        d.small(4, 1);
        d.smallNamed(4, 1, c.name); // the routine starts at 8, line 22
        d.word(16, 3);              // 8..23 line 22, then 25
        d.endUnit(u);
        FakeCode fake;
        fake.at[code(8)] = c.prologue;
        // FakeCode refuses a read that runs past its range, so short prologues are padded to let
        // reads of up to 8 bytes succeed.
        fake.at[code(8)].resize(8, 0x90);
        TMishapDebugInfo e;
        ASSERT_TRUE(GetDebugDataLocation(module(d), code(30), e, fake.reader()));
        EXPECT_EQ(e.Line, 25);
        EXPECT_EQ(e.LineOffset, c.offset) << c.name << " " << int(c.prologue[0]);
    }
    // Before the first named record the offset is 0.
    Data d{6101, "", {}};
    d.u32(1);
    const size_t u = d.unit("a.cpp", 20, 0, 0x100);
    d.small(4, 1);
    d.endUnit(u);
    EXPECT_EQ(lookup(module(d), code(2)).LineOffset, 0);
}

TEST(DebugData, ExportedRoutines) {
    // A "routine" of this test program: ret at the end.
    static const uint8_t routine[] = {0x55, 0x48, 0x89, 0xE5, 0x66, 0x90, 0x5D, 0xC3, 0xCC};
    // The array is read in place. The length includes the final instruction, so the ret at index 7
    // gives 8.
    EXPECT_EQ(GetRoutineLength(reinterpret_cast<uintptr_t>(routine)), 8u);
    static const uint8_t retImm[] = {0x90, 0x66, 0xC2, 0x08, 0x00};
    EXPECT_EQ(GetRoutineLength(reinterpret_cast<uintptr_t>(retImm)), 5u);
    // When no end turns up within the limit, here 4 bytes, the length falls back to 1, the same as
    // for a zero address.
    EXPECT_EQ(GetRoutineLength(reinterpret_cast<uintptr_t>(routine), 4), 1u);
    EXPECT_EQ(GetRoutineLength(0), 1u);

    TMishapModuleInfo m;
    m.Functions = {{"data_item", 0x1000, 1},
                   {"_ZN8TMainFrm4ShowEv", reinterpret_cast<uintptr_t>(routine), 0},
                   {"far", reinterpret_cast<uintptr_t>(routine) + 0x1000, 5}};
    size_t index = 99;
    // The upper bound is inclusive: start 0x1000 with length 1 matches 0x1001 but not 0x1002.
    // Starting index at 99 proves that a hit writes it.
    EXPECT_TRUE(FindExportByAddress(0x1001, m, index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(FindExportByAddress(0x1002, m, index));
    EXPECT_TRUE(FindExportByAddress(reinterpret_cast<uintptr_t>(routine) + 7, m, index));
    EXPECT_EQ(index, 1u);
    // The entry was given length 0; the lookup measures such a routine and stores the result in
    // the list, so it changes m.
    EXPECT_EQ(m.Functions[1].Length, 8u);
    TMishapDebugInfo e;
    ASSERT_TRUE(ExportNameToLocation(m.Functions[index].Name, e));
    EXPECT_EQ(e.Detail, ddProcedure);
    EXPECT_EQ(e.ClassName, "TMainFrm");
    EXPECT_EQ(e.ProcName, "Show");
    // e still holds TMainFrm from the call before, so this also checks that a plain name clears
    // the class.
    ASSERT_TRUE(ExportNameToLocation("write", e));
    EXPECT_EQ(e.ClassName, "");
    EXPECT_EQ(e.ProcName, "write");
}

TEST(DebugData, QualifiedNames) {
    // The class is the last qualifier before the routine: outer namespaces fall away and an
    // unnamed one counts as none, but a routine directly in ns gets "ns". Separators inside
    // template arguments must not split the name, and the signs in operator() and operator< must
    // not be taken for an argument list or a template.
    struct Case {
        const char* name;
        const char* cls;
        const char* routine;
    } cases[] = {
        {"_ZN8faultlog7TDisAsm11DisassembleEPKvRiRNSt7__cxx1112basic_stringIcSt11char_"
         "traitsIcESaIcEEE",
         "TDisAsm", "Disassemble"},
        {"_ZNSt6vectorIiSaIiEE9push_backERKi", "vector<int, std::allocator<int> >", "push_back"},
        {"_ZN12_GLOBAL__N_14helpEv", "", "help"},
        {"_ZN1AclEv", "A", "operator()"},
        {"_ZN1AltERKS_", "A", "operator<"},
        {"main", "", "main"},
        // Parts the compiler split off a plain routine carry its name.
        {"__wrap_main.cold", "", "__wrap_main"},
        {"fill.part.0", "", "fill"},
        {"_ZNSt6vectorIiSaIiEE12emplace_backIJiEEERiDpOT_", "vector<int, std::allocator<int> >",
         "emplace_back<int>"},
        {"_ZThn16_N8TMainFrmD1Ev", "TMainFrm", "~TMainFrm"},
        {"_ZN1AnwEm", "A", "operator new"},
        // A template's return type is in its name, however short.
        {"_ZN12_GLOBAL__N_11fIiEEvv", "", "f<int>"},
        // A routine that returns a pointer to a function.
        {"_ZN2ns4bindIPFiiEEET_PKc", "ns", "bind<int (*)(int)>"},
    };
    for (const auto& c : cases) {
        std::string cls, routine;
        SplitQualifiedRoutine(DemangledRoutineName(c.name), cls, routine);
        EXPECT_EQ(cls, c.cls) << c.name;
        EXPECT_EQ(routine, c.routine) << c.name;
    }
}

TEST(DebugData, DamagedDataIsNotFound) {
    Data d{6101, "", {}};
    d.u32(2);
    size_t u = d.unit("a.cpp", 1, 0, 0x100);
    d.small(4, 1);
    d.smallNamed(4, 1, "T.Run");
    d.word(100, 3);
    d.endUnit(u);
    u = d.unit("b.cpp", 1, 0x100, 0x100);
    // The long form, with steps of 2 lines and 3 bytes from 423 on. Read as 422, the two words
    // after it count as records of their own.
    d.dword(0x0FFEFFFE);
    d.u16(1);
    d.u16(2);
    d.endUnit(u);
    std::mt19937 random(49);
    for (uint16_t version : {422, 450, 500, 6101}) {
        // The bytes were built for 6101, so older versions also read them with the wrong name
        // coding and record rules. No result is checked in these loops: what counts is that the
        // reader returns for cut and altered data instead of crashing or throwing. The fixed seed
        // repeats the same damage on each run.
        for (size_t length = 0; length < d.bytes.size(); ++length) {
            TMishapModuleInfo m;
            m.Handle = kBase;
            m.DataVersion = version;
            m.DebugData = std::vector<uint8_t>(d.bytes.begin(), d.bytes.begin() + length);
            for (uint32_t at : {0u, 8u, 0x50u, 0x150u}) {
                TMishapDebugInfo e;
                GetDebugDataLocation(m, code(at), e,
                                     [](uintptr_t, void*, size_t) { return false; });
            }
        }
        for (int run = 0; run < 300; ++run) {
            auto bytes = d.bytes;
            for (int k = 0; k < 4; ++k)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            TMishapModuleInfo m;
            m.Handle = kBase;
            m.DataVersion = version;
            m.DebugData = bytes;
            TMishapDebugInfo e;
            GetDebugDataLocation(m, code(random() % 0x200), e,
                                 [](uintptr_t, void*, size_t) { return false; });
        }
    }
    TMishapModuleInfo none;
    TMishapDebugInfo e;
    EXPECT_FALSE(GetDebugDataLocation(none, 0x1234, e));
}

} // namespace debug_data_test
