/*
 * Records canvas drawing as a 16-bit Windows metafile, and converts an enhanced metafile to that
 * format by playing it into such a canvas. Figure methods first bring pen, brush, font and modes
 * up to date, writing state records only where the wanted state differs from the em* copy of what
 * the player has, and then append the figure between begin() and end(). Pens, brushes, fonts and
 * clip regions are known to the player by slot number, so slots_ has to mirror the player's object
 * table. Finish() ends the record stream, after which drawing adds nothing, and puts the headers
 * in front.
 */
#include "classlib/emf/wmf_canvas.h"

#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/emf/wmf_records.h"
#include "classlib/graphics/dib.h"
#include "platform/text_codec.h"

#include <QChar>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace classlib {

namespace {

// Limits a value instead of letting it wrap: 40000 becomes 32767, while a plain cast would turn it
// into -25536 and throw the point to the opposite side.
int16_t c16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The size in millimetres follows from pixels and resolution: 960 pixels at 96 to the inch are 254
// mm. The inch must not be zero, which the constructor ensures.
TDeviceCaps wmfCaps(int width, int height, int inch) {
    TDeviceCaps c = TDeviceCaps::screen(width, height, DT_METAFILE);
    c.logPixelsX = c.logPixelsY = inch;
    c.horzSizeMM = static_cast<int>(std::lround(width * 25.4 / inch));
    c.vertSizeMM = static_cast<int>(std::lround(height * 25.4 / inch));
    return c;
}

// Rounds to whole coordinates and drops a point equal to the one before it: (1.2, 3.4) and (1.4,
// 3.3) both become (1, 3) and are kept once. A tiny subpath can shrink to a single point, so
// callers check the size of the result.
std::vector<TPoint> flatten(const QPolygonF& poly) {
    std::vector<TPoint> out;
    out.reserve(static_cast<size_t>(poly.size()));
    for (const QPointF& p : poly) {
        // The limit comes before lround so that a huge coordinate still fits an int32_t. The cut
        // to 16 bits follows later in point().
        const TPoint t(static_cast<int32_t>(std::lround(std::clamp(p.x(), -1e6, 1e6))),
                       static_cast<int32_t>(std::lround(std::clamp(p.y(), -1e6, 1e6))));
        if (out.empty() || !(out.back() == t))
            out.push_back(t);
    }
    return out;
}

} // namespace

TWinMetafileCanvas::TWinMetafileCanvas(int width, int height, int inch)
    : TCanvas(wmfCaps(std::max(1, width), std::max(1, height), std::max(1, inch))),
      width_(std::clamp(width, 1, 32767)), height_(std::clamp(height, 1, 32767)),
      inch_(std::clamp(inch, 1, 65535)) {
    // The device's defaults need no records.
    emAlign_ = TA_LEFT | TA_TOP;
    emBkMode_ = OPAQUE;
    emBkColor_ = 0xFFFFFF;
    emTextColor_ = 0;
    emRop2_ = R2_COPYPEN;
    emPolyFill_ = ALTERNATE;
    emStretch_ = BLACKONWHITE;
    // Matches the player's starting position, so a first line from (0, 0) needs no META_MOVETO.
    emCp_ = TPoint(0, 0);
    put(META_SETWINDOWORG, {0, 0});
    // Metafile records hold their parameters in reverse order of the GDI call, hence height before
    // width here and y before x in most records below.
    put(META_SETWINDOWEXT, {height_, width_});
}

// ---- record plumbing ------------------------------------------------------------------------
size_t TWinMetafileCanvas::begin(uint16_t function) {
    // Returns the offset of the record, whose size field stays zero until end() fills it in.
    // Records can't nest: all sync calls must be done before begin(), or their records would land
    // inside the open one.
    const size_t start = out_.size();
    out_.u32(0);
    out_.u16(function);
    return start;
}

