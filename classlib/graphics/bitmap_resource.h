#pragma once
// Bitmaps of the program's resources, found by name (TBitmap::LoadFromResourceName): those a
// library registers at start-up, then the Qt resources ":/bitmaps/<name>.bmp" and ".png".
#include "classlib/format/errors.h"

#include <QImage>
#include <string>
#include <string_view>

namespace classlib {

class TBitmap;

// "Resource %s not found".
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// Makes `image` the bitmap resource `name` (replacing one of that name); a null image removes it.
void RegisterBitmapResource(const std::string& name, const QImage& image);
bool HasBitmapResource(std::string_view name);
// Loads the resource into `bitmap` (24-bit unless the picture has an alpha channel, then 32-bit);
// EResNotFound when the program has none of that name, and `bitmap` is left as it was.
void LoadBitmapResource(TBitmap& bitmap, std::string_view name);

} // namespace classlib
