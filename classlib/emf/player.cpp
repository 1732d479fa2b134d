// Plays enhanced-metafile records onto a canvas, mapping the metafile's frame onto a rectangle.
// Records we do not draw are skipped; malformed ones end the playback.
#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/graphics/byte_io.h"
#include "classlib/graphics/dib.h"

#include <cmath>
#include <variant>

namespace classlib {

namespace {

constexpr size_t kMaxHandles = 65536;

struct Mapping {
    double fx = 0, fy = 0; // frame origin in metafile units
    double sx = 1, sy = 1;
    int dx = 0, dy = 0; // destination origin

    // Coordinates from the file may be anything: the device gets them clamped far outside.
    static int clampRound(double v) {
        return static_cast<int>(std::lround(std::clamp(v, -268435456.0, 268435456.0)));
    }
    int x(double v) const { return clampRound(dx + (v - fx) * sx); }
    int y(double v) const { return clampRound(dy + (v - fy) * sy); }
    TPoint pt(int32_t px, int32_t py) const { return TPoint(x(px), y(py)); }
    TRect rect(const TRect& r) const { return TRect(x(r.Left), y(r.Top), x(r.Right), y(r.Bottom)); }
    int w(int v) const { return v <= 0 ? v : std::max(1, clampRound(v * sx)); }
};

using GdiObject = std::variant<std::monostate, TLogPen, TLogBrush, TLogFont>;

class Player {
public:
    Player(TCanvas& canvas, const Mapping& map) : c_(canvas), map_(map) {
        baseClip_ = c_.ClipRegion();
    }

    bool play(const EmfRecord& rec);

private:
    TRect readRect(ByteReader& r) {
        TRect out;
        out.Left = r.i32();
        out.Top = r.i32();
        out.Right = r.i32();
        out.Bottom = r.i32();
        return out;
    }
    std::vector<TPoint> readPoints(ByteReader& r, uint32_t count, bool sixteen, size_t size);
    void applyTextState();
    void select(uint32_t handle);
    void store(uint32_t handle, GdiObject obj);
    void setClip(const std::optional<TRegion>& rgn);
    bool stretchDib(ByteReader& r, const EmfRecord& rec);
    bool alphaBlend(ByteReader& r, const EmfRecord& rec);
    bool text(ByteReader& r, const EmfRecord& rec);

