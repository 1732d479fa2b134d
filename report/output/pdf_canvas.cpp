/*
 * Turns canvas drawing calls into PDF page operators. The dev methods work in page units with y
 * growing downwards, and the helpers px and py bring positions to points with y growing upwards.
 * Figures pass through paint, which adds the brush and pen operators, and then through put, which
 * opens the page, adds the clip and hands the result to the writer. Text takes another way:
 * devText fills a TPDFItemRec that carries its own clip and gives it to writeText. Each figure
 * sets the colours and line settings it uses, so none relies on what an earlier one left behind.
 */
#include "report/output/pdf_canvas.h"

#include "classlib/graphics/dib.h"
#include "platform/text_codec.h"
#include "report/output/pdf_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unicode/ubidi.h>

namespace report {

namespace {

// The page's size in millimetres follows from its units: 4960 units at 600 dots per inch are 4960
// * 25.4 / 600 = 209.97, rounded to 210.
classlib::TDeviceCaps pageCaps(int dotsPerInch, int width, int height) {
    classlib::TDeviceCaps c;
    c.technology = classlib::DT_RASPRINTER;
    c.logPixelsX = c.logPixelsY = dotsPerInch;
    c.horzRes = c.physicalWidth = width;
    c.vertRes = c.physicalHeight = height;
    c.horzSizeMM = static_cast<int>(std::lround(width * 25.4 / dotsPerInch));
    c.vertSizeMM = static_cast<int>(std::lround(height * 25.4 / dotsPerInch));
    c.bitsPixel = 24;
    return c;
}

// A COLORREF holds red in its lowest byte, so 0x0080FF gives "1.00 0.50 0.00". The operator `op`
// is "rg" for filling and "RG" for stroking.
std::string colorOf(classlib::TColor color, const char* op) {
    const classlib::COLORREF c = classlib::ColorToRGB(color);
    return BkFormatFixed((c & 0xFF) / 255.0, 2) + " " +
           BkFormatFixed(((c >> 8) & 0xFF) / 255.0, 2) + " " +
           BkFormatFixed(((c >> 16) & 0xFF) / 255.0, 2) + " " + op + "\r\n";
}

// The figure's outline box, as the printer's canvas strokes it: from the left to right - 1.
QRectF outlineBox(const classlib::TRect& r) {
    return QRectF(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
}

// Angle of a point as seen from the box's centre, in degrees counter-clockwise from the right, the
// way QPainterPath counts. Each axis is divided by its radius, so the angle belongs to the
// ellipse's parameter and not to the plain direction. The y difference is negated because units
// grow downwards: in a box of 100 x 50 the point at the middle of the top edge gives atan2(1, 0),
// which is 90. The floor of 0.5 keeps a flat box from dividing by zero.
double parametricAngle(const QRectF& box, const classlib::TPoint& p) {
    const QPointF c = box.center();
    const double rx = std::max(box.width() / 2, 0.5);
    const double ry = std::max(box.height() / 2, 0.5);
    return std::atan2(-(p.Y - c.y()) / ry, (p.X - c.x()) / rx) * 180.0 / std::numbers::pi;
}

QPainterPath polygonPath(const std::vector<classlib::TPoint>& points, bool closed) {
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points[0].X, points[0].Y);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].X, points[i].Y);
    if (closed)
        path.closeSubpath();
    return path;
}

// A pen of one unit strokes the middle of its pixels.
QPainterPath strokeCentred(QPainterPath path, int penWidth) {
    // Positions name the corner of a pixel, so a thin line at x = 10 is stroked at 10.5. Wider
    // pens keep their path where it is.
    if (penWidth <= 1)
        path.translate(0.5, 0.5);
    return path;
}