void TWinMetafileCanvas::end(size_t start) {
    // Records are counted in 16-bit words, so an odd byte count gets a padding byte. Testing the
    // total size is enough, because each record starts at an even offset.
    if (out_.size() % 2)
        out_.u8(0);
    // The size counts the whole record with its own size field: a META_SETBKCOLOR takes 4 + 2 + 4
    // = 10 bytes, which gives 5 words.
    const uint32_t words = static_cast<uint32_t>((out_.size() - start) / 2);
    out_.putU32At(start, words);
    // The file header has to state the largest record, see Finish().
    maxRecordWords_ = std::max(maxRecordWords_, words);
}

// For records made of 16-bit parameters only. Colours need 32 bits and are written by hand between
// begin() and end().
void TWinMetafileCanvas::put(uint16_t function, std::initializer_list<int> words) {
    const size_t s = begin(function);
    for (int w : words)
        out_.u16(static_cast<uint16_t>(c16(w)));
    end(s);
}

void TWinMetafileCanvas::point(const TPoint& p) {
    out_.u16(static_cast<uint16_t>(c16(p.X)));
    out_.u16(static_cast<uint16_t>(c16(p.Y)));
}

void TWinMetafileCanvas::points(const std::vector<TPoint>& pts) {
    for (const TPoint& p : pts)
        point(p);
}

void TWinMetafileCanvas::box(const TRect& r) {
    // Bottom, right, top, left: the reversed order that rectangle, ellipse, round rectangle and
    // arc records share.
    for (int v : {r.Bottom, r.Right, r.Top, r.Left})
        out_.u16(static_cast<uint16_t>(c16(v)));
}

// The player puts a new object into the lowest free entry of its table and the create record
// doesn't name that entry. The search must therefore also take the lowest free slot, or later
// select and delete records would hit the wrong object.
uint16_t TWinMetafileCanvas::newSlot() {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (!slots_[i]) {
            slots_[i] = true;
            return static_cast<uint16_t>(i);
        }
    // The table grows only when no slot is free and never shrinks, so its size is the highest
    // number of objects alive at once, which Finish() writes into the header.
    slots_.push_back(true);
    return static_cast<uint16_t>(slots_.size() - 1);
}

// Does nothing for an empty slot, as when the first pen replaces none. Otherwise the slot is free
// for the next object and the caller's variable is emptied.
void TWinMetafileCanvas::deleteSlot(std::optional<uint16_t>& slot) {
    if (!slot)
        return;
    put(META_DELETEOBJECT, {*slot});
    slots_[*slot] = false;
    slot.reset();
}

// ---- state ------------------------------------------------------------------------------------
void TWinMetafileCanvas::syncPen(bool forceNull) {
    TLogPen want = Pen().logPen();
    // In mode pmNop the pen must leave no mark, which a null pen achieves.
    if (forceNull || Pen().Mode() == TPenMode::pmNop)
        want = TLogPen{PS_NULL, 0, 0};
    if (!forceNull) {
        const uint32_t r2 = rop2For(Pen().Mode());
        if (emRop2_ != r2) {
            put(META_SETROP2, {static_cast<int>(r2)});
            emRop2_ = r2;
        }
    }
    // An unchanged pen costs no records. emPen_ is empty until the first pen is written, so the
    // first call always creates one.
    if (emPen_ && *emPen_ == want)
        return;
    // There are no stock objects here: a null pen is a pen too.
    const uint16_t slot = newSlot();
    const size_t s = begin(META_CREATEPENINDIRECT);
    out_.u16(static_cast<uint16_t>(want.lopnStyle));
    out_.u16(static_cast<uint16_t>(c16(want.lopnWidth)));
    // The record holds the pen width as a point, of which only x counts.
    out_.u16(0);
    out_.u32(want.lopnColor & 0xFFFFFF);
    end(s);
    put(META_SELECTOBJECT, {slot});
    // The old pen goes only after the new one is selected, since an object in use must not be
    // deleted. The new pen thus never takes the old one's slot: with pens alone, the slots run 0,
    // 1, 0, 1. Brushes and fonts follow the same order.
    deleteSlot(emPenSlot_);
    emPenSlot_ = slot;
    emPen_ = want;
}

