/*
 * Cuts incoming bitmaps into ARGB pictures of one fixed size and restyles a copy whenever one is
 * drawn. Add and AddMasked turn a mask or a key colour into zero pixels, then addPieces slices the
 * result into images_. Drawing passes the stored picture through styled, which leaves the list
 * itself unchanged. Every picture in images_ measures width_ by height_, which is why a change of
 * size empties the list.
 */
#include "classlib/graphics/image_list.h"

#include "classlib/graphics/bitmap.h"

#include <QPainter>
#include <algorithm>

namespace classlib {

namespace {

QRgb opaque(TColor color) {
    return toQColor(color).rgb() | 0xFF000000u;
}

// The blend of the focused (a quarter) and selected (a half) looks over the opaque pixels.
QImage blended(const QImage& picture, TColor color, int percent) {
    // The copy shares its pixels with the list's picture until scanLine detaches it, so the stored
    // picture keeps its colours.
    QImage out = picture;
    const QColor c = toQColor(color);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) == 0)
                continue;
            // Integer weighted mean, rounded down: at 25 percent, a = 200 and b = 100 give (15000
            // + 2500) / 100 = 175. Alpha stays out of the mix, so soft edges keep their shape.
            auto mix = [percent](int a, int b) {
                return (a * (100 - percent) + b * percent) / 100;
            };
            line[x] = qRgba(mix(qRed(p), c.red()), mix(qGreen(p), c.green()),
                            mix(qBlue(p), c.blue()), qAlpha(p));
        }
    }
    return out;
}

// The disabled look: the picture's darker shapes as a shadow with a highlight one pixel down
// and to the right, everything else transparent.
QImage greyed(const QImage& picture) {
    // One pixel larger each way, so that the highlight at (x + 1, y + 1) stays inside the image
    // for the last row and column. The final copy crops it back to the picture's size.
    QImage out(picture.width() + 1, picture.height() + 1, QImage::Format_ARGB32);
    out.fill(0);
    const QRgb shadow = opaque(clBtnShadow);
    const QRgb highlight = opaque(clBtnHighlight);
    // Only pixels at least half opaque and darker than light grey count as the shape: a grey of
    // 128 does, white at 255 does not.
    auto ink = [&picture](int x, int y) {
        const QRgb p = picture.pixel(x, y);
        return qAlpha(p) >= 128 && qGray(p) < 192;
    };
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (ink(x, y))
                out.setPixel(x + 1, y + 1, highlight);
    // The shadow is drawn in a second pass so that it wins wherever it overlaps a neighbour's
    // highlight.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (ink(x, y))
                out.setPixel(x, y, shadow);
    return out.copy(0, 0, picture.width(), picture.height());
}

} // namespace

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::TCustomImageList(int width, int height, TComponent* owner)
    : TComponent(owner), width_(std::max(width, 1)), height_(std::max(height, 1)) {}

TCustomImageList::~TCustomImageList() = default;

// Sizes below 1 become 1, which also keeps the division by width_ in addPieces valid. The
// comparison comes after this, so asking for 0 on a list of width 1 and equal height keeps the
// pictures.
void TCustomImageList::SetSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    images_.clear();
    Change();
}

void TCustomImageList::Change() {
    if (OnChange)
        OnChange(this);
}

int TCustomImageList::addPieces(const QImage& source) {
    // With a width of 16, a 40-pixel source gives 40 / 16 = 2 pieces and its last 8 columns are
    // dropped. A 10-pixel source gives 0, raised to 1, and the piece keeps 6 transparent columns.
    const int pieces = std::max(source.width() / width_, 1);
    int first = -1;
    for (int i = 0; i < pieces; ++i) {
        QImage piece(width_, height_, QImage::Format_ARGB32);
        piece.fill(0);
        QPainter p(&piece);
        // Source mode copies alpha along with colour instead of blending onto the cleared piece.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), source, QRect(i * width_, 0, width_, height_));
        // Painting must end before the piece is copied into the list.
        p.end();
        images_.push_back(piece);
        if (first < 0)
            first = Count() - 1;
    }
    // One notification covers the whole bitmap, after all its pieces are in the list.
    Change();
    return first;
}