// Whether bidirectional layout shows the text in another order than it is stored, in a
// paragraph of its reading direction.
bool reorders(std::u16string_view text, bool rightToLeft) {
    // Left-to-right text without a character that may reorder is settled here and never reaches
    // ICU.
    if (!rightToLeft && !classlib::TextMayReorder(text))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_open();
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()),
                  static_cast<int32_t>(text.size()), rightToLeft ? UBIDI_RTL : UBIDI_LTR, nullptr,
                  &status);
    // A failure counts as reordering, so the caller then keeps the text itself instead of code
    // page bytes.
    const bool moved = U_FAILURE(status) || ubidi_getDirection(bidi) != UBIDI_LTR;
    ubidi_close(bidi);
    return moved;
}

} // namespace

TBkPDFPageCanvas::TBkPDFPageCanvas(TBkPDFDocumentFilter& writer, int dotsPerInch, int width,
                                   int height)
    : classlib::TCanvas(pageCaps(dotsPerInch, width, height)), writer_(writer),
      pointsPerUnit_(72.0L / dotsPerInch), height_(height * 72.0L / dotsPerInch) {}

// Writes the path's construction only; the caller adds the operator that paints or clips with it.
std::string TBkPDFPageCanvas::pathOperators(const QPainterPath& path) const {
    std::string out;
    const int n = path.elementCount();
    auto point = [&](const QPainterPath::Element& e) {
        return BkPDFNumber(px(e.x)) + " " + BkPDFNumber(py(e.y));
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo()) {
            out += point(e) + " m\r\n";
        } else if (e.isLineTo()) {
            out += point(e) + " l\r\n";
        } else if (e.isCurveTo() && i + 2 < n) {
            // Qt stores a curve as one CurveTo element followed by two data elements. All three
            // points go into a single "c", and the index skips the two already used.
            out += point(e) + " " + point(path.elementAt(i + 1)) + " " +
                   point(path.elementAt(i + 2)) + " c\r\n";
            i += 2;
        }
    }
    return out;
}

std::string TBkPDFPageCanvas::clipOperators() const {
    if (!clip_)
        return {};
    std::string out;
    // "re" takes the lower left corner and a height that grows upwards, hence r.Bottom for the
    // position. The height is a length, so it is only scaled and does not go through py.
    for (const classlib::TRect& r : clip_->Rects())
        out += BkPDFNumber(px(r.Left)) + " " + BkPDFNumber(py(r.Bottom)) + " " +
               BkPDFNumber(px(r.Width())) + " " + BkPDFNumber(r.Height() * pointsPerUnit_) +
               " re\r\n";
    // An empty region shows nothing: an empty path cuts everything away.
    if (out.empty())
        out = "0 0 0 0 re\r\n";
    // The rectangles form one path, so their union is what stays visible; "n" ends the path
    // without painting it.
    return out + "W n\r\n";
}

// A PDF clip can only be narrowed, never widened again, so a clipped drawing is enclosed in "q"
// and "Q" to give the next one the whole page back. The canvas's region and `clip` are two
// clipping paths in a row, and only what lies in both is shown.
void TBkPDFPageCanvas::put(const std::string& operators, const std::string& clip) {
    if (operators.empty())
        return;
    writer_.openPage();
    const std::string cut = clipOperators() + clip;
    if (cut.empty())
        writer_.putGraphics(operators);
    else
        writer_.putGraphics("q\r\n" + cut + operators + "Q\r\n");
}

