/*
 * Looks pictures up by name, first in a map filled at run time and then among the Qt resources,
 * and hands them to a TBitmap. Checking and loading share one lookup, so they agree on what
 * exists.
 */
#include "classlib/graphics/bitmap_resource.h"

#include "classlib/graphics/bitmap.h"

#include <map>

namespace classlib {

namespace {

// Built on first use, so registering from another static initialiser works in whatever order they
// run. The transparent comparison lets a string_view be looked up without making a string.
std::map<std::string, QImage, std::less<>>& registered() {
    static std::map<std::string, QImage, std::less<>> images;
    return images;
}

QImage find(std::string_view name) {
    if (name.empty())
        return QImage();
    auto it = registered().find(name);
    if (it != registered().end())
        return it->second;
    const QString base = QStringLiteral(":/bitmaps/") + QString::fromUtf8(name.data(), name.size());
    for (const char* ext : {".bmp", ".png"}) {
        // QImage is null when the file cannot be loaded, which moves on to the next extension.
        QImage image(base + QLatin1String(ext));
        if (!image.isNull())
            return image;
    }
    return QImage();
}

} // namespace

void RegisterBitmapResource(const std::string& name, const QImage& image) {
    if (image.isNull())
        registered().erase(name);
    else
        registered()[name] = image;
}

bool HasBitmapResource(std::string_view name) {
    return !find(name).isNull();
}

void LoadBitmapResource(TBitmap& bitmap, std::string_view name) {
    const QImage image = find(name);
    if (image.isNull())
        throw EResNotFound("Resource " + std::string(name) + " not found");
    bitmap.setImage(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                            : image.convertToFormat(QImage::Format_BGR888));
}

} // namespace classlib