void TWinMetafileCanvas::syncBrush(bool forceNull) {
    TLogBrush want = Brush().logBrush();
    if (forceNull)
        want = TLogBrush{BS_NULL, 0, 0};
    // The gaps of a hatch are painted with the background mode and colour. This stands before the
    // early return because the background may have changed while the brush stayed the same.
    if (want.lbStyle == BS_HATCHED)
        syncBackground();
    if (emBrush_ && *emBrush_ == want)
        return;
    const uint16_t slot = newSlot();
    const size_t s = begin(META_CREATEBRUSHINDIRECT);
    out_.u16(static_cast<uint16_t>(want.lbStyle));
    out_.u32(want.lbColor & 0xFFFFFF);
    out_.u16(static_cast<uint16_t>(want.lbHatch));
    end(s);
    put(META_SELECTOBJECT, {slot});
    deleteSlot(emBrushSlot_);
    emBrushSlot_ = slot;
    emBrush_ = want;
}

void TWinMetafileCanvas::syncFont() {
    const TLogFont& want = Font().logFont();
    if (emFont_ && *emFont_ == want)
        return;
    const uint16_t slot = newSlot();
    const size_t s = begin(META_CREATEFONTINDIRECT);
    for (int32_t v : {want.lfHeight, want.lfWidth, want.lfEscapement, want.lfOrientation,
                      want.lfWeight})
        out_.u16(static_cast<uint16_t>(c16(v)));
    for (uint8_t v : {want.lfItalic, want.lfUnderline, want.lfStrikeOut, want.lfCharSet,
                      want.lfOutPrecision, want.lfClipPrecision, want.lfQuality,
                      want.lfPitchAndFamily})
        out_.u8(v);
    const std::string face = platform::wideToAnsi(want.lfFaceName);
    // The name field is fixed at 32 bytes. Copying stops after 31, so at least one zero ends the
    // name, and shorter names are filled up with zeros.
    for (size_t i = 0; i < 32; ++i)
        out_.u8(i < face.size() && i < 31 ? static_cast<uint8_t>(face[i]) : 0);
    end(s);
    put(META_SELECTOBJECT, {slot});
    deleteSlot(emFontSlot_);
    emFontSlot_ = slot;
    emFont_ = want;
}

void TWinMetafileCanvas::syncBackground() {
    if (emBkMode_ != bkMode_) {
        put(META_SETBKMODE, {bkMode_});
        emBkMode_ = bkMode_;
    }
    // Compared as resolved RGB values, so a symbolic colour that resolves to the same RGB writes
    // no record.
    const COLORREF bk = ColorToRGB(bkColor_) & 0xFFFFFF;
    if (emBkColor_ != bk) {
        const size_t s = begin(META_SETBKCOLOR);
        out_.u32(bk);
        end(s);
        emBkColor_ = bk;
    }
}

void TWinMetafileCanvas::syncTextColor() {
    const COLORREF c = ColorToRGB(textColor_) & 0xFFFFFF;
    if (emTextColor_ != c) {
        const size_t s = begin(META_SETTEXTCOLOR);
        out_.u32(c);
        end(s);
        emTextColor_ = c;
    }
}

void TWinMetafileCanvas::syncPolyFill() {
    if (emPolyFill_ != polyFillMode_) {
        put(META_SETPOLYFILLMODE, {polyFillMode_});
        emPolyFill_ = polyFillMode_;
    }
}

// ---- figures ----------------------------------------------------------------------------------
void TWinMetafileCanvas::devLine(const TPoint& from, const TPoint& to) {
    if (finished_)
        return;
    syncPen();
    // Joined lines save the move: after (0, 0) to (5, 0), a line from (5, 0) needs only its
    // META_LINETO. This holds as long as emCp_ is kept equal to the player's current position.
    if (emCp_ != from)
        put(META_MOVETO, {from.Y, from.X});
    put(META_LINETO, {to.Y, to.X});
    emCp_ = to;
}