int TCustomImageList::Add(const TBitmap& image, const TBitmap* mask) {
    if (image.Empty())
        return -1;
    QImage source = image.image().convertToFormat(QImage::Format_ARGB32);
    if (mask && !mask->Empty()) {
        const QImage m = mask->image().convertToFormat(QImage::Format_RGB32);
        // The loops stop at the smaller of the two images, so picture pixels beyond a smaller mask
        // keep their own alpha. Mask greys from 128 up count as white.
        for (int y = 0; y < source.height() && y < m.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < source.width() && x < m.width(); ++x)
                if (qGray(m.pixel(x, y)) >= 128)
                    line[x] = 0;
        }
    }
    return addPieces(source);
}

int TCustomImageList::AddMasked(const TBitmap& image, TColor maskColor) {
    if (image.Empty())
        return -1;
    QImage source = image.image().convertToFormat(QImage::Format_ARGB32);
    // The key is read before any pixel is cleared, and clDefault is handled before ColorToRGB gets
    // to see it. The top byte is removed here and in the comparison, so alpha plays no part in the
    // match.
    const QRgb key = maskColor == clDefault
                         ? source.pixel(0, source.height() - 1) & 0xFFFFFF
                         : toQColor(static_cast<TColor>(ColorToRGB(maskColor))).rgb() & 0xFFFFFF;
    for (int y = 0; y < source.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return addPieces(source);
}

void TCustomImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EInvalidOperation("Image list index out of bounds");
    // Later pictures move down by one, so indexes held elsewhere beyond this one then name a
    // different picture.
    images_.erase(images_.begin() + index);
    Change();
}

// Clearing an empty list raises no OnChange.
void TCustomImageList::Clear() {
    if (images_.empty())
        return;
    images_.clear();
    Change();
}

QImage TCustomImageList::Image(int index) const {
    if (index < 0 || index >= Count())
        return QImage();
    return images_[static_cast<size_t>(index)];
}

// An index out of range leaves the bitmap as it was.
void TCustomImageList::GetBitmap(int index, TBitmap& bitmap) const {
    if (index < 0 || index >= Count())
        return;
    QImage out(width_, height_, QImage::Format_RGB32);
    out.fill(opaque(bkColor_ == clNone ? clWhite : bkColor_));
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), images_[static_cast<size_t>(index)]);
    p.end();
    bitmap.setImage(out);
}

// The checks run in order of precedence: a mask ignores style and enabled state, and a disabled
// picture is returned without blend or background.
QImage TCustomImageList::styled(const QImage& picture, TDrawingStyle style, TImageType type,
                                bool enabled) const {
    QImage out = picture;
    if (type == TImageType::itMask) {
        // The mask: black where the picture shows, white where it is transparent.
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                line[x] = qAlpha(line[x]) == 0 ? 0xFFFFFFFF : 0xFF000000;
        }
        return out;
    }
    if (!enabled)
        return greyed(out);
    const TColor blend = blendColor_ == clNone ? clHighlight : blendColor_;
    if (style == TDrawingStyle::dsFocus)
        out = blended(out, blend, 25);
    else if (style == TDrawingStyle::dsSelected)
        out = blended(out, blend, 50);
    // The background goes in after the blend, so the blend colour tints the picture and not the
    // area behind it.
    if (bkColor_ != clNone && style != TDrawingStyle::dsTransparent) {
        QImage back(out.size(), QImage::Format_ARGB32);
        back.fill(opaque(bkColor_));
        QPainter p(&back);
        p.drawImage(QPoint(0, 0), out);
        p.end();
        out = back;
    }
    return out;
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
    Draw(canvas, x, y, index, drawingStyle_, TImageType::itImage, enabled);
}

void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index, TDrawingStyle style,
                            TImageType type, bool enabled) const {
    if (index < 0 || index >= Count())
        return;
    const QImage picture = styled(images_[static_cast<size_t>(index)], style, type, enabled);
    // Target and source have the same size, as pictures match width_ and height_, so the picture
    // is not stretched.
    canvas.DrawImage(TRect(x, y, x + width_, y + height_), picture, picture.rect());
}

} // namespace classlib
