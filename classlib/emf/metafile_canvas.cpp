/*
 * Turns canvas drawing calls into enhanced-metafile records, gathered in one buffer, and hands the
 * finished bytes to a metafile. A drawing call first writes whatever pen, brush, font or mode
 * records it depends on, then its own record between begin and end, and widens the bounds of what
 * was drawn. Members starting with "em" mirror the state a reader of the records would have at
 * that point, so a state record goes out only on a change. Close adds the end record, then builds
 * the header, whose sizes, counts and bounds are known only at that point, and puts it in front.
 * Once closed, the canvas ignores drawing.
 */
#include "classlib/emf/metafile_canvas.h"

#include "classlib/emf/emf_records.h"
#include "classlib/graphics/dib.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cstdint>

namespace classlib {

namespace {

TDeviceCaps screenReference() {
    TDeviceCaps c = TDeviceCaps::screen(kEmfRefWidthPx, kEmfRefHeightPx, DT_METAFILE);
    c.horzSizeMM = kEmfRefWidthMM;
    c.vertSizeMM = kEmfRefHeightMM;
    return c;
}

// The metafile's own size is in 0.01 mm, 2540 to the inch, and replaces the reference's page when
// both sides are positive. A width of 21000 at 96 pixels per inch gives 21000 * 96 / 2540, rounded
// to 794 pixels.
TDeviceCaps metafileCaps(const TMetafile& mf, const TDeviceCaps& reference) {
    TDeviceCaps c = reference;
    c.technology = DT_METAFILE;
    if (mf.MMWidth() > 0 && mf.MMHeight() > 0) {
        c.physicalWidth = MulDiv(mf.MMWidth(), c.logPixelsX, 2540);
        c.physicalHeight = MulDiv(mf.MMHeight(), c.logPixelsY, 2540);
    }
    return c;
}

// Mirrored rectangles come in with their ends swapped; the inclusive-bounds arithmetic needs left
// <= right and top <= bottom.
TRect normalized(const TRect& r) {
    return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                 std::max(r.Top, r.Bottom));
}

// An edge moved by a few pixels (an exclusive end made inclusive, half a pen's width): callers'
// geometry may stand at the ends of int (a band far below the page), where a record keeps the
// end of int.
int moved(int edge, int64_t by) {
    // The sum is made in 64 bits, so INT32_MAX moved by 1 is clamped back to INT32_MAX and does
    // not wrap to a negative edge.
    return static_cast<int>(std::clamp<int64_t>(int64_t{edge} + by, INT32_MIN, INT32_MAX));
}

// The edges of a rectangle drawn to exclusive ends, as the records' inclusive bounds.
TRect inclusiveOf(const TRect& n) {
    // Expects a normalized rectangle. Ends 10 and 20 become 10 and 19; an empty side such as 10
    // and 10 stays at 10, because the max keeps the end from falling before its start.
    return TRect(n.Left, n.Top, std::max(n.Left, moved(n.Right, -1)),
                 std::max(n.Top, moved(n.Bottom, -1)));
}

} // namespace

// Pen modes without a case of their own are recorded as a plain copy of the pen colour.
uint32_t rop2For(TPenMode m) {
    switch (m) {
    case TPenMode::pmNot:
        return R2_NOT;
    case TPenMode::pmXor:
        return R2_XORPEN;
    case TPenMode::pmNotXor:
        return R2_NOTXORPEN;
    case TPenMode::pmBlack:
        return R2_BLACK;
    case TPenMode::pmWhite:
        return R2_WHITE;
    case TPenMode::pmNop:
        return R2_NOP;
    default:
        return R2_COPYPEN;
    }
}

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile)
    : TMetafileCanvas(metafile, std::u16string(), std::u16string()) {}

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, const std::u16string& createdBy,
                                 const std::u16string& description)
    : TMetafileCanvas(metafile, screenReference(), createdBy, description) {}

// The base class measures with the metafile's page size, while reference_ keeps the device itself
// for the header and the text scales.
TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, const TDeviceCaps& reference,
                                 const std::u16string& createdBy, const std::u16string& description)
    : TCanvas(metafileCaps(metafile, reference)), metafile_(&metafile), reference_(reference) {
    // A reference without a resolution is replaced as a whole, since the text scales and the frame
    // in Close divide by these two values.
    if (reference_.logPixelsX <= 0 || reference_.logPixelsY <= 0)
        reference_ = screenReference();
    if (reference_.horzRes <= 0 || reference_.vertRes <= 0 || reference_.horzSizeMM <= 0 ||
        reference_.vertSizeMM <= 0) {
        // A device without a size: a page of its resolution the size of the screen reference.
        reference_.horzSizeMM = kEmfRefWidthMM;
        reference_.vertSizeMM = kEmfRefHeightMM;
        // Tenths of a millimetre, 254 to the inch, times the resolution: a side of 100 mm at 96
        // pixels per inch gives 1000 * 96 / 254, rounded to 378 pixels.
        reference_.horzRes = MulDiv(kEmfRefWidthMM * 10, reference_.logPixelsX, 254);
        reference_.vertRes = MulDiv(kEmfRefHeightMM * 10, reference_.logPixelsY, 254);
    }
    // With both texts empty description_ stays empty, and Close then writes a zero length and
    // offset. Otherwise the terminators count as part of the length: "ab" and "c" make 2 + 1 + 1 +
    // 2 = 6 units.
    if (!createdBy.empty() || !description.empty()) {
        description_ = createdBy;
        description_.push_back(u'\0');
        description_ += description;
        description_.push_back(u'\0');
        description_.push_back(u'\0');
        platform::replaceLoneSurrogates(description_);
    }
    // Slot 0 of the handle table belongs to the metafile itself. Marking it used keeps newHandle
    // from giving it out and counts it in the header's number of handles.
    handles_.push_back(true);
    // The device's defaults need no records.
    emAlign_ = TA_LEFT | TA_TOP;
    // These mirrors start at the defaults, so the first record of each kind appears when the
    // canvas departs from them. The pen, brush and font mirrors stay unset, so their first use
    // writes a selection in any case.
    emBkMode_ = OPAQUE;
    emBkColor_ = 0xFFFFFF;
    emTextColor_ = 0;
    emRop2_ = R2_COPYPEN;
    emStretch_ = BLACKONWHITE;
    emPolyFill_ = ALTERNATE;
    // A first line that starts at the origin therefore needs no move record.
    emCp_ = TPoint(0, 0);
}

