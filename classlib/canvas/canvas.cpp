/*
 * Keeps the device-independent state of a GDI-style canvas and turns public drawing calls into
 * calls of dev functions, some of which have simple fallbacks here. While a path is open, the line
 * and shape calls collect into path_ instead; after EndPath it can be used once, to stroke, fill
 * or make a region. Changes of font and brush arrive through callbacks that refresh the text and
 * background state. Text is measured with a font resolved on demand, and pictures are clipped to
 * their source before the device sees them. SaveDC and RestoreDC keep the whole state on a stack.
 */
#include "classlib/canvas/canvas.h"

#include "classlib/graphics/dib.h"
#include "classlib/graphics/graphic.h"
#include "platform/text_codec.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace classlib {

// Millimetres are derived from the pixels: if ScreenPixelsPerInch is 96, a width of 960 gives 960
// * 25.4 / 96 = 254 mm. The physical size equals the drawable size, as a screen has no unprintable
// margin.
TDeviceCaps TDeviceCaps::screen(int w, int h, int technology) {
    TDeviceCaps c;
    c.technology = technology;
    c.horzRes = c.physicalWidth = w;
    c.vertRes = c.physicalHeight = h;
    c.horzSizeMM = static_cast<int>(std::lround(w * 25.4 / ScreenPixelsPerInch));
    c.vertSizeMM = static_cast<int>(std::lround(h * 25.4 / ScreenPixelsPerInch));
    return c;
}

TDeviceCaps TDeviceCaps::printer(int dpi, const QPageLayout& layout) {
    TDeviceCaps c;
    c.technology = DT_RASPRINTER;
    // A resolution of zero or less falls back to 600. Both axes share the value, which is why px
    // can use logPixelsX for heights too: 210 mm at 600 dpi is 4961 pixels.
    c.logPixelsX = c.logPixelsY = dpi > 0 ? dpi : 600;
    // From millimetres: Qt's own pixel rectangles go through rounded points.
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    auto px = [&](double mm) { return static_cast<int>(std::lround(mm * c.logPixelsX / 25.4)); };
    c.physicalWidth = px(full.width());
    c.physicalHeight = px(full.height());
    c.physicalOffsetX = px(paint.x());
    c.physicalOffsetY = px(paint.y());
    // Taken as the difference of two rounded edges, so that offset plus extent lands exactly on
    // the rounded right edge. Rounding the width by itself could miss it by a pixel.
    c.horzRes = px(paint.right()) - c.physicalOffsetX;
    c.vertRes = px(paint.bottom()) - c.physicalOffsetY;
    c.horzSizeMM = static_cast<int>(std::lround(paint.width()));
    c.vertSizeMM = static_cast<int>(std::lround(paint.height()));
    c.bitsPixel = 24;
    return c;
}

// One entry of the saved_ stack. An empty clip means that no clip was set, which differs from an
// empty region, where nothing is drawn.
struct TCanvas::SavedState {
    TPen pen;
    TBrush brush;
    TFont font;
    TPoint penPos;
    std::optional<TRegion> clip;
    uint32_t textAlign;
    int bkMode;
    TColor bkColor;
    TColor textColor;
    int stretchMode;
    int polyFillMode;
};

TCanvas::TCanvas(const TDeviceCaps& caps) : caps_(caps) {
    // The size in points is read before the resolution changes and set again afterwards, so the
    // text keeps its points at the device's resolution: 10 points are about 13 pixels at 96 dpi
    // and 83 at 600.
    if (caps_.logPixelsY > 0 && caps_.logPixelsY != font_.PixelsPerInch()) {
        const int size = font_.Size();
        font_.SetPixelsPerInch(caps_.logPixelsY);
        font_.SetSize(size);
    }
    textColor_ = font_.Color();
    // The callbacks are set only after the font was adjusted, so the text colour is taken by hand
    // above. They capture this, so a canvas must not be copied or moved along with them.
    font_.OnChange = [this] { fontChanged(); };
    brush_.OnChange = [this] { brushChanged(); };
}

TCanvas::~TCanvas() = default;

void TCanvas::fontChanged() {
    // A colour change, or the same font assigned again (cell painters do it for every cell),
    // keeps the resolved font.
    if (resolved_ && !(font_.logFont() == resolvedFrom_))
        resolved_.reset();
    // Runs on every change of the font, so a colour given to SetTextColor lasts only until the
    // next one.
    textColor_ = font_.Color();
}

// A solid brush makes the text background opaque in the brush's colour and any other style makes
// it transparent. This replaces what SetBkColor and SetBkMode had set.
void TCanvas::brushChanged() {
    bkColor_ = brush_.Color();
    bkMode_ = brush_.Style() == TBrushStyle::bsSolid ? OPAQUE : TRANSPARENT;
}

