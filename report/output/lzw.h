#pragma once
// LZW coder of the report outputs: 9- to 12-bit codes packed most significant bit first, clear
// code 256, end code 257, the width growing one code early. This is the form a PDF reader's
// LZWDecode filter reads (default EarlyChange), so the PDF writer can use it as it is.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Figures of the last call: elapsed time in days, source bytes per second (0 when no time was
// measured) and target size / source size (the target size itself for an empty source).
struct TLZWStat {
    double ElapsedTime = 0;
    double Throughput = 0;
    double SizeRatio = 0;
};
extern TLZWStat LZWEncodeStat;
extern TLZWStat LZWDecodeStat;

// A damaged stream: "LZWDecode: End of stream", "LZWDecode: code>=idxCodeTable" or
// "LZWDecode: code table overflow". The target then holds what was decoded before the fault (a
// reader of stored pictures uses that partial result).
class ELZWError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both append to `target`.
void LZWEncode(std::span<const uint8_t> source, std::vector<uint8_t>& target);
void LZWDecode(std::span<const uint8_t> source, std::vector<uint8_t>& target);

// The same on 8-bit strings.
std::string LZWEncode(const std::string& text);
std::string LZWDecode(const std::string& text);
