/*
 * Builds classic window parts from three primitives: one-pixel rings, solid fills and filled
 * polygons. DrawEdge picks up to two ring colours from its flags and nests the rings, each
 * starting from the rectangle the previous one left. DrawFrameControl dispatches on kind, and
 * buttonFrame supplies the face shared by push buttons and scroll arrows, with marks drawn on top.
 * The helpers copy the canvas's brush, and pen where they use it, then put them back, so the
 * caller's drawing settings survive.
 */
#include "classlib/controls/classic_draw.h"

#include <algorithm>

namespace classlib {

namespace {

// Draws one one-pixel ring: top-left in `light`, bottom-right in `dark`; returns the inner rect.
TRect ring(TCanvas& c, const TRect& r, TColor topLeft, TColor bottomRight, uint32_t sides) {
    if (r.IsEmpty())
        return r;
    TBrush saved;
    saved.Assign(c.Brush());
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    if (sides & BF_TOP) {
        c.Brush().SetColor(topLeft);
        c.FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1));
    }
    if (sides & BF_LEFT) {
        c.Brush().SetColor(topLeft);
        c.FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
    }
    // Bottom and right come after top and left, so they own the shared bottom-left and top-right
    // corner pixels. Reordering would change the look of the corners.
    if (sides & BF_BOTTOM) {
        c.Brush().SetColor(bottomRight);
        c.FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
    }
    if (sides & BF_RIGHT) {
        c.Brush().SetColor(bottomRight);
        c.FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
    }
    c.SetBrush(saved);
    // Only sides that were drawn move inwards: a ring on (0, 0, 10, 10) with just BF_TOP returns
    // (0, 1, 10, 10).
    TRect inner = r;
    if (sides & BF_TOP)
        ++inner.Top;
    if (sides & BF_LEFT)
        ++inner.Left;
    if (sides & BF_BOTTOM)
        --inner.Bottom;
    if (sides & BF_RIGHT)
        --inner.Right;
    return inner;
}

void fill(TCanvas& c, const TRect& r, TColor color) {
    if (r.IsEmpty())
        return;
    TBrush saved;
    saved.Assign(c.Brush());
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(color);
    c.FillRect(r);
    c.SetBrush(saved);
}

void polygon(TCanvas& c, const std::vector<TPoint>& pts, TColor color) {
    TPen savedPen;
    savedPen.Assign(c.Pen());
    TBrush savedBrush;
    savedBrush.Assign(c.Brush());
    // The outline takes the fill colour, so the shape's border pixels belong to it whatever pen
    // the caller had set.
    c.Pen().SetColor(color);
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetWidth(1);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(color);
    c.Polygon(pts);
    c.SetPen(savedPen);
    c.SetBrush(savedBrush);
}

// A filled triangle pointing in one direction, centred in `r`.
void arrow(TCanvas& c, const TRect& r, int direction, TColor color) {
    // A quarter of the shorter side, but at least 2 so tiny buttons still show an arrow. In a 16
    // by 16 rectangle at the origin size is 4 and the centre (8, 8), so the up arrow has its tip
    // at (8, 6) and its base from (4, 10) to (12, 10).
    const int size = std::max(2, std::min(r.Width(), r.Height()) / 4);
    const int cx = r.Left + r.Width() / 2;
    const int cy = r.Top + r.Height() / 2;
    std::vector<TPoint> pts;
    switch (direction) {
    case 0: // up
        pts = {{cx, cy - size / 2},
               {cx - size, cy - size / 2 + size},
               {cx + size, cy - size / 2 + size}};
        break;
    case 1: // down
        pts = {{cx, cy + size / 2},
               {cx - size, cy + size / 2 - size},
               {cx + size, cy + size / 2 - size}};
        break;
    case 2: // left
        pts = {{cx - size / 2, cy},
               {cx - size / 2 + size, cy - size},
               {cx - size / 2 + size, cy + size}};
        break;
    default: // right
        pts = {{cx + size / 2, cy},
               {cx + size / 2 - size, cy - size},
               {cx + size / 2 - size, cy + size}};
        break;
    }
    polygon(c, pts, color);
}

