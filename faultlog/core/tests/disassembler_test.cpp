// The disassembler against objdump as an outside oracle (lengths and mnemonics over a hand-picked
// corpus and Lexmill's own code), and the texts it writes.
#include "faultlog/core/disassembler.h"
#include "platform/testing/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace disassembler_test {

using namespace faultlog;

namespace {

// Decodes the first instruction of the bytes and returns its text. The address matters for
// relative targets, which are printed as absolute ones; the length is handed out when the caller
// passes a pointer.
std::string textOf(std::vector<uint8_t> bytes, bool code64, uint64_t address = 0x1000,
                   int32_t* size = nullptr) {
    TDisAsm d(code64);
    int32_t n = 0;
    std::string text;
    d.Disassemble(bytes.data(), bytes.size(), address, n, text);
    if (size)
        *size = n;
    return text;
}

// One instruction as objdump sees it. The mnemonic field holds the whole text with prefixes and
// operands, which canonical later reduces to a name.
struct OracleLine {
    uint64_t offset = 0;
    size_t length = 0;
    std::string mnemonic;
};

// Collects a command's standard output. A pipe that cannot be opened gives an empty string and the
// exit status is not looked at, so callers have to notice missing output themselves.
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

// objdump's view of a raw code file: one line per instruction.
std::vector<OracleLine> objdumpLines(const std::string& file, bool code64) {
    // A raw file has no headers, so the machine has to be named and decoding starts at offset 0.
    // An x86 instruction has at most 15 bytes, so a width of 16 keeps each one on a single line; a
    // continuation line would be counted as an instruction of its own.
    const std::string command = std::string("objdump -D -b binary -m i386") +
                                (code64 ? ":x86-64" : "") + " -M intel --insn-width=16 " +
                                testing_support::shellQuoted(file) +
                                " 2>/dev/null";
    std::vector<OracleLine> lines;
    std::istringstream in(run(command));
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(":\t");
        if (colon == std::string::npos || line.rfind("   ", 0) == std::string::npos)
            continue;
        // A line such as "   3:", tab, "83 ec 10", tab, "sub    esp,0x10" gives offset 3, length 3
        // and the text after the second tab. Without a second tab the text stays empty, and the
        // comparison passes over that line.
        const auto tab = line.find('\t', colon + 2);
        OracleLine o;
        o.offset = std::stoull(line.substr(0, colon), nullptr, 16);
        const std::string bytes =
            line.substr(colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2);
        std::istringstream b(bytes);
        std::string byte;
        while (b >> byte)
            ++o.length;
        if (tab != std::string::npos)
            o.mnemonic = line.substr(tab + 1);
        lines.push_back(o);
    }
    return lines;
}

// Words in front of a mnemonic that are prefixes, in either tool's spelling.
bool isPrefixWord(const std::string& w) {
    static const char* words[] = {"lock", "rep",      "repe",    "repz",   "repne",  "repnz",
                                  "bnd",  "notrack",  "cs",      "ds",     "es",     "ss",
                                  "fs",   "gs",       "data16",  "addr32", "data32", "rex.W",
                                  "rex",  "xacquire", "xrelease"};
    for (const char* p : words)
        if (w == p)
            return true;
    // Covers the combined forms, such as rex.WB, without listing them.
    return w.rfind("rex.", 0) == 0;
}