// Closing here delivers the bytes when the caller did not close. The metafile is reached through a
// plain pointer, so it has to outlive an unclosed canvas.
TMetafileCanvas::~TMetafileCanvas() {
    Close();
}

// ---- record plumbing ------------------------------------------------------------------------
size_t TMetafileCanvas::begin(uint32_t type) {
    const size_t start = out_.size();
    out_.u32(type);
    // The size is not known yet; end writes it over this zero, 4 bytes after the start of the
    // record.
    out_.u32(0);
    return start;
}

// Takes the offset that begin returned. The size runs from there to the end of the buffer, so
// records cannot be nested: state records must be complete before the next begin.
void TMetafileCanvas::end(size_t start) {
    out_.padTo4();
    // The size counts the 8 bytes of type and size too: a record with one 32-bit value is 12 bytes
    // long.
    out_.putU32At(start + 4, static_cast<uint32_t>(out_.size() - start));
    // When records are not kept, the buffer is emptied after each one and the count stands still,
    // while the callers go on updating bounds and mirrored state as usual.
    if (!keepRecords_) {
        out_.bytes().clear();
        return;
    }
    ++records_;
}

void TMetafileCanvas::rectL(const TRect& r) {
    out_.i32(r.Left);
    out_.i32(r.Top);
    out_.i32(r.Right);
    out_.i32(r.Bottom);
}

// Expects inclusive edges and grows the union of what was drawn.
void TMetafileCanvas::include(const TRect& drawn) {
    // The header's bounds stay within what a reader takes: anything past them lies off any
    // device (a band placed far below its page).
    auto held = [](int v) { return std::clamp<int>(v, -kEmfMaxCoord, kEmfMaxCoord); };
    const TRect inclusive(held(drawn.Left), held(drawn.Top), held(drawn.Right), held(drawn.Bottom));
    // The first figure sets the box instead of widening a zero one, which would pull the origin
    // into the bounds of a drawing far from it.
    if (!bounds_) {
        bounds_ = inclusive;
        return;
    }
    bounds_->Left = std::min(bounds_->Left, inclusive.Left);
    bounds_->Top = std::min(bounds_->Top, inclusive.Top);
    bounds_->Right = std::max(bounds_->Right, inclusive.Right);
    bounds_->Bottom = std::max(bounds_->Bottom, inclusive.Bottom);
}

// Takes a rectangle with exclusive ends in either direction and adds half the pen's width on each
// side. Ends 10 and 20 with a pen of 4 give 8 and 21; a pen of 0 or 1 adds nothing.
void TMetafileCanvas::includeBox(const TRect& r, int penWidth) {
    const TRect n = normalized(r);
    const int half = penWidth > 1 ? penWidth / 2 : 0;
    include(TRect(moved(n.Left, -half), moved(n.Top, -half),
                  moved(std::max(n.Left, moved(n.Right, -1)), half),
                  moved(std::max(n.Top, moved(n.Bottom, -1)), half)));
}

void TMetafileCanvas::emitU32Less(uint32_t type) {
    end(begin(type));
}

void TMetafileCanvas::emitU32(uint32_t type, uint32_t value) {
    size_t s = begin(type);
    out_.u32(value);
    end(s);
}

// Takes the lowest free slot before growing the table. The table does not shrink, so its size at
// the end is the most slots in use at one time, which is the number the header needs.
uint32_t TMetafileCanvas::newHandle() {
    for (size_t i = 1; i < handles_.size(); ++i)
        if (!handles_[i]) {
            handles_[i] = true;
            return static_cast<uint32_t>(i);
        }
    handles_.push_back(true);
    return static_cast<uint32_t>(handles_.size() - 1);
}

// Handle 0 stands for "no object of our own", as after a stock object, and writes nothing. Callers
// select the replacement first, because an object must not be deleted while it is selected.
void TMetafileCanvas::deleteHandle(uint32_t h) {
    if (h == 0 || h >= handles_.size())
        return;
    emitU32(EMR_DELETEOBJECT, h);
    handles_[h] = false;
}

// ---- state ------------------------------------------------------------------------------------
void TMetafileCanvas::syncPen(bool forceNull) {
    // The null pen serves two cases: fills without an outline, which force it, and the mode pmNop,
    // in which a pen leaves no mark.
    TLogPen want = Pen().logPen();
    if (forceNull || Pen().Mode() == TPenMode::pmNop)
        want = TLogPen{PS_NULL, 0, 0};
    if (want.lopnStyle == PS_NULL) {
        if (emPen_ && emPen_->lopnStyle == PS_NULL)
            return;
        // The stock null pen needs neither a create record nor a handle. Selecting it first
        // releases the previous pen, which can then be deleted.
        emitU32(EMR_SELECTOBJECT, ENHMETA_STOCK_OBJECT | NULL_PEN);
        deleteHandle(emPenHandle_);
        emPenHandle_ = 0;
        emPen_ = TLogPen{PS_NULL, 0, 0};
        return;
    }
    if (!forceNull)
        syncRop();
    // The pen's mode is not a field of the logical pen compared here. The raster operation is
    // therefore brought up to date before this return, or a change of mode alone would be lost.
    if (emPen_ && *emPen_ == want)
        return;
    // The new handle is taken while the old one is still in use, so the two differ. With pens
    // alone, the first gets 1, the second gets 2 and frees 1, and the third gets 1 again.
    const uint32_t h = newHandle();
    size_t s = begin(EMR_CREATEPEN);
    out_.u32(h);
    out_.u32(want.lopnStyle);
    out_.i32(want.lopnWidth);
    // The width is stored as a point, whose y part has no meaning for a pen.
    out_.i32(0);
    out_.u32(want.lopnColor);
    end(s);
    emitU32(EMR_SELECTOBJECT, h);
    deleteHandle(emPenHandle_);
    emPenHandle_ = h;
    emPen_ = want;
}