void TWinMetafileCanvas::devPolyline(const std::vector<TPoint>& pts) {
    if (finished_)
        return;
    syncPen();
    // Neighbouring records share one point, hence the step of 8000 with up to 8001 points, or a
    // gap would show at each seam. 20000 points give records of 8001, 8001 and 4000. Fewer than
    // two points write no figure.
    for (size_t at = 0; at + 1 < pts.size(); at += 8000) { // a record holds at most 32767 words
        const size_t n = std::min<size_t>(8001, pts.size() - at);
        const size_t s = begin(META_POLYLINE);
        out_.u16(static_cast<uint16_t>(n));
        points(std::vector<TPoint>(pts.begin() + static_cast<std::ptrdiff_t>(at),
                                   pts.begin() + static_cast<std::ptrdiff_t>(at + n)));
        end(s);
    }
}

void TWinMetafileCanvas::devPolygon(const std::vector<TPoint>& pts) {
    polyPolygon({pts});
}

// Writes one polygon or several as a unit, so that the fill mode can turn inner polygons into
// holes. Without an outline a null pen is selected.
void TWinMetafileCanvas::polyPolygon(const std::vector<std::vector<TPoint>>& polygons,
                                     bool outline) {
    if (finished_)
        return;
    syncPolyFill();
    syncBrush();
    syncPen(!outline);
    if (polygons.size() == 1 && polygons[0].size() <= 8000) {
        const size_t s = begin(META_POLYGON);
        out_.u16(static_cast<uint16_t>(polygons[0].size()));
        points(polygons[0]);
        end(s);
        return;
    }
    size_t total = 0;
    for (const auto& p : polygons)
        total += p.size();
    if (total > 8000 || polygons.size() > 1000) {
        // The size test also ends the recursion: a polygon of up to 8000 points takes the
        // single-polygon branch above, while a larger one would come back here without end.
        for (const auto& p : polygons) // too large for one record: one by one
            if (p.size() <= 8000)
                polyPolygon({p}, outline);
        return;
    }
    const size_t s = begin(META_POLYPOLYGON);
    out_.u16(static_cast<uint16_t>(polygons.size()));
    // All point counts come first and then all points in the same order, because the player splits
    // the one point list by these counts.
    for (const auto& p : polygons)
        out_.u16(static_cast<uint16_t>(p.size()));
    for (const auto& p : polygons)
        points(p);
    end(s);
}

void TWinMetafileCanvas::devRectangle(const TRect& r) {
    if (finished_)
        return;
    syncBrush();
    syncPen();
    const size_t s = begin(META_RECTANGLE);
    box(r);
    end(s);
}

void TWinMetafileCanvas::devFillRect(const TRect& r) {
    if (finished_)
        return;
    // Without an outline a rectangle fills one pixel less to the right and below.
    syncBrush();
    syncPen(true);
    const size_t s = begin(META_RECTANGLE);
    // A rectangle of 10 by 5 at the origin is written with right 11 and bottom 6, so that columns
    // 0 to 9 and rows 0 to 4 get filled.
    box(TRect(r.Left, r.Top, r.Right + 1, r.Bottom + 1));
    end(s);
}

void TWinMetafileCanvas::devEllipse(const TRect& r) {
    if (finished_)
        return;
    syncBrush();
    syncPen();
    const size_t s = begin(META_ELLIPSE);
    box(r);
    end(s);
}

void TWinMetafileCanvas::devRoundRect(const TRect& r, int w, int h) {
    if (finished_)
        return;
    syncBrush();
    syncPen();
    const size_t s = begin(META_ROUNDRECT);
    // The corner's height goes before its width, again in reverse order.
    out_.u16(static_cast<uint16_t>(c16(h)));
    out_.u16(static_cast<uint16_t>(c16(w)));
    box(r);
    end(s);
}