// A mnemonic in one spelling: condition codes, string-instruction suffixes and a few names that
// the two tools spell differently.
std::string canonical(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    // The loop has no body: it stops with the first word that is no prefix in word, so "rep movsd"
    // goes on as "movsd". If the text holds nothing but prefixes, the failed read leaves the last
    // of them there.
    while (in >> word && isPrefixWord(word)) {
    }
    // 66 90: objdump spells the operand-size form of nop as the exchange it encodes.
    if (word == "xchg" && text.find("ax,ax") != std::string::npos &&
        text.find("eax") == std::string::npos)
        return "nop";
    // Several conditions have two or three names, and each group is brought to one: "jae" and
    // "jnc" both become "jnb". An ending that is not in the table, as in "jmp", leaves the word to
    // the steps below.
    static const std::map<std::string, std::string> conditions = {
        {"a", "nbe"}, {"ae", "nb"}, {"e", "z"},   {"ne", "nz"}, {"g", "nle"},
        {"ge", "nl"}, {"nae", "b"}, {"na", "be"}, {"c", "b"},   {"nc", "nb"},
        {"pe", "p"},  {"po", "np"}, {"nge", "l"}, {"ng", "le"}, {"nle", "nle"}};
    for (const char* stem : {"j", "set", "cmov", "fcmov"}) {
        const std::string s = stem;
        if (word.rfind(s, 0) == 0 && word.size() > s.size()) {
            const auto c = conditions.find(word.substr(s.size()));
            if (c != conditions.end())
                return s + c->second;
        }
    }
    // Drops the width letter where exactly one follows the stem, so "movsd" becomes "movs" but
    // "movsx" stays. The SSE movsd is shortened as well, which does no harm since both tools'
    // texts pass through here; a difference in width alone goes unnoticed, though.
    for (const char* stem : {"movs", "stos", "lods", "scas", "cmps", "ins", "outs"}) {
        const std::string s = stem;
        if (word.rfind(s, 0) == 0 && word.size() == s.size() + 1 &&
            std::string("bwdq").find(word.back()) != std::string::npos)
            return s;
    }
    static const std::map<std::string, std::string> names = {
        {"movabs", "mov"},   {"fwait", "wait"}, {"pushfq", "pushf"},   {"popfq", "popf"},
        {"pushfd", "pushf"}, {"popfd", "popf"}, {"retf", "ret"},       {"iretd", "iret"},
        {"cwde", "cwde"},    {"xlatb", "xlat"}, {"sysretq", "sysret"}, {"pushad", "pusha"},
        {"popad", "popa"},   {"iretq", "iret"}, {"enterq", "enter"},   {"leaveq", "leave"},
        {"retq", "ret"},     {"callq", "call"}, {"jmpq", "jmp"}};
    const auto n = names.find(word);
    return n == names.end() ? word : n->second;
}

// Totals over a whole run, with a description of the first difference alone, so that a failure on
// a large program stays readable.
struct Mismatch {
    int lengths = 0;
    int mnemonics = 0;
    std::string first;
};

// Walks the code with both tools; objdump's lines give the boundaries.
Mismatch compareWithObjdump(const std::vector<uint8_t>& code, bool code64) {
    // mkstemp writes the final name into this buffer, so it has to be a modifiable array and not a
    // pointer to a literal.
    char name[] = "/tmp/kx_disasm_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, code.data(), code.size()), static_cast<ssize_t>(code.size()));
    close(fd);
    const auto lines = objdumpLines(name, code64);
    unlink(name);
    // Without this check a missing objdump would give no lines, no differences and a passing test.
    EXPECT_FALSE(lines.empty());
    Mismatch m;
    TDisAsm d(code64);
    // Each instruction is decoded at the offset objdump reports and not at the end of our previous
    // one, so a wrong length is counted once and does not put the following lines out of step.
    for (const auto& line : lines) {
        if (line.mnemonic.empty() || line.mnemonic.find("(bad)") != std::string::npos)
            continue;
        int32_t size = 0;
        std::string text;
        // The rest of the code is passed, not just objdump's bytes, so that a length that comes
        // out too long shows as a difference. Offsets serve as addresses; they affect printed
        // targets but not the names compared.
        d.Disassemble(code.data() + line.offset, code.size() - line.offset, line.offset, size,
                      text);
        const bool lengthOk = static_cast<size_t>(size) == line.length;
        const bool nameOk = canonical(text) == canonical(line.mnemonic);
        m.lengths += !lengthOk;
        m.mnemonics += !nameOk;
        // Setting KX_DISASM_LIST in the environment prints each differing name, while the returned
        // text describes one difference.
        if (!nameOk && std::getenv("KX_DISASM_LIST"))
            std::printf("%s | %s\n", line.mnemonic.c_str(), text.c_str());
        if ((!lengthOk || !nameOk) && m.first.empty()) {
            std::ostringstream s;
            s << std::hex << line.offset << ": objdump " << line.length << " '" << line.mnemonic
              << "', ours " << std::dec << size << " '" << text << "'";
            m.first = s.str();
        }
    }
    return m;
}