void TMetafileCanvas::syncRop() {
    const uint32_t r2 = rop2For(Pen().Mode());
    if (emRop2_ != r2) {
        emitU32(EMR_SETROP2, r2);
        emRop2_ = r2;
    }
}

void TMetafileCanvas::syncPolyFill() {
    if (emPolyFill_ != polyFillMode_) {
        emitU32(EMR_SETPOLYFILLMODE, static_cast<uint32_t>(polyFillMode_));
        emPolyFill_ = polyFillMode_;
    }
}

void TMetafileCanvas::syncBrush() {
    const TLogBrush want = Brush().logBrush();
    if (want.lbStyle == BS_HATCHED)
        syncBackground(); // the gaps of a hatch take the background
    // Comes after the background check, since a hatch drawn again with the same brush may still
    // need a new background colour.
    if (emBrush_ && *emBrush_ == want)
        return;
    // As with the pen, the empty brush is a stock object: selecting it lets the old brush go, and
    // handle 0 marks that there is nothing to delete later.
    if (want.lbStyle == BS_NULL) {
        emitU32(EMR_SELECTOBJECT, ENHMETA_STOCK_OBJECT | NULL_BRUSH);
        deleteHandle(emBrushHandle_);
        emBrushHandle_ = 0;
        emBrush_ = want;
        return;
    }
    const uint32_t h = newHandle();
    size_t s = begin(EMR_CREATEBRUSHINDIRECT);
    out_.u32(h);
    out_.u32(want.lbStyle);
    out_.u32(want.lbColor);
    out_.u32(want.lbHatch);
    end(s);
    emitU32(EMR_SELECTOBJECT, h);
    deleteHandle(emBrushHandle_);
    emBrushHandle_ = h;
    emBrush_ = want;
}

void TMetafileCanvas::syncFont() {
    const TLogFont& want = Font().logFont();
    if (emFont_ && *emFont_ == want)
        return;
    const uint32_t h = newHandle();
    size_t s = begin(EMR_EXTCREATEFONTINDIRECTW);
    out_.u32(h);
    out_.i32(want.lfHeight);
    out_.i32(want.lfWidth);
    out_.i32(want.lfEscapement);
    out_.i32(want.lfOrientation);
    out_.i32(want.lfWeight);
    out_.u8(want.lfItalic);
    out_.u8(want.lfUnderline);
    out_.u8(want.lfStrikeOut);
    out_.u8(want.lfCharSet);
    out_.u8(want.lfOutPrecision);
    out_.u8(want.lfClipPrecision);
    out_.u8(want.lfQuality);
    out_.u8(want.lfPitchAndFamily);
    // The field holds 32 units, and the cut to 31 leaves room for the closing zero.
    std::u16string face = want.lfFaceName.substr(0, 31);
    platform::replaceLoneSurrogates(face); // a pair cut at the end of the field
    // Writes 64 bytes whatever the length of the name. With five 32-bit values and eight single
    // bytes before it, this makes the 92 bytes that are taken off the 320 below.
    for (size_t i = 0; i < 32; ++i)
        out_.u16(i < face.size() ? face[i] : 0);
    // The rest of the extended logical font (full name, style, panose...) is left empty.
    out_.zeros(320 - 92);
    end(s);
    emitU32(EMR_SELECTOBJECT, h);
    deleteHandle(emFontHandle_);
    emFontHandle_ = h;
    emFont_ = want;
}

void TMetafileCanvas::syncBackground() {
    if (emBkMode_ != bkMode_) {
        emitU32(EMR_SETBKMODE, static_cast<uint32_t>(bkMode_));
        emBkMode_ = bkMode_;
    }
    // The mask keeps the three colour bytes, so the comparison with the mirror and the record use
    // the same plain value.
    const COLORREF bk = ColorToRGB(bkColor_) & 0xFFFFFF;
    if (emBkColor_ != bk) {
        emitU32(EMR_SETBKCOLOR, bk);
        emBkColor_ = bk;
    }
}

void TMetafileCanvas::syncTextColor() {
    const COLORREF c = ColorToRGB(textColor_) & 0xFFFFFF;
    if (emTextColor_ != c) {
        emitU32(EMR_SETTEXTCOLOR, c);
        emTextColor_ = c;
    }
}

// ---- figures ----------------------------------------------------------------------------------
void TMetafileCanvas::devLine(const TPoint& from, const TPoint& to) {
    if (closed_)
        return;
    // State records go out before the figure's own record is begun; written later they would end
    // up inside it and be counted in its size.
    syncPen();
    // A line that goes on from where the last one ended needs no move: (0,0) to (5,0) and then
    // (5,0) to (5,5) are two line records. After a path the position is unset, differs from any
    // point, and a move is written.
    if (emCp_ != from) {
        size_t s = begin(EMR_MOVETOEX);
        out_.i32(from.X);
        out_.i32(from.Y);
        end(s);
    }
    size_t s = begin(EMR_LINETO);
    out_.i32(to.X);
    out_.i32(to.Y);
    end(s);
    emCp_ = to;
    const int w = Pen().Width();
    // Both ends are points that get drawn, so no exclusive end is taken off. Division truncates
    // toward zero on both sides: a pen of 3 adds 1 pixel each way.
    include(TRect(moved(std::min(from.X, to.X), -w / 2), moved(std::min(from.Y, to.Y), -w / 2),
                  moved(std::max(from.X, to.X), w / 2), moved(std::max(from.Y, to.Y), w / 2)));
}