    TCanvas& c_;
    Mapping map_;
    std::optional<TRegion> baseClip_;
    std::vector<GdiObject> objects_;
    uint32_t align_ = TA_LEFT | TA_TOP;
    int bkMode_ = OPAQUE;
    COLORREF bkColor_ = 0xFFFFFF;
    COLORREF textColor_ = 0;
    TLogFont font_;
};

std::vector<TPoint> Player::readPoints(ByteReader& r, uint32_t count, bool sixteen, size_t size) {
    std::vector<TPoint> pts;
    const size_t each = sixteen ? 4 : 8;
    if (count > size / each)
        return pts;
    pts.reserve(count);
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        int32_t px = sixteen ? r.i16() : r.i32();
        int32_t py = sixteen ? r.i16() : r.i32();
        pts.push_back(map_.pt(px, py));
    }
    if (!r.ok())
        pts.clear();
    return pts;
}

void Player::applyTextState() {
    c_.SetTextAlign(align_);
    c_.SetBkMode(bkMode_);
    c_.SetBkColor(static_cast<TColor>(bkColor_));
    c_.SetTextColor(static_cast<TColor>(textColor_));
}

void Player::store(uint32_t handle, GdiObject obj) {
    if (handle == 0 || handle >= kMaxHandles)
        return;
    if (objects_.size() <= handle)
        objects_.resize(handle + 1);
    objects_[handle] = std::move(obj);
}

void Player::select(uint32_t handle) {
    if (handle & ENHMETA_STOCK_OBJECT) {
        switch (handle & ~ENHMETA_STOCK_OBJECT) {
        case WHITE_BRUSH:
            c_.Brush().setLogBrush({BS_SOLID, 0xFFFFFF, 0});
            break;
        case LTGRAY_BRUSH:
            c_.Brush().setLogBrush({BS_SOLID, 0xC0C0C0, 0});
            break;
        case GRAY_BRUSH:
            c_.Brush().setLogBrush({BS_SOLID, 0x808080, 0});
            break;
        case DKGRAY_BRUSH:
            c_.Brush().setLogBrush({BS_SOLID, 0x404040, 0});
            break;
        case BLACK_BRUSH:
            c_.Brush().setLogBrush({BS_SOLID, 0, 0});
            break;
        case NULL_BRUSH:
            c_.Brush().setLogBrush({BS_NULL, 0, 0});
            break;
        case WHITE_PEN:
            c_.Pen().setLogPen({PS_SOLID, 1, 0xFFFFFF});
            break;
        case BLACK_PEN:
            c_.Pen().setLogPen({PS_SOLID, 1, 0});
            break;
        case NULL_PEN:
            c_.Pen().setLogPen({PS_NULL, 0, 0});
            break;
        default:
            if ((handle & ~ENHMETA_STOCK_OBJECT) >= 10) { // the stock fonts
                TLogFont lf;
                lf.lfHeight = static_cast<int32_t>(std::lround(-13 * map_.sy));
                lf.lfFaceName = u"MS Sans Serif";
                font_ = lf;
                c_.Font().setLogFont(lf);
            }
            break;
        }
        return;
    }
    if (handle >= objects_.size())
        return;
    const GdiObject& obj = objects_[handle];
    if (auto* pen = std::get_if<TLogPen>(&obj)) {
        TLogPen p = *pen;
        p.lopnWidth = map_.w(p.lopnWidth);
        c_.Pen().setLogPen(p);
    } else if (auto* brush = std::get_if<TLogBrush>(&obj)) {
        c_.Brush().setLogBrush(*brush);
    } else if (auto* font = std::get_if<TLogFont>(&obj)) {
        TLogFont f = *font;
        if (f.lfHeight != 0) {
            int h = Mapping::clampRound(f.lfHeight * map_.sy);
            f.lfHeight = h == 0 ? (f.lfHeight < 0 ? -1 : 1) : h;
        }
        f.lfWidth = Mapping::clampRound(f.lfWidth * map_.sx);
        font_ = f;
        c_.Font().setLogFont(f);
    }
}

void Player::setClip(const std::optional<TRegion>& rgn) {
    if (!rgn) {
        c_.SelectClipRgn(baseClip_ ? &*baseClip_ : nullptr);
        return;
    }
    TRegion r = *rgn;
    if (baseClip_)
        CombineRgn(r, r, *baseClip_, RGN_AND);
    c_.SelectClipRgn(&r);
}

bool Player::stretchDib(ByteReader& r, const EmfRecord& rec) {
    r.skip(16); // bounds
    const int32_t xDest = r.i32(), yDest = r.i32(), xSrc = r.i32(), ySrc = r.i32();
    const int32_t cxSrc = r.i32(), cySrc = r.i32();
    const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    r.u32(); // usage
    const uint32_t rop = r.u32();
    const int32_t cxDest = r.i32(), cyDest = r.i32();
    if (!r.ok())
        return false;
    const uint64_t size = rec.bytes.size();
    if (cbBmi == 0 || uint64_t(offBmi) + cbBmi > size || uint64_t(offBits) + cbBits > size)
        return true; // no picture: nothing to draw
    TDib dib;
    if (!parseDib(rec.bytes.subspan(offBmi, cbBmi), rec.bytes.subspan(offBits, cbBits), dib))
        return true;
    const TPoint d = map_.pt(xDest, yDest);
    const TPoint e = map_.pt(xDest + cxDest, yDest + cyDest);
    c_.StretchDIBits(d.X, d.Y, e.X - d.X, e.Y - d.Y, xSrc, ySrc, cxSrc, cySrc, dib, rop);
    return true;
}

bool Player::alphaBlend(ByteReader& r, const EmfRecord& rec) {
    r.skip(16);
    const int32_t xDest = r.i32(), yDest = r.i32(), cxDest = r.i32(), cyDest = r.i32();
    r.u32(); // blend function
    const int32_t xSrc = r.i32(), ySrc = r.i32();
    r.skip(24 + 4 + 4); // transform, background colour, usage
    const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    const int32_t cxSrc = r.i32(), cySrc = r.i32();
    if (!r.ok())
        return false;
    const uint64_t size = rec.bytes.size();
    if (cbBmi == 0 || uint64_t(offBmi) + cbBmi > size || uint64_t(offBits) + cbBits > size)
        return true;
    TDib dib;
    if (!parseDib(rec.bytes.subspan(offBmi, cbBmi), rec.bytes.subspan(offBits, cbBits), dib))
        return true;
    QImage img = dibToImage(dib, true);
    if (img.isNull())
        return true;
    // The bits are premultiplied.
    img = QImage(img.constBits(), img.width(), img.height(), img.bytesPerLine(),
                 QImage::Format_ARGB32_Premultiplied)
              .copy();
    const TPoint d = map_.pt(xDest, yDest);
    const TPoint e = map_.pt(xDest + cxDest, yDest + cyDest);
    c_.DrawImage(TRect(d.X, d.Y, e.X, e.Y), img, QRect(xSrc, ySrc, cxSrc, cySrc));
    return true;
}

bool Player::text(ByteReader& r, const EmfRecord& rec) {
    r.skip(16 + 12); // bounds, graphics mode, scales
    const int32_t refX = r.i32(), refY = r.i32();
    const uint32_t nChars = r.u32(), offString = r.u32(), options = r.u32();
    const TRect rect = readRect(r);
    const uint32_t offDx = r.u32();
    if (!r.ok())
        return false;
    std::optional<std::u16string> str = emfRecordText(rec);
    if (!str)
        return true;
    (void)offString;
    std::vector<int32_t> dx;
    if (offDx >= 76 && uint64_t(offDx) + 4ull * nChars <= rec.bytes.size()) {
        ByteReader d(rec.bytes, offDx);
        // Map the running positions, so rounding does not add up along the line.
        double pos = 0;
        int last = map_.x(refX);
        for (uint32_t i = 0; i < nChars; ++i) {
            pos += d.i32();
            const int next = map_.x(refX + pos);
            dx.push_back(next - last);
            last = next;
        }
    }
    applyTextState();
    const TPoint ref = map_.pt(refX, refY);
    const TRect mapped = map_.rect(rect);
    const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
    c_.ExtTextOutW(ref.X, ref.Y, options & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING),
                   hasRect ? &mapped : nullptr, *str,
                   dx.size() == str->size() ? dx.data() : nullptr);
    return true;
}