// Reads byte values separated by blanks. A word that does not start as a hexadecimal number makes
// stoul throw, which fails the test.
std::vector<uint8_t> hexBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string b;
    while (in >> b)
        bytes.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
    return bytes;
}

} // namespace

// Relative targets count from the end of the instruction: E8 with FFFFFFFB at $1000 gives $1005 -
// 5 = $1000, and EB FE gives $1002 - 2 = $1000. One-byte displacements are shown with a sign, so
// F8 becomes -$08, while a four-byte one in 32-bit code is shown as its unsigned value. An opcode
// without its operand byte is written out as data.
TEST(Disassembler, TextsOf32BitCode) {
    struct Case {
        const char* bytes;
        const char* text;
        int size;
    } cases[] = {
        {"0F 0B", "ud2", 2},
        {"0F 01", "DB      $0F, $01  //", 2},
        {"66 B8 34 12", "mov     ax,$1234", 4},
        // base ebp with mod 0 is an absolute displacement
        {"8B 04 25 78 56 34 12", "mov     eax,dword ptr [$12345678]", 7},
        {"8B 04 AD 00 10 00 00", "mov     eax,dword ptr [$00001000+ebp*4]", 7},
        {"89 45 F8", "mov     [ebp-$08],eax", 3},
        {"8B 85 F8 FF FF FF", "mov     eax,dword ptr [ebp+$FFFFFFF8]", 6},
        {"C7 00 01 00 00 00", "mov     dword ptr [eax],$00000001", 6},
        {"8D 44 24 04", "lea     eax,[esp+$04]", 4},
        {"83 C4 F0", "add     esp,-$10", 3},
        {"FF 74 B0 0C", "push    dword ptr [eax+esi*4+$0C]", 4},
        {"64 8B 0D 00 00 00 00", "mov     ecx,dword ptr fs:[$00000000]", 7},
        {"E8 FB FF FF FF", "call    $00001000", 5},
        {"EB FE", "jmp     $00001000", 2},
        {"DD 45 F0", "fld     qword ptr [ebp-$10]", 3},
        {"DB 28", "fld     tbyte ptr [eax]", 2},
        {"F3 A5", "rep movsd", 2},
        {"F0 0F B1 0A", "lock cmpxchg [edx],ecx", 4},
        {"C3", "ret", 1},
        // the processor's lengths of the immediates of these three
        {"C2 08 00", "ret     $0008", 3},
        {"C8 10 00 01", "enter   $0010,$01", 4},
    };
    for (const auto& c : cases) {
        int32_t size = 0;
        EXPECT_EQ(textOf(hexBytes(c.bytes), false, 0x1000, &size), c.text) << c.bytes;
        EXPECT_EQ(size, c.size) << c.bytes;
    }
    int32_t size = 0;
    // For the far return the length alone is checked: one opcode byte and a two-byte immediate.
    textOf(hexBytes("CA 04 00"), false, 0x1000, &size);
    EXPECT_EQ(size, 3);
}

