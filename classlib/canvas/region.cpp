/*
 * Builds pixel regions from rectangles, ellipses and polygons and combines them, leaving the
 * geometry to QRegion. Shapes without area give an empty region instead of an error. The functions
 * that change or measure a region return its kind, so a caller learns at once whether anything is
 * left.
 */
#include "classlib/canvas/region.h"

#include <QPolygon>

namespace classlib {

// Emptiness is tested first, because a count of zero rectangles would otherwise be reported as
// complex.
int TRegion::Kind() const {
    if (rgn_.isEmpty())
        return NULLREGION;
    return rgn_.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

std::vector<TRect> TRegion::Rects() const {
    std::vector<TRect> out;
    for (const QRect& r : rgn_)
        out.push_back(TRect::fromQRect(r));
    return out;
}

TRegion CreateRectRgn(int left, int top, int right, int bottom) {
    return CreateRectRgnIndirect(TRect(left, top, right, bottom));
}

TRegion CreateRectRgnIndirect(const TRect& r) {
    return TRegion(QRegion(r.toQRect()));
}

TRegion CreateEllipticRgn(int left, int top, int right, int bottom) {
    TRect r(left, top, right, bottom);
    if (r.IsEmpty())
        return TRegion();
    return TRegion(QRegion(r.toQRect(), QRegion::Ellipse));
}

// Fewer than three points enclose nothing. Any fillMode other than WINDING is treated as odd-even.
TRegion CreatePolygonRgn(const std::vector<TPoint>& points, int fillMode) {
    if (points.size() < 3)
        return TRegion();
    QPolygon poly;
    poly.reserve(static_cast<int>(points.size()));
    for (const TPoint& p : points)
        poly << p.toQPoint();
    return TRegion(QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

// Forms the union, so overlapping or repeated rectangles count once.
TRegion CreateRegionFromRects(const std::vector<TRect>& rects) {
    QRegion rgn;
    for (const TRect& r : rects)
        if (!r.IsEmpty())
            rgn += r.toQRect();
    return TRegion(rgn);
}

// dst may be the same object as a or b, since each result is computed in full before it is
// assigned. An unknown mode returns before dst is touched. RGN_COPY ignores b.
int CombineRgn(TRegion& dst, const TRegion& a, const TRegion& b, int mode) {
    const QRegion& qa = a.qregion();
    const QRegion& qb = b.qregion();
    switch (mode) {
    case RGN_AND:
        dst = TRegion(qa & qb);
        break;
    case RGN_OR:
        dst = TRegion(qa | qb);
        break;
    case RGN_XOR:
        dst = TRegion(qa ^ qb);
        break;
    case RGN_DIFF:
        dst = TRegion(qa - qb);
        break;
    case RGN_COPY:
        dst = TRegion(qa);
        break;
    default:
        return RGN_ERROR;
    }
    return dst.Kind();
}

bool PtInRegion(const TRegion& r, int x, int y) {
    return r.Contains(TPoint(x, y));
}

// box is written even when the region is empty; the returned kind tells the two cases apart.
int GetRgnBox(const TRegion& r, TRect& box) {
    box = r.Box();
    return r.Kind();
}

int OffsetRgn(TRegion& r, int dx, int dy) {
    r.Offset(dx, dy);
    return r.Kind();
}

} // namespace classlib