// Resolves on first use and remembers the log font it came from, which fontChanged compares to
// decide whether the result still holds. The shared pointer keeps a caller's font alive even if
// the canvas drops its own.
std::shared_ptr<const ResolvedFont> TCanvas::resolvedFont() {
    if (!resolved_) {
        resolved_ = resolveFont(
            font_.logFont(),
            textAtPointSizes_ ? PointSizeInPixels(font_.logFont(), caps_.logPixelsY) : 0);
        resolvedFrom_ = font_.logFont();
    }
    return resolved_;
}

// The flag changes the size passed to resolveFont but not the log font, so fontChanged would not
// notice it and the cached font has to be dropped here.
void TCanvas::SetTextAtPointSizes(bool value) {
    if (value != textAtPointSizes_) {
        textAtPointSizes_ = value;
        resolved_.reset();
    }
}

// ---- figures --------------------------------------------------------------------------------
namespace {

// Declared ahead because PathToRegion needs it before its definition in the clipping part.
TRect deviceBox(const TDeviceCaps& c);

QPointF pointF(const TPoint& p) {
    return QPointF(p.X, p.Y);
}

// The angle of a point on the ellipse inscribed in the box, counter-clockwise, in degrees.
double ellipseAngle(const QRectF& box, const TPoint& p) {
    const QPointF c = box.center();
    // Half a pixel at least, so that a box without width or height does not divide by zero.
    const double rx = std::max(box.width() / 2, 0.5);
    const double ry = std::max(box.height() / 2, 0.5);
    // The y difference is negated because device y grows downwards. Dividing by the radii turns
    // the ellipse into a circle: in the box 0,0 to 100,50 the point (50,0) gives atan2(1, 0),
    // which is 90 degrees.
    return std::atan2(-(p.Y - c.y()) / ry, (p.X - c.x()) / rx) * 180.0 / 3.14159265358979323846;
}

} // namespace

void TCanvas::MoveTo(int x, int y) {
    penPos_ = TPoint(x, y);
    if (pathOpen_)
        path_->moveTo(x, y);
}

void TCanvas::LineTo(int x, int y) {
    TPoint to(x, y);
    if (pathOpen_) {
        // An empty path has no start point yet, so it begins at the pen, which may have been moved
        // before BeginPath. Without this the line would start at the origin.
        if (path_->elementCount() == 0)
            path_->moveTo(pointF(penPos_));
        path_->lineTo(x, y);
    } else {
        devLine(penPos_, to);
    }
    penPos_ = to;
}

// Fewer than two points draw nothing. The pen position stays as it was, as with Polygon and
// PolyBezier, whereas LineTo and PolyBezierTo move it.
void TCanvas::Polyline(const std::vector<TPoint>& points) {
    if (points.size() < 2)
        return;
    if (pathOpen_) {
        path_->moveTo(pointF(points[0]));
        for (size_t i = 1; i < points.size(); ++i)
            path_->lineTo(pointF(points[i]));
        return;
    }
    devPolyline(points);
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    if (points.size() < 2)
        return;
    if (pathOpen_) {
        path_->moveTo(pointF(points[0]));
        for (size_t i = 1; i < points.size(); ++i)
            path_->lineTo(pointF(points[i]));
        path_->closeSubpath();
        return;
    }
    devPolygon(points);
}