void TMetafileCanvas::devPolyline(const std::vector<TPoint>& points) {
    if (closed_)
        return;
    syncPen();
    // Needs at least one point. Starting from that point instead of zero keeps the origin out of
    // the box.
    TRect box(points[0].X, points[0].Y, points[0].X, points[0].Y);
    for (const TPoint& p : points) {
        box.Left = std::min(box.Left, p.X);
        box.Top = std::min(box.Top, p.Y);
        box.Right = std::max(box.Right, p.X);
        box.Bottom = std::max(box.Bottom, p.Y);
    }
    size_t s = begin(EMR_POLYLINE);
    rectL(box);
    out_.u32(static_cast<uint32_t>(points.size()));
    for (const TPoint& p : points) {
        out_.i32(p.X);
        out_.i32(p.Y);
    }
    // A polyline neither uses nor moves the current position, so emCp_ stays valid.
    end(s);
    include(box);
}

void TMetafileCanvas::devPolygon(const std::vector<TPoint>& points) {
    if (closed_)
        return;
    // Three settings shape a polygon: the fill mode decides which parts of a self-crossing outline
    // are inside, the brush fills them and the pen draws the edge.
    syncPolyFill();
    syncBrush();
    syncPen();
    TRect box(points[0].X, points[0].Y, points[0].X, points[0].Y);
    for (const TPoint& p : points) {
        box.Left = std::min(box.Left, p.X);
        box.Top = std::min(box.Top, p.Y);
        box.Right = std::max(box.Right, p.X);
        box.Bottom = std::max(box.Bottom, p.Y);
    }
    size_t s = begin(EMR_POLYGON);
    rectL(box);
    out_.u32(static_cast<uint32_t>(points.size()));
    for (const TPoint& p : points) {
        out_.i32(p.X);
        out_.i32(p.Y);
    }
    end(s);
    include(box);
}

void TMetafileCanvas::devRectangle(const TRect& r) {
    if (closed_)
        return;
    syncBrush();
    syncPen();
    size_t s = begin(EMR_RECTANGLE);
    // The corners are written as given, even if swapped; includeBox puts them in order for the
    // bounds.
    rectL(r);
    end(s);
    includeBox(r, Pen().Width());
}

void TMetafileCanvas::devFillRect(const TRect& r) {
    if (closed_)
        return;
    // A rectangle without outline fills one pixel less to the right and below.
    syncBrush();
    syncPen(true);
    size_t s = begin(EMR_RECTANGLE);
    // To fill pixels 0 to 9, given as ends 0 and 10, the record says 0 and 11. The bounds below
    // are taken from the unwidened rectangle and give 0 to 9.
    rectL(TRect(r.Left, r.Top, moved(r.Right, 1), moved(r.Bottom, 1)));
    end(s);
    includeBox(r, 0);
}

void TMetafileCanvas::devEllipse(const TRect& r) {
    if (closed_)
        return;
    syncBrush();
    syncPen();
    size_t s = begin(EMR_ELLIPSE);
    rectL(r);
    end(s);
    includeBox(r, Pen().Width());
}

void TMetafileCanvas::devRoundRect(const TRect& r, int w, int h) {
    if (closed_)
        return;
    syncBrush();
    syncPen();
    size_t s = begin(EMR_ROUNDRECT);
    rectL(r);
    out_.i32(w);
    out_.i32(h);
    end(s);
    includeBox(r, Pen().Width());
}

void TMetafileCanvas::devArc(ArcKind kind, const TRect& r, const TPoint& start,
                             const TPoint& end_) {
    if (closed_)
        return;
    // An open arc has no inside to fill, so the brush matters just for pies and chords.
    if (kind != ArcKind::Arc)
        syncBrush();
    syncPen();
    size_t s = begin(kind == ArcKind::Arc ? EMR_ARC : kind == ArcKind::Pie ? EMR_PIE : EMR_CHORD);
    rectL(r);
    // The two points set the directions, seen from the centre, at which the arc starts and ends;
    // they need not lie on the ellipse.
    out_.i32(start.X);
    out_.i32(start.Y);
    out_.i32(end_.X);
    out_.i32(end_.Y);
    end(s);
    // The whole rectangle of the ellipse is counted, which can be more than the part of the curve
    // that is drawn.
    includeBox(r, Pen().Width());
}

// ---- curves, figure lists, paths ------------------------------------------------------------
namespace {

// Reads the first point unconditionally, so the list must not be empty.
TRect boxOf(const std::vector<TPoint>& points) {
    TRect box(points[0].X, points[0].Y, points[0].X, points[0].Y);
    for (const TPoint& p : points) {
        box.Left = std::min(box.Left, p.X);
        box.Top = std::min(box.Top, p.Y);
        box.Right = std::max(box.Right, p.X);
        box.Bottom = std::max(box.Bottom, p.Y);
    }
    return box;
}

// One coordinate outside -32768 to 32767 is enough to refuse: a single x of 40000 puts the whole
// record into the 32-bit form.
bool fits16(const std::vector<TPoint>& points) {
    return std::all_of(points.begin(), points.end(), [](const TPoint& p) {
        return p.X >= INT16_MIN && p.X <= INT16_MAX && p.Y >= INT16_MIN && p.Y <= INT16_MAX;
    });
}

// Unlike includeBox it takes nothing off the right and bottom, because a box built from points
// already has inclusive edges.
TRect widened(const TRect& box, int penWidth) {
    const int half = penWidth > 1 ? penWidth / 2 : 0;
    return TRect(moved(box.Left, -half), moved(box.Top, -half), moved(box.Right, half),
                 moved(box.Bottom, half));
}

} // namespace