TEST(Disassembler, SixtyFourBitCodeShowsRipRelativeTargets) {
    // The displacement counts from the next instruction: $401000 + 7 + $10 = $401017. Unlike in
    // 32-bit code, a negative four-byte displacement is printed with its sign, as in the
    // -$00000100 further down.
    EXPECT_EQ(textOf(hexBytes("48 8B 05 10 00 00 00"), true, 0x401000),
              "mov     rax,qword ptr [$0000000000401017]");
    EXPECT_EQ(textOf(hexBytes("E8 00 00 00 00"), true, 0x401000), "call    $0000000000401005");
    EXPECT_EQ(textOf(hexBytes("48 83 EC 18"), true), "sub     rsp,+$18");
    EXPECT_EQ(textOf(hexBytes("48 8B 45 F8"), true), "mov     rax,qword ptr [rbp-$08]");
    EXPECT_EQ(textOf(hexBytes("48 89 84 24 00 FF FF FF"), true), "mov     [rsp-$00000100],rax");
    // The prefix 41 extends the register number, turning push rsp (54) into push r12.
    EXPECT_EQ(textOf(hexBytes("41 54"), true), "push    r12");
    EXPECT_EQ(textOf(hexBytes("F3 0F 1E FA"), true), "endbr64");
}

TEST(Disassembler, NotificationsGiveComments) {
    TDisAsm d(true);
    std::vector<uint64_t> calls, immediates;
    // The handler receives the computed target, $2000 + 5 + $0B = $2010, and the text it returns
    // is appended after a semicolon. The handler for immediates returns an empty text, and the
    // line then gets no comment. Both lists show that a handler ran once for its instruction and
    // not for the other.
    d.OnCallTarget = [&](uint64_t v) {
        calls.push_back(v);
        return std::string("TMainFrm.OpenFile");
    };
    d.OnImmediate = [&](uint64_t v) {
        immediates.push_back(v);
        return std::string();
    };
    const auto call = hexBytes("E8 0B 00 00 00");
    int32_t size = 0;
    std::string text;
    d.Disassemble(call.data(), call.size(), 0x2000, size, text);
    EXPECT_EQ(text, "call    $0000000000002010  ; TMainFrm.OpenFile");
    EXPECT_EQ(calls, std::vector<uint64_t>{0x2010});
    const auto mov = hexBytes("BF 78 56 34 12");
    d.Disassemble(mov.data(), mov.size(), 0x2000, size, text);
    EXPECT_EQ(text, "mov     edi,$12345678");
    EXPECT_EQ(immediates, std::vector<uint64_t>{0x12345678});
}

TEST(Disassembler, UnreadableOrCutCode) {
    // Both outputs start with values that differ from the expected ones, so the test sees that a
    // null address really resets them.
    int32_t size = -1;
    std::string text = "x";
    TDisAsm().Disassemble(nullptr, size, text);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(text.empty());
    // An instruction cut short is no instruction.
    const auto cut = hexBytes("E8 00 00");
    // The two calls report the same cut bytes differently: the text form steps over one byte, so a
    // listing can go on, while InstructionLength returns 0 for a caller that needs a whole
    // instruction.
    EXPECT_EQ(textOf(cut, true, 0, &size), "DB      $E8  //");
    EXPECT_EQ(size, 1);
    EXPECT_EQ(InstructionLength(cut.data(), cut.size()), 0u);
    // The ret after the call shows that the length covers the first instruction and not the
    // buffer.
    const auto full = hexBytes("E8 00 00 00 00 C3");
    EXPECT_EQ(InstructionLength(full.data(), full.size()), 5u);
    // The first instruction of a real function depends on the build, so any positive length will
    // do.
    EXPECT_EQ(InstructionLengthAt(reinterpret_cast<const void*>(&textOf)) > 0, true);
}