void TCanvas::PolyBezier(const std::vector<TPoint>& points) {
    if (points.size() < 4)
        return;
    // One start point and three points per curve; the rest is dropped. Nine points give 1 + 8 / 3
    // * 3 = 7, so two curves are drawn and the last two points are ignored.
    const size_t n = 1 + (points.size() - 1) / 3 * 3;
    std::vector<TPoint> used(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
    if (pathOpen_) {
        path_->moveTo(pointF(used[0]));
        for (size_t i = 1; i + 2 < n; i += 3)
            path_->cubicTo(pointF(used[i]), pointF(used[i + 1]), pointF(used[i + 2]));
        return;
    }
    devPolyBezier(used);
}

void TCanvas::PolyBezierTo(const std::vector<TPoint>& points) {
    // The pen is the start point here, so only whole groups of three count: eight points give six.
    const size_t n = points.size() / 3 * 3;
    if (n == 0)
        return;
    if (pathOpen_) {
        if (path_->elementCount() == 0)
            path_->moveTo(pointF(penPos_));
        for (size_t i = 0; i + 2 < n; i += 3)
            path_->cubicTo(pointF(points[i]), pointF(points[i + 1]), pointF(points[i + 2]));
    } else {
        // devPolyBezier expects the start point in front, so the pen position is put before the
        // control points.
        std::vector<TPoint> all{penPos_};
        all.insert(all.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
        devPolyBezier(all);
    }
    // The pen ends on the last point used, not on a leftover one that was cut off above.
    penPos_ = points[n - 1];
}

// Polygons with fewer than two points are left out first, so devPolyPolygon can rely on each
// having a first point. In an open path each one goes through Polygon, which adds it as a closed
// figure.
void TCanvas::PolyPolygon(const std::vector<std::vector<TPoint>>& polygons) {
    std::vector<std::vector<TPoint>> used;
    for (const auto& poly : polygons)
        if (poly.size() >= 2)
            used.push_back(poly);
    if (used.empty())
        return;
    if (pathOpen_) {
        for (const auto& poly : used)
            Polygon(poly);
        return;
    }
    devPolyPolygon(used);
}

void TCanvas::PolyPolyline(const std::vector<std::vector<TPoint>>& lines) {
    std::vector<std::vector<TPoint>> used;
    for (const auto& line : lines)
        if (line.size() >= 2)
            used.push_back(line);
    if (used.empty())
        return;
    if (pathOpen_) {
        for (const auto& line : used)
            Polyline(line);
        return;
    }
    devPolyPolyline(used);
}

int TCanvas::SetPolyFillMode(int mode) {
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    // The swap leaves the former mode in the parameter, which is what is returned; the other
    // setters here work alike. A path is filled by the mode in force when it is used, not when it
    // was begun.
    std::swap(polyFillMode_, mode);
    return mode;
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    // The corners may come in any order; from here on left is not greater than right, nor top than
    // bottom.
    const TRect r(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    if (pathOpen_) {
        path_->addRect(QRectF(r.Left, r.Top, r.Width(), r.Height()));
        return;
    }
    devRectangle(r);
}

void TCanvas::FillRect(const TRect& r) {
    if (!r.IsEmpty() && brush_.Style() != TBrushStyle::bsClear)
        devFillRect(r);
}

void TCanvas::FrameRect(const TRect& r) {
    if (r.IsEmpty() || brush_.Style() == TBrushStyle::bsClear)
        return;
    // The frame is four strips one pixel thick, painted with the brush and lying inside the
    // rectangle. For 0,0 to 10,5 they are rows 0 and 4 and columns 0 and 9.
    devFillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1));
    devFillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
    devFillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
    devFillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
}

void TCanvas::DrawFocusRect(const TRect& r) {
    if (!r.IsEmpty())
        devFocusRect(r);
}

void TCanvas::devFocusRect(const TRect&) {}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    const TRect r(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    if (pathOpen_) {
        path_->addEllipse(QRectF(r.Left, r.Top, r.Width(), r.Height()));
        return;
    }
    devEllipse(r);
}

// x3 and y3 are the full width and height of the corner ellipse, while Qt wants radii, hence the
// halves: 20 gives a radius of 10. If either is not positive the device draws a plain rectangle.
void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    TRect r(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    if (pathOpen_) {
        path_->addRoundedRect(QRectF(r.Left, r.Top, r.Width(), r.Height()), std::max(0, x3) / 2.0,
                              std::max(0, y3) / 2.0);
        return;
    }
    if (x3 <= 0 || y3 <= 0)
        devRectangle(r);
    else
        devRoundRect(r, x3, y3);
}

// Common to Arc, Pie and Chord. The start and end points only give directions from the centre and
// need not lie on the ellipse. Outside a path the device gets the box with its corners as the
// caller gave them; only the path branch puts them in order.
void TCanvas::arcFigure(ArcKind kind, const TRect& r, const TPoint& start, const TPoint& end) {
    if (!pathOpen_) {
        devArc(kind, r, start, end);
        return;
    }
    const QRectF box(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::abs(r.Width()),
                     std::abs(r.Height()));
    const double a1 = ellipseAngle(box, start);
    // The sweep has to be positive to run counter-clockwise: from 90 degrees to 0 the difference
    // is -90, which becomes 270.
    double span = ellipseAngle(box, end) - a1;
    while (span <= 0)
        span += 360; // counter-clockwise; equal points make a whole ellipse
    // A pie begins at the centre, so arcTo draws the first radius by itself and closing the figure
    // draws the second. The others begin on the curve, and for a chord the closing line is its
    // straight edge.
    if (kind == ArcKind::Pie)
        path_->moveTo(box.center());
    else
        path_->arcMoveTo(box, a1);
    path_->arcTo(box, a1, span);
    if (kind != ArcKind::Arc)
        path_->closeSubpath();
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    arcFigure(ArcKind::Arc, TRect(x1, y1, x2, y2), TPoint(x3, y3), TPoint(x4, y4));
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    arcFigure(ArcKind::Pie, TRect(x1, y1, x2, y2), TPoint(x3, y3), TPoint(x4, y4));
}

void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    arcFigure(ArcKind::Chord, TRect(x1, y1, x2, y2), TPoint(x3, y3), TPoint(x4, y4));
}