void TWinMetafileCanvas::devArc(ArcKind kind, const TRect& r, const TPoint& start,
                                const TPoint& endPoint) {
    if (finished_)
        return;
    // An open arc has no interior, so only pies and chords need the brush.
    if (kind != ArcKind::Arc)
        syncBrush();
    syncPen();
    const size_t s =
        begin(kind == ArcKind::Arc ? META_ARC : kind == ArcKind::Pie ? META_PIE : META_CHORD);
    // End point before start point and y before x. Swapping the two points would draw the other
    // part of the ellipse.
    for (int v : {endPoint.Y, endPoint.X, start.Y, start.X})
        out_.u16(static_cast<uint16_t>(c16(v)));
    box(r);
    end(s);
}

void TWinMetafileCanvas::devSetPixel(int x, int y, TColor color) {
    if (finished_)
        return;
    const size_t s = begin(META_SETPIXEL);
    out_.u32(ColorToRGB(color) & 0xFFFFFF);
    out_.u16(static_cast<uint16_t>(c16(y)));
    out_.u16(static_cast<uint16_t>(c16(x)));
    end(s);
}

// Needs at least one point. Each further group of three gives two control points and an end point,
// and an incomplete last group is ignored: 7 points make two curves, 6 make one.
void TWinMetafileCanvas::devPolyBezier(const std::vector<TPoint>& pts) {
    QPainterPath path(QPointF(pts[0].X, pts[0].Y));
    for (size_t i = 1; i + 2 < pts.size(); i += 3)
        path.cubicTo(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
    devPath(path, PathOp::Stroke);
}

void TWinMetafileCanvas::devPolyPolygon(const std::vector<std::vector<TPoint>>& polygons) {
    polyPolygon(polygons);
}

void TWinMetafileCanvas::devPolyPolyline(const std::vector<std::vector<TPoint>>& lines) {
    for (const auto& line : lines)
        devPolyline(line);
}

// No curves or paths in the older format: flattened into lines and polygons.
void TWinMetafileCanvas::devPath(const QPainterPath& path, PathOp op) {
    if (finished_)
        return;
    if (op == PathOp::Stroke) {
        for (const QPolygonF& poly : path.toSubpathPolygons()) {
            const std::vector<TPoint> pts = flatten(poly);
            if (pts.size() >= 2)
                devPolyline(pts);
        }
        return;
    }
    // The subpaths are collected and written together, since separate polygons would fill the
    // holes of a ring or a letter.
    std::vector<std::vector<TPoint>> polygons;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        std::vector<TPoint> pts = flatten(poly);
        if (pts.size() >= 2)
            polygons.push_back(std::move(pts));
    }
    if (polygons.empty())
        return;
    polyPolygon(polygons, op == PathOp::StrokeAndFill);
}

