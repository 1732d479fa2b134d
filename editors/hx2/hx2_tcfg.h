#pragma once
// HX2 ".tcfg" files: the image enciphered under the HX2 key, followed by four zero bytes.
#include "editors/common/config_file.h"
#include "editors/hx2/config_image_hx2.h"

#include <vector>

namespace editors::hx2 {

constexpr size_t kTcfgSize = 8196;
// The HX2 key; the same key enciphers the image on the wire.
inline constexpr char kHx2Key[] = "kP4w9zLmQe";
constexpr int kHx2KeyLength = 10;

// The file bytes for a built image (its Crc32 already in place).
std::vector<uint8_t> EncodeTcfg(const ConfigImageHX2& plainImage);

// Deciphers the first 8192 bytes and checks the Crc32. True and `plainImage` filled when they
// match; false (and `plainImage` untouched) for a mismatch or a file shorter than the image.
// The trailer is ignored.
bool DecodeTcfg(const std::vector<uint8_t>& file, ConfigImageHX2& plainImage);

using common::ReadFileBytes;
using common::WriteFileAtomically;

} // namespace editors::hx2