// ---- paths ----------------------------------------------------------------------------------
bool TCanvas::BeginPath() {
    // A path begun earlier and not yet used is thrown away.
    path_ = QPainterPath();
    path_->setFillRule(Qt::OddEvenFill);
    pathOpen_ = true;
    return true;
}

// Keeps path_ and only ends the collecting. A path that is present but no longer open is the state
// that usePath and PathToRegion require.
bool TCanvas::EndPath() {
    if (!pathOpen_)
        return false;
    pathOpen_ = false;
    return true;
}

bool TCanvas::AbortPath() {
    pathOpen_ = false;
    path_.reset();
    return true;
}

bool TCanvas::CloseFigure() {
    if (!pathOpen_ || path_->elementCount() == 0)
        return false;
    path_->closeSubpath();
    return true;
}

// Fails while the path is still open or when there is none, so the order is BeginPath, the
// figures, EndPath and then a single use.
bool TCanvas::usePath(PathOp op) {
    if (pathOpen_ || !path_)
        return false;
    // The path is taken out before anything is drawn, so a second stroke or fill finds none. This
    // holds for an empty path too, which draws nothing but still reports success.
    QPainterPath path = std::move(*path_);
    path_.reset();
    if (op != PathOp::Stroke)
        path.closeSubpath(); // filling closes every figure
    path.setFillRule(polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (!path.isEmpty())
        devPath(path, op);
    return true;
}

bool TCanvas::StrokePath() {
    return usePath(PathOp::Stroke);
}

bool TCanvas::FillPath() {
    return usePath(PathOp::Fill);
}

bool TCanvas::StrokeAndFillPath() {
    return usePath(PathOp::StrokeAndFill);
}

// Uses the path up just as usePath does. No value means that there was no finished path, while a
// path enclosing nothing gives an empty region.
std::optional<TRegion> TCanvas::PathToRegion() {
    if (pathOpen_ || !path_)
        return std::nullopt;
    QPainterPath path = std::move(*path_);
    path_.reset();
    const Qt::FillRule rule = polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    path.setFillRule(rule);
    // Only the device's part: a slanted edge far outside would make a band for every row.
    const TRect limit = deviceBox(caps_);
    // One pixel larger than the device on each side, so the edges made by cutting fall outside the
    // visible part.
    const QRectF box(limit.Left - 1, limit.Top - 1, limit.Width() + 2, limit.Height() + 2);
    if (!box.contains(path.boundingRect())) {
        QPainterPath frame;
        frame.addRect(box);
        path = path.intersected(frame);
    }
    QRegion rgn;
    // toFillPolygons joins overlapping subpaths into one polygon, so the fill rule can still cut
    // holes inside it before the polygons are united.
    for (const QPolygonF& poly : path.toFillPolygons())
        rgn = rgn.united(QRegion(poly.toPolygon(), rule));
    return TRegion(rgn);
}

// The path is used up even when combining its region with the clip fails afterwards.
bool TCanvas::SelectClipPath(int mode) {
    std::optional<TRegion> rgn = PathToRegion();
    if (!rgn)
        return false;
    return ExtSelectClipRgn(&*rgn, mode) != RGN_ERROR;
}

// What a device without curves of its own draws: the figures flattened.
void TCanvas::devPolyBezier(const std::vector<TPoint>& points) {
    // Needs one point and then groups of three, which PolyBezier and PolyBezierTo have already
    // made sure of.
    QPainterPath path(pointF(points[0]));
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(pointF(points[i]), pointF(points[i + 1]), pointF(points[i + 2]));
    devPath(path, PathOp::Stroke);
}

void TCanvas::devPolyPolygon(const std::vector<std::vector<TPoint>>& polygons) {
    QPainterPath path;
    // All polygons go into one path, so where they overlap the fill mode decides between a hole
    // and a filled area. Drawn one by one they would simply cover each other.
    for (const auto& poly : polygons) {
        path.moveTo(pointF(poly[0]));
        for (size_t i = 1; i < poly.size(); ++i)
            path.lineTo(pointF(poly[i]));
        path.closeSubpath();
    }
    path.setFillRule(polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    devPath(path, PathOp::StrokeAndFill);
}

void TCanvas::devPolyPolyline(const std::vector<std::vector<TPoint>>& lines) {
    for (const auto& line : lines)
        devPolyline(line);
}

void TCanvas::devPath(const QPainterPath& path, PathOp op) {
    // For a stroke the subpaths are taken as they are, so an open figure stays open; for a fill
    // they are grouped into closed polygons.
    const QList<QPolygonF> polys =
        op == PathOp::Stroke ? path.toSubpathPolygons() : path.toFillPolygons();
    for (const QPolygonF& poly : polys) {
        std::vector<TPoint> pts;
        for (const QPointF& p : poly)
            pts.emplace_back(static_cast<int>(std::lround(p.x())),
                             static_cast<int>(std::lround(p.y())));
        if (pts.size() < 2)
            continue;
        if (op == PathOp::Stroke)
            devPolyline(pts);
        else
            devPolygon(pts);
    }
}

TColor TCanvas::Pixel(int x, int y) {
    return devGetPixel(x, y);
}

// The base canvas has no pixels to read back, so the answer is clNone.
TColor TCanvas::devGetPixel(int, int) {
    return clNone;
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    devSetPixel(x, y, color);
}

// ---- text state -----------------------------------------------------------------------------
uint32_t TCanvas::SetTextAlign(uint32_t align) {
    std::swap(textAlign_, align);
    return align;
}

int TCanvas::SetBkMode(int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    std::swap(bkMode_, mode);
    return mode;
}

TColor TCanvas::SetBkColor(TColor color) {
    std::swap(bkColor_, color);
    return color;
}

TColor TCanvas::SetTextColor(TColor color) {
    std::swap(textColor_, color);
    return color;
}

// ---- text output ----------------------------------------------------------------------------
TTextRun TCanvas::makeRun(int x, int y, uint32_t align, uint32_t options, const TRect* rect,
                          const std::u16string& text, const int32_t* dx) {
    TTextRun run;
    run.ref = TPoint(x, y);
    run.align = align;
    run.options = options;
    if (rect)
        run.rect = *rect;
    run.text = text;
    // dx is read for text.size() entries, so it must hold one advance for each UTF-16 unit. For
    // ExtTextOut that is the text after conversion, not its bytes.
    if (dx)
        run.dx.assign(dx, dx + text.size());
    return run;
}

// Works out where the text lies relative to its reference point, then turns the box by the font's
// escapement to get its bounds on the device.
TTextPlacement TCanvas::placeText(const TTextRun& run) {
    auto rf = resolvedFont();
    const TTextMetric& tm = rf->textMetric();
    TTextPlacement p;
    if (run.dx.empty()) {
        p.width = rf->width(run.text);
    } else {
        int64_t sum = 0;
        for (int32_t d : run.dx)
            sum += d;
        // The sum is made in 64 bits and held to half the range of int, so that negating the width
        // for right alignment cannot overflow.
        p.width = static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN / 2, INT32_MAX / 2));
    }
    p.ascent = tm.tmAscent;
    p.descent = tm.tmDescent;
    // TA_CENTER contains the bit of TA_RIGHT, so it has to be compared whole and tested first; a
    // width of 100 then starts at -50. TA_BASELINE and TA_BOTTOM overlap in the same way below.
    if ((run.align & TA_CENTER) == TA_CENTER)
        p.originX = -p.width / 2;
    else if (run.align & TA_RIGHT)
        p.originX = -p.width;
    if ((run.align & TA_BASELINE) == TA_BASELINE)
        p.baselineY = 0;
    else if (run.align & TA_BOTTOM)
        p.baselineY = -tm.tmDescent;
    else
        p.baselineY = tm.tmAscent;
    // The escapement is in tenths of a degree, counter-clockwise: 900 is 90 degrees. Qt turns
    // clockwise when y grows downwards, hence the minus sign in the rotation.
    p.angleDegrees = font_.Escapement() / 10.0;
    QRectF box(p.originX, p.baselineY - p.ascent, p.width, p.ascent + p.descent);
    QTransform t;
    t.translate(run.ref.X, run.ref.Y);
    t.rotate(-p.angleDegrees);
    QRect b = t.mapRect(box).toAlignedRect();
    p.deviceBounds = TRect::fromQRect(b);
    return p;
}

