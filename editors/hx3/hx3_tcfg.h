#pragma once
// HX3 ".tcfg" files: the image enciphered under the HX3 key, followed by the plain image's Crc32.
#include "editors/common/config_file.h"
#include "editors/hx3/config_image_hx3.h"

#include <QString>
#include <vector>

namespace editors::hx3 {

constexpr size_t kTcfgSize = 12292;
// The HX3 key; the same key enciphers the image on the wire.
inline constexpr char kHx3Key[] = "Hn2v8rTqXa";
constexpr int kHx3KeyLength = 10;

enum class TcfgStatus { Ok, WrongData, Incompatible };

// The file bytes for a plain image: the version word is set to 111026 before the Crc32.
std::vector<uint8_t> EncodeTcfg(const ConfigImageHX3& plainImage);

// Deciphers and checks file bytes. On Ok `plainImage` holds the image; otherwise it is untouched.
// A file shorter than 12292 bytes is WrongData; only the first 12292 bytes of a longer one count.
TcfgStatus DecodeTcfg(const std::vector<uint8_t>& file, ConfigImageHX3& plainImage);

// The user's message for a status ("" for Ok).
QString TcfgMessage(TcfgStatus status);

using common::ReadFileBytes;
using common::WriteFileAtomically;

} // namespace editors::hx3
