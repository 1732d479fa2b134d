#include "platform/widgets/program_icons.h"

#include <QPixmap>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace platform::widgets {
namespace {
// kKanterixIconPixels and kLexmillIconPixels: each size of kWindowIconSizes in turn, row by row,
// premultiplied ARGB words.
#include "platform/widgets/program_icon_pixels.inc"

constexpr size_t pixelCount() {
    size_t n = 0;
    for (int size : kWindowIconSizes)
        n += static_cast<size_t>(size) * static_cast<size_t>(size);
    return n;
}
static_assert(std::size(kKanterixIconPixels) == pixelCount() &&
              std::size(kLexmillIconPixels) == pixelCount());
} // namespace

QIcon programIcon(ProgramIcon which) {
    const uint32_t* pixels =
        which == ProgramIcon::Kanterix ? kKanterixIconPixels : kLexmillIconPixels;
    QIcon icon;
    for (int size : kWindowIconSizes) {
        // The image reads the program's own constant pixels; the pixmap takes a copy.
        const QImage image(reinterpret_cast<const uchar*>(pixels), size, size,
                           size * static_cast<int>(sizeof *pixels),
                           QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
        pixels += size * size;
    }
    return icon;
}

} // namespace platform::widgets
