#pragma once
// Pixel measures as the grid places things. A size, a width or a row height may be set to any
// number; the grid keeps at most kMeasureLimit pixels of it, far more than any screen shows, so
// that sums of measures stay far from overflowing and what painting and geometry walk through is
// what is in view, not what a value claims.
#include <algorithm>
#include <cstdint>

namespace grid {

inline constexpr int kMeasureLimit = 1 << 24;
inline constexpr int64_t kCoordinateLimit = int64_t(1) << 29;

// A measure as the grid keeps it: within ±kMeasureLimit.
inline int BoundMeasure(int value) {
    return std::clamp(value, -kMeasureLimit, kMeasureLimit);
}

// A sum of measures as a coordinate: within ±kCoordinateLimit, so that differences of two
// coordinates and a measure added to one still fit an int.
inline int BoundCoordinate(int64_t value) {
    return static_cast<int>(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

} // namespace grid
