// Random input must never fault, and the parsers' state must stay small whatever arrives.
#include "serialui/escape_vt100.h"
#include "serialui/escape_vt52.h"

#include <gtest/gtest.h>
#include <random>

namespace escape_random_test {

using namespace serialui;

namespace {

// 10 MB: half uniform bytes, half drawn from the characters of control sequences with rare
// letters, so that long unfinished sequences occur too.
std::string randomStream() {
    std::mt19937 rng(20261212);
    std::string bytes(10u << 20, '\0');
    const std::string sequenceChars = "\033[;?0123456789#/";
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<size_t> pick(0, sequenceChars.size() - 1);
    std::uniform_int_distribution<int> rareLetter(0, 2000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if ((i >> 16) % 2 == 0)
            bytes[i] = static_cast<char>(anyByte(rng));
        else if (rareLetter(rng) == 0)
            bytes[i] = 'm';
        else
            bytes[i] = sequenceChars[pick(rng)];
    }
    return bytes;
}

// Returns how many sequences were given up at the length cap.
size_t feedRandom(TEscapeCodes& parser, const std::string& bytes) {
    size_t longest = 0, mostParams = 0, codes = 0, capped = 0;
    for (char c : bytes) {
        // The list is never cleared here: the parser alone must keep it bounded.
        if (parser.ProcessChar(c) == erCode) {
            ++codes;
            if (parser.Sequence().size() == TEscapeCodes::kMaxSequence)
                ++capped;
            const std::string reply = parser.EscCodeToStr(parser.Code(), &parser.Params());
            EXPECT_LE(reply.size(), 32u);
        }
        longest = std::max(longest, parser.Sequence().size());
        mostParams = std::max(mostParams, parser.Params().size());
    }
    EXPECT_LE(longest, TEscapeCodes::kMaxSequence);
    EXPECT_LE(mostParams, TEscapeCodes::kMaxSequence);
    EXPECT_GT(codes, 1000u);
    return capped;
}

} // namespace

TEST(EscapeRandomInput, BothParsersStayBounded) {
    const std::string bytes = randomStream();
    TEscapeCodesVT100 vt100;
    EXPECT_GT(feedRandom(vt100, bytes), 0u);
    TEscapeCodesVT52 vt52;
    EXPECT_EQ(feedRandom(vt52, bytes), 0u);
}

} // namespace escape_random_test