// The form is chosen for the record as a whole, since the type tells a reader how wide the points
// are. The bounds and the count stay 32-bit in both: four points take 44 bytes in the short form
// and 60 in the long one.
void TMetafileCanvas::emitPoints(uint32_t type32, uint32_t type16,
                                 const std::vector<TPoint>& points) {
    const bool small = fits16(points);
    const TRect box = boxOf(points);
    size_t s = begin(small ? type16 : type32);
    rectL(box);
    out_.u32(static_cast<uint32_t>(points.size()));
    for (const TPoint& p : points) {
        if (small) {
            // A negative coordinate keeps its low 16 bits, which a reader takes back as signed: -1
            // goes out as 0xFFFF.
            out_.u16(static_cast<uint16_t>(p.X));
            out_.u16(static_cast<uint16_t>(p.Y));
        } else {
            out_.i32(p.X);
            out_.i32(p.Y);
        }
    }
    end(s);
    include(widened(box, Pen().Width()));
}

void TMetafileCanvas::emitPolyPoly(uint32_t type32, uint32_t type16,
                                   const std::vector<std::vector<TPoint>>& figures) {
    // The figures are joined so that one choice of width and one box cover them together. There
    // must be at least one point among them, as boxOf reads the first.
    std::vector<TPoint> all;
    for (const auto& f : figures)
        all.insert(all.end(), f.begin(), f.end());
    const bool small = fits16(all);
    const TRect box = boxOf(all);
    size_t s = begin(small ? type16 : type32);
    rectL(box);
    out_.u32(static_cast<uint32_t>(figures.size()));
    out_.u32(static_cast<uint32_t>(all.size()));
    // These counts let a reader split the joined points again. Figures of 3 and 4 points are
    // written as 2 figures, 7 points, then the counts 3 and 4.
    for (const auto& f : figures)
        out_.u32(static_cast<uint32_t>(f.size()));
    for (const TPoint& p : all) {
        if (small) {
            out_.u16(static_cast<uint16_t>(p.X));
            out_.u16(static_cast<uint16_t>(p.Y));
        } else {
            out_.i32(p.X);
            out_.i32(p.Y);
        }
    }
    end(s);
    include(widened(box, Pen().Width()));
}

void TMetafileCanvas::devPolyBezier(const std::vector<TPoint>& points) {
    if (closed_)
        return;
    syncPen();
    emitPoints(EMR_POLYBEZIER, EMR_POLYBEZIER16, points);
}

void TMetafileCanvas::devPolyPolygon(const std::vector<std::vector<TPoint>>& polygons) {
    if (closed_)
        return;
    syncPolyFill();
    syncBrush();
    syncPen();
    emitPolyPoly(EMR_POLYPOLYGON, EMR_POLYPOLYGON16, polygons);
}

void TMetafileCanvas::devPolyPolyline(const std::vector<std::vector<TPoint>>& lines) {
    if (closed_)
        return;
    syncPen();
    emitPolyPoly(EMR_POLYPOLYLINE, EMR_POLYPOLYLINE16, lines);
}

void TMetafileCanvas::devPath(const QPainterPath& path, PathOp op) {
    if (closed_)
        return;
    // The state goes out before the path begins, so between its begin and end stand only moves,
    // lines, curves and closes.
    syncPolyFill();
    if (op != PathOp::Stroke)
        syncBrush();
    if (op != PathOp::Fill)
        syncPen();
    auto at = [&](int i) {
        const QPainterPath::Element& e = path.elementAt(i);
        // Clamping comes before rounding, so the result fits 32 bits however far out the path
        // reaches.
        return TPoint(static_cast<int32_t>(std::lround(std::clamp(e.x, -1e9, 1e9))),
                      static_cast<int32_t>(std::lround(std::clamp(e.y, -1e9, 1e9))));
    };
    emitU32Less(EMR_BEGINPATH);
    TPoint figureStart;
    TPoint last;
    const int n = path.elementCount();
    // The loop header does not advance i: moves and lines step by one element, curves by three at
    // a time.
    for (int i = 0; i < n;) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo()) {
            // A figure that came back to its start was closed.
            if (i > 0 && last == figureStart)
                emitU32Less(EMR_CLOSEFIGURE);
            // Start and end are compared after rounding to whole units, so a figure that returns
            // to within the same unit counts as closed.
            last = figureStart = at(i);
            size_t s = begin(EMR_MOVETOEX);
            out_.i32(last.X);
            out_.i32(last.Y);
            end(s);
            ++i;
        } else if (e.isLineTo()) {
            last = at(i);
            size_t s = begin(EMR_LINETO);
            out_.i32(last.X);
            out_.i32(last.Y);
            end(s);
            ++i;
        } else {
            std::vector<TPoint> pts;
            // A path stores a cubic curve as one curve element and two data elements. Curves that
            // follow each other are gathered into one record: two in a row give six points. The
            // bound i + 2 < n keeps a cut-off last curve from being read past the end.
            while (i + 2 < n && path.elementAt(i).type == QPainterPath::CurveToElement) {
                pts.push_back(at(i));
                pts.push_back(at(i + 1));
                pts.push_back(at(i + 2));
                i += 3;
            }
            if (pts.empty()) {
                ++i; // a stray curve part
                continue;
            }
            last = pts.back();
            const bool small = fits16(pts);
            // The curve starts at the current position, so the points hold two controls and an end
            // for each curve but no starting point.
            size_t s = begin(small ? EMR_POLYBEZIERTO16 : EMR_POLYBEZIERTO);
            rectL(boxOf(pts));
            out_.u32(static_cast<uint32_t>(pts.size()));
            for (const TPoint& p : pts) {
                if (small) {
                    out_.u16(static_cast<uint16_t>(p.X));
                    out_.u16(static_cast<uint16_t>(p.Y));
                } else {
                    out_.i32(p.X);
                    out_.i32(p.Y);
                }
            }
            end(s);
        }
    }
    // Inside the loop a figure is closed when the next one starts; the last figure has no
    // successor and is closed here.
    if (n > 0 && last == figureStart)
        emitU32Less(EMR_CLOSEFIGURE);
    emitU32Less(EMR_ENDPATH);
    const QRect qb = path.boundingRect().toAlignedRect();
    // A QRect's right and bottom are already inclusive, left + width - 1, so the box is only
    // widened by the pen and not shortened. A fill without stroke has no pen to add.
    const TRect box = widened(TRect(qb.left(), qb.top(), qb.right(), qb.bottom()),
                              op == PathOp::Fill ? 0 : Pen().Width());
    size_t s = begin(op == PathOp::Stroke ? EMR_STROKEPATH
                     : op == PathOp::Fill ? EMR_FILLPATH
                                          : EMR_STROKEANDFILLPATH);
    rectL(box);
    end(s);
    include(box);
    emCp_.reset(); // the path moved the current position
}

