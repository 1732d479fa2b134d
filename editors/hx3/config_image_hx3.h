#pragma once
// The HX3 panel's 12288-byte configuration image and its mapping onto the editor's model.
#include "editors/common/input_rules.h"
#include "editors/hx3/hx3_model.h"

#include <QString>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace editors::hx3 {

constexpr size_t kImageSize = 12288;
constexpr size_t kVersionOffset = 12280;
constexpr uint32_t kFileVersion = 111026;
constexpr uint32_t kLastCompatibleVersion = 161226;

using ConfigImageHX3 = std::array<uint8_t, kImageSize>;

using common::EConvertError;
using common::StrToInt;

// Battery charging current in mA -> the image's value: mA times the double 0.06, the product
// formed with a 64-bit mantissa and truncated (500 gives 29).
uint16_t BatteryCurrentToImage(int32_t milliamps);
// The image's value -> the current shown, in mA (29 gives 500).
int32_t BatteryCurrentFromImage(uint16_t value);

// Fills `image` from the model; every byte not mapped is zero and the version stays zero.
// Throws EConvertError when a number control holds no number.
void BuildImage(const Model& model, ConfigImageHX3& image);

// Fills the model from `image`. `panelVersion` is the version text the panel reported (the
// hardware text of module row 0). Names, user types, Zn_ModZn, P_ONmode and IDs stay as they are.
void ShowImage(const ConfigImageHX3& image, Model& model, const QString& panelVersion);

} // namespace editors::hx3