void TCanvas::textOutW(int x, int y, uint32_t align, uint32_t options, const TRect* rect,
                       const std::u16string& text, const int32_t* dx) {
    TTextRun run = makeRun(x, y, align, options, rect, text, dx);
    // With TA_UPDATECP the given x and y are ignored and the text goes to the pen. The reference
    // point is copied before the pen moves on: by the width to the right for left alignment, to
    // the left for right alignment, and not at all for centred text.
    if (align & TA_UPDATECP) {
        run.ref = penPos_;
        TTextPlacement p = placeText(run);
        if ((align & TA_CENTER) == TA_CENTER) {
        } else if (align & TA_RIGHT) {
            penPos_.X -= p.width;
        } else {
            penPos_.X += p.width;
        }
    }
    // Empty text still reaches the device if it comes with an opaque rectangle, as that rectangle
    // has to be filled.
    if (text.empty() && !((options & ETO_OPAQUE) && rect))
        return;
    devText(run);
}

bool TCanvas::ExtTextOut(int x, int y, uint32_t options, const TRect* rect, const std::string& text,
                         const int32_t* dx) {
    return ExtTextOutW(x, y, options, rect, platform::ansiToWide(text), dx);
}

bool TCanvas::ExtTextOutW(int x, int y, uint32_t options, const TRect* rect,
                          const std::u16string& text, const int32_t* dx) {
    textOutW(x, y, textAlign_, options, rect, text, dx);
    return true;
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    TextOutW(x, y, platform::ansiToWide(text));
}

