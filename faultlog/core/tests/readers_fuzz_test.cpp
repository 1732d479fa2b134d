// Damaged input for every reader of the core: cut at every length and flipped at random, always
// within bounds (the sanitizer build watches the reads).
#include "faultlog/core/module_data.h"
#include "faultlog/core/version.h"
#include "faultlog/core/virtual_file.h"
#include "options_fixtures.h"

#include <gtest/gtest.h>
#include <random>

namespace readers_fuzz_test {

using namespace faultlog;

namespace {
// Damages valid input and hands it to the readers of options streams, module data, deflated blocks
// and shared options. Each test first builds bytes that are whole, then cuts them, flips bits or
// lets a stored length lie. Many calls have no expected result: returning without a crash or a
// read out of bounds is the pass. Where a result is checked, it is that the reader refuses, or
// yields no more than its input or limit allows. Generators have fixed seeds, so a failing run can
// be repeated.
constexpr uintptr_t kOtherModule = 0x7FAB20000000;

std::vector<uint8_t> moduleData(uint16_t version) {
    TModuleDataContent c;
    c.Version = version;
    // From 6000 on the current writer makes the options; older layouts come from the fixtures, as
    // the writer is not asked for them.
    c.OptionsStream = version >= 6000 ? TMishapModuleOptions("").StreamBytes()
                                      : options_fixtures::oldStream(version);
    c.DebugData = std::vector<uint8_t>(300, 0xAB);
    c.Symbols = {{1, 2, 3}};
    return BuildModuleData(c);
}

// Inverts one random bit per round. The same bit may be hit twice and so restored, which means
// count is the most that can differ. An empty vector ends the loop before the modulo by zero.
void flip(std::vector<uint8_t>& bytes, std::mt19937& random, int count) {
    for (int i = 0; i < count && !bytes.empty(); ++i)
        bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
}
} // namespace

TEST(DamagedInput, OptionsStreamsOfEveryLayout) {
    std::mt19937 random(47);
    for (uint16_t version : {300, 402, 420, 421, 454, 5000, 6101}) {
        const auto whole = version == 6101 ? TMishapModuleOptions("").StreamBytes()
                                           : options_fixtures::oldStream(version);
        // Tries each length up to 64, then takes growing steps to save time: from 640 the next
        // length is 651. The full length may be stepped over.
        for (size_t length = 0; length <= whole.size(); length += 1 + length / 64) {
            // The cut gets a vector of its own, so reading past it leaves the allocation and the
            // sanitizer can see it.
            const std::vector<uint8_t> cut(whole.begin(),
                                           whole.begin() + static_cast<std::ptrdiff_t>(length));
            TMishapModuleOptions o("");
            TByteReader r(cut);
            o.LoadFromStream(r, version);
            // A cut stream has to be used up; with the whole stream, bytes may be left over.
            EXPECT_TRUE(r.AtEnd() || length == whole.size());
        }
        for (int run = 0; run < 200; ++run) {
            auto bytes = whole;
            flip(bytes, random, 1 + run % 8);
            TMishapModuleOptions o("");
            TByteReader r(bytes);
            o.LoadFromStream(r, version);
        }
    }
    // A count of filters no stream could hold.
    TByteWriter w;
    for (int i = 0; i < 200; ++i)
        w.U8(0);
    w.I32(INT32_MAX);
    TMishapModuleOptions o("");
    TByteReader r(w.Data());
    o.LoadFromStream(r, 6101);
}

TEST(DamagedInput, ModuleDataOfEveryLayout) {
    std::mt19937 random(4747);
    for (uint16_t version : {430, 454, 5000, 6101}) {
        const auto whole = moduleData(version);
        // The undamaged data must parse first, or the cuts below would prove nothing.
        ASSERT_TRUE(ParseModuleData(whole, false, true)) << version;
        for (size_t length = 0; length < whole.size(); ++length) {
            const std::span<const uint8_t> cut(whole.data(), length);
            const auto read = ParseModuleData(cut, false, true);
            if (read && read->DebugData) {
                EXPECT_LE(read->DebugData->size(), length);
            }
            ModuleDataSymbols(cut);
            ParseModuleData(cut, true, true);
        }
        for (int run = 0; run < 300; ++run) {
            auto bytes = whole;
            flip(bytes, random, 1 + run % 4);
            ParseModuleData(bytes, false, run % 2 == 0);
            ModuleDataSymbols(bytes);
        }
    }
}

TEST(DamagedInput, ZlibOutputIsCapped) {
    const std::vector<uint8_t> zeros(1 << 20, 0);
    const auto packed = Deflate(zeros);
    ASSERT_LT(packed.size(), 4096u);
    std::vector<uint8_t> out;
    // A megabyte of zeros packs into less than 4096 bytes, so the limit has to apply to the
    // output. Going over it fails and leaves nothing behind, not the first 1000 bytes.
    EXPECT_FALSE(InflateCapped(packed, 1000, out));
    EXPECT_TRUE(out.empty());
    // The limit is inclusive: output of exactly that size is accepted.
    EXPECT_TRUE(InflateCapped(packed, zeros.size(), out));
    EXPECT_EQ(out.size(), zeros.size());
    // The limit is large enough here; the missing end of the stream is what makes it fail.
    EXPECT_FALSE(InflateCapped(std::span<const uint8_t>(packed.data(), packed.size() / 2),
                               zeros.size(), out));
    EXPECT_FALSE(InflateCapped({}, 10, out));
}

// The debug block: a length, that many bytes and whatever follows them, inflated whole.
TEST(DamagedInput, LengthPrefixedBlocks) {
    auto block = [](uint32_t length, size_t have, size_t after) {
        TByteWriter w;
        w.U32(length);
        for (size_t i = 0; i < have + after; ++i)
            w.U8(static_cast<uint8_t>(i * 7));
        return Deflate(w.Data());
    };
    // The stored length and the bytes present are set apart so that they can disagree. In "bytes
    // after past the cap" the length 50 fits into 100, but 50 + 60 bytes do not, so trailing bytes
    // count too. The last row's limit of 8 GiB lies above 0xFFFFFFF0, so the refusal must come
    // from the missing data.
    const struct {
        const char* what;
        uint32_t length;
        size_t have, after, limit;
        bool read;
    } cases[] = {
        {"exact", 5, 5, 0, 100, true},
        {"bytes after the data", 5, 5, 3, 100, true},
        {"none", 0, 0, 0, 100, true},
        {"larger than one buffer", 300000, 300000, 10, 1 << 20, true},
        {"length past the data", 9, 5, 0, 100, false},
        {"length past the cap", 500, 500, 0, 100, false},
        {"bytes after past the cap", 50, 50, 60, 100, false},
        {"a length too large to be real", 0xFFFFFFF0, 10, 0, size_t{1} << 33, false},
    };
    for (const auto& c : cases) {
        // Starts with a leftover byte, so a refused block must clear the output and an empty one
        // must replace it.
        std::vector<uint8_t> out{9};
        const auto packed = block(c.length, c.have, c.after);
        EXPECT_EQ(InflateLengthPrefixed(packed, c.limit, out), c.read) << c.what;
        if (c.read) {
            ASSERT_EQ(out.size(), c.length) << c.what;
            for (size_t i = 0; i < out.size(); i += 997)
                EXPECT_EQ(out[i], static_cast<uint8_t>(i * 7)) << c.what;
        } else {
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
    // Cut anywhere, or only the length's first bytes.
    const auto packed = block(5, 5, 0);
    std::vector<uint8_t> out;
    // Stops one short of the full size, so even a block lacking just its last byte must be
    // refused.
    for (size_t cut = 0; cut < packed.size(); ++cut)
        EXPECT_FALSE(InflateLengthPrefixed(std::span(packed.data(), cut), 100, out)) << cut;
    EXPECT_FALSE(InflateLengthPrefixed(Deflate(std::vector<uint8_t>{5, 0}), 100, out));
}

TEST(DamagedInput, SharedOptionsBlocks) {
    std::mt19937 random(470);
    TByteWriter w;
    w.U8(1);
    TMishapModuleOptions("").SaveToStream(w);
    for (int run = 0; run < 100; ++run) {
        auto bytes = w.Data();
        // At least one byte stays, because bytes[0] is written below.
        bytes.resize(1 + random() % bytes.size());
        flip(bytes, random, 3);
        // Set again after the flips, which may have hit it, so the damage stays in the options
        // behind the first byte.
        bytes[0] = 1;
        TVirtualFile file = CreateVirtualFile(kOtherModule, bytes.size());
        ASSERT_TRUE(file);
        std::memcpy(file.Data, bytes.data(), bytes.size());
        TMishapModuleOptionsEx o("");
        o.ModuleHandle = kOtherModule;
        o.LoadSharedData();
        // Removed in each round, since creating the same module's file again while it exists would
        // give the old one with its old size.
        DeleteVirtualFile(file);
    }
    // A block whose stored size claims more than the object holds.
    TVirtualFile file = CreateVirtualFile(kOtherModule, 8);
    const uint32_t huge = 0x7FFFFFFF;
    // The stored size is kept in the four bytes before Data.
    std::memcpy(file.Data - 4, &huge, 4);
    TVirtualFile reader = CreateVirtualFile(kOtherModule, 0);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader.DataSize, 8u); // what the object holds
    DeleteVirtualFile(reader);
    DeleteVirtualFile(file);
}

} // namespace readers_fuzz_test
