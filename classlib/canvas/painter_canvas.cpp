/*
 * Carries out the canvas drawing operations with a QPainter, following the pixel rules of Windows
 * GDI. The painter is either lent by the caller or opened on the device when first needed and kept
 * open until release, so its state carries over between calls. Shapes therefore set brush and pen
 * anew through useBrush and usePen, and put the composition mode back to SourceOver, which later
 * fills and images rely on. Text goes out in one piece where the font's own advances suffice,
 * otherwise cluster by cluster through drawPlaced. Clipping combines the canvas's region with the
 * one a lent painter came with.
 */
#include "classlib/canvas/canvas.h"

#include "classlib/graphics/dib.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unicode/ubidi.h>

namespace classlib {

namespace {

// pmBlack and pmWhite need no raster operation because usePen replaces the colour itself, and
// pmNop does not get this far. The operation applies to the fill of a shape as well as to its
// outline.
QPainter::CompositionMode compositionFor(TPenMode mode) {
    switch (mode) {
    case TPenMode::pmNot:
        return QPainter::RasterOp_NotDestination;
    case TPenMode::pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case TPenMode::pmNotXor:
        return QPainter::RasterOp_NotSourceXorDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

Qt::BrushStyle hatchFor(TBrushStyle s) {
    switch (s) {
    case TBrushStyle::bsHorizontal:
        return Qt::HorPattern;
    case TBrushStyle::bsVertical:
        return Qt::VerPattern;
    case TBrushStyle::bsFDiagonal:
        return Qt::FDiagPattern;
    case TBrushStyle::bsBDiagonal:
        return Qt::BDiagPattern;
    case TBrushStyle::bsCross:
        return Qt::CrossPattern;
    case TBrushStyle::bsDiagCross:
        return Qt::DiagCrossPattern;
    case TBrushStyle::bsClear:
        return Qt::NoBrush;
    default:
        return Qt::SolidPattern;
    }
}

// The figure's outline box: Windows strokes the pixels from left to right - 1.
QRect outlineBox(const TRect& r) {
    // A one-pixel pen in Qt covers one pixel more than the rectangle's width: Left 10 and Right 20
    // give width 9, and the stroke covers 10 to 19.
    return QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
}

// The angle in degrees, counter-clockwise from the right, after scaling the ellipse to a circle; y
// is negated because it grows downwards. For a box of 100 by 50 at the origin, the point (50, 0)
// gives atan2(1, 0), which is 90. The radii are at least 0.5 so that a flat box does not divide by
// zero.
double parametricAngle(const QRectF& box, const TPoint& p) {
    const QPointF c = box.center();
    const double rx = std::max(box.width() / 2, 0.5);
    const double ry = std::max(box.height() / 2, 0.5);
    return std::atan2(-(p.Y - c.y()) / ry, (p.X - c.x()) / rx) * 180.0 / std::numbers::pi;
}

// A text as it is drawn: a tab inside it is a blank, as it is measured (Qt would spread it to
// a tab stop).
QString shown(std::u16string_view text) {
    QString s = toQString(text);
    // One unit replaces one unit, so positions in the text still match the list of advances.
    s.replace(QChar(u'\t'), QChar(u' '));
    return s;
}

// Each character where its advance puts it (one advance per UTF-16 unit, in the text's order),
// in the order the bidirectional algorithm gives the line: its runs of one direction from the
// left, a right-to-left run's first character at the run's right end. Letters that join and
// marks are drawn as their cluster, shaped, at its place; a character drawn right to left takes
// its mirrored form.
void drawPlaced(QPainter& p, std::u16string_view text, const std::vector<int32_t>& dx, int x,
                int baseline, bool rightToLeft, const ResolvedFont& rf) {
    auto advance = [&](size_t from, size_t to) {
        int64_t w = 0;
        // Units beyond the end of dx count as zero wide, so a short list does not read out of
        // bounds.
        for (size_t k = from; k < to && k < dx.size(); ++k)
            w += dx[k];
        return w;
    };
    // The end of the cluster that starts at i, within the run that ends at `end`.
    auto clusterEnd = [&](size_t i, size_t end) {
        // The text is cut at the run's end so that a cluster cannot reach into the next run. The
        // loops over a piece finish only because the result lies beyond i.
        size_t n = i + ResolvedFont::UnitsAt(text.substr(0, end), i);
        while (n < end && !ResolvedFont::ClusterBoundary(text, n))
            ++n;
        return n;
    };
    // An underline or strike-out runs through the whole text, not piece by piece (each piece's
    // own would leave gaps where the page placed the pieces apart): the pieces are drawn
    // without it, the lines after them.
    const QFont decorated = p.font();
    const bool lines = decorated.underline() || decorated.strikeOut();
    auto plain = [&](QFont f) {
        f.setUnderline(false);
        f.setStrikeOut(false);
        return f;
    };
    if (lines)
        p.setFont(plain(decorated));
    // Draws the units from `from` to `to` with their origin at `at` on the baseline. The first
    // unit decides for the whole cluster which face is used. The layout direction is left changed;
    // the caller's restore puts it back.
    auto draw = [&](int64_t at, size_t from, size_t to, bool rtl) {
        p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        if (rf.Upright(text[from])) {
            // From the upright face, slanted about the baseline.
            p.save();
            p.setFont(lines ? plain(rf.uprightFont()) : rf.uprightFont());
            // The origin moves to the baseline point first, so the shear leaves the baseline in
            // place and shifts a point 10 above it by 10 * Slant.
            p.translate(static_cast<double>(at), baseline);
            p.shear(-ResolvedFont::Slant, 0);
            p.drawText(QPointF(0, 0), shown(text.substr(from, to - from)));
            p.restore();
            return;
        }
        p.drawText(QPointF(static_cast<double>(at), baseline), shown(text.substr(from, to - from)));
    };
    struct Piece {
        size_t start, length;
        bool rtl;
    };
    std::vector<Piece> pieces;
    // The bidirectional analysis is run only where the order could differ from left to right;
    // otherwise the list stays empty and the single piece below is used.
    if (rightToLeft || TextMayReorder(text)) {
        UErrorCode status = U_ZERO_ERROR;
        UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status);
        if (U_SUCCESS(status))
            ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()),
                          static_cast<int32_t>(text.size()), rightToLeft ? UBIDI_RTL : UBIDI_LTR,
                          nullptr, &status);
        // Counting the runs also makes ICU work out the visual order, so this has to come before
        // ubidi_getVisualRun. The UBiDi object refers to the text without copying it, so the text
        // must stay alive until ubidi_close.
        const int32_t runs = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
        for (int32_t r = 0; U_SUCCESS(status) && r < runs; ++r) {
            int32_t s = 0, l = 0;
            const bool rtl = ubidi_getVisualRun(bidi, r, &s, &l) == UBIDI_RTL;
            pieces.push_back({static_cast<size_t>(s), static_cast<size_t>(l), rtl});
        }
        if (bidi)
            ubidi_close(bidi);
        // A failure part way through would leave some of the text undrawn, so the pieces are
        // dropped and the whole text is drawn left to right.
        if (U_FAILURE(status))
            pieces.clear();
    }
    if (pieces.empty())
        pieces.push_back({0, text.size(), false});
    // The left edge of the next piece. With x = 100, a left-to-right piece with advances 10 and 10
    // draws at 100 and 110 and moves the edge to 120. A right-to-left piece with 8 and 6 then
    // starts from 134, draws at 126 and 120, and leaves the edge at 134.
    int64_t left = x;
    for (const Piece& piece : pieces) {
        const size_t end = piece.start + piece.length;
        if (!piece.rtl) {
            int64_t at = left;
            for (size_t i = piece.start; i < end;) {
                const size_t n = clusterEnd(i, end);
                draw(at, i, n, false);
                at += advance(i, n);
                i = n;
            }
            left = at;
            continue;
        }
        int64_t at = left + advance(piece.start, end);
        const int64_t right = at;
        for (size_t i = piece.start; i < end;) {
            const size_t n = clusterEnd(i, end);
            // The advance is taken off before drawing, because the position is the cluster's left
            // edge even when the text runs to the left.
            at -= advance(i, n);
            draw(at, i, n, true);
            i = n;
        }
        left = right;
    }
    if (!lines)
        return;
    // Where and as thick as the painter draws them for a text of the font.
    p.setFont(decorated);
    // After the loop `left` is the right end of the text, so the lines run from x to there in one
    // stroke. Flat caps keep them from sticking out at either end.
    const QFontMetricsF m(decorated);
    p.save();
    QPen pen(p.pen().color(), std::max(1.0, m.lineWidth()));
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    if (decorated.underline()) {
        // The added 0.5 puts the line on the middle of a pixel row instead of on the border
        // between two.
        const double y = baseline + std::ceil(m.underlinePos()) + 0.5;
        p.drawLine(QPointF(x, y), QPointF(static_cast<double>(left), y));
    }
    if (decorated.strikeOut()) {
        const double y = baseline - m.ascent() / 3 + 0.5;
        p.drawLine(QPointF(x, y), QPointF(static_cast<double>(left), y));
    }
    p.restore();
}

} // namespace

