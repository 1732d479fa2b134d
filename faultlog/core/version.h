#pragma once
// The build of the library, as data files and people see it.
#include <atomic>
#include <cstdint>

namespace faultlog {

// Layout word of this build: written into module data and read back by it. Module data or
// shared options of a later word are not ours to read.
constexpr uint16_t kMishapVersion = 6101;
// The version that reports and messages show; the older build is the one in Kanterix.
inline constexpr char kMishapVisibleVersion[] = "6.1-kx";
inline constexpr char kMishapOlderVisibleVersion[] = "4.4-kx";
// Where the library's own failures are mailed.
inline constexpr char kMishapSupportAddress[] = "mishaplog-support@velmora.invalid";

constexpr uint32_t kModuleDataMagic = 0x100FAB10;
constexpr uint32_t kModuleDataOldMagic = 0x000FAB10;

// The version word of the module data or shared options being read: options streams are read in
// the layout of this version. Whoever loads options sets it first.
inline std::atomic<uint16_t> LastMishapVersion{kMishapVersion};

} // namespace faultlog