// A false result leaves `out` untouched. Otherwise every setting of the line is written, the solid
// dash pattern included, so that dashes of an earlier pen do not carry over.
bool TBkPDFPageCanvas::penOperators(std::string& out) const {
    const classlib::TPen& pen = Pen();
    if (pen.Style() == classlib::TPenStyle::psClear || pen.Mode() == classlib::TPenMode::pmNop)
        return false;
    // The mode can override the pen's own colour: pmBlack gives black, pmWhite and pmNot give
    // white, and other modes use the colour as it is.
    const classlib::TColor color = pen.Mode() == classlib::TPenMode::pmBlack   ? classlib::clBlack
                                   : pen.Mode() == classlib::TPenMode::pmWhite ? classlib::clWhite
                                   : pen.Mode() == classlib::TPenMode::pmNot   ? classlib::clWhite
                                                                               : pen.Color();
    out += colorOf(color, "RG");
    const int w = pen.Width();
    if (w <= 1) {
        // Thin pens end flat and know the dash styles, in units of the page.
        out += BkPDFNumber(pointsPerUnit_) + " w 0 J 0 j\r\n";
        // Each length is followed by a blank, and the last blank is turned into the closing
        // bracket. At 600 dots per inch a dot pen's 3 units on and 3 off are 0.36 points each.
        auto dashes = [&](std::initializer_list<int> pattern) {
            std::string d = "[";
            for (int v : pattern)
                d += BkPDFNumber(v * pointsPerUnit_) + " ";
            d.back() = ']';
            return d + " 0 d\r\n";
        };
        switch (pen.Style()) {
        case classlib::TPenStyle::psDash:
            out += dashes({18, 6});
            break;
        case classlib::TPenStyle::psDot:
            out += dashes({3, 3});
            break;
        case classlib::TPenStyle::psDashDot:
            out += dashes({9, 6, 3, 6});
            break;
        case classlib::TPenStyle::psDashDotDot:
            out += dashes({9, 3, 3, 3, 3, 3});
            break;
        default:
            out += "[] 0 d\r\n";
            break;
        }
    } else {
        // Wide pens are drawn solid with round ends.
        out += BkPDFNumber(w * pointsPerUnit_) + " w 1 J 1 j [] 0 d\r\n";
    }
    return true;
}

// Fill and outline each write the path anew, because a painting operator uses it up. The fill
// comes first so that the outline lies over it. When neither brush nor pen draws, `out` stays
// empty and put does nothing.
void TBkPDFPageCanvas::paint(const QPainterPath& path, bool fill, bool stroke, Qt::FillRule rule,
                             const std::string& clip) {
    std::string out;
    const bool brush = fill && Brush().Style() != classlib::TBrushStyle::bsClear;
    if (brush) {
        // A hatched brush fills with its colour's lines; drawn as the colour's area.
        out += colorOf(Brush().Color(), "rg") + pathOperators(path) +
               (rule == Qt::WindingFill ? "f\r\n" : "f*\r\n");
    }
    std::string pen;
    // Only the outline is shifted to pixel centres; the filled area stays on the unit grid.
    if (stroke && penOperators(pen))
        out += pen + pathOperators(strokeCentred(path, Pen().Width())) + "S\r\n";
    put(out, clip);
}

void TBkPDFPageCanvas::devLine(const classlib::TPoint& from, const classlib::TPoint& to) {
    if (from == to)
        return;
    QPainterPath path;
    path.moveTo(from.X, from.Y);
    path.lineTo(to.X, to.Y);
    paint(path, false, true, Qt::OddEvenFill);
}

void TBkPDFPageCanvas::devPolyline(const std::vector<classlib::TPoint>& points) {
    paint(polygonPath(points, false), false, true, Qt::OddEvenFill);
}