void TCanvas::TextOutW(int x, int y, const std::u16string& text) {
    textOutW(x, y, textAlign_, 0, nullptr, text, nullptr);
    // Held at the end of int: text may be placed there (a band far below its page).
    const int64_t after = int64_t{x} + TextExtentW(text).cx;
    penPos_ = TPoint(static_cast<int>(std::min<int64_t>(after, INT32_MAX)), y);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
    TextRectW(r, x, y, platform::ansiToWide(text));
}

void TCanvas::TextRectW(const TRect& r, int x, int y, const std::u16string& text) {
    // The text is cut to the rectangle, and unless the brush is clear the rectangle is filled as
    // well.
    uint32_t options = ETO_CLIPPED;
    if (brush_.Style() != TBrushStyle::bsClear)
        options |= ETO_OPAQUE;
    textOutW(x, y, textAlign_, options, &r, text, nullptr);
}

TSize TCanvas::TextExtent(const std::string& text) {
    return TextExtentW(platform::ansiToWide(text));
}

TSize TCanvas::TextExtentW(const std::u16string& text) {
    auto rf = resolvedFont();
    // The height is that of the font's line whatever the text holds, and the escapement is not
    // taken into account.
    return TSize{rf->width(text), rf->textMetric().tmHeight};
}

TTextMetric TCanvas::GetTextMetrics() {
    return resolvedFont()->textMetric();
}

// ---- clipping -------------------------------------------------------------------------------
namespace {

// Takes the larger of the drawable and the physical size, so the margins of a page are included. A
// device without a size gets a box of 32767 by 32767.
TRect deviceBox(const TDeviceCaps& c) {
    int w = std::max(c.horzRes, c.physicalWidth);
    int h = std::max(c.vertRes, c.physicalHeight);
    if (w <= 0 || h <= 0)
        return TRect(0, 0, 32767, 32767);
    return TRect(0, 0, w, h);
}

} // namespace

int TCanvas::SelectClipRgn(const TRegion* rgn) {
    return ExtSelectClipRgn(rgn, RGN_COPY);
}

// A null region removes the clip, and is accepted only with RGN_COPY. A clip is stored before
// devClipChanged is called, so the device can read the new one there.
int TCanvas::ExtSelectClipRgn(const TRegion* rgn, int mode) {
    if (!rgn) {
        if (mode != RGN_COPY)
            return RGN_ERROR;
        clip_.reset();
        devClipChanged();
        return SIMPLEREGION;
    }
    // Without a clip the whole device counts as the current region, so excluding a rectangle from
    // no clip leaves the device's box minus that rectangle.
    const TRegion current = clip_ ? *clip_ : CreateRectRgnIndirect(deviceBox(caps_));
    TRegion result;
    // The result is built apart from clip_, so a combination that fails leaves the old clip in
    // force.
    if (mode == RGN_COPY)
        result = *rgn;
    else if (CombineRgn(result, current, *rgn, mode) == RGN_ERROR)
        return RGN_ERROR;
    clip_ = result;
    devClipChanged();
    return result.Kind();
}

int TCanvas::IntersectClipRect(const TRect& r) {
    TRegion rgn = CreateRectRgnIndirect(r);
    return ExtSelectClipRgn(&rgn, RGN_AND);
}

int TCanvas::ExcludeClipRect(const TRect& r) {
    TRegion rgn = CreateRectRgnIndirect(r);
    return ExtSelectClipRgn(&rgn, RGN_DIFF);
}

int TCanvas::GetClipBox(TRect& box) const {
    if (!clip_) {
        box = deviceBox(caps_);
        return SIMPLEREGION;
    }
    box = clip_->Box();
    return clip_->Kind();
}