// ---- text -------------------------------------------------------------------------------------
void TMetafileCanvas::devText(const TTextRun& run) {
    if (closed_)
        return;
    syncFont();
    syncTextColor();
    syncBackground();
    // The flag is dropped because a reader would otherwise place the text at its current position
    // instead of the reference point written in the record.
    const uint32_t align = run.align & ~TA_UPDATECP;
    if (emAlign_ != align) {
        emitU32(EMR_SETTEXTALIGN, align);
        emAlign_ = align;
    }
    const TTextPlacement place = placeText(run);
    // The record needs one advance for each unit of text. A list of another length is replaced by
    // the advances of the resolved font.
    std::vector<int32_t> dx = run.dx;
    if (dx.size() != run.text.size())
        dx = resolvedFont()->advances(run.text);

    TRect b = place.deviceBounds;
    TRect inclusive = inclusiveOf(b);
    // Clipped text marks nothing outside its rectangle. If nothing is left, the box becomes 0, 0,
    // -1, -1, where right < left stands for empty.
    if (run.rect && (run.options & ETO_CLIPPED) && !run.rect->IsEmpty()) {
        TRect clipped;
        IntersectRect(clipped, b, *run.rect);
        inclusive = clipped.IsEmpty()
                        ? TRect(0, 0, -1, -1)
                        : TRect(clipped.Left, clipped.Top, moved(clipped.Right, -1),
                                moved(clipped.Bottom, -1));
    }
    // An opaque rectangle is painted whatever the text covers, so it joins the bounds even when
    // the text is clipped away. An empty box is replaced, not merged, as its zero corner would
    // stretch the result to the origin.
    if (run.rect && (run.options & ETO_OPAQUE) && !run.rect->IsEmpty()) {
        const TRect& o = *run.rect;
        TRect oi(o.Left, o.Top, moved(o.Right, -1), moved(o.Bottom, -1));
        if (inclusive.Right < inclusive.Left)
            inclusive = oi;
        else
            inclusive =
                TRect(std::min(inclusive.Left, oi.Left), std::min(inclusive.Top, oi.Top),
                      std::max(inclusive.Right, oi.Right), std::max(inclusive.Bottom, oi.Bottom));
    }

    size_t s = begin(EMR_EXTTEXTOUTW);
    rectL(inclusive);
    out_.u32(GM_COMPATIBLE);
    // Page units to 0.01 mm on the 96 pixels-per-inch reference.
    out_.f32(2540.0f / static_cast<float>(reference_.logPixelsX));
    // At 96 pixels per inch each scale is 2540 / 96, about 26.46. A reader applies them because
    // the record is in compatible mode.
    out_.f32(2540.0f / static_cast<float>(reference_.logPixelsY));
    out_.i32(run.ref.X);
    out_.i32(run.ref.Y);
    out_.u32(static_cast<uint32_t>(run.text.size()));
    // The fixed part: 8 bytes of type and size, 16 of bounds, 4 of mode, 8 of scales, 8 of
    // reference point, 12 of count, offset and options, 16 of rectangle and 4 for the offset of
    // the advances.
    const uint32_t offString = 76;
    // Rounded up to 4 to agree with the padding written after the text: three units take 6 bytes,
    // padded to 8, and the advances start at 76 + 8 = 84.
    const uint32_t stringBytes = static_cast<uint32_t>((run.text.size() * 2 + 3) / 4 * 4);
    out_.u32(offString);
    out_.u32(run.options & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING));
    rectL(run.rect ? *run.rect : TRect());
    out_.u32(offString + stringBytes);
    // A byte the code page does not read is kept as a lone surrogate, which readers of the
    // file refuse or drop: it goes out as the replacement character the screen shows for it.
    std::u16string text = run.text;
    platform::replaceLoneSurrogates(text);
    // The count, the offsets and the advances were taken from run.text, so the replacement has to
    // leave the number of units unchanged.
    for (char16_t c : text)
        out_.u16(c);
    out_.padTo4();
    for (int32_t d : dx)
        out_.i32(d);
    end(s);
    // Text that was clipped away entirely is still recorded but does not touch the bounds.
    if (inclusive.Right >= inclusive.Left)
        include(inclusive);
}

// ---- pictures -------------------------------------------------------------------------------
void TMetafileCanvas::devStretchDIBits(const TRect& dest, const QRect& source, const TDib& dib,
                                       uint32_t rop) {
    if (closed_)
        return;
    emitDib(dest, source, dib, rop);
}

