#pragma once
// The checkout's top and the build tree, for the tests, fuzz targets and benchmarks that find
// files there. They are in one source the build writes (platform/CMakeLists.txt), not in the
// objects of the programs that use them: those compile alike in every checkout, so that a
// compiler cache hands a fresh clone elsewhere what another one compiled. Every program that
// links kx_build_folders sees this header (a forced include).

namespace kx_build {
extern const char kSourceDir[];
extern const char kBinaryDir[];
} // namespace kx_build

#define KX_SOURCE_DIR (::kx_build::kSourceDir)
#define KX_BINARY_DIR (::kx_build::kBinaryDir)
