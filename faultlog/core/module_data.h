#pragma once
// Module data: what the library's build step puts into a module that carries the library. It
// lives in the module's file as the non-allocated ELF section ".mhdata" (older builds appended it
// to the end of the file instead). Layout, little-endian:
//   magic (4), version word (2), eight header bytes (8; the build date-time as a double, UTC),
//   from version 6000 on two more bytes (the leak catcher's switches and its defer flag);
//   from version 500 on: symbol table (uint32 length, 9-byte records: id, offset from the
//   module's base, size), options block (uint32 length, zlib of the options stream), check
//   value (4 bytes enciphered under the debug-data password), debug block (zlib of a uint32
//   length and the debug data);
//   versions 450 to 499: one zlib block of the options stream, a uint32 length and the debug
//   data; below 450 the same uncompressed.
// Everything read from it is untrusted: every length is checked, zlib output is capped.
#include "faultlog/core/date_time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace faultlog {

inline constexpr char kModuleDataSection[] = ".mhdata";
// Caps of what is believed: the section, one options stream, the debug data.
constexpr size_t kMaxModuleData = size_t{64} << 20;
constexpr size_t kMaxOptionsStream = size_t{4} << 20;
constexpr size_t kMaxDebugData = size_t{256} << 20;

bool IsModuleDataMagic(uint32_t magic);

struct TModuleSymbol {
    uint8_t Id = 0;
    uint32_t Offset = 0; // from the module's base
    uint32_t Size = 0;
};

// What the build step writes.
struct TModuleDataContent {
    uint32_t Magic = 0x100FAB10;
    uint16_t Version = 6101;
    std::array<uint8_t, 8> HeaderBytes{};
    uint8_t LeakSwitches = 0;
    uint8_t LeakDefer = 0;
    std::vector<TModuleSymbol> Symbols;
    std::vector<uint8_t> OptionsStream; // in the layout of Version
    std::string Password;               // of the debug data
    std::vector<uint8_t> DebugData;
};

// The section's bytes in the layout of the content's version.
std::vector<uint8_t> BuildModuleData(const TModuleDataContent& content);
// The older placement: the bytes to append to a module's file (version word, header bytes,
// options stream, debug length and data, then the length and the magic).
std::vector<uint8_t> BuildFileEndData(const TModuleDataContent& content);

std::array<uint8_t, 8> HeaderBytesOfDate(TDateTime utc);
TDateTime DateOfHeaderBytes(const std::array<uint8_t, 8>& bytes);

// The module data of a module's file: its ".mhdata" section, or nullopt.
std::optional<std::vector<uint8_t>> ReadModuleDataSection(const std::string& fileName);
// The older placement: the data block before the file's last 8 bytes, when they hold its length
// and a magic; nullopt otherwise.
std::optional<std::vector<uint8_t>> ReadFileEndData(const std::string& fileName);

// The file carries module data (either placement, either magic).
bool IsMishapLogModuleFile(const std::string& fileName);
// Its version word (600 to 602 taken as 6000 to 6002), or nullopt.
std::optional<uint16_t> ModuleDataVersion(const std::string& fileName);

// What reading the module data gave.
struct TModuleDataRead {
    uint16_t Version = 0;
    std::array<uint8_t, 8> HeaderBytes{};
    std::vector<uint8_t> OptionsStream;
    bool HasCheckValue = false;
    std::array<uint8_t, 4> CheckValue{};
    std::optional<std::vector<uint8_t>> DebugData;
};

// Parses section bytes (`fileEnd` for the older placement). nullopt when they cannot be read: a
// bad magic, a version newer than this build's, a cut block, zlib that does not inflate. Without
// `withDebugData` the debug block is not touched.
std::optional<TModuleDataRead> ParseModuleData(std::span<const uint8_t> data, bool fileEnd,
                                               bool withDebugData);

// The symbol table of section bytes (empty before version 500 or when damaged).
std::vector<TModuleSymbol> ModuleDataSymbols(std::span<const uint8_t> data);

// The password is right when the decoded check value passes the magic test.
bool CheckDebugDataPassword(const std::array<uint8_t, 4>& checkValue, const std::string& password);

// zlib, capped: false when the input is not one complete zlib stream or inflates past `limit`.
bool InflateCapped(std::span<const uint8_t> input, size_t limit, std::vector<uint8_t>& output);
// zlib holding a 32-bit length and that many bytes (more may follow): the bytes, inflated straight
// into a buffer of their size. False as InflateCapped, and when the length is over `limit` or the
// stream ends before the bytes do.
bool InflateLengthPrefixed(std::span<const uint8_t> input, size_t limit,
                           std::vector<uint8_t>& output);
std::vector<uint8_t> Deflate(std::span<const uint8_t> input);

} // namespace faultlog
