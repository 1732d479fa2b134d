#pragma once
// Regions as the drawing calls combine and select them: sets of pixels in device units.
#include "classlib/canvas/gdi.h"

#include <QRegion>
#include <vector>

namespace classlib {

class TRegion {
public:
    TRegion() = default;
    explicit TRegion(const QRegion& r) : rgn_(r) {}

    const QRegion& qregion() const { return rgn_; }
    bool IsEmpty() const { return rgn_.isEmpty(); }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    TRect Box() const { return TRect::fromQRect(rgn_.boundingRect()); }
    std::vector<TRect> Rects() const;
    bool Contains(const TPoint& p) const { return rgn_.contains(p.toQPoint()); }
    void Offset(int dx, int dy) { rgn_.translate(dx, dy); }
    friend bool operator==(const TRegion& a, const TRegion& b) { return a.rgn_ == b.rgn_; }

private:
    QRegion rgn_;
};

TRegion CreateRectRgn(int left, int top, int right, int bottom);
TRegion CreateRectRgnIndirect(const TRect& r);
// The ellipse inscribed in the rectangle (right and bottom exclusive).
TRegion CreateEllipticRgn(int left, int top, int right, int bottom);
// fillMode ALTERNATE or WINDING.
TRegion CreatePolygonRgn(const std::vector<TPoint>& points, int fillMode);
TRegion CreateRegionFromRects(const std::vector<TRect>& rects);
// dst := a <mode> b; returns the kind of the result, or RGN_ERROR for an unknown mode.
int CombineRgn(TRegion& dst, const TRegion& a, const TRegion& b, int mode);
bool PtInRegion(const TRegion& r, int x, int y);
int GetRgnBox(const TRegion& r, TRect& box);
int OffsetRgn(TRegion& r, int dx, int dy);

} // namespace classlib