// Nothing is opened yet: the painter starts with the first drawing call. The device is not owned
// and must outlive the painting on it.
TPainterCanvas::TPainterCanvas(QPaintDevice* device, const TDeviceCaps& caps)
    : TCanvas(caps), device_(device) {}

// A lent painter fills painter_ but not own_, which is how release and setDevice tell it apart.
// Its clipping is remembered, since the canvas's own clip may only narrow it.
TPainterCanvas::TPainterCanvas(QPainter* painter, const TDeviceCaps& caps)
    : TCanvas(caps), device_(painter ? painter->device() : nullptr), painter_(painter) {
    if (painter_ && painter_->hasClipping())
        baseClip_ = painter_->clipRegion();
}

TPainterCanvas::~TPainterCanvas() {
    release();
}

TDeviceCaps TPainterCanvas::imageCaps(const QImage& image) {
    TDeviceCaps c = TDeviceCaps::screen(image.width(), image.height());
    c.bitsPixel = image.depth();
    return c;
}

// Ends the canvas's own painter and leaves a lent one running. Qt requires a painter to end before
// its device is destroyed, so call this before the device goes away. painter_ is cleared so that
// the next drawing call opens the device again.
void TPainterCanvas::release() {
    if (own_) {
        own_->end();
        own_.reset();
        painter_ = nullptr;
    }
}