// The face of a push button or scroll arrow; returns the face rectangle.
TRect buttonFrame(TCanvas& c, const TRect& r, uint32_t state) {
    TRect face = r;
    // Flat and mono are tested first and so override the pushed look. They leave a face one pixel
    // smaller on each side, while the other two branches take off two.
    if (state & (DFCS_FLAT | DFCS_MONO)) {
        face = ring(c, r, (state & DFCS_MONO) ? clWindowFrame : clBtnShadow,
                    (state & DFCS_MONO) ? clWindowFrame : clBtnShadow, BF_RECT);
    } else if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
        face = ring(c, r, clWindowFrame, clWindowFrame, BF_RECT);
        face = ring(c, face, clBtnShadow, clBtnShadow, BF_RECT);
    } else {
        // BF_ADJUST makes DrawEdge shrink face in place, which the fill below relies on to spare
        // the edge.
        DrawEdge(c, face, EDGE_RAISED, BF_RECT | BF_ADJUST);
    }
    if (!(state & DFCS_TRANSPARENT))
        fill(c, face, clBtnFace);
    return face;
}

} // namespace

bool DrawEdge(TCanvas& canvas, TRect& rect, uint32_t edge, uint32_t flags) {
    const uint32_t sides = flags & BF_RECT;
    // clNone marks a ring that is not to be drawn.
    TColor outerTL = clNone, outerBR = clNone, innerTL = clNone, innerBR = clNone;
    if (flags & BF_MONO) {
        outerTL = outerBR = clWindowFrame;
        innerTL = innerBR = clWindow;
    } else if (flags & BF_FLAT) {
        outerTL = outerBR = clBtnShadow;
        innerTL = innerBR = clBtnFace;
    } else {
        // If both raised and sunken bits are given for a ring, raised wins. EDGE_ETCHED combines a
        // sunken outer ring (shadow top-left, highlight bottom-right) with a raised inner one
        // (highlight top-left, shadow bottom-right), which reads as a groove.
        if (edge & BDR_RAISEDOUTER) {
            outerTL = (flags & BF_SOFT) ? clBtnHighlight : cl3DLight;
            outerBR = cl3DDkShadow;
        } else if (edge & BDR_SUNKENOUTER) {
            outerTL = (flags & BF_SOFT) ? cl3DDkShadow : clBtnShadow;
            outerBR = clBtnHighlight;
        }
        if (edge & BDR_RAISEDINNER) {
            innerTL = (flags & BF_SOFT) ? cl3DLight : clBtnHighlight;
            innerBR = clBtnShadow;
        } else if (edge & BDR_SUNKENINNER) {
            innerTL = (flags & BF_SOFT) ? clBtnShadow : cl3DDkShadow;
            innerBR = cl3DLight;
        }
    }
    TRect r = rect;
    // The edge bits are tested again because the mono and flat branches set both colour pairs
    // regardless of edge. With EDGE_RAISED and BF_RECT, (0, 0, 20, 20) shrinks to (2, 2, 18, 18).
    if (outerTL != clNone && (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)))
        r = ring(canvas, r, outerTL, outerBR, sides);
    if (innerTL != clNone && (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)))
        r = ring(canvas, r, innerTL, innerBR, sides);
    if (flags & BF_MIDDLE)
        fill(canvas, r, (flags & BF_MONO) ? clWindow : clBtnFace);
    if (flags & BF_ADJUST)
        rect = r;
    return true;
}

