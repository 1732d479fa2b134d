// The assembler listing and the CPU block from captured bytes: the window around the exception
// address, routine headers, the symbols and texts of operands, the end at unreadable memory,
// and the registers without a context.
#include "faultlog/core/assembler_text.h"
#include "faultlog/core/options.h"
#include "report_fixture.h"

#include <gtest/gtest.h>
#include <sstream>

namespace assembler_text_test {

using namespace faultlog;
using namespace report_fixture;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string listing(const TFixture& fixture, uint64_t address) {
    auto resolver = fixture.Resolver();
    return BuildAssemblerListing(*resolver, address, "Assembler Information").Text;
}

} // namespace

TEST(AssemblerListing, AnExceptionAtARoutinesFirstByteListsNothingBeforeIt) {
    TFixture fixture(code(0x110));
    const auto lines = linesOf(listing(fixture, code(0x110)));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "; Main.Run (Line=40 - Offset=0)");
    EXPECT_EQ(lines[1], "; " + std::string(lines[0].size() - 2, '-'));
    EXPECT_EQ(lines[2].substr(0, 29), "0000555555551110  push    rbp");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 17), "  ; <-- EXCEPTION");
    // No instruction of Save, which ends right before.
    for (const auto& line : lines) {
        if (line.rfind("0000", 0) == 0) {
            EXPECT_GE(std::stoull(line.substr(0, 16), nullptr, 16), code(0x110)) << line;
        }
    }
}

TEST(AssemblerListing, OperandsShowTheirRoutinesAndTheTextsTheyPointAt) {
    TFixture fixture(code(0x119));
    std::string text = listing(fixture, code(0x119));
    EXPECT_NE(text.find("0000555555551114  push    $55553000"), std::string::npos) << text;
    EXPECT_NE(text.find("; 'Request handler for the configur'...\r\n"), std::string::npos);
    // The comment the exception's line had already is followed by the mark.
    EXPECT_NE(text.find("0000555555551119  call    $0000555555551100"), std::string::npos);
    EXPECT_NE(text.find("  ; Main.TEditor.Save<-- EXCEPTION\r\n"), std::string::npos) << text;
    // A text shorter than 32 characters, ended by its zero.
    for (auto& b : fixture.Facts->Blocks)
        if (b.Role == TBlockRole::Dump)
            b.Bytes = {'S', 'h', 'o', 'r', 't', '\n', 0};
    text = listing(fixture, code(0x119));
    EXPECT_NE(text.find("; 'Short.'\r\n"), std::string::npos) << text;
}

TEST(AssemblerListing, TheListingEndsAtTheLastReadableByte) {
    // Moves of 5 bytes each, 20 bytes of them after the address, then nothing readable.
    constexpr uint64_t start = 0x40000000;
    TFaultFacts f;
    std::vector<uint8_t> moves;
    for (int i = 0; i < 16; ++i)
        moves.insert(moves.end(), {0xB8, static_cast<uint8_t>(i), 0, 0, 0});
    const uint64_t a = start + 60;
    f.Blocks.push_back(
        {TBlockRole::Code, 1, start, std::vector<uint8_t>(moves.begin(), moves.end())});
    f.Blocks.back().Bytes.resize(a + 20 - start);
    TLocationResolver resolver(std::make_shared<TFaultFacts>(f));
    const auto lines = linesOf(BuildAssemblerListing(resolver, a, "Assembler Information").Text);
    ASSERT_EQ(lines.size(), 10u + 1 + 3); // ten before (12 were there), the fault, three after
    EXPECT_EQ(lines[0].substr(0, 16), "000000004000000A");
    EXPECT_EQ(lines[10], "000000004000003C  mov     eax,$0000000C  ; <-- EXCEPTION");
    EXPECT_EQ(lines.back().substr(0, 16), "000000004000004B");

    // Nothing to list when the address cannot be read: no title either.
    const TAssemblerListing none = BuildAssemblerListing(resolver, a + 64, "Assembler Information");
    EXPECT_EQ(none.Title, "");
    EXPECT_EQ(none.Text, "");
}

TEST(CpuBlock, WithoutAContextEveryRegisterIsUnknown) {
    TFixture fixture;
    fixture.Facts->Registers.reset();
    auto resolver = fixture.Resolver();
    TMishapModuleOptions options("");
    const std::string text =
        BuildCpuText(options, std::nullopt, *resolver, kStackAddress, code(0x10C));
    const auto lines = linesOf(text);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Registers:");
    EXPECT_EQ(lines[2], "RAX: ????               RBX: ????            ");
    EXPECT_EQ(lines[6], "R8:  ????               R9:  ????            ");
    EXPECT_EQ(lines[10], "RIP: ????            ");
    EXPECT_EQ(GetRegisterText(std::nullopt, &platform::TRegisters::Rip), "????            ");
    // The dump is there all the same; without 128 bytes of stack it is not.
    EXPECT_NE(text.find("00007FFC00010008: 000055555555110A   000055555555111C: FF FF 5D C3"),
              std::string::npos)
        << text;
    EXPECT_EQ(BuildMemoryDump(*resolver, kStackAddress + 8 * 12, code(0x10C)), "");
    EXPECT_EQ(BuildMemoryDump(*resolver, kStackAddress, code(0x200)), "");
}

} // namespace assembler_text_test