// ---- text -------------------------------------------------------------------------------------
void TWinMetafileCanvas::devText(const TTextRun& run) {
    if (finished_)
        return;
    syncFont();
    syncTextColor();
    syncBackground();
    // The text is placed by its own reference point and must not move the player's current
    // position, which emCp_ wouldn't follow.
    const uint32_t align = run.align & ~TA_UPDATECP;
    if (emAlign_ != align) {
        put(META_SETTEXTALIGN, {static_cast<int>(align)});
        emAlign_ = align;
    }
    std::vector<int32_t> dx = run.dx;
    // Advances that don't match the text one to one can't be used and are measured from the font
    // instead.
    if (dx.size() != run.text.size())
        dx = resolvedFont()->advances(run.text);
    // The older format holds 8-bit text: characters the code page lacks become '?'.
    const std::string ansi = platform::wideToAnsi(run.text);
    const size_t length = std::min<size_t>(ansi.size(), 8000);
    // One advance a byte: a character of several bytes has its advance at its first byte.
    std::vector<int32_t> byteDx;
    if (ansi.size() != run.text.size()) {
        for (size_t i = 0; i < run.text.size();) {
            // A surrogate pair is converted as one character and its two advances are added up,
            // because half a pair has no conversion of its own.
            const size_t units =
                QChar::isHighSurrogate(run.text[i]) && i + 1 < run.text.size() ? 2 : 1;
            const std::string bytes = platform::wideToAnsi(run.text.substr(i, units));
            int32_t advance = 0;
            for (size_t k = i; k < i + units; ++k)
                advance += dx[k];
            // A one-byte character 7 wide and a two-byte character 14 wide give the advances 7,
            // 14, 0.
            for (size_t b = 0; b < bytes.size(); ++b)
                byteDx.push_back(b == 0 ? advance : 0);
            i += units;
        }
        // If converting piece by piece gave another byte count than the whole text, the advances
        // would shift against the bytes. The record then ends after the text and the player spaces
        // it by the font.
        if (byteDx.size() != ansi.size())
            byteDx.clear();
    }
    // A text read right to left stays so.
    const uint32_t options = run.options & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING);
    const size_t s = begin(META_EXTTEXTOUT);
    out_.u16(static_cast<uint16_t>(c16(run.ref.Y)));
    out_.u16(static_cast<uint16_t>(c16(run.ref.X)));
    out_.u16(static_cast<uint16_t>(length));
    out_.u16(static_cast<uint16_t>(options));
    // The rectangle is part of the record only with one of these two flags. Written without them,
    // the player would read it as text.
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        const TRect r = run.rect ? *run.rect : TRect();
        for (int v : {r.Left, r.Top, r.Right, r.Bottom})
            out_.u16(static_cast<uint16_t>(c16(v)));
    }
    for (size_t i = 0; i < length; ++i)
        out_.u8(static_cast<uint8_t>(ansi[i]));
    // The advances are 16-bit values and must start at a word boundary.
    if (length % 2)
        out_.u8(0);
    if (ansi.size() == run.text.size())
        for (size_t i = 0; i < length; ++i)
            out_.u16(static_cast<uint16_t>(c16(dx[i])));
    else if (byteDx.size() == ansi.size() && length == ansi.size())
        for (size_t i = 0; i < length; ++i)
            out_.u16(static_cast<uint16_t>(c16(byteDx[i])));
    end(s);
}

// ---- pictures -------------------------------------------------------------------------------
void TWinMetafileCanvas::emitStretchDib(const TRect& dest, const QRect& source, const TDib& dib,
                                        uint32_t rop) {
    if (emStretch_ != stretchMode_) {
        put(META_SETSTRETCHBLTMODE, {stretchMode_});
        emStretch_ = stretchMode_;
    }
    const std::vector<uint8_t> info = dibInfoBytes(dib);
    const size_t bitsSize = dib.stride() * static_cast<size_t>(dib.height());
    // The size field holds 32 bits. Before the info and the bits come 22 bytes of parameters (4
    // for the operation, 2 for the colour use, 16 for eight coordinates) and 3 words of record
    // header. The test precedes begin(), so no half record is left behind.
    if ((22 + info.size() + bitsSize) / 2 + 3 > UINT32_MAX)
        return;
    // A positive height means the rows are stored bottom up and the source y counts from the
    // bottom: in a picture 100 high, 20 rows from y 10 give 100 - (10 + 20) = 70.
    const int ySrc =
        dib.header.biHeight > 0 ? dib.height() - (source.y() + source.height()) : source.y();
    const size_t s = begin(META_STRETCHDIB);
    out_.u32(rop);
    out_.u16(DIB_RGB_COLORS);
    for (int v : {source.height(), source.width(), ySrc, source.x(), dest.Height(), dest.Width(),
                  dest.Top, dest.Left})
        out_.u16(static_cast<uint16_t>(c16(v)));
    out_.raw(info);
    // dib.bits must hold at least stride times height bytes, since nothing is checked here.
    out_.raw(std::span<const uint8_t>(dib.bits.data(), bitsSize));
    end(s);
}

void TWinMetafileCanvas::devStretchDIBits(const TRect& dest, const QRect& source, const TDib& dib,
                                          uint32_t rop) {
    if (finished_)
        return;
    emitStretchDib(dest, source, dib, rop);
}

