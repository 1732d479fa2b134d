#pragma once
// What a text takes in an 8-bit code page, counted as its slot counts it: in bytes. A letter of a
// double-byte code page (or of UTF-8) takes more than one, and a slot's end never cuts one in half.
#include <QString>
#include <cstddef>
#include <string_view>

namespace platform {

// Whether a letter of the code page (0: the active one) may take more than one byte: the
// double-byte code pages and UTF-8.
bool isMultiByte(int codePage = 0);

// The bytes `text` takes in the code page.
size_t ansiLength(const QString& text, int codePage = 0);

// The longest start of `bytes`, at most `limit` long, that ends between two letters as the code
// page reads them (a byte it reads as no letter counts as one).
size_t letterCut(std::string_view bytes, size_t limit, int codePage = 0);

} // namespace platform
