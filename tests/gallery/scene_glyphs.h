#pragma once
// Glyphs the grid scenes draw with: ratings and image lists.
#include "classlib/graphics/bitmap.h"

#include <cstdlib>

namespace gallery {

// A 12 x 12 diamond on a white ground.
inline classlib::TBitmap diamond(classlib::TColor color) {
    classlib::TBitmap bitmap(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            bitmap.SetPixel(x, y,
                            std::abs(x - 5) + std::abs(y - 5) <= 5 ? color : classlib::clWhite);
    return bitmap;
}

} // namespace gallery