void TPainterCanvas::setDevice(QPaintDevice* device, const TDeviceCaps& caps) {
    release();
    // After release, painter_ is still set only if it was lent. Device, capabilities and clip then
    // stay as they were.
    if (painter_)
        return; // painting through someone else's painter
    device_ = device;
    caps_ = caps;
    clip_.reset();
}

// Returns null if there is no device or it cannot be painted on, so callers have to check; a later
// call tries again.
QPainter* TPainterCanvas::painter() {
    if (!painter_ && device_) {
        own_ = std::make_unique<QPainter>();
        if (!own_->begin(device_)) {
            own_.reset();
            return nullptr;
        }
        painter_ = own_.get();
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
        // Must follow the assignment of painter_, since applyClip does nothing without it. A clip
        // set before the painter was opened takes effect here.
        applyClip();
    }
    return painter_;
}

// Intersects the canvas's clip with the lent painter's, uses whichever one exists, or turns
// clipping off if there is neither.
void TPainterCanvas::applyClip() {
    if (!painter_)
        return;
    if (clip_) {
        QRegion r = clip_->qregion();
        if (baseClip_)
            r &= *baseClip_;
        painter_->setClipRegion(r);
    } else if (baseClip_) {
        painter_->setClipRegion(*baseClip_);
    } else {
        painter_->setClipping(false);
    }
}