void TBkPDFPageCanvas::devPolygon(const std::vector<classlib::TPoint>& points) {
    paint(polygonPath(points, true), true, true,
          polyFillMode_ == classlib::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

void TBkPDFPageCanvas::devRectangle(const classlib::TRect& r) {
    if (r.IsEmpty())
        return;
    std::string pen;
    QPainterPath path;
    // The operators collected here are thrown away, as paint makes them again; the call only tells
    // whether the pen draws.
    if (penOperators(pen)) {
        QRectF box = outlineBox(r);
        // The frame moves inwards by half the pen so that the stroke stays within the box. With a
        // pen of 4 an outline from 0 to 9 becomes 2 to 7, and the stroke covers 0 to 9 again.
        if (Pen().Style() == classlib::TPenStyle::psInsideFrame && Pen().Width() > 1) {
            const int half = Pen().Width() / 2;
            box.adjust(half, half, -half, -half);
        }
        path.addRect(box);
        paint(path, true, true, Qt::OddEvenFill);
    } else {
        path.addRect(outlineBox(r));
        paint(path, true, false, Qt::OddEvenFill);
    }
}

// Covers the full width and height, unlike the figures drawn through outlineBox, which stop one
// unit short.
void TBkPDFPageCanvas::devFillRect(const classlib::TRect& r) {
    QPainterPath path;
    path.addRect(QRectF(r.Left, r.Top, r.Width(), r.Height()));
    paint(path, true, false, Qt::OddEvenFill);
}

void TBkPDFPageCanvas::devEllipse(const classlib::TRect& r) {
    if (r.IsEmpty())
        return;
    QPainterPath path;
    path.addEllipse(outlineBox(r));
    paint(path, true, true, Qt::OddEvenFill);
}

void TBkPDFPageCanvas::devRoundRect(const classlib::TRect& r, int w, int h) {
    if (r.IsEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(outlineBox(r), w / 2.0, h / 2.0);
    paint(path, true, true, Qt::OddEvenFill);
}

// The corners may come in any order and are sorted first. Start and end need not lie on the
// ellipse, since only their angles count.
void TBkPDFPageCanvas::devArc(ArcKind kind, const classlib::TRect& r, const classlib::TPoint& start,
                              const classlib::TPoint& end) {
    const classlib::TRect box(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom),
                              std::max(r.Left, r.Right), std::max(r.Top, r.Bottom));
    if (box.IsEmpty())
        return;
    const QRectF q = outlineBox(box);
    const double a1 = parametricAngle(q, start);
    // From 170 to -170 degrees the difference is -340, and one turn added makes it an arc of 20
    // degrees.
    double span = parametricAngle(q, end) - a1;
    while (span <= 0)
        span += 360; // counter-clockwise; equal points make a whole ellipse
    QPainterPath path;
    // Starting at the centre makes arcTo draw the first radius of a pie, and closing the path
    // draws the second. The other kinds start on the ellipse, where closing draws the chord.
    if (kind == ArcKind::Pie)
        path.moveTo(q.center());
    else
        path.arcMoveTo(q, a1);
    path.arcTo(q, a1, span);
    if (kind != ArcKind::Arc)
        path.closeSubpath();
    paint(path, kind != ArcKind::Arc, true, Qt::OddEvenFill);
}

void TBkPDFPageCanvas::devPath(const QPainterPath& path, PathOp op) {
    paint(path, op != PathOp::Stroke, op != PathOp::Fill, path.fillRule());
}

// The pixel is a filled square of one unit. Its lower edge is y + 1, because "re" starts from the
// lower left corner.
void TBkPDFPageCanvas::devSetPixel(int x, int y, classlib::TColor color) {
    put(colorOf(color, "rg") + BkPDFNumber(px(x)) + " " + BkPDFNumber(py(y + 1)) + " " +
        BkPDFNumber(pointsPerUnit_) + " " + BkPDFNumber(pointsPerUnit_) + " re f\r\n");
}

// Paints in layers: the run's opaque box, the background behind the text, then the text itself.
// The box comes before the check for empty text, so a run without characters can still fill its
// rectangle.
void TBkPDFPageCanvas::devText(const classlib::TTextRun& run) {
    const classlib::TTextPlacement place = placeText(run);
    // The run's box, cut to it when asked.
    std::string cut;
    if (run.rect && (run.options & classlib::ETO_OPAQUE) && !run.rect->IsEmpty()) {
        QPainterPath box;
        box.addRect(QRectF(run.rect->Left, run.rect->Top, run.rect->Width(), run.rect->Height()));
        put(colorOf(bkColor_, "rg") + pathOperators(box) + "f\r\n");
    }
    // An empty rectangle to cut to lets nothing through, so the run ends here.
    if (run.rect && (run.options & classlib::ETO_CLIPPED)) {
        if (run.rect->IsEmpty())
            return;
        const classlib::TRect& r = *run.rect;
        cut = BkPDFNumber(px(r.Left)) + " " + BkPDFNumber(py(r.Bottom)) + " " +
              BkPDFNumber(px(r.Width())) + " " + BkPDFNumber(r.Height() * pointsPerUnit_) +
              " re W n\r\n";
    }
    if (run.text.empty())
        return;
    // The placement is relative to the reference point, so the text is turned about that point.
    // The angle counts counter-clockwise while QTransform turns clockwise on a page whose y grows
    // downwards, hence the minus sign.
    QTransform turn;
    turn.translate(run.ref.X, run.ref.Y);
    if (place.angleDegrees != 0)
        turn.rotate(-place.angleDegrees);
    if (bkMode_ == classlib::OPAQUE) {
        QPainterPath box;
        box.addRect(QRectF(place.originX, place.baselineY - place.ascent, place.width,
                           place.ascent + place.descent));
        // The background box turns with the text and is cut by the run's rectangle just as the
        // text is.
        put(colorOf(bkColor_, "rg") + pathOperators(turn.map(box)) + "f\r\n", cut);
    }

    auto rf = resolvedFont();
    const classlib::TLogFont& lf = Font().logFont();
    TPDFItemRec item;
    item.ItemType = IT_TEXT;
    const QPointF origin = turn.map(QPointF(place.originX, place.baselineY));
    // X and Y are points from the page's left and top edges, so Y does not go through py here.
    item.X = px(origin.x());
    item.Y = origin.y() * pointsPerUnit_;
    item.Angle = place.angleDegrees;
    item.FontName = platform::wideToAnsi(lf.lfFaceName);
    item.CharSet = lf.lfCharSet;
    // A font 100 units high on a page of 600 dots per inch comes to 100 * 0.12 = 12 points.
    item.PointSize = rf->font().pixelSize() * pointsPerUnit_;
    item.Bold = lf.lfWeight >= 600;
    item.Italic = lf.lfItalic != 0;
    item.Underline = lf.lfUnderline != 0;
    item.StrikeOut = lf.lfStrikeOut != 0;
    const classlib::COLORREF color = classlib::ColorToRGB(textColor_);
    item.TextColor = {static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
                      static_cast<uint8_t>((color >> 16) & 0xFF)};
    item.RightToLeft =
        (run.options & classlib::ETO_RTLREADING) || (run.align & classlib::TA_RTLREADING);
    // A tab is a blank, as the page draws it.
    std::u16string text = run.text;
    std::replace(text.begin(), text.end(), u'\t', u' ');
    // The bytes of the font's code page when they read back as the text and show it in the same
    // order; otherwise the text itself, laid out in composite fonts.
    const int codePage = BkPDFCodePageOfCharSet(item.CharSet);
    const std::string bytes = platform::wideToAnsi(text, codePage);
    if (platform::ansiToWide(bytes, codePage) == text && !reorders(text, item.RightToLeft))
        item.Text = bytes;
    else
        item.WideText = text;
    // The run's own advances count only when there is one for each UTF-16 unit of the text;
    // otherwise the font's advances take their place.
    const std::vector<int32_t> dx =
        run.dx.size() == run.text.size() ? run.dx : rf->advances(run.text);
    item.Advances.reserve(dx.size());
    for (const int32_t d : dx)
        item.Advances.push_back(d * pointsPerUnit_);
    // The text does not pass through put, so the record carries the clip and the page is opened
    // here.
    item.ClipPath = clipOperators() + cut;
    writer_.openPage();
    writer_.writeText(item);
}

void TBkPDFPageCanvas::image(const QRectF& dest, QImage picture) {
    if (picture.isNull() || dest.isEmpty())
        return;
    // A picture far finer than the page shows it goes in at 300 dots an inch of its place.
    const long double inch = pointsPerUnit_ / 72;
    // At 600 dots per inch a place 1200 units wide is 2 inches and gets at most 600 pixels.
    // Scaling starts only above twice that: 1000 pixels stay, 1300 become 600. The std::min below
    // keeps a side that is already smaller from being enlarged.
    const int most = std::max(1, static_cast<int>(std::ceil(dest.width() * inch * 300)));
    const int mostH = std::max(1, static_cast<int>(std::ceil(dest.height() * inch * 300)));
    if (picture.width() > 2 * most || picture.height() > 2 * mostH)
        picture = picture.scaled(std::min(picture.width(), most), std::min(picture.height(), mostH),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Pixels the picture leaves clear are cut away; the rest is drawn on white.
    std::string shape;
    if (picture.hasAlphaChannel()) {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        const double sx = dest.width() / argb.width(), sy = dest.height() / argb.height();
        size_t runs = 0;
        bool clear = false;
        // Builds the clip from rectangles, one for each horizontal run of pixels that are at least
        // half opaque. The limit is tested once a row, so the last row may go past it.
        for (int y = 0; y < argb.height() && runs <= 20000; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width();) {
                if (qAlpha(line[x]) < 128) {
                    clear = true;
                    ++x;
                    continue;
                }
                int end = x;
                while (end < argb.width() && qAlpha(line[end]) >= 128)
                    ++end;
                // The row's lower edge is y + 1 in picture rows, scaled to the place on the page.
                shape += BkPDFNumber(px(dest.left() + x * sx)) + " " +
                         BkPDFNumber(py(dest.top() + (y + 1) * sy)) + " " +
                         BkPDFNumber((end - x) * sx * pointsPerUnit_) + " " +
                         BkPDFNumber(sy * pointsPerUnit_) + " re\r\n";
                ++runs;
                x = end;
            }
        }
        // Without a clear pixel no clip is needed, and beyond 20000 runs it is given up, so the
        // whole rectangle is drawn with white where the picture is clear. With no visible pixel at
        // all nothing is drawn.
        if (!clear || runs > 20000)
            shape.clear();
        else if (runs == 0)
            return;
        else
            shape += "W n\r\n";
        // The alpha channel ends here: pixels that are partly clear are mixed with white.
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, argb);
        p.end();
        picture = flat;
    }
    TPDFItemRec item;
    item.X = px(dest.left());
    // Y is the picture's lower edge measured from the top; the operators below get it measured
    // from the bottom of the page.
    item.Y = dest.bottom() * pointsPerUnit_;
    TBkPDFDocumentFilter::encodeImage(item, picture, dest.width() * pointsPerUnit_,
                                      dest.height() * pointsPerUnit_);
    put(TBkPDFDocumentFilter::imageOperators(item, height_ - item.Y), shape);
}

void TBkPDFPageCanvas::devImage(const classlib::TRect& dest, const QImage& picture,
                                const QRect& source, std::optional<classlib::TColor> transparent) {
    QImage src = picture.copy(source);
    if (src.isNull())
        return;
    // A negative width or height of the target means a mirrored picture. The pixels are flipped
    // here, and the rectangle passed on is sorted and has positive sides.
    if (dest.Width() < 0 || dest.Height() < 0)
        src = src.mirrored(dest.Width() < 0, dest.Height() < 0);
    if (transparent) {
        // The format needs an alpha channel so that pixels of the key colour can become fully
        // clear; image() then cuts them out of the shape. The comparison leaves the pixels' own
        // alpha out.
        src = src.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = classlib::toQColor(*transparent).rgb() & 0xFFFFFF;
        for (int y = 0; y < src.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(src.scanLine(y));
            for (int x = 0; x < src.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    image(QRectF(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom),
                 std::abs(dest.Width()), std::abs(dest.Height())),
          src);
}

void TBkPDFPageCanvas::devStretchDIBits(const classlib::TRect& dest, const QRect& source,
                                        const classlib::TDib& dib, uint32_t rop) {
    const QRectF target(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom),
                        std::abs(dest.Width()), std::abs(dest.Height()));
    // These two operations ignore the source picture and fill the target with one colour.
    if (rop == classlib::BLACKNESS || rop == classlib::WHITENESS) {
        QPainterPath box;
        box.addRect(target);
        put(colorOf(rop == classlib::BLACKNESS ? classlib::clBlack : classlib::clWhite, "rg") +
            pathOperators(box) + "f\r\n");
        return;
    }
    // The raster operations that mix with what is below have no likeness on paper: the
    // picture is drawn over it.
    devImage(dest, classlib::dibToImage(dib), source, std::nullopt);
}

} // namespace report