void TMetafileCanvas::emitDib(const TRect& dest, const QRect& source, const TDib& dib,
                              uint32_t rop) {
    if (emStretch_ != stretchMode_) {
        emitU32(EMR_SETSTRETCHBLTMODE, static_cast<uint32_t>(stretchMode_));
        emStretch_ = stretchMode_;
    }
    const std::vector<uint8_t> info = dibInfoBytes(dib);
    // The whole bitmap is stored, even when the source rectangle shows a part of it, and dib.bits
    // must hold at least this many bytes.
    const size_t bitsSize = dib.stride() * static_cast<size_t>(dib.height());
    // A positive height means rows stored bottom up, with the source counted from the lowest row.
    // In a bitmap 100 high, a part at y 10 and 20 high starts at 100 - 30 = 70.
    const int ySrc =
        dib.header.biHeight > 0 ? dib.height() - (source.y() + source.height()) : source.y();
    const TRect n = normalized(dest);
    size_t s = begin(EMR_STRETCHDIBITS);
    rectL(inclusiveOf(n));
    out_.i32(dest.Left);
    out_.i32(dest.Top);
    out_.i32(source.x());
    out_.i32(ySrc);
    out_.i32(source.width());
    out_.i32(source.height());
    // The fixed part is 80 bytes long; the bitmap header with its colours follows at once, and the
    // pixels come right after it.
    out_.u32(80);
    out_.u32(static_cast<uint32_t>(info.size()));
    out_.u32(static_cast<uint32_t>(80 + info.size()));
    out_.u32(static_cast<uint32_t>(bitsSize));
    out_.u32(DIB_RGB_COLORS);
    out_.u32(rop);
    // Taken from dest and not from the normalized copy, so a mirrored target keeps its sign: left
    // 50 and right 10 give a width of -40.
    out_.i32(moved(dest.Right, -int64_t{dest.Left}));
    out_.i32(moved(dest.Bottom, -int64_t{dest.Top}));
    out_.raw(info);
    out_.raw(std::span<const uint8_t>(dib.bits.data(), bitsSize));
    end(s);
    include(inclusiveOf(n));
}

void TMetafileCanvas::emitAlphaBlend(const TRect& dest, const QImage& image) {
    // Blending with per-pixel alpha expects colours already multiplied by their alpha.
    const QImage pm = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    TDib dib;
    dib.header.biWidth = pm.width();
    dib.header.biHeight = pm.height();
    dib.header.biBitCount = 32;
    const size_t stride = dib.stride();
    dib.bits.resize(stride * static_cast<size_t>(pm.height()));
    for (int y = 0; y < pm.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(pm.constScanLine(y));
        // The positive height set above means bottom-up rows, so the image's first row goes last:
        // with 3 rows, row 0 is stored as row 2.
        uint8_t* dst = dib.bits.data() + stride * static_cast<size_t>(pm.height() - 1 - y);
        for (int x = 0; x < pm.width(); ++x) {
            dst[4 * x] = static_cast<uint8_t>(qBlue(src[x]));
            dst[4 * x + 1] = static_cast<uint8_t>(qGreen(src[x]));
            dst[4 * x + 2] = static_cast<uint8_t>(qRed(src[x]));
            dst[4 * x + 3] = static_cast<uint8_t>(qAlpha(src[x]));
        }
    }
    const std::vector<uint8_t> info = dibInfoBytes(dib);
    const TRect n = normalized(dest);
    const TRect inclusive = inclusiveOf(n);
    size_t s = begin(EMR_ALPHABLEND);
    rectL(inclusive);
    out_.i32(n.Left);
    out_.i32(n.Top);
    out_.i32(moved(n.Right, -int64_t{n.Left}));
    out_.i32(moved(n.Bottom, -int64_t{n.Top}));
    out_.u32(0x01FF0000); // source over, constant alpha 255, per-pixel alpha
    out_.i32(0);
    out_.i32(0);
    // The source transform, left as identity: 1, 0, 0, 1 and no shift.
    out_.f32(1);
    out_.f32(0);
    out_.f32(0);
    out_.f32(1);
    out_.f32(0);
    out_.f32(0);
    out_.u32(0);
    out_.u32(DIB_RGB_COLORS);
    out_.u32(108);
    out_.u32(static_cast<uint32_t>(info.size()));
    out_.u32(static_cast<uint32_t>(108 + info.size()));
    out_.u32(static_cast<uint32_t>(dib.bits.size()));
    // The source size closes the fixed part, which makes the 108 bytes used as the offset above.
    out_.i32(pm.width());
    out_.i32(pm.height());
    out_.raw(info);
    out_.raw(dib.bits);
    end(s);
    include(inclusive);
}

void TMetafileCanvas::devImage(const TRect& dest, const QImage& image, const QRect& source,
                               std::optional<TColor> transparent) {
    if (closed_)
        return;
    // Cutting the part out first means that what follows treats the whole of sub as its source. A
    // null result draws nothing.
    QImage sub = image.copy(source);
    if (sub.isNull())
        return;
    // Alpha blending does not mirror through negative sizes, so the pixels are flipped here and
    // the target is put in order later. A target from 50 to 10 is flipped sideways and drawn from
    // 10 to 50.
    if (dest.Right < dest.Left || dest.Bottom < dest.Top)
        sub = sub.mirrored(dest.Right < dest.Left, dest.Bottom < dest.Top);
    if (transparent || sub.hasAlphaChannel()) {
        QImage keyed = sub.convertToFormat(QImage::Format_ARGB32);
        if (transparent) {
            // Only the colour is compared, not the alpha. A pixel that matches becomes zero in all
            // four channels, so the blend leaves the background as it is.
            const QRgb key = toQColor(*transparent).rgb() & 0xFFFFFF;
            for (int y = 0; y < keyed.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
                for (int x = 0; x < keyed.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == key)
                        line[x] = 0;
            }
        }
        emitAlphaBlend(normalized(dest), keyed);
        return;
    }
    // An image without alpha or key colour needs no blending and goes out as a plain copy.
    const TDib dib = imageToDib(sub);
    emitDib(normalized(dest), QRect(0, 0, sub.width(), sub.height()), dib, SRCCOPY);
}