void TPainterCanvas::devClipChanged() {
    applyClip();
}

// Sets up the painter's pen and returns whether an outline is to be drawn. After true the
// composition mode may be a raster operation, and the caller must set it back to SourceOver once
// it has drawn, or the next fill or image would be combined the same way. After false the mode is
// untouched.
bool TPainterCanvas::usePen() {
    QPainter* p = painter();
    if (!p)
        return false;
    const TPen& pen = Pen();
    if (pen.Style() == TPenStyle::psClear || pen.Mode() == TPenMode::pmNop) {
        p->setPen(Qt::NoPen);
        return false;
    }
    // The colour chosen for pmNot has no effect, as its raster operation only inverts what is
    // already there.
    QColor color = pen.Mode() == TPenMode::pmBlack   ? QColor(Qt::black)
                   : pen.Mode() == TPenMode::pmWhite ? QColor(Qt::white)
                   : pen.Mode() == TPenMode::pmNot   ? QColor(Qt::white)
                                                     : toQColor(pen.Color());
    QPen qp(color);
    const int w = pen.Width();
    // Widths 0 and 1 both give a line of one pixel.
    if (w <= 1) {
        // Thin pens leave out the last pixel of each line and know the dash styles.
        qp.setWidth(1);
        qp.setCapStyle(Qt::FlatCap);
        qp.setJoinStyle(Qt::MiterJoin);
        switch (pen.Style()) {
        case TPenStyle::psDash:
            // Qt counts dashes in pen widths, so with width 1 these are pixels: 18 drawn, 6 left
            // out.
            qp.setDashPattern({18, 6});
            break;
        case TPenStyle::psDot:
            qp.setDashPattern({3, 3});
            break;
        case TPenStyle::psDashDot:
            qp.setDashPattern({9, 6, 3, 6});
            break;
        case TPenStyle::psDashDotDot:
            qp.setDashPattern({9, 3, 3, 3, 3, 3});
            break;
        default:
            break;
        }
    } else {
        // Wide pens are drawn solid with round ends, as Windows draws them.
        qp.setWidth(w);
        qp.setCapStyle(Qt::RoundCap);
        qp.setJoinStyle(Qt::RoundJoin);
    }
    p->setPen(qp);
    p->setCompositionMode(compositionFor(pen.Mode()));
    return true;
}