void TWinMetafileCanvas::devImage(const TRect& dest, const QImage& image, const QRect& source,
                                  std::optional<TColor> transparent) {
    if (finished_)
        return;
    QImage sub = image.copy(source);
    if (sub.isNull())
        return;
    if (transparent || sub.hasAlphaChannel()) {
        // No alpha here: what would show through is white.
        QImage flat(sub.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The loop below handles each pixel as a 32-bit QRgb, which needs this format.
        QImage keyed = sub.convertToFormat(QImage::Format_ARGB32);
        if (transparent) {
            const QRgb key = toQColor(*transparent).rgb() & 0xFFFFFF;
            for (int y = 0; y < keyed.height(); ++y) {
                // A pixel of the key colour becomes fully transparent whatever its alpha was, so
                // the white below shows through.
                auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
                for (int x = 0; x < keyed.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == key)
                        line[x] = 0;
            }
        }
        QPainter p(&flat);
        p.drawImage(0, 0, keyed);
        // The painter has to let go of the image before it is shared with sub.
        p.end();
        sub = flat;
    }
    // Alpha is already blended in, so 24 bits a pixel are enough.
    const TDib dib = imageToDib(sub, 24);
    emitStretchDib(dest, QRect(0, 0, sub.width(), sub.height()), dib, SRCCOPY);
}

// ---- clipping -------------------------------------------------------------------------------
void TWinMetafileCanvas::devClipChanged() {
    if (finished_)
        return;
    // A region object of the clip, or of the whole coordinate range for none: selected (the
    // device keeps a copy) and deleted again.
    std::vector<TRect> rects;
    if (clip_)
        rects = clip_->Rects();
    else
        rects.emplace_back(INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX);
    // Bands of equal top and bottom make one scan each.
    struct Scan {
        int16_t top, bottom;
        std::vector<std::pair<int16_t, int16_t>> spans;
    };
    std::vector<Scan> scans;
    for (const TRect& r : rects) {
        const int16_t t = c16(r.Top), b = c16(r.Bottom);
        // Only the last scan is compared, so rectangles of one band must follow each other. (0, 0,
        // 10, 5) and (20, 0, 30, 5) become one scan from 0 to 5 with two spans.
        if (scans.empty() || scans.back().top != t || scans.back().bottom != b)
            scans.push_back({t, b, {}});
        scans.back().spans.emplace_back(c16(r.Left), c16(r.Right));
    }
    const bool wide = std::any_of(scans.begin(), scans.end(),
                                  [](const Scan& sc) { return sc.spans.size() > 1000; });
    // Without a clip there is a single rectangle and so a single scan, which means clip_ is set
    // whenever this branch is taken.
    if (scans.size() > 2000 || wide) // more than a record holds: the box instead
        scans = {{c16(clip_->Box().Top), c16(clip_->Box().Bottom),
                  {{c16(clip_->Box().Left), c16(clip_->Box().Right)}}}};
    int16_t maxScan = 0;
    size_t scanBytes = 0;
    for (const Scan& sc : scans) {
        // Counts x values, two for each span. The limit of 1000 spans above keeps this within 16
        // bits.
        maxScan = std::max<int16_t>(maxScan, static_cast<int16_t>(sc.spans.size() * 2));
        // A scan takes 8 bytes for count, top, bottom and the repeated count, plus 4 for each
        // span: 16 bytes for two spans.
        scanBytes += 8 + 4 * sc.spans.size();
    }
    const TRect bounds = clip_ ? clip_->Box() : rects[0];
    const uint16_t slot = newSlot();
    const size_t s = begin(META_CREATEREGION);
    out_.u16(0);      // next in chain
    out_.u16(0x0006); // region object
    out_.u32(0);      // object count
    // The region's fixed part is 22 bytes long, so one scan with one span gives 22 + 12 = 34.
    out_.u16(static_cast<uint16_t>(std::min<size_t>(22 + scanBytes, 0xFFFF)));
    out_.u16(static_cast<uint16_t>(scans.size()));
    out_.u16(static_cast<uint16_t>(maxScan));
    for (int v : {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom})
        out_.u16(static_cast<uint16_t>(c16(v)));
    for (const Scan& sc : scans) {
        out_.u16(static_cast<uint16_t>(sc.spans.size() * 2));
        out_.u16(static_cast<uint16_t>(sc.top));
        out_.u16(static_cast<uint16_t>(sc.bottom));
        for (const auto& [l, r] : sc.spans) {
            out_.u16(static_cast<uint16_t>(l));
            out_.u16(static_cast<uint16_t>(r));
        }
        // The format repeats the count after the spans, so a scan can be read from either end.
        out_.u16(static_cast<uint16_t>(sc.spans.size() * 2));
    }
    end(s);
    put(META_SELECTCLIPREGION, {slot});
    // deleteSlot() empties the variable it is given. No member keeps this slot, so the next object
    // can use it again.
    std::optional<uint16_t> gone = slot;
    deleteSlot(gone);
}

// ---- the file -------------------------------------------------------------------------------
std::vector<uint8_t> TWinMetafileCanvas::Finish() {
    // A second call returns the same file without a second end record.
    if (!finished_) {
        put(META_EOF, {});
        finished_ = true;
    }
    ByteWriter w;
    w.u32(WMF_PLACEABLE_KEY);
    w.u16(0);
    for (int v : {0, 0, width_, height_})
        w.u16(static_cast<uint16_t>(c16(v)));
    // Not passed through c16(), because the inch may go up to 65535 and would be cut to 32767.
    w.u16(static_cast<uint16_t>(inch_));
    w.u32(0);
    // The checksum covers the 20 bytes written so far, so nothing may be added or moved before it.
    w.u16(wmfPlaceableChecksum(w.bytes()));
    w.u16(1);      // in memory
    w.u16(9);      // header words
    w.u16(0x0300); // version
    // The size in words covers the standard header and the records, but not the placeable header
    // in front.
    w.u32(static_cast<uint32_t>((kWmfHeaderSize + out_.size()) / 2));
    w.u16(static_cast<uint16_t>(std::min<size_t>(slots_.size(), 0xFFFF)));
    w.u32(maxRecordWords_);
    w.u16(0);
    w.raw(out_.bytes());
    return std::move(w.bytes());
}

// ---- conversion -----------------------------------------------------------------------------
std::vector<uint8_t> emfToWmf(std::span<const uint8_t> emf) {
    const auto h = readEmfHeader(emf);
    if (!h || emfHeaderProblem(*h))
        return {};
    // The metafile's own resolution, lowered where the picture would not fit 16 bits.
    const double pxPerInch = 25.4 * h->device.cx / std::max(1, h->millimeters.cx);
    // The frame is measured in hundredths of a millimetre, 2540 to the inch. The subtraction is
    // done in double because the difference of two 32-bit values may overflow.
    const double wInch = (double(h->frame.Right) - h->frame.Left) / 2540.0;
    const double hInch = (double(h->frame.Bottom) - h->frame.Top) / 2540.0;
    if (wInch <= 0 || hInch <= 0)
        return {};
    double inch = std::clamp(std::round(pxPerInch), 1.0, 65535.0);
    const double largest = std::max(wInch, hInch) * inch;
    // A picture 100 inches wide at 600 to the inch would need 60000 units. The inch drops to 600 *
    // 32000 / 60000 = 320, which gives a width of 32000. Rounding down keeps the result from
    // passing the limit again.
    if (largest > 32000)
        inch = std::max(1.0, std::floor(inch * 32000 / largest));
    const int width = std::max(1, static_cast<int>(std::lround(wInch * inch)));
    const int height = std::max(1, static_cast<int>(std::lround(hInch * inch)));
    TWinMetafileCanvas canvas(width, height, static_cast<int>(inch));
    // The target rectangle is the whole canvas, so the picture's frame fills the window set by the
    // constructor.
    PlayEnhMetaFile(canvas, emf, Rect(0, 0, width, height));
    return canvas.Finish();
}

} // namespace classlib
