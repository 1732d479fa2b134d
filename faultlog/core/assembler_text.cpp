/*
 * Builds the assembler listing and the CPU block of a report from the memory the resolver holds.
 * BuildAssemblerListing first finds a start from which decoding lands on the exception address,
 * then decodes forward with symbol callbacks, puts source headers between the instructions, and at
 * the end cuts and aligns the collected lines. BuildCpuText prints the registers through
 * GetRegisterText and appends BuildMemoryDump. Memory that can't be read gives a shorter or empty
 * result, not an error.
 */
#include "faultlog/core/assembler_text.h"

#include "faultlog/core/call_stack.h"
#include "faultlog/core/disassembler.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/report_text.h"
#include "faultlog/core/text_helpers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace faultlog {
namespace {

// A distance in bytes: the search for a start and the end of the listing both stay within 70 bytes
// of the address, whatever the instruction count.
constexpr uint64_t kListingReach = 70;
constexpr int kInstructionsAround = 10;
constexpr size_t kMaxInstructionBytes = 15;
constexpr size_t kMaxPushedText = 32;

// The procedure text of a location: unit without extension, class and routine, the non-empty
// ones joined by ".".
std::string procedureText(const TMishapDebugInfo& e) {
    // The unit "src/main.cpp" with class "TFoo" and routine "Run" gives "main.TFoo.Run", and
    // without a class "main.Run". Only the part after the last dot is cut, so "a.b.cpp" keeps
    // "a.b".
    std::string unit = ExtractFileName(e.UnitName);
    if (const auto dot = unit.rfind('.'); dot != std::string::npos)
        unit.resize(dot);
    std::string text;
    const std::string* parts[] = {&unit, &e.ClassName, &e.ProcName};
    for (const std::string* part : parts) {
        if (part->empty())
            continue;
        if (!text.empty())
            text += ".";
        text += *part;
    }
    return text;
}

bool located(const TMishapDebugInfo& e) {
    // Relies on the order of the detail values: one outside this range counts as having no routine
    // or line to show.
    return e.Detail >= ddProcedure && e.Detail <= ddSourceCode;
}

// The length of the instruction at `address`; a byte that is no instruction counts as one.
size_t lengthAt(const TFactsMemory& memory, uint64_t address) {
    uint8_t bytes[kMaxInstructionBytes];
    const size_t known = memory.ReadPrefix(address, bytes, sizeof bytes);
    const size_t length = known ? InstructionLength(bytes, known, true) : 0;
    // Never 0, so the loops that add this length always move on, even over bytes that can't be
    // read.
    return length ? length : 1;
}

bool knownByte(const TFactsMemory& memory, uint64_t address) {
    uint8_t b;
    return memory.Read(address, &b, 1);
}

std::string hex2(uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

} // namespace

TAssemblerListing BuildAssemblerListing(TLocationResolver& resolver, uint64_t a,
                                        const std::string& title) {
    const TFactsMemory& memory = resolver.Memory();
    uint8_t probe[4];
    // The first test keeps a - 70 from wrapping below zero. The second makes sure the address
    // itself is readable, so both scans below end on a readable byte.
    if (a < kListingReach || !memory.Read(a, probe, sizeof probe))
        return {};

    // The start: the first readable byte from 70 before, then the first start from which the
    // instructions land exactly on the address.
    uint64_t start = a - kListingReach;
    while (start < a && !knownByte(memory, start))
        ++start;
    // Undone by the increment that opens each round, so the first candidate is the byte just
    // found.
    --start;
    int before = 0;
    // x86 code can't be decoded reliably backwards, so each byte is tried as a start. If decoding
    // steps from a - 1 to a + 2, it has jumped over the address and the next byte is tried. The
    // loop ends at the latest with start equal to a, where the count before it is 0.
    for (;;) {
        ++start;
        uint64_t at = start;
        before = 0;
        while (at < a) {
            at += lengthAt(memory, at);
            ++before;
        }
        if (at == a)
            break;
    }
    // With 18 instructions before the address, the first 8 are skipped and 10 remain.
    for (; before > kInstructionsAround; --before)
        start += lengthAt(memory, start);
    // The end: the last readable byte up to 70 after.
    uint64_t end = a + kListingReach;
    while (end > a && !knownByte(memory, end))
        --end;

    TDisAsm disassembler(true);
    auto symbol = [&resolver, &memory](uint64_t value) -> std::string {
        TMishapDebugInfo e;
        // The jump thunk is followed first, so a call through a stub is labelled with the routine
        // it reaches.
        resolver.FillDebugInfo(memory.FollowJumpThunk(value), 0, e, 0, 0);
        if (!located(e))
            return {};
        std::string text = procedureText(e);
        if (e.LineOffset > 1)
            text += " (Line=" + std::to_string(e.Line) + ")";
        return text;
    };
    disassembler.OnJumpTarget = symbol;
    disassembler.OnCallTarget = symbol;
    disassembler.OnValue32 = symbol;
    // An immediate that points at text: the text's first characters.
    disassembler.OnImmediate = [&memory](uint64_t value) -> std::string {
        std::string text;
        bool ended = false;
        // At most 32 characters are shown. The bytes "abc" and a zero become 'abc'; a text that
        // reaches the limit or unreadable memory before its zero byte ends in "...". A zero or
        // unreadable first byte gives no note at all.
        for (size_t i = 0; i < kMaxPushedText; ++i) {
            uint8_t b = 0;
            if (!memory.Read(value + i, &b, 1))
                break;
            if (b == 0) {
                ended = true;
                break;
            }
            text += b < 32 ? '.' : static_cast<char>(b);
        }
        if (text.empty())
            return {};
        return "'" + text + "'" + (ended ? "" : "...");
    };

    std::vector<std::string> lines;
    size_t widest = 0;
    int after = 0;
    std::string lastProcedure, lastLine;
    size_t procedureStart = 0;
    for (uint64_t at = start; at <= end;) {
        uint8_t bytes[kMaxInstructionBytes];
        const size_t known = memory.ReadPrefix(at, bytes, sizeof bytes);
        if (known == 0)
            break;
        int32_t size = 0;
        std::string text;
        disassembler.Disassemble(bytes, known, at, size, text);
        if (size <= 0)
            size = 1;
        if (at > a)
            ++after;
        std::string line = AddressText(at) + "  " + text;
        // Measured without the comment and before the exception mark is added, because this width
        // later sets the comment column.
        widest = std::max(widest, Trim(line.substr(0, line.find(';'))).size());
        if (at == a) {
            if (line.find("  ; ") == std::string::npos)
                line += "  ; ";
            line += "<-- EXCEPTION";
        }

        TMishapDebugInfo e;
        resolver.FillDebugInfo(at, 0, e, 0, 0);
        std::string header;
        if (located(e)) {
            // The trailing blank parts the name from the bracket when both go into one header, as
            // in "main.Run (Line=12 - Offset=3)".
            const std::string procedure = procedureText(e) + " ";
            const std::string lineText =
                "Line=" + std::to_string(e.Line) + " - Offset=" + std::to_string(e.LineOffset);
            if (procedure != lastProcedure) {
                header = procedure;
                lastProcedure = procedure;
                // Where the last routine header at or before the address begins, taken before its
                // ";" separator is added. A routine that starts later doesn't move it, so the cut
                // below keeps the exception's own header.
                if (at <= a)
                    procedureStart = lines.size();
            }
            if (lineText != lastLine) {
                header += header.empty() ? lineText : "(" + lineText + ")";
                lastLine = lineText;
            }
        }
        if (!header.empty()) {
            if (!lines.empty())
                lines.push_back(";");
            lines.push_back("; " + header);
            lines.push_back("; " + std::string(header.size(), '-'));
        }
        lines.push_back(line);
        if (after >= kInstructionsAround || (at > a && bytes[0] >= 0xC2 && bytes[0] <= 0xCB))
            break;
        at += static_cast<uint64_t>(size);
        if (at < static_cast<uint64_t>(size))
            break; // wrapped
    }

    // From the exception's routine on; comments in one column.
    lines.erase(lines.begin(),
                lines.begin() + static_cast<long>(std::min(procedureStart, lines.size())));
    if (!lines.empty() && lines.front() == ";")
        lines.erase(lines.begin());
    const size_t column = widest + 2;
    for (std::string& line : lines) {
        // With a widest instruction of 40 the column is 42: a mark added after 30 characters has
        // its semicolon at 32 and is moved to 42. Header lines begin with their semicolon and stay
        // as they are.
        const auto semicolon = line.find(';');
        if (semicolon != std::string::npos && semicolon > 1 && semicolon < column)
            line = PadRight(line.substr(0, semicolon), column) + line.substr(semicolon);
    }

    TAssemblerListing listing;
    size_t width = title.size() + 1;
    for (const std::string& line : lines) {
        width = std::max(width, line.size());
        listing.Text += line + "\r\n";
    }
    listing.Title = title + ":\r\n" + std::string(width, '-');
    return listing;
}

std::string GetRegisterText(const std::optional<platform::TRegisters>& context,
                            uint64_t platform::TRegisters::*reg) {
    if (!context)
        return PadRight("????", kAddressDigits);
    return AddressText((*context).*reg);
}

std::string BuildMemoryDump(const TLocationResolver& resolver, uint64_t stack, uint64_t a) {
    const TFactsMemory& memory = resolver.Memory();
    uint64_t words[16];
    uint8_t bytes[256];
    if (!memory.Read(stack, words, sizeof words) || !memory.Read(a, bytes, sizeof bytes))
        return {};
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Each row pairs one 8-byte stack word with 16 dump bytes: row 3 shows stack + 24 beside a
        // + 48.
        text += AddressText(stack + 8 * static_cast<uint64_t>(i)) + ": " + AddressText(words[i]) +
                "   " + AddressText(a + 16 * static_cast<uint64_t>(i)) + ": ";
        const uint8_t* row = bytes + 16 * i;
        for (int k = 0; k < 16; ++k)
            text += hex2(row[k]) + " ";
        text += " ";
        for (int k = 0; k < 16; ++k)
            text += row[k] < 32 || row[k] > 126 ? '.' : static_cast<char>(row[k]);
        text += "\r\n";
    }
    return text;
}