TRect TCanvas::ClipRect() const {
    TRect r;
    GetClipBox(r);
    return r;
}

// ---- pictures -------------------------------------------------------------------------------
int TCanvas::SetStretchBltMode(int mode) {
    // A range test is enough because the stretch modes are consecutive numbers from BLACKONWHITE
    // to HALFTONE.
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    std::swap(stretchMode_, mode);
    return mode;
}

namespace {

// Device coordinates a picture may reach: far outside any device, far from overflowing.
constexpr double kMaxPictureCoord = 1 << 28;

// One axis of a stretch: source edge s0 goes to destination edge d0, s1 to d1 (s1 < s0 mirrors).
// The source is clipped to [0, size) and the destination shrinks with it, as GDI clips; false
// when nothing is left. `source` is the clipped span, `dest` its destination (reversed when
// mirrored).
bool clipStretchAxis(int64_t s0, int64_t s1, int64_t d0, int64_t d1, int64_t size,
                     std::pair<int, int>& source, std::pair<int, int>& dest) {
    if (s0 == s1 || d0 == d1 || size <= 0)
        return false;
    const int64_t lo = std::max<int64_t>(std::min(s0, s1), 0);
    const int64_t hi = std::min<int64_t>(std::max(s0, s1), size);
    if (lo >= hi)
        return false;
    // The scale comes from the edges before clipping, so cutting does not change the
    // magnification. Source -10 to 90 onto 0 to 200 with a size of 50 has a scale of 2; the
    // clipped span 0 to 50 lands on 20 to 120. In a mirrored stretch the scale is negative and the
    // destination comes out reversed.
    const double scale = static_cast<double>(d1 - d0) / static_cast<double>(s1 - s0);
    auto at = [&](int64_t s) {
        const double d = static_cast<double>(d0) + static_cast<double>(s - s0) * scale;
        // Held within the limits while still a double, since a value outside the range of int
        // could not be converted.
        return static_cast<int>(std::lround(std::clamp(d, -kMaxPictureCoord, kMaxPictureCoord)));
    };
    source = {static_cast<int>(lo), static_cast<int>(hi - lo)};
    dest = {at(lo), at(hi)};
    // A strip so narrow that both its edges round to the same pixel counts as nothing left.
    return dest.first != dest.second;
}

// Clips a source rectangle (edges given as they map onto the destination's) to a w x h picture.
bool clipStretch(int64_t sx0, int64_t sx1, int64_t sy0, int64_t sy1, const TRect& target, int w,
                 int h, TRect& dest, QRect& source) {
    std::pair<int, int> sx, sy, dx, dy;
    if (!clipStretchAxis(sx0, sx1, target.Left, target.Right, w, sx, dx) ||
        !clipStretchAxis(sy0, sy1, target.Top, target.Bottom, h, sy, dy))
        return false;
    dest = TRect(dx.first, dy.first, dx.second, dy.second);
    source = QRect(sx.first, sy.first, sx.second, sy.second);
    return true;
}

} // namespace

int TCanvas::StretchDIBits(int xDest, int yDest, int destW, int destH, int xSrc, int ySrc, int srcW,
                           int srcH, const TDib& dib, uint32_t rop) {
    const int w = dib.width();
    const int h = dib.height();
    if (w <= 0 || h <= 0 || srcW == 0 || srcH == 0 || destW == 0 || destH == 0)
        return 0;
    // Source rows of a bottom-up bitmap count from the bottom: its top edge is h - ySrc - srcH.
    const int64_t top = dib.header.biHeight > 0 ? int64_t(h) - ySrc - srcH : int64_t(ySrc);
    // The far edges are added in 64 bits and held to the range of int32_t, so a huge extent cannot
    // wrap round to the other side.
    const TRect target(
        xDest, yDest,
        static_cast<int32_t>(std::clamp<int64_t>(int64_t(xDest) + destW, INT32_MIN, INT32_MAX)),
        static_cast<int32_t>(std::clamp<int64_t>(int64_t(yDest) + destH, INT32_MIN, INT32_MAX)));
    TRect dest;
    QRect source;
    // The rows are handed over counted from the top: in a bottom-up bitmap 100 high, ySrc 10 and
    // srcH 30 give rows 60 to 90.
    if (!clipStretch(xSrc, int64_t(xSrc) + srcW, top, top + srcH, target, w, h, dest, source))
        return 0;
    devStretchDIBits(dest, source, dib, rop);
    // The number of source rows left after clipping, which may be fewer than srcH; 0 means that
    // nothing was drawn.
    return source.height();
}