bool DrawFrameControl(TCanvas& canvas, TRect& rect, uint32_t kind, uint32_t state) {
    const TColor mark = (state & DFCS_INACTIVE) ? clGrayText : clBtnText;
    switch (kind) {
    case DFC_BUTTON: {
        // The low byte holds the control type; the state flags start at 0x0100.
        const uint32_t type = state & 0xFF;
        if (type == DFCS_BUTTONPUSH) {
            const TRect face = buttonFrame(canvas, rect, state);
            if (state & DFCS_ADJUSTRECT)
                rect = face;
            return true;
        }
        // Check and radio boxes: a square (circle) of 13 pixels at the left, vertically centred.
        const int size = std::min({13, rect.Width(), rect.Height()});
        // In a rectangle 20 high the 13-pixel box starts (20 - 13) / 2 = 3 pixels down; smaller
        // rectangles shrink the box instead.
        TRect box = Bounds(rect.Left, rect.Top + (rect.Height() - size) / 2, size, size);
        const TColor back = (state & (DFCS_PUSHED | DFCS_INACTIVE)) ? clBtnFace : clWindow;
        if (type == DFCS_BUTTONRADIO) {
            TPen savedPen;
            savedPen.Assign(canvas.Pen());
            TBrush savedBrush;
            savedBrush.Assign(canvas.Brush());
            canvas.Pen().SetColor(clBtnShadow);
            canvas.Brush().SetColor(back);
            canvas.Ellipse(box);
            if (state & DFCS_CHECKED) {
                TRect dot = box;
                // Negative amounts shrink the copy: for size 13 it loses 4 pixels on each side,
                // leaving a 5-pixel dot.
                InflateRect(dot, -size / 3, -size / 3);
                canvas.Pen().SetColor(mark);
                canvas.Brush().SetColor(mark);
                canvas.Ellipse(dot);
            }
            canvas.SetPen(savedPen);
            canvas.SetBrush(savedBrush);
            return true;
        }
        TRect inner = box;
        DrawEdge(canvas, inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        fill(canvas, inner, back);
        if (state & DFCS_CHECKED) {
            // The tick scales with the space inside the edge. A 13-pixel box at the origin leaves
            // (2, 2, 11, 11), so x is 3, y is 6 and w is 7: the upper line runs (3, 5), (5, 7),
            // (10, 3), and the lower one returns two pixels beneath it.
            const int x = inner.Left + 1, y = inner.Top + inner.Height() / 2;
            const int w = inner.Width() - 2;
            std::vector<TPoint> tick = {{x, y - 1},
                                        {x + w / 3, y + w / 3 - 1},
                                        {x + w, y - w / 2},
                                        {x + w, y - w / 2 + 2},
                                        {x + w / 3, y + w / 3 + 1},
                                        {x, y + 1}};
            polygon(canvas, tick, mark);
        }
        return true;
    }
    case DFC_SCROLL: {
        const uint32_t type = state & 0xFF;
        if (type == DFCS_SCROLLSIZEGRIP) {
            fill(canvas, rect, clBtnFace);
            return true;
        }
        TRect face = buttonFrame(canvas, rect, state);
        // Reported before the pushed offset, so the caller gets the face itself and not the
        // shifted area for the arrow.
        if (state & DFCS_ADJUSTRECT)
            rect = face;
        // A pushed arrow moves one pixel down and right.
        if (state & DFCS_PUSHED)
            OffsetRect(face, 1, 1);
        // The low two bits of the type match arrow's direction codes, for example DFCS_SCROLLLEFT
        // (2) points left. The combo box arrow points down.
        const int direction = type == DFCS_SCROLLCOMBOBOX ? 1 : static_cast<int>(type & 3);
        // The highlight copy, one pixel down and right, goes first so that the grey arrow covers
        // all but its rim, giving an engraved look.
        if (state & DFCS_INACTIVE) {
            TRect shadow = face;
            OffsetRect(shadow, 1, 1);
            arrow(canvas, shadow, direction, clBtnHighlight);
        }
        arrow(canvas, face, direction, mark);
        return true;
    }
    default:
        // Kinds without a case draw nothing and leave the rectangle alone; false tells the caller
        // so.
        return false;
    }
}

} // namespace classlib