void TMetafileCanvas::devSetPixel(int x, int y, TColor color) {
    if (closed_)
        return;
    size_t s = begin(EMR_SETPIXELV);
    out_.i32(x);
    out_.i32(y);
    out_.u32(ColorToRGB(color) & 0xFFFFFF);
    end(s);
    // The bounds are inclusive, so one pixel is a box whose two corners are the same.
    include(TRect(x, y, x, y));
}

void TMetafileCanvas::devClipChanged() {
    if (closed_)
        return;
    size_t s = begin(EMR_EXTSELECTCLIPRGN);
    // Without a clip, a region of size 0 with the copy mode takes a reader back to its default
    // clipping.
    if (!clip_) {
        out_.u32(0);
        out_.u32(RGN_COPY);
        end(s);
        return;
    }
    const std::vector<TRect> rects = clip_->Rects();
    // The region data is a 32-byte header and 16 bytes for each rectangle: three rectangles make
    // 80.
    out_.u32(static_cast<uint32_t>(32 + 16 * rects.size()));
    out_.u32(RGN_COPY);
    out_.u32(32);
    out_.u32(1); // rectangles
    out_.u32(static_cast<uint32_t>(rects.size()));
    out_.u32(static_cast<uint32_t>(16 * rects.size()));
    rectL(clip_->Box());
    for (const TRect& r : rects)
        rectL(r);
    end(s);
}

// ---- closing ----------------------------------------------------------------------------------
void TMetafileCanvas::Close() {
    if (closed_)
        return;
    keepRecords_ = true; // the end record is there on any page
    {
        size_t s = begin(EMR_EOF);
        // No palette entries, with their offset at 16, and the record's size again as its last
        // value: 8 + 12 = 20 bytes.
        out_.u32(0);
        out_.u32(16);
        out_.u32(20);
        end(s);
    }
    closed_ = true;

    int mmW = metafile_->MMWidth();
    int mmH = metafile_->MMHeight();
    // A size the metafile already has wins. Otherwise the frame reaches from the origin to the
    // right and bottom edges of what was drawn; with nothing drawn the size stays as it was.
    if ((mmW <= 0 || mmH <= 0) && bounds_) {
        // Within the frame a reader takes (MulDiv gives -1 past int).
        const auto frame = [](int edge, int perInch) {
            // An inclusive edge is one less than the number of pixels up to it: edge 95 is 96
            // pixels, at 96 per inch 2540 units of 0.01 mm.
            const int pixels = moved(edge, 1);
            const int mm = MulDiv(pixels, 2540, perInch);
            if (mm == -1 && pixels > 0 && perInch > 0)
                return static_cast<int>(kEmfMaxFrame);
            return std::min(mm, static_cast<int>(kEmfMaxFrame));
        };
        mmW = frame(bounds_->Right, reference_.logPixelsX);
        mmH = frame(bounds_->Bottom, reference_.logPixelsY);
    }
    const size_t descBytes = description_.size() * 2;
    // The fixed header is 108 bytes and the total is rounded up to 4: a description of 5 units
    // gives 108 + 10 = 118, so 120.
    const size_t headerSize = (108 + descBytes + 3) / 4 * 4;
    ByteWriter h;
    h.u32(EMR_HEADER);
    h.u32(static_cast<uint32_t>(headerSize));
    const TRect bounds = bounds_ ? *bounds_ : TRect(0, 0, -1, -1); // nothing drawn
    h.i32(bounds.Left);
    h.i32(bounds.Top);
    h.i32(bounds.Right);
    h.i32(bounds.Bottom);
    h.i32(0);
    h.i32(0);
    // A drawing wholly left of or above the origin gives a negative edge, which is written as a
    // frame of zero.
    h.i32(std::max(0, mmW));
    h.i32(std::max(0, mmH));
    h.u32(ENHMETA_SIGNATURE);
    h.u32(0x10000);
    h.u32(static_cast<uint32_t>(headerSize + out_.size()));
    // records_ includes the end record but not the header, which is a record too.
    h.u32(static_cast<uint32_t>(records_ + 1));
    // The field has 16 bits, so the count is held at 65535 instead of wrapping.
    h.u16(static_cast<uint16_t>(std::min<size_t>(handles_.size(), 0xFFFF)));
    h.u16(0);
    h.u32(static_cast<uint32_t>(description_.size()));
    h.u32(description_.empty() ? 0 : 108);
    h.u32(0);
    h.i32(reference_.horzRes);
    h.i32(reference_.vertRes);
    h.i32(reference_.horzSizeMM);
    h.i32(reference_.vertSizeMM);
    h.u32(0);
    h.u32(0);
    h.u32(0);
    // The device size once more, in micrometres: 300 mm is written as 300000.
    h.i32(reference_.horzSizeMM * 1000);
    h.i32(reference_.vertSizeMM * 1000);
    for (char16_t c : description_)
        h.u16(c);
    h.padTo4();
    std::vector<uint8_t> bytes = std::move(h.bytes());
    // The header is built last but has to come first; its padded length equals headerSize, so the
    // total size written above fits the joined bytes.
    bytes.insert(bytes.end(), out_.bytes().begin(), out_.bytes().end());
    out_.bytes().clear();
    metafile_->setRecorded(std::move(bytes));
}

} // namespace classlib