bool Player::play(const EmfRecord& rec) {
    ByteReader r(rec.bytes, 8);
    const size_t body = rec.bytes.size() - 8;
    switch (rec.type) {
    case EMR_EOF:
        return false;
    case EMR_SETBKMODE:
        bkMode_ = static_cast<int>(r.u32());
        applyTextState();
        break;
    case EMR_SETBKCOLOR:
        bkColor_ = r.u32() & 0xFFFFFF;
        applyTextState();
        break;
    case EMR_SETTEXTCOLOR:
        textColor_ = r.u32() & 0xFFFFFF;
        applyTextState();
        break;
    case EMR_SETTEXTALIGN:
        align_ = r.u32();
        applyTextState();
        break;
    case EMR_SETSTRETCHBLTMODE:
        c_.SetStretchBltMode(static_cast<int>(r.u32()));
        break;
    case EMR_SETROP2: {
        switch (r.u32()) {
        case R2_NOT:
            c_.Pen().SetMode(TPenMode::pmNot);
            break;
        case R2_XORPEN:
            c_.Pen().SetMode(TPenMode::pmXor);
            break;
        case R2_NOTXORPEN:
            c_.Pen().SetMode(TPenMode::pmNotXor);
            break;
        case R2_BLACK:
            c_.Pen().SetMode(TPenMode::pmBlack);
            break;
        case R2_WHITE:
            c_.Pen().SetMode(TPenMode::pmWhite);
            break;
        case R2_NOP:
            c_.Pen().SetMode(TPenMode::pmNop);
            break;
        default:
            c_.Pen().SetMode(TPenMode::pmCopy);
            break;
        }
        break;
    }
    case EMR_SAVEDC:
        c_.SaveDC();
        break;
    case EMR_RESTOREDC:
        c_.RestoreDC(r.i32());
        break;
    case EMR_CREATEPEN: {
        const uint32_t h = r.u32();
        TLogPen p;
        p.lopnStyle = r.u32() & 0xF;
        p.lopnWidth = r.i32();
        r.i32();
        p.lopnColor = r.u32() & 0xFFFFFF;
        if (r.ok())
            store(h, p);
        break;
    }
    case EMR_EXTCREATEPEN: {
        const uint32_t h = r.u32();
        r.skip(16); // bitmap offsets and sizes
        TLogPen p;
        p.lopnStyle = r.u32() & 0xF;
        p.lopnWidth = r.i32();
        r.u32(); // brush style
        p.lopnColor = r.u32() & 0xFFFFFF;
        if (r.ok())
            store(h, p);
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        const uint32_t h = r.u32();
        TLogBrush b;
        b.lbStyle = r.u32();
        b.lbColor = r.u32() & 0xFFFFFF;
        b.lbHatch = r.u32();
        if (r.ok())
            store(h, b);
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        const uint32_t h = r.u32();
        TLogFont f;
        f.lfHeight = r.i32();
        f.lfWidth = r.i32();
        f.lfEscapement = r.i32();
        f.lfOrientation = r.i32();
        f.lfWeight = r.i32();
        f.lfItalic = r.u8();
        f.lfUnderline = r.u8();
        f.lfStrikeOut = r.u8();
        f.lfCharSet = r.u8();
        f.lfOutPrecision = r.u8();
        f.lfClipPrecision = r.u8();
        f.lfQuality = r.u8();
        f.lfPitchAndFamily = r.u8();
        for (int i = 0; i < 32; ++i) {
            char16_t ch = static_cast<char16_t>(r.u16());
            if (ch == 0)
                break;
            f.lfFaceName.push_back(ch);
        }
        if (r.ok() || f.lfFaceName.size() > 0)
            store(h, f);
        break;
    }
    case EMR_SELECTOBJECT:
        select(r.u32());
        applyTextState(); // selecting a brush or font resets the canvas's colours
        break;
    case EMR_DELETEOBJECT: {
        const uint32_t h = r.u32();
        if (h < objects_.size())
            objects_[h] = std::monostate();
        break;
    }
    case EMR_MOVETOEX: {
        const int32_t x = r.i32(), y = r.i32();
        const TPoint p = map_.pt(x, y);
        c_.MoveTo(p.X, p.Y);
        break;
    }
    case EMR_LINETO: {
        const int32_t x = r.i32(), y = r.i32();
        const TPoint p = map_.pt(x, y);
        c_.LineTo(p.X, p.Y);
        break;
    }
    case EMR_POLYLINE:
    case EMR_POLYGON:
    case EMR_POLYLINE16:
    case EMR_POLYGON16: {
        r.skip(16);
        const uint32_t n = r.u32();
        const bool sixteen = rec.type == EMR_POLYLINE16 || rec.type == EMR_POLYGON16;
        auto pts = readPoints(r, n, sixteen, body);
        if (rec.type == EMR_POLYLINE || rec.type == EMR_POLYLINE16)
            c_.Polyline(pts);
        else
            c_.Polygon(pts);
        break;
    }
    case EMR_RECTANGLE:
    case EMR_ELLIPSE: {
        const TRect b = map_.rect(readRect(r));
        if (!r.ok())
            return false;
        if (rec.type == EMR_RECTANGLE)
            c_.Rectangle(b);
        else
            c_.Ellipse(b);
        break;
    }
    case EMR_ROUNDRECT: {
        const TRect b = map_.rect(readRect(r));
        const int32_t w = r.i32(), h = r.i32();
        c_.RoundRect(b.Left, b.Top, b.Right, b.Bottom, map_.w(w), map_.w(h));
        break;
    }
    case EMR_ARC:
    case EMR_PIE:
    case EMR_CHORD: {
        const TRect b = map_.rect(readRect(r));
        const int32_t x1 = r.i32(), y1 = r.i32(), x2 = r.i32(), y2 = r.i32();
        const TPoint s = map_.pt(x1, y1), e = map_.pt(x2, y2);
        if (rec.type == EMR_ARC)
            c_.Arc(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y);
        else if (rec.type == EMR_PIE)
            c_.Pie(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y);
        else
            c_.Chord(b.Left, b.Top, b.Right, b.Bottom, s.X, s.Y, e.X, e.Y);
        break;
    }
    case EMR_SETPIXELV: {
        const int32_t x = r.i32(), y = r.i32();
        const COLORREF color = r.u32();
        const TPoint p = map_.pt(x, y);
        c_.SetPixel(p.X, p.Y, static_cast<TColor>(color & 0xFFFFFF));
        break;
    }
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT: {
        const TRect b = map_.rect(readRect(r));
        if (rec.type == EMR_INTERSECTCLIPRECT)
            c_.IntersectClipRect(b);
        else
            c_.ExcludeClipRect(b);
        break;
    }
    case EMR_EXTSELECTCLIPRGN: {
        const uint32_t cb = r.u32();
        const int mode = static_cast<int>(r.u32());
        if (cb == 0) {
            if (mode == RGN_COPY)
                setClip(std::nullopt);
            break;
        }
        if (cb < 32 || cb > body - 8)
            return false;
        r.skip(8); // header size, type
        const uint32_t count = r.u32();
        r.skip(4 + 16); // region size, bounding box
        if (count > (cb - 32) / 16)
            return false;
        std::vector<TRect> rects;
        for (uint32_t i = 0; i < count; ++i)
            rects.push_back(map_.rect(readRect(r)));
        TRegion rgn = CreateRegionFromRects(rects);
        if (mode == RGN_COPY) {
            setClip(rgn);
        } else {
            TRegion current = c_.ClipRegion() ? *c_.ClipRegion() : TRegion();
            TRegion result;
            if (!c_.ClipRegion()) {
                c_.ExtSelectClipRgn(&rgn, mode);
            } else if (CombineRgn(result, current, rgn, mode) != RGN_ERROR) {
                setClip(result);
            }
        }
        break;
    }
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
        return text(r, rec);
    case EMR_STRETCHDIBITS:
        return stretchDib(r, rec);
    case EMR_ALPHABLEND:
        return alphaBlend(r, rec);
    case EMR_BITBLT: {
        // Without a source bitmap: a pattern fill with the brush.
        const TRect bounds = readRect(r);
        (void)bounds;
        const int32_t x = r.i32(), y = r.i32(), cx = r.i32(), cy = r.i32();
        const uint32_t rop = r.u32();
        if (r.ok() && rec.bytes.size() <= 100 && rop == PATCOPY)
            c_.FillRect(TRect(map_.x(x), map_.y(y), map_.x(x + cx), map_.y(y + cy)));
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace

void PlayEnhMetaFile(TCanvas& canvas, std::span<const uint8_t> emf, const TRect& dest) {
    auto header = readEmfHeader(emf);
    if (!header)
        return;
    // The frame in the metafile's device units.
    const EmfHeader& h = *header;
    double pxPerMMx = 96.0 / 25.4, pxPerMMy = 96.0 / 25.4;
    if (h.device.cx > 0 && h.millimeters.cx > 0)
        pxPerMMx = static_cast<double>(h.device.cx) / h.millimeters.cx;
    if (h.device.cy > 0 && h.millimeters.cy > 0)
        pxPerMMy = static_cast<double>(h.device.cy) / h.millimeters.cy;
    double fx = h.frame.Left / 100.0 * pxPerMMx;
    double fy = h.frame.Top / 100.0 * pxPerMMy;
    double fw = (double(h.frame.Right) - h.frame.Left) / 100.0 * pxPerMMx;
    double fh = (double(h.frame.Bottom) - h.frame.Top) / 100.0 * pxPerMMy;
    if (fw <= 0 || fh <= 0) {
        fx = h.bounds.Left;
        fy = h.bounds.Top;
        fw = double(h.bounds.Right) - h.bounds.Left + 1;
        fh = double(h.bounds.Bottom) - h.bounds.Top + 1;
    }
    if (fw <= 0 || fh <= 0)
        return;
    Mapping map;
    map.fx = fx;
    map.fy = fy;
    map.dx = dest.Left;
    map.dy = dest.Top;
    map.sx = dest.Width() / fw;
    map.sy = dest.Height() / fh;

    const int saved = canvas.SaveDC();
    canvas.Pen().setLogPen({PS_SOLID, 1, 0});
    canvas.Brush().setLogBrush({BS_SOLID, 0xFFFFFF, 0});
    canvas.SetStretchBltMode(BLACKONWHITE);
    Player player(canvas, map);
    auto limit = emf.subspan(0, std::min<size_t>(emf.size(), std::max<uint32_t>(h.nBytes, 8)));
    EnumEnhMetaFile(limit, [&](const EmfRecord& rec) { return player.play(rec); });
    canvas.RestoreDC(saved);
}

} // namespace classlib
