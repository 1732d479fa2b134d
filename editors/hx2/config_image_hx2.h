#pragma once
// The HX2 panel's 8192-byte configuration image and its mapping onto the editor's model.
#include "editors/common/input_rules.h"
#include "editors/hx2/hx2_model.h"

#include <QStringList>
#include <array>
#include <cstdint>

namespace editors::hx2 {

constexpr size_t kImageSize = 8192;
// The Crc32 of bytes 0..4091 is kept at 4092; the texts behind 4096 are not covered by it.
constexpr size_t kCrcOffset = 4092;
// The cipher works on 8-byte blocks from the image's start.
constexpr size_t kCipherBlock = 8;

using ConfigImageHX2 = std::array<uint8_t, kImageSize>;
using common::EConvertError;
using common::StrToInt;

// Fills `image` from the model, Crc32 included; every byte not mapped is zero.
// Throws EConvertError when a number control holds no number.
void BuildImage(const Model& model, ConfigImageHX2& image);

// Fills the model from `image`. Names, user types and IDs stay as they are. A pick-list position
// that names no entry shows as "ERROR".
void ShowImage(const ConfigImageHX2& image, Model& model);

// True when the word at 4092 is the Crc32 of bytes 0..4091.
bool CrcMatches(const uint8_t* image);

// The fields of the half that no Crc32 covers (bytes 4096..8191) holding what the editor could
// not have written (a text not ended within its slot or longer than its field, a control
// character, a user code with anything but digits, anything but zeros behind a text's end), and
// the fields sharing a cipher block with such bytes. Named for the user ("zone 5 alarm text"), in
// the image's order; empty when the half is sound.
QStringList DamagedFields(const ConfigImageHX2& image);

} // namespace editors::hx2