std::string BuildCpuText(const TMishapModuleOptions& options,
                         const std::optional<platform::TRegisters>& context,
                         const TLocationResolver& resolver, uint64_t stackPosition, uint64_t a) {
    using R = platform::TRegisters;
    struct TNamed {
        const char* Name;
        uint64_t R::*Field;
    };
    static const TNamed registers[] = {
        {"RAX", &R::Rax}, {"RBX", &R::Rbx}, {"RCX", &R::Rcx}, {"RDX", &R::Rdx}, {"RSI", &R::Rsi},
        {"RDI", &R::Rdi}, {"RBP", &R::Rbp}, {"RSP", &R::Rsp}, {"R8", &R::R8},   {"R9", &R::R9},
        {"R10", &R::R10}, {"R11", &R::R11}, {"R12", &R::R12}, {"R13", &R::R13}, {"R14", &R::R14},
        {"R15", &R::R15}, {"RIP", &R::Rip},
    };
    // Two registers a line, in the columns of "RAX: <16 digits>   RBX: <16 digits>".
    const size_t registerLine = 5 + kAddressDigits + 3 + 5 + kAddressDigits;
    std::string text =
        options.GetCustomizedTexts(141) + ":\r\n" + std::string(registerLine, '-') + "\r\n";
    const size_t count = sizeof registers / sizeof *registers;
    for (size_t i = 0; i < count; i += 2) {
        text += PadRight(std::string(registers[i].Name) + ":", 5) +
                GetRegisterText(context, registers[i].Field);
        // The table has 17 entries, so the last line holds RIP alone.
        if (i + 1 < count)
            text += "   " + PadRight(std::string(registers[i + 1].Name) + ":", 5) +
                    GetRegisterText(context, registers[i + 1].Field);
        text += "\r\n";
    }
    // The stack column: "<address>: <value>", then three blanks; the dump column after it.
    const size_t stackColumn = kAddressDigits + 2 + kAddressDigits;
    // Address, ": ", sixteen groups of two digits and a blank, one more blank, sixteen characters:
    // 83 with 16 address digits. It must match the rows of BuildMemoryDump, or the dashes no
    // longer fit the dump.
    const size_t dumpColumn = kAddressDigits + 2 + 16 * 3 + 1 + 16;
    // When the dump comes back empty, the headings and dashes still appear.
    text += "\r\n" + PadRight(options.GetCustomizedTexts(142) + ":", stackColumn + 3) +
            options.GetCustomizedTexts(143) + ":\r\n" + std::string(stackColumn, '-') + "   " +
            std::string(dumpColumn, '-') + "\r\n" + BuildMemoryDump(resolver, stackPosition, a);
    return text;
}

} // namespace faultlog