TEST(Disassembler, HandPickedCorpusAgreesWithObjdump) {
    // The instructions follow one another without gaps, and objdump finds the boundaries by
    // itself. A byte added or left out here shifts what comes after it, so new instructions have
    // to be complete.
    const std::string corpus32 =
        "55 8B EC 83 EC 10 53 56 57 8B 45 08 8B 4D 0C 03 C1 89 45 FC 66 B8 34 12 "
        "0F B6 45 FF 0F BF C8 0F AF C1 69 C0 10 01 00 00 6B C0 05 F7 D8 F7 7D F8 "
        "D1 E0 C1 E8 04 D3 E0 0F 84 10 00 00 00 74 05 E8 00 00 00 00 FF 15 00 20 40 00 "
        "FF 24 85 00 30 40 00 8D 04 40 A1 00 40 40 00 A3 00 40 40 00 "
        "C6 05 00 40 40 00 01 80 38 00 81 38 00 00 01 00 83 38 01 F6 00 01 F7 00 00 00 01 00 "
        "D9 45 F8 DD 5D F0 DE C9 D9 E8 DF E0 9B DB E3 F3 A4 F3 AB F2 AE FC FD "
        "0F 31 0F A2 0F C8 C8 10 00 01 C2 08 00 CA 04 00 CB C9 5F 5E 5B 8B E5 5D C3 "
        "0F 6F C1 0F 7F 00 0F EF C0 0F 77 64 A1 00 00 00 00 66 89 08 26 8B 07 "
        "9C 9D 60 61 98 99 CC CD 80 F4 90 87 D1 0F 94 C0 0F 4F C1 0F 0B";
    const auto m32 = compareWithObjdump(hexBytes(corpus32), false);
    EXPECT_EQ(m32.lengths, 0) << m32.first;
    EXPECT_EQ(m32.mnemonics, 0) << m32.first;

    // A separate corpus is needed because the same bytes mean different things: 48 is an
    // instruction of its own in 32-bit code and a prefix for 64-bit operands here. It covers such
    // prefixes, addresses relative to rip, long forms of nop, SSE and one VEX instruction.
    const std::string corpus64 =
        "F3 0F 1E FA 55 48 89 E5 41 57 41 56 53 48 83 EC 28 48 8B 05 10 00 00 00 "
        "48 8D 3D 20 00 00 00 E8 00 00 00 00 FF 15 00 10 00 00 FF 25 00 10 00 00 "
        "48 B8 88 77 66 55 44 33 22 11 49 89 C7 4C 8B 7C 24 08 66 0F 1F 44 00 00 "
        "66 2E 0F 1F 84 00 00 00 00 00 0F 1F 40 00 64 48 8B 04 25 28 00 00 00 "
        "F3 0F 10 45 F0 F2 0F 11 45 E8 66 0F EF C0 0F 28 C1 C5 F9 6F 07 48 98 48 99 "
        "F3 48 AB 48 0F AF C1 4D 85 C0 0F 85 00 01 00 00 75 F0 C3";
    const auto m64 = compareWithObjdump(hexBytes(corpus64), true);
    EXPECT_EQ(m64.lengths, 0) << m64.first;
    EXPECT_EQ(m64.mnemonics, 0) << m64.first;
}

TEST(Disassembler, LexmillCodeAgreesWithObjdump) {
    // The program must have been built before this test runs; KX_BINARY_DIR comes from the build.
    const std::string lexmill = std::string(KX_BINARY_DIR) + "/lexmill/Lexmill";
    char name[] = "/tmp/kx_text_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // The file is needed for its unique name; objcopy opens it again by that name and fills it
    // with the bare bytes of the section.
    close(fd);
    const std::string command = "objcopy -O binary --only-section=.text " +
                                testing_support::shellQuoted(lexmill) + " " + name;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(name, std::ios::binary);
    // The stream buffer iterator delivers each byte as it is, whereas formatted reading would skip
    // the ones that look like white space. The extra parentheses keep the line from being read as
    // a function declaration.
    std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), {});
    unlink(name);
    // Guards against a section that came out empty or nearly so, on which the comparison would say
    // little.
    ASSERT_GT(code.size(), 4096u);
    const auto m = compareWithObjdump(code, true);
    EXPECT_EQ(m.lengths, 0) << m.first;
    EXPECT_EQ(m.mnemonics, 0) << m.first;
}

} // namespace disassembler_test
