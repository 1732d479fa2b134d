#pragma once
// Base64 of the library (mail parts, authentication, enciphered names): the standard alphabet
// with "=" padding and no line breaks.
#include <cstddef>
#include <string>
#include <string_view>

namespace faultlog {

std::string EncodeBase64(std::string_view text);
std::string EncodeBase64Buffer(const void* buffer, size_t count);

// Empty for an empty or damaged text: a length that is not a multiple of 4, a character outside
// the alphabet, or padding anywhere but in the last two places.
std::string DecodeBase64(std::string_view text);

// 4 * ceil(count / 3).
size_t Base64EncodedSize(size_t count);

int MhBase64StartCount();

} // namespace faultlog