// Sets the painter's brush and returns false for a clear one. Shapes may ignore the result, since
// the painter then has no brush and draws the outline alone.
bool TPainterCanvas::useBrush(bool opaqueHatch) {
    QPainter* p = painter();
    if (!p)
        return false;
    const TBrush& b = Brush();
    Qt::BrushStyle style = hatchFor(b.Style());
    if (style == Qt::NoBrush) {
        p->setBrush(Qt::NoBrush);
        return false;
    }
    p->setBrush(QBrush(toQColor(b.Color()), style));
    // With opaqueHatch and an OPAQUE background mode the gaps between hatch lines are filled with
    // bkColor_; otherwise what lies below shows through.
    const bool opaque = opaqueHatch && style != Qt::SolidPattern && bkMode_ == OPAQUE;
    p->setBackgroundMode(opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    p->setBackground(QBrush(toQColor(bkColor_)));
    return true;
}

QRectF TPainterCanvas::penRect(const TRect& r) const {
    QRect box = outlineBox(r);
    if (Pen().Style() == TPenStyle::psInsideFrame && Pen().Width() > 1) {
        // The stroke is centred on its path, so the path moves in by half the width. A rectangle
        // of 20 by 20 has an outline box of 19 by 19; with width 5 it shrinks by 2 on each side to
        // 15 by 15.
        const int half = Pen().Width() / 2;
        box.adjust(half, half, -half, -half);
    }
    return QRectF(box);
}

void TPainterCanvas::devLine(const TPoint& from, const TPoint& to) {
    // A line without length draws nothing, as its end point does not belong to it.
    if (from == to || !usePen())
        return;
    QPainter* p = painter();
    p->drawLine(from.toQPoint(), to.toQPoint());
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterCanvas::devPolyline(const std::vector<TPoint>& points) {
    if (!usePen())
        return;
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << pt.toQPoint();
    QPainter* p = painter();
    p->drawPolyline(poly);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterCanvas::devPolygon(const std::vector<TPoint>& points) {
    QPainter* p = painter();
    if (!p)
        return;
    QPolygon poly;
    for (const TPoint& pt : points)
        poly << pt.toQPoint();
    useBrush();
    const bool pen = usePen();
    p->drawPolygon(poly, polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (pen)
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterCanvas::devRectangle(const TRect& r) {
    QPainter* p = painter();
    if (!p || r.IsEmpty())
        return;
    useBrush();
    if (usePen()) {
        p->drawRect(penRect(r));
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        // Without a pen only the fill remains, and it ends one pixel earlier at the right and
        // bottom than an outlined rectangle, as in Windows.
        p->drawRect(outlineBox(r));
    }
}

void TPainterCanvas::devFillRect(const TRect& r) {
    QPainter* p = painter();
    if (!p || !useBrush())
        return;
    // No outline is wanted, so the pen left by an earlier shape is removed. The fill uses the full
    // rectangle and not outlineBox.
    p->setPen(Qt::NoPen);
    p->drawRect(r.toQRect());
}

void TPainterCanvas::devEllipse(const TRect& r) {
    QPainter* p = painter();
    if (!p || r.IsEmpty())
        return;
    useBrush();
    const bool pen = usePen();
    p->drawEllipse(pen ? penRect(r) : QRectF(outlineBox(r)));
    if (pen)
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterCanvas::devRoundRect(const TRect& r, int w, int h) {
    QPainter* p = painter();
    if (!p || r.IsEmpty())
        return;
    useBrush();
    const bool pen = usePen();
    // w and h are the full size of the corner ellipse while Qt takes radii: 16 becomes 8.
    p->drawRoundedRect(pen ? penRect(r) : QRectF(outlineBox(r)), w / 2.0, h / 2.0);
    if (pen)
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterCanvas::devArc(ArcKind kind, const TRect& r, const TPoint& start, const TPoint& end) {
    QPainter* p = painter();
    if (!p)
        return;
    // Swapped corners are put in order first, since a negative width would count as empty.
    TRect box(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
              std::max(r.Top, r.Bottom));
    if (box.IsEmpty())
        return;
    QRectF qbox(outlineBox(box));
    const double a1 = parametricAngle(qbox, start);
    // The angles come from atan2, so the difference can be negative: from 90 to 0 is -90, which
    // becomes 270 counter-clockwise.
    double span = parametricAngle(qbox, end) - a1;
    while (span <= 0)
        span += 360; // counter-clockwise; equal points make a whole ellipse
    // Qt takes angles in sixteenths of a degree, so 90 degrees are 1440.
    const int a16 = static_cast<int>(std::lround(a1 * 16));
    const int s16 = static_cast<int>(std::lround(span * 16));
    if (kind != ArcKind::Arc)
        useBrush();
    const bool pen = usePen();
    if (kind == ArcKind::Arc)
        p->drawArc(qbox, a16, s16);
    else if (kind == ArcKind::Pie)
        p->drawPie(qbox, a16, s16);
    else
        p->drawChord(qbox, a16, s16);
    if (pen)
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterCanvas::devText(const TTextRun& run) {
    QPainter* p = painter();
    if (!p)
        return;
    auto rf = resolvedFont();
    const TTextPlacement place = placeText(run);
    p->save();
    // useBrush may have left the opaque mode on, which would make Qt paint its own background
    // behind the text.
    p->setBackgroundMode(Qt::TransparentMode);
    if (run.rect && (run.options & ETO_OPAQUE))
        p->fillRect(run.rect->toQRect(), toQColor(bkColor_));
    if (run.rect && (run.options & ETO_CLIPPED)) {
        // An empty clip rectangle hides the whole text. The state saved above has to be restored
        // on this way out too.
        if (run.rect->IsEmpty()) {
            p->restore();
            return;
        }
        // Set before the translation and rotation, because the rectangle is in canvas coordinates.
        // Without an earlier clip there is nothing to intersect, so it is set outright.
        p->setClipRect(run.rect->toQRect(), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    if (!run.text.empty()) {
        // The reference point becomes the origin: the rotation turns about it, and the placement
        // is relative to it. The angle is negated because Qt turns clockwise for positive values.
        // The background fill comes after, so it turns with the text.
        p->translate(run.ref.X, run.ref.Y);
        if (place.angleDegrees != 0)
            p->rotate(-place.angleDegrees);
        if (bkMode_ == OPAQUE)
            p->fillRect(QRect(place.originX, place.baselineY - place.ascent, place.width,
                              place.ascent + place.descent),
                        toQColor(bkColor_));
        p->setFont(rf->font());
        p->setPen(toQColor(textColor_));
        const bool rtl = (run.options & ETO_RTLREADING) || (run.align & TA_RTLREADING);
        p->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // A font measured at another size than it is drawn places each character itself, and
        // so does a text with letters shown from the upright face.
        const bool upright = rf->AnyUpright(run.text);
        // Advances given by the caller win. If there are none, they are worked out only where Qt's
        // own layout would not match the measurement.
        const std::vector<int32_t> dx =
            run.dx.empty() && (rf->Scaled() || upright) ? rf->advances(run.text) : run.dx;
        bool natural = dx.empty();
        // Advances equal to the font's own change nothing, so such a text is still drawn whole.
        if (!natural)
            natural = !rf->Scaled() && !upright && dx == rf->advances(run.text);
        if (natural)
            p->drawText(QPoint(place.originX, place.baselineY), shown(run.text));
        else
            drawPlaced(*p, run.text, dx, place.originX, place.baselineY, rtl, *rf);
    }
    p->restore();
}

void TPainterCanvas::devImage(const TRect& dest, const QImage& image, const QRect& source,
                              std::optional<TColor> transparent) {
    QPainter* p = painter();
    if (!p)
        return;
    // The source part is cut out before mirroring, so that the flip turns only this part and not
    // its position in the image.
    QImage src = image.copy(source);
    if (src.isNull())
        return;
    const bool mirrorX = dest.Width() < 0;
    const bool mirrorY = dest.Height() < 0;
    if (mirrorX || mirrorY)
        src = src.mirrored(mirrorX, mirrorY);
    if (transparent) {
        // The conversion gives each pixel 32 bits and an alpha channel, which the QRgb access and
        // the clearing below need. It happens before scaling, so smoothing cannot first blend the
        // key colour into its neighbours.
        src = src.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = toQColor(*transparent).rgb() & 0xFFFFFF;
        for (int y = 0; y < src.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(src.scanLine(y));
            for (int x = 0; x < src.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    // The mirroring is already done, so only the place is left: Left 50 and Right 10 give a target
    // starting at 10, 40 wide.
    QRect target = QRect(QPoint(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom)),
                         QSize(std::abs(dest.Width()), std::abs(dest.Height())));
    p->setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == HALFTONE);
    p->drawImage(target, src);
}

void TPainterCanvas::devStretchDIBits(const TRect& dest, const QRect& source, const TDib& dib,
                                      uint32_t rop) {
    QPainter* p = painter();
    if (!p)
        return;
    const QRect target(QPoint(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom)),
                       QSize(std::abs(dest.Width()), std::abs(dest.Height())));
    // Raster operations that ignore the source.
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) {
        p->save();
        if (rop == DSTINVERT)
            p->setCompositionMode(QPainter::RasterOp_NotDestination);
        // For DSTINVERT the colour does not matter, as only the pixels already there are inverted.
        p->fillRect(target, rop == BLACKNESS ? Qt::black : Qt::white);
        p->restore();
        return;
    }
    QImage image = dibToImage(dib);
    if (image.isNull())
        return;
    // Any operation not listed below is treated as a plain copy.
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (rop == SRCAND)
        mode = QPainter::RasterOp_SourceAndDestination;
    else if (rop == SRCPAINT)
        mode = QPainter::RasterOp_SourceOrDestination;
    else if (rop == SRCINVERT)
        mode = QPainter::RasterOp_SourceXorDestination;
    if (mode == QPainter::CompositionMode_SourceOver) {
        // The unsorted rectangle is passed on, since devImage reads the mirroring from its
        // negative sizes.
        devImage(dest, image, source, std::nullopt);
        return;
    }
    QImage src = image.copy(source);
    if (dest.Width() < 0 || dest.Height() < 0)
        src = src.mirrored(dest.Width() < 0, dest.Height() < 0);
    p->save();
    p->setCompositionMode(mode);
    p->setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == HALFTONE);
    p->drawImage(target, src);
    p->restore();
}

// Stroke takes the brush away, Fill takes the pen away, and any other operation uses both.
void TPainterCanvas::devPath(const QPainterPath& path, PathOp op) {
    QPainter* p = painter();
    if (!p)
        return;
    if (op == PathOp::Stroke)
        p->setBrush(Qt::NoBrush);
    else
        useBrush();
    bool pen = false;
    if (op == PathOp::Fill)
        p->setPen(Qt::NoPen);
    else
        pen = usePen();
    p->drawPath(path);
    if (pen)
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TPainterCanvas::devSetPixel(int x, int y, TColor color) {
    if (QPainter* p = painter())
        p->fillRect(QRect(x, y, 1, 1), toQColor(color));
}

TColor TPainterCanvas::devGetPixel(int x, int y) {
    // Pixels can be read back only from a QImage. For another device, or a point outside the
    // image, the answer is clNone.
    auto* image = dynamic_cast<QImage*>(device_);
    if (!image || !image->valid(x, y))
        return clNone;
    return fromQColor(QColor(image->pixel(x, y)));
}

QImage TPainterCanvas::grab(const TRect& r) {
    // As with devGetPixel, only an image can be read; otherwise the result is a null image. The
    // copy has pixels of its own, so later drawing does not alter it.
    auto* image = dynamic_cast<QImage*>(device_);
    if (!image || r.IsEmpty())
        return QImage();
    return image->copy(r.toQRect());
}

void TPainterCanvas::devFocusRect(const TRect& r) {
    QPainter* p = painter();
    if (!p)
        return;
    // A dotted frame that a second call takes away again.
    p->save();
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(Qt::white);
    auto dot = [&](int x, int y) {
        // Every second pixel is set, chosen by its canvas coordinates. XOR with white inverts it,
        // so the same call with the same clipping restores the old colours.
        if (((x + y) & 1) == 0)
            p->fillRect(QRect(x, y, 1, 1), white);
    };
    // The dots lie where they do in the whole frame; only those the clipping lets show are set
    // (the frame of a cell a million pixels high costs what is in view).
    TRect box;
    GetClipBox(box);
    for (int x = std::max(r.Left, box.Left); x < std::min(r.Right, box.Right); ++x) {
        dot(x, r.Top);
        // In a frame one pixel high the top and bottom rows coincide, and a second XOR would wipe
        // out the first.
        if (r.Bottom - 1 > r.Top)
            dot(x, r.Bottom - 1);
    }
    // The corners belong to the rows above, so the sides run from Top + 1 to Bottom - 2 and do not
    // invert them twice.
    for (int y = std::max(r.Top + 1, box.Top); y < std::min(r.Bottom - 1, box.Bottom); ++y) {
        dot(r.Left, y);
        if (r.Right - 1 > r.Left)
            dot(r.Right - 1, y);
    }
    p->restore();
}

} // namespace classlib
