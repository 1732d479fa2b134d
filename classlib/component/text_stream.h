#pragma once
// The text form of a component stream:
//   object Name: TClass
//     Prop = value
//     object Child: TClass
//     end
//   end
// Files are UTF-8; string literals keep printable ASCII and write every other character as #n.
#include "classlib/component/stream_value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {

// Raises EReadError naming the line and what was wrong.
StreamObject ReadTextObject(std::string_view text);
std::string WriteTextObject(const StreamObject& object);

// Conversions between the two forms.
std::string ObjectBinaryToText(std::span<const uint8_t> binary);
std::vector<uint8_t> ObjectTextToBinary(std::string_view text);

enum class TStreamOriginalFormat { sofUnknown, sofBinary, sofText };
TStreamOriginalFormat TestStreamFormat(std::span<const uint8_t> data);

} // namespace classlib
