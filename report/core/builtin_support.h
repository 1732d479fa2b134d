#pragma once
// What the built-in functions share: result kinds, the bare error, and the byte-wise text rules
// of the active code page.
#include "report/core/ev_result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace report {

// An error that carries no message of its own.
inline TBkEvResult BkBareError() {
    return TBkEvResult::Error({});
}
inline bool BkIsNumber(const TBkEvResult& r) {
    return r.Kind == resInt || r.Kind == resDouble;
}
inline double BkNumberOf(const TBkEvResult& r) {
    return r.Kind == resInt ? double(r.IntValue) : r.DoubleValue;
}

enum class TBkByteKind { Single, Lead, Trail };

// The kind of the byte at a 0-based position, counting characters from the start in the active
// code page; Single outside the text and in single-byte code pages.
TBkByteKind BkByteKindAt(std::string_view text, int64_t position);

// Upper or lower case by the letters of the active code page; double-byte characters, and
// letters whose other case the code page cannot hold, stay as they are.
std::string BkAnsiCase(std::string_view text, bool upper);

} // namespace report
