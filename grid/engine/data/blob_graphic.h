#pragma once
// Pictures from blob fields for the graphic cells of the data-aware grid: a plain JPEG file (one
// with a JFIF header) or a bitmap, and a JPEG kept behind a header of some other program's (found
// by its start-of-image marker). The caller owns the picture.
#include "classlib/graphics/jpeg_image.h"

#include <cstdint>
#include <memory>
#include <span>

namespace classlib {
class TField;
} // namespace classlib

namespace grid {

// The offset of the first $FF $D8 pair; -1 when there is none.
int64_t FindImageStart(std::span<const uint8_t> bytes);

// A JPEG with "JFIF" at byte offsets 6-9 is decoded as JPEG; anything else is read as a bitmap.
// Errors of the readers pass on.
std::unique_ptr<classlib::TGraphic> GetBlobGraphic(const classlib::TField& field);

// The JPEG from the blob's first start-of-image marker on, decoded at the scale and speed given.
// A blob without a marker fails before anything is decoded; decoding errors pass on.
std::unique_ptr<classlib::TJPEGImage>
GetHeaderedBlobGraphic(const classlib::TField& field, classlib::TJPEGScale scale,
                       classlib::TJPEGPerformance performance);

} // namespace grid