void TCanvas::devStretchDIBits(const TRect& dest, const QRect& source, const TDib& dib,
                               uint32_t rop) {
    QImage image = dibToImage(dib);
    if (image.isNull())
        return;
    // This fallback can only copy; with any other raster operation it draws nothing.
    if (rop == SRCCOPY)
        devImage(dest, image, source, std::nullopt);
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    if (graphic.Empty())
        return;
    graphic.Draw(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic) {
    if (!graphic.Empty())
        graphic.Draw(*this, r);
}

void TCanvas::DrawImage(const TRect& dest, const QImage& image, const QRect& source,
                        std::optional<TColor> transparent) {
    if (image.isNull() || dest.Width() == 0 || dest.Height() == 0)
        return;
    // A null source rectangle stands for the whole image.
    const QRect s = source.isNull() ? image.rect() : source;
    TRect clippedDest;
    QRect clippedSource;
    if (clipStretch(s.x(), int64_t(s.x()) + s.width(), s.y(), int64_t(s.y()) + s.height(), dest,
                    image.width(), image.height(), clippedDest, clippedSource))
        devImage(clippedDest, image, clippedSource, transparent);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    // A source canvas that cannot give its pixels, as the base version of grab cannot, returns a
    // null image and nothing is copied.
    QImage pixels = source.grab(sourceRect);
    if (!pixels.isNull())
        devImage(dest, pixels, pixels.rect(), std::nullopt);
}

QImage TCanvas::grab(const TRect&) {
    return QImage();
}

// ---- state ----------------------------------------------------------------------------------
int TCanvas::SaveDC() {
    auto s = std::make_unique<SavedState>();
    s->pen.Assign(pen_);
    s->brush.Assign(brush_);
    s->font.SetPixelsPerInch(font_.PixelsPerInch());
    s->font.Assign(font_);
    s->penPos = penPos_;
    s->clip = clip_;
    s->textAlign = textAlign_;
    s->bkMode = bkMode_;
    s->bkColor = bkColor_;
    s->textColor = textColor_;
    s->stretchMode = stretchMode_;
    s->polyFillMode = polyFillMode_;
    saved_.push_back(std::move(s));
    // The depth of the stack after saving, so 1 for the first save. RestoreDC accepts this number.
    return static_cast<int>(saved_.size());
}

bool TCanvas::RestoreDC(int saved) {
    // Negative: relative to the latest save.
    int index = saved < 0 ? static_cast<int>(saved_.size()) + saved + 1 : saved;
    // With three saves, -1 means entry 3 and -2 means entry 2. Zero and numbers beyond the stack
    // are refused and change nothing.
    if (index < 1 || index > static_cast<int>(saved_.size()))
        return false;
    // The entry is taken out first because the resize drops it along with all later saves.
    std::unique_ptr<SavedState> s = std::move(saved_[static_cast<size_t>(index - 1)]);
    saved_.resize(static_cast<size_t>(index - 1));
    // The brush and font have to come before the background and text colours: assigning them runs
    // the callbacks, which overwrite bkColor_, bkMode_ and textColor_. In the other order the
    // saved values would be lost.
    pen_.Assign(s->pen);
    brush_.Assign(s->brush);
    font_.Assign(s->font);
    penPos_ = s->penPos;
    textAlign_ = s->textAlign;
    bkMode_ = s->bkMode;
    bkColor_ = s->bkColor;
    textColor_ = s->textColor;
    stretchMode_ = s->stretchMode;
    polyFillMode_ = s->polyFillMode;
    // The device is told only if the clip really differs, which spares it setting up the same clip
    // again.
    if (clip_ != s->clip) {
        clip_ = s->clip;
        devClipChanged();
    }
    return true;
}

// An index not listed here gives 0.
int TCanvas::GetDeviceCaps(int index) const {
    switch (index) {
    case TECHNOLOGY:
        return caps_.technology;
    case HORZSIZE:
        return caps_.horzSizeMM;
    case VERTSIZE:
        return caps_.vertSizeMM;
    case HORZRES:
        return caps_.horzRes;
    case VERTRES:
        return caps_.vertRes;
    case BITSPIXEL:
        return caps_.bitsPixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return caps_.numColors;
    case LOGPIXELSX:
        return caps_.logPixelsX;
    case LOGPIXELSY:
        return caps_.logPixelsY;
    case PHYSICALWIDTH:
        return caps_.physicalWidth;
    case PHYSICALHEIGHT:
        return caps_.physicalHeight;
    case PHYSICALOFFSETX:
        return caps_.physicalOffsetX;
    case PHYSICALOFFSETY:
        return caps_.physicalOffsetY;
    default:
        return 0;
    }
}

} // namespace classlib
