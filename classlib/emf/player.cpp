// Plays enhanced-metafile records onto a canvas, mapping the metafile's frame onto a rectangle.
// The player keeps the device context of the metafile itself: mapping mode, window and viewport,
// world transform, current position and the logical pen and font, so that every coordinate goes
// through logical -> page -> metafile device -> destination in one transform. Records we do not
// draw are skipped; malformed ones end the playback.
#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/graphics/byte_io.h"
#include "classlib/graphics/dib.h"

#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <numbers>
#include <variant>

namespace classlib {

namespace {

// Bounds the handle table, so a record with a huge handle can't make store() allocate without
// limit. keepThin() uses the same number to cap the thin marks.
constexpr size_t kMaxHandles = 65536;
constexpr double kMaxCoord = 268435456.0; // 2^28: far outside any device, far from overflowing
constexpr int kMaxPenWidth = 1 << 15;

// Tests the six affine elements for NaN, infinity and a size above 1e12. update() and the world
// transform records use it before they accept a product of transforms.
bool finite(const QTransform& t) {
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!std::isfinite(v) || std::abs(v) > 1e12)
            return false;
    return true;
}

int clampRound(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::lround(std::clamp(v, -kMaxCoord, kMaxCoord)));
}

// A pen as the record gave it, its width still in logical units. The device width is worked out
// afresh in applyPen(), since the mapping may change while the pen stays selected.
struct PenObject {
    TLogPen pen;
    bool cosmetic = false; // one device pixel whatever the mapping
};

using GdiObject = std::variant<std::monostate, PenObject, TLogBrush, TLogFont>;

// What SaveDC keeps of the player's own device context; the canvas keeps the rest.
struct DcState {
    // The defaults are the state in which a metafile starts: MM_TEXT with unit extents, so logical
    // and metafile device units agree until a record changes them.
    int mapMode = MM_TEXT;
    // The extents count only in MM_ISOTROPIC and MM_ANISOTROPIC. The window extents are a divisor
    // in pageTransform(), so the records that set or scale them must never let a zero in.
    QPointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
    QTransform world;
    uint32_t graphicsMode = GM_COMPATIBLE;
    // Kept unrounded and unmapped, so a change of the mapping between two records doesn't shift
    // it. The canvas has its own pen position in destination units beside it.
    QPointF position; // logical
    PenObject pen{TLogPen{PS_SOLID, 1, 0}, true};
    TLogFont font;
    // Holds the flags as recorded, TA_UPDATECP included; applyTextState() takes that one off
    // before the canvas sees them.
    uint32_t align = TA_LEFT | TA_TOP;
    int bkMode = OPAQUE;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF textColor = 0;
    int arcDirection = AD_COUNTERCLOCKWISE;
};

// Each record goes through play(), which changes s_, m_ or the canvas. A mapping change must end
// in update(), because figures are mapped through m_ at the moment they are drawn and nothing is
// remapped afterwards. Pen and font stay logical in s_ and are scaled when applied, while brush,
// fill mode and clip live on the canvas alone. saveDC() and restoreDC() therefore have to move
// both halves together.
class Player {
public:
    // The clip is read before any record runs, since it is the limit for every clip the metafile
    // sets later through setClip(). update() comes last because it needs the members above it and
    // puts the default pen on the canvas.
    Player(TCanvas& canvas, const QTransform& frame, double pxPerMMx, double pxPerMMy)
        : c_(canvas), frame_(frame), pxPerMMx_(pxPerMMx), pxPerMMy_(pxPerMMy) {
        baseClip_ = c_.ClipRegion();
        s_.font.lfHeight = -12;
        s_.font.lfFaceName = u"Arial";
        update();
    }
    // A metafile may end, or be cut short, between BEGINPATH and ENDPATH. The open path is dropped
    // here so that drawing after playback doesn't go into it.
    ~Player() {
        if (c_.InPath())
            c_.AbortPath();
    }

    // Returns false to end the playback: at the end record, or where a record's sizes don't add
    // up. Unknown record types and many ignored values return true, so the rest of the picture
    // still appears.
    bool play(const EmfRecord& rec);
    // Draws the thin marks once more, over whatever the page drew later.
    void finish();

private:
    // ---- mapping --------------------------------------------------------------------------
    QTransform pageTransform() const;
    void update(); // after any change of the mapping: the transform, then pen and font sizes
    QPointF map(double x, double y) const { return m_.map(QPointF(x, y)); }
    // Rounds after the whole transform, not between its steps, so two figures that share a logical
    // point share the device pixel too.
    TPoint pt(double x, double y) const {
        const QPointF p = map(x, y);
        return TPoint(clampRound(p.x()), clampRound(p.y()));
    }
    // True for scaling, mirroring and shifting only. A quarter turn gives false although its
    // rectangles stay upright, because width and height change places and the corner based calls
    // would not fit.
    bool axisAligned() const {
        return std::abs(m_.m12()) < 1e-9 && std::abs(m_.m21()) < 1e-9;
    }
    // A logical rectangle's corners on the device, as they map (not normalised).
    TRect rectCorners(const TRect& r) const {
        const TPoint a = pt(r.Left, r.Top), b = pt(r.Right, r.Bottom);
        return TRect(a.X, a.Y, b.X, b.Y);
    }
    // `r` normalised and widened to at least w x h device units.
    static TRect atLeast(const TRect& r, int w, int h) {
        // Grows only to the right and downwards, so the left and top edges stay where they were
        // mapped. With w = 1 the box (10, 5, 10, 40) becomes (10, 5, 11, 40).
        TRect n(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                std::max(r.Top, r.Bottom));
        n.Right = std::max(n.Right, AddClamped(n.Left, w));
        n.Bottom = std::max(n.Bottom, AddClamped(n.Top, h));
        return n;
    }
    // The device box around a logical rectangle, whatever the transform.
    TRect rectBox(const TRect& r) const;
    // The length of one logical x unit on the destination. It stays right under rotation and is
    // never negative, so a mirrored axis doesn't turn a pen width or a font height negative.
    double xScale() const { return std::hypot(m_.m11(), m_.m12()); }
    double yScale() const { return std::hypot(m_.m21(), m_.m22()); }

    // ---- objects and state --------------------------------------------------------------
    void applyPen();
    void applyFont();
    void applyTextState();
    void select(uint32_t handle);
    void store(uint32_t handle, GdiObject obj);
    void setClip(const std::optional<TRegion>& rgn);
    void combineClip(const TRegion& rgn, int mode);
    void saveDC();
    void restoreDC(int32_t which);

    // ---- figures --------------------------------------------------------------------------
    TRect readRect(ByteReader& r) {
        // Each field is read in its own statement, since the order of reads is the order in the
        // record. Nothing is checked here: callers look at r.ok() before they use the result.
        TRect out;
        out.Left = r.i32();
        out.Top = r.i32();
        out.Right = r.i32();
        out.Bottom = r.i32();
        return out;
    }
    std::vector<QPointF> readPoints(ByteReader& r, uint32_t count, bool sixteen, size_t size);
    std::vector<TPoint> mapped(const std::vector<QPointF>& logical) const;
    // A figure under a transform that turns it: drawn (or collected) as a path.
    void drawShape(const QPainterPath& logical, bool filled);
    void addToCanvasPath(const QPainterPath& device);
    void box(uint32_t type, ByteReader& r);
    void arc(uint32_t type, ByteReader& r);
    void arcTo(const QRectF& box, double startDeg, double sweepDeg);
    void polyDraw(ByteReader& r, const EmfRecord& rec, bool sixteen);
    bool polyPoly(ByteReader& r, const EmfRecord& rec);

    bool stretchDib(ByteReader& r, const EmfRecord& rec);
    bool blt(ByteReader& r, const EmfRecord& rec);
    bool setDibits(ByteReader& r, const EmfRecord& rec);
    bool alphaBlend(ByteReader& r, const EmfRecord& rec);
    void drawDib(const QPointF& corner, const QPointF& size, int xSrc, int ySrc, int cxSrc,
                 int cySrc, const TDib& dib, uint32_t rop);
    bool text(ByteReader& r, const EmfRecord& rec);
    bool region(const EmfRecord& rec, size_t offset, uint32_t cb, TRegion& out);

    TCanvas& c_;
    // Scales the metafile's device units onto the destination rectangle. Region data and
    // SETDIBITSTODEVICE sizes use it alone, as they are not in logical units.
    const QTransform frame_; // metafile device units -> destination
    // Pixels per millimetre of the device the metafile was recorded for, not of the canvas. The
    // metric and English mapping modes get their scale from them.
    const double pxPerMMx_, pxPerMMy_;
    // The product of world, page and frame transforms. It is derived from s_ and not saved with
    // it, so restoreDC() has to rebuild it.
    QTransform m_;           // logical -> destination
    // The clip the canvas had before playback; empty means it had none.
    std::optional<TRegion> baseClip_;
    // Indexed by the handle itself. Entries that were never created or were deleted hold
    // std::monostate, which no branch of select() matches.
    std::vector<GdiObject> objects_;
    // Rules and frame sides that the scale brought below a pixel and that show one: a
    // neighbouring fill that rounds onto the same pixel would hide them. A mark is a fill
    // (`box`) or lines drawn with a pen (`lines`).
    struct ThinMark {
        TRect box;
        // Points in destination units. If it is empty the mark is a fill, and finish() then uses
        // `box` and `brush` instead of `pen`.
        std::vector<std::vector<TPoint>> lines;
        TLogBrush brush;
        TLogPen pen;
        // The clip in force when the mark was drawn, since later records may change it before
        // finish() draws the mark again.
        std::optional<TRegion> clip;
    };
    // Whether a figure drawn now with the pen is a thin mark: a visible pen, drawn over what is
    // there, whose width on the page came out below a device pixel.
    bool thinPen() const;
    void keepThin(ThinMark mark);
    void keepThinLines(std::vector<std::vector<TPoint>> lines);
    std::vector<ThinMark> thin_;
    // The points in all kept marks together. The number of marks alone would not bound the memory,
    // as one polyline can have very many points.
    size_t thinPoints_ = 0;
    DcState s_;
    // One entry for each saveDC(), in step with the saves made on the canvas; both stacks must
    // grow and shrink by the same amount.
    std::vector<DcState> saved_;
};

// ---- mapping ------------------------------------------------------------------------------
QTransform Player::pageTransform() const {
    // MM_TEXT keeps the scale of 1. The fixed modes turn their unit into millimetres and then
    // pixels, with y negated because their y axis points up. At 96 pixels per inch, or 3.78 per
    // millimetre, one MM_LOENGLISH unit of 0.254 mm is 0.96 pixels.
    double sx = 1, sy = 1;
    switch (s_.mapMode) {
    case MM_LOMETRIC:
        sx = pxPerMMx_ * 0.1, sy = -pxPerMMy_ * 0.1;
        break;
    case MM_HIMETRIC:
        sx = pxPerMMx_ * 0.01, sy = -pxPerMMy_ * 0.01;
        break;
    case MM_LOENGLISH:
        sx = pxPerMMx_ * 0.254, sy = -pxPerMMy_ * 0.254;
        break;
    case MM_HIENGLISH:
        sx = pxPerMMx_ * 0.0254, sy = -pxPerMMy_ * 0.0254;
        break;
    case MM_TWIPS:
        sx = pxPerMMx_ * 25.4 / 1440, sy = -pxPerMMy_ * 25.4 / 1440;
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        sx = s_.viewportExt.x() / s_.windowExt.x();
        sy = s_.viewportExt.y() / s_.windowExt.y();
        // With window extents 1000 x 1000 and viewport extents 500 x -250 the scales are 0.5 and
        // -0.25. The smaller size, 0.25, serves both and y stays mirrored, giving 0.25 and -0.25.
        if (s_.mapMode == MM_ISOTROPIC) {
            // One scale for both axes, the smaller; each keeps its direction.
            const double k = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(k, sx);
            sy = std::copysign(k, sy);
        }
        break;
    default:
        break;
    }
    // The offset makes the window origin land on the viewport origin. With window origin 100,
    // viewport origin 20 and scale 0.5 the offset is 20 - 50 = -30, so x = 300 gives 150 - 30 =
    // 120, which is 20 plus half of the 200 units from the origin.
    return QTransform(sx, 0, 0, sy, s_.viewportOrg.x() - s_.windowOrg.x() * sx,
                      s_.viewportOrg.y() - s_.windowOrg.y() * sy);
}

// QTransform multiplies row vectors, so the leftmost factor acts first: world, then page, then
// frame. When the product is refused, s_ still keeps the new values, and a later record that
// changes another factor can make the product usable again. Only the pen is rescaled here; text()
// calls applyFont() itself before each string.
void Player::update() {
    const QTransform m = s_.world * pageTransform() * frame_;
    // Extents and transforms from a file may multiply out of range: the last sound one stays.
    if (finite(m) && std::abs(m.determinant()) > 1e-18)
        m_ = m;
    applyPen();
}

// mapRect() gives the upright box around the mapped corners. Under a rotation that box is larger
// than the rectangle, so it suits text boxes, clips and upright pictures but not outlines.
TRect Player::rectBox(const TRect& r) const {
    const QRectF box = m_.mapRect(QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)));
    return TRect(clampRound(box.left()), clampRound(box.top()), clampRound(box.right()),
                 clampRound(box.bottom()));
}

// ---- objects and state --------------------------------------------------------------------
void Player::applyPen() {
    // A geometric width is scaled by the mean of both axes: width 20 at scales 0.1 and 0.2 gives 3
    // pixels. At least 1 remains, so a thin line doesn't vanish. A cosmetic pen gets 1, a width of
    // 0 or less gets 0, and PS_NULL passes unchanged.
    TLogPen p = s_.pen.pen;
    if (p.lopnStyle != PS_NULL) {
        if (s_.pen.cosmetic || p.lopnWidth <= 0)
            p.lopnWidth = p.lopnWidth <= 0 ? 0 : 1;
        else
            p.lopnWidth = std::clamp(clampRound(p.lopnWidth * (xScale() + yScale()) / 2), 1,
                                     kMaxPenWidth);
    }
    c_.Pen().setLogPen(p);
}

// Works on a copy, so s_.font stays logical and repeated calls don't scale it twice.
void Player::applyFont() {
    TLogFont f = s_.font;
    // Height 0 asks for the default size, so a small font must not round to it: -3 at scale 0.1
    // becomes -1. The sign is kept because a negative height is that of the characters and a
    // positive one that of the cell.
    if (f.lfHeight != 0) {
        const int h = clampRound(f.lfHeight * yScale());
        f.lfHeight = h == 0 ? (f.lfHeight < 0 ? -1 : 1) : h;
    }
    f.lfWidth = std::abs(clampRound(f.lfWidth * xScale()));
    if (!s_.world.isIdentity()) {
        // Text turns with the world; a mirrored page turns it the other way.
        const double turn = std::atan2(-s_.world.m12(), s_.world.m11()) * 1800 / std::numbers::pi;
        const QTransform page = pageTransform();
        const bool flipped = (page.m11() < 0) != (page.m22() < 0);
        // Escapement counts tenths of a degree counterclockwise, while a positive m12 turns
        // clockwise where y points down, hence the minus in `turn`. A world with m11 = 0 and m12 =
        // 1 gives -900, or +900 on a page with one axis mirrored. The world's turn is added to the
        // font's own angle.
        const double esc = f.lfEscapement + (flipped ? -turn : turn);
        // fmod keeps the sum below one full turn of 3600 in either direction, so the value fits
        // and equal directions don't grow without end.
        f.lfEscapement = static_cast<int32_t>(std::lround(std::fmod(esc, 3600.0)));
        f.lfOrientation = f.lfEscapement;
    }
    // Strings that follow one another in the same font and mapping leave the canvas's font alone.
    if (!(c_.Font().logFont() == f))
        c_.Font().setLogFont(f);
}

void Player::applyTextState() {
    // TA_UPDATECP is held back because text() itself takes the reference point from s_.position
    // and moves it on. If the canvas did so as well, the string would start from its own position.
    c_.SetTextAlign(s_.align & ~TA_UPDATECP);
    c_.SetBkMode(s_.bkMode);
    c_.SetBkColor(static_cast<TColor>(s_.bkColor));
    c_.SetTextColor(static_cast<TColor>(s_.textColor));
}

void Player::store(uint32_t handle, GdiObject obj) {
    // Handle 0 stands for the metafile itself and is never an object. A handle out of range is
    // ignored, and a later select() of it then finds nothing and keeps the current object.
    if (handle == 0 || handle >= kMaxHandles)
        return;
    if (objects_.size() <= handle)
        objects_.resize(handle + 1);
    // Creating an object under a handle already in use replaces the old one. What is selected
    // doesn't change, as select() copied it.
    objects_[handle] = std::move(obj);
}

void Player::select(uint32_t handle) {
    // The high bit marks a stock object, whose number is in the remaining bits. These need no
    // create record and are not in objects_.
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
            // The stock pens are marked cosmetic, so applyPen() keeps them at one pixel even when
            // a logical unit covers many.
            s_.pen = {{PS_SOLID, 1, 0xFFFFFF}, true};
            break;
        case BLACK_PEN:
            s_.pen = {{PS_SOLID, 1, 0}, true};
            break;
        case NULL_PEN:
            s_.pen = {{PS_NULL, 0, 0}, true};
            break;
        default:
            if ((handle & ~ENHMETA_STOCK_OBJECT) >= 10) { // the stock fonts: 13 screen pixels
                TLogFont lf;
                const QTransform logicalToDevice = s_.world * pageTransform();
                const double perPixel =
                    std::hypot(logicalToDevice.m21(), logicalToDevice.m22());
                // The height is stored in logical units like that of any other font, so 13 pixels
                // are divided by the current scale: at 0.1 pixels per unit the height becomes
                // -130. The lower limits avoid a division by zero and a height of 0, which would
                // mean the default size.
                lf.lfHeight = -std::max(1, clampRound(13 / std::max(perPixel, 1e-9)));
                lf.lfFaceName = u"MS Sans Serif";
                s_.font = lf;
            }
            break;
        }
        applyPen();
        return;
    }
    // An unknown handle leaves the current selection as it is, and so does a deleted one further
    // down.
    if (handle >= objects_.size())
        return;
    const GdiObject& obj = objects_[handle];
    if (auto* pen = std::get_if<PenObject>(&obj)) {
        s_.pen = *pen;
        applyPen();
    } else if (auto* brush = std::get_if<TLogBrush>(&obj)) {
        // A brush has no size to scale, so it goes straight to the canvas, whose SaveDC keeps it.
        // Pen and font go through s_ because their sizes depend on the mapping.
        c_.Brush().setLogBrush(*brush);
    } else if (auto* font = std::get_if<TLogFont>(&obj)) {
        // Only remembered here. text() applies it with the mapping of that moment, which may
        // differ from the present one.
        s_.font = *font;
    }
}

bool Player::thinPen() const {
    // Inside a path nothing is drawn yet. In modes other than pmCopy the result depends on the
    // pixels below, so drawing a second time would change it; an inverting line would even
    // disappear.
    if (s_.pen.pen.lopnStyle == PS_NULL || c_.InPath() || c_.Pen().Mode() != TPenMode::pmCopy)
        return false;
    // A cosmetic pen is one pixel of the device the page was made on.
    const double width =
        s_.pen.cosmetic || s_.pen.pen.lopnWidth <= 0
            ? (std::hypot(frame_.m11(), frame_.m12()) + std::hypot(frame_.m21(), frame_.m22())) / 2
            : s_.pen.pen.lopnWidth * (xScale() + yScale()) / 2;
    // This is the width before applyPen() raised it to one pixel. A pen of width 10 at scale 0.05
    // is 0.5 wide, so it is thin; at scale 0.1 it is exactly 1 and is not.
    return width < 1;
}

// Stores a mark that has already been drawn once, together with the clip of this moment. Callers
// therefore draw first and then keep.
void Player::keepThin(ThinMark mark) {
    size_t points = 0;
    for (const auto& line : mark.lines)
        points += line.size();
    // At 65536 marks, or when the points would pass 262144, the mark is left out. The figure
    // itself is on the canvas by then, so only its second drawing is lost.
    if (thin_.size() >= kMaxHandles || thinPoints_ + points > kMaxHandles * 4)
        return;
    thinPoints_ += points;
    mark.clip = c_.ClipRegion();
    thin_.push_back(std::move(mark));
}

void Player::keepThinLines(std::vector<std::vector<TPoint>> lines) {
    ThinMark mark;
    mark.lines = std::move(lines);
    // Taken from the canvas and not from s_, because the points are already in destination units
    // and the width has to be as well.
    mark.pen = c_.Pen().logPen();
    keepThin(std::move(mark));
}

// Has to run after the last record and before the canvas state is restored. It draws in the order
// in which the marks were kept, so among themselves they overlap as they did on the page, and then
// puts back the brush, pen, pen mode, position and clip it changed.
void Player::finish() {
    if (thin_.empty())
        return;
    const TLogBrush brush = c_.Brush().logBrush();
    const TLogPen pen = c_.Pen().logPen();
    const TPoint position = c_.PenPos();
    const TPenMode mode = c_.Pen().Mode();
    const std::optional<TRegion> clip = c_.ClipRegion();
    c_.Pen().SetMode(TPenMode::pmCopy); // the marks were drawn so
    for (const ThinMark& m : thin_) {
        c_.SelectClipRgn(m.clip ? &*m.clip : nullptr);
        if (!m.lines.empty()) {
            c_.Pen().setLogPen(m.pen);
            // Polygons are drawn as lines here too. Filling them again would cover what the page
            // later drew inside them, which is why their callers repeat the first point to close
            // the outline.
            c_.PolyPolyline(m.lines);
        } else {
            c_.Brush().setLogBrush(m.brush);
            c_.FillRect(m.box);
        }
    }
    c_.SelectClipRgn(clip ? &*clip : nullptr);
    c_.Brush().setLogBrush(brush);
    c_.Pen().setLogPen(pen);
    c_.Pen().SetMode(mode);
    c_.SetPenPos(position);
}

// Sets the metafile's clip but never lets it reach outside baseClip_. Without a region the
// metafile has no clip of its own, so the one from before the playback comes back.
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

void Player::combineClip(const TRegion& rgn, int mode) {
    if (mode == RGN_COPY) {
        setClip(rgn);
        return;
    }
    if (!c_.ClipRegion()) {
        c_.ExtSelectClipRgn(&rgn, mode);
        return;
    }
    // The combined region goes through setClip(), so even RGN_OR can't add an area outside the
    // original clip. If the combination fails, the clip stays as it is.
    TRegion result;
    if (CombineRgn(result, *c_.ClipRegion(), rgn, mode) != RGN_ERROR)
        setClip(result);
}

void Player::saveDC() {
    c_.SaveDC();
    // restoreDC() counts on one entry here for each canvas save, so the canvas must not be saved
    // elsewhere during playback without a matching restore.
    saved_.push_back(s_);
}

void Player::restoreDC(int32_t which) {
    // Only the saves of this metafile: the canvas's own stay as they are.
    const int64_t depth = static_cast<int64_t>(saved_.size());
    // Negative numbers count back from the latest save and positive ones name a level from 1.
    // After three saves, -1 means level 3 and takes off one; 1 means level 1 and takes off all
    // three. 0 and levels that don't exist are ignored.
    const int64_t level = which < 0 ? depth + which + 1 : which;
    if (level < 1 || level > depth)
        return;
    const int64_t pops = depth - level + 1;
    // The canvas gets a relative count, since its own level numbers include saves made before the
    // playback.
    c_.RestoreDC(static_cast<int>(-pops));
    s_ = saved_[static_cast<size_t>(level - 1)];
    saved_.resize(static_cast<size_t>(level - 1));
    // m_ has to follow the restored mapping, and the pen width has to be worked out from the
    // restored pen.
    update();
}

// ---- figures ------------------------------------------------------------------------------
std::vector<QPointF> Player::readPoints(ByteReader& r, uint32_t count, bool sixteen,
                                        size_t size) {
    // Returns all points or none, so callers compare the size with the count they expected. `size`
    // is only an upper bound on the bytes available and needn't be exact, because the reader
    // checks each read.
    std::vector<QPointF> pts;
    const size_t each = sixteen ? 4 : 8;
    // Tested before reserve(), so a false count can't ask for gigabytes. With 40 bytes and 4 bytes
    // a point, 11 points are refused.
    if (count > size / each)
        return pts;
    pts.reserve(count);
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        const int32_t px = sixteen ? r.i16() : r.i32();
        const int32_t py = sixteen ? r.i16() : r.i32();
        // The x value is read into its own variable before y, which fixes the order of the two
        // reads.
        pts.emplace_back(px, py);
    }
    if (!r.ok())
        pts.clear();
    return pts;
}

std::vector<TPoint> Player::mapped(const std::vector<QPointF>& logical) const {
    std::vector<TPoint> out;
    out.reserve(logical.size());
    for (const QPointF& p : logical)
        out.push_back(pt(p.x(), p.y()));
    return out;
}

void Player::addToCanvasPath(const QPainterPath& device) {
    // QPainterPath stores a curve as three elements, the first of which is marked as the curve, so
    // a curve advances the index by 3. The elements are rounded one by one, and joints between
    // segments stay joined because both sides use the same element.
    const int n = device.elementCount();
    auto at = [&](int i) {
        const QPainterPath::Element& e = device.elementAt(i);
        return TPoint(clampRound(e.x), clampRound(e.y));
    };
    std::optional<TPoint> start;
    for (int i = 0; i < n;) {
        const QPainterPath::Element& e = device.elementAt(i);
        if (e.isMoveTo()) {
            start = at(i);
            c_.MoveTo(start->X, start->Y);
            ++i;
        } else if (e.isLineTo()) {
            const TPoint p = at(i);
            c_.LineTo(p.X, p.Y);
            ++i;
        } else if (e.isCurveTo() && i + 2 < n) {
            c_.PolyBezierTo({at(i), at(i + 1), at(i + 2)});
            i += 3;
        } else {
            ++i;
        }
        // QPainterPath has no mark for a closed figure; closing only draws a line back to the
        // start. Closure is therefore recognised by the end meeting the start after rounding, once
        // the next element begins a new figure. Without CloseFigure the canvas would treat the two
        // ends as loose.
        if (start && i < n && device.elementAt(i).isMoveTo() && c_.PenPos() == *start)
            c_.CloseFigure();
    }
    // The last figure has no move after it, so the loop doesn't reach the test for it.
    if (start && c_.PenPos() == *start)
        c_.CloseFigure();
}

void Player::drawShape(const QPainterPath& logical, bool filled) {
    // Mapped as a whole path, so rotation and shear bend ellipses and rounded corners correctly,
    // which corner based canvas calls can't do.
    const QPainterPath device = m_.map(logical);
    // Between BEGINPATH and ENDPATH the figure joins the path the metafile is building. Beginning
    // another path here would disturb that one, and the drawing is left to the later stroke or
    // fill record.
    if (c_.InPath()) {
        addToCanvasPath(device);
        return;
    }
    const TPoint position = c_.PenPos(); // figures leave the current position where it was
    c_.BeginPath();
    addToCanvasPath(device);
    c_.EndPath();
    if (filled)
        c_.StrokeAndFillPath();
    else
        c_.StrokePath();
    c_.SetPenPos(position);
}

void Player::box(uint32_t type, ByteReader& r) {
    const TRect b = readRect(r);
    // Only the rounded rectangle has these two fields, so they must not be read for the other
    // types.
    int32_t cw = 0, ch = 0;
    if (type == EMR_ROUNDRECT) {
        cw = r.i32();
        ch = r.i32();
    }
    if (!r.ok())
        return;
    // With an upright mapping the canvas's own calls are used on device corners. Any other
    // transform builds the figure in logical units and leaves the turning to drawShape().
    if (axisAligned()) {
        const TRect d = rectCorners(b);
        if (type == EMR_RECTANGLE && s_.pen.pen.lopnStyle == PS_NULL && !c_.InPath()) {
            // Without an outline a rectangle fills one unit less each way. Taken off before the
            // scaling, fills that touch on the page touch at every scale; and a thin rule or
            // frame side keeps one device pixel however far the page is scaled down.
            const TRect n = atLeast(b, 0, 0);
            const TRect fill = atLeast(rectCorners(TRect(n.Left, n.Top, AddClamped(n.Right, -1),
                                                         AddClamped(n.Bottom, -1))),
                                       0, 0);
            // Only sides longer than one logical unit are brought up to a pixel. The rectangle (0,
            // 0, 100, 2) at scale 0.1 loses one unit each way and maps to (0, 0, 10, 0); its
            // height of 2 units makes it (0, 0, 10, 1).
            const TRect shown = atLeast(fill, n.Width() > 1 ? 1 : 0, n.Height() > 1 ? 1 : 0);
            c_.FillRect(shown);
            // A box that had to be widened may lie on a pixel that a neighbouring fill also
            // covers, so it is kept for finish(). One that already had its pixel needs no second
            // drawing.
            if (!(shown == fill)) {
                ThinMark mark;
                mark.box = shown;
                mark.brush = c_.Brush().logBrush();
                keepThin(std::move(mark));
            }
        } else if (type == EMR_RECTANGLE) {
            // An outline ends one pixel inside its box's device corners: a fill that starts
            // where the box ends on the page never reaches it.
            c_.Rectangle(atLeast(d, b.Right != b.Left ? 1 : 0, b.Bottom != b.Top ? 1 : 0));
        } else if (type == EMR_ELLIPSE) {
            c_.Ellipse(d);
        } else {
            // The corner sizes scale separately for each axis, and their signs are dropped because
            // a size has no direction.
            c_.RoundRect(d.Left, d.Top, d.Right, d.Bottom, std::abs(clampRound(cw * xScale())),
                         std::abs(clampRound(ch * yScale())));
        }
        return;
    }
    const QRectF lb(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom));
    // addRoundedRect() takes radii, while the record has the full width and height of the corner
    // ellipse, so 20 becomes 10. normalized() lets boxes with exchanged corners through.
    QPainterPath path;
    if (type == EMR_RECTANGLE)
        path.addRect(lb.normalized());
    else if (type == EMR_ELLIPSE)
        path.addEllipse(lb.normalized());
    else
        path.addRoundedRect(lb.normalized(), std::abs(cw) / 2.0, std::abs(ch) / 2.0);
    drawShape(path, true);
}

void Player::arc(uint32_t type, ByteReader& r) {
    const TRect b = readRect(r);
    // The declarators of one declaration are evaluated from left to right, which fixes the order
    // of the reads. As arguments of a single call they would have no fixed order; the other
    // records rely on this too.
    int32_t x1 = r.i32(), y1 = r.i32(), x2 = r.i32(), y2 = r.i32();
    if (!r.ok())
        return;
    if (s_.arcDirection == AD_CLOCKWISE) { // the same figure from the other end
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (type == EMR_ARCTO) {
        const QRectF lb = QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom)).normalized();
        // Gives the angle as QPainterPath counts it: counterclockwise, hence the negated y, and on
        // the ellipse scaled to a circle, hence the division by the half axes. In a box of 200 x
        // 100 with its centre at (100, 50), the point (200, 0) is at 45 degrees. The floor of 0.5
        // avoids dividing by zero in a flat box.
        auto angle = [&](double x, double y) {
            const QPointF c = lb.center();
            return std::atan2(-(y - c.y()) / std::max(lb.height() / 2, 0.5),
                              (x - c.x()) / std::max(lb.width() / 2, 0.5)) *
                   180 / std::numbers::pi;
        };
        const double a1 = angle(x1, y1);
        double span = angle(x2, y2) - a1;
        // Brings the sweep above 0 and up to 360. From 170 to -170 the difference is -340, which
        // becomes 20. Equal start and end give 360, the full ellipse.
        while (span <= 0)
            span += 360;
        if (s_.arcDirection == AD_CLOCKWISE)
            arcTo(lb, a1 + span, -span); // swapped back: from the original start
        else
            arcTo(lb, a1, span);
        return;
    }
    if (axisAligned()) {
        const TRect d = rectCorners(b);
        const TPoint s = pt(x1, y1), e = pt(x2, y2);
        // A mirrored axis turns the direction round.
        const bool mirrored = (m_.m11() < 0) != (m_.m22() < 0);
        const TPoint from = mirrored ? e : s, to = mirrored ? s : e;
        if (type == EMR_ARC)
            c_.Arc(d.Left, d.Top, d.Right, d.Bottom, from.X, from.Y, to.X, to.Y);
        else if (type == EMR_PIE)
            c_.Pie(d.Left, d.Top, d.Right, d.Bottom, from.X, from.Y, to.X, to.Y);
        else
            c_.Chord(d.Left, d.Top, d.Right, d.Bottom, from.X, from.Y, to.X, to.Y);
        return;
    }
    const QRectF lb = QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom)).normalized();
    auto angle = [&](double x, double y) {
        const QPointF c = lb.center();
        return std::atan2(-(y - c.y()) / std::max(lb.height() / 2, 0.5),
                          (x - c.x()) / std::max(lb.width() / 2, 0.5)) *
               180 / std::numbers::pi;
    };
    const double a1 = angle(x1, y1);
    double span = angle(x2, y2) - a1;
    while (span <= 0)
        span += 360;
    QPainterPath path;
    // Starting from the centre makes arcTo() add the first radius, and closing the figure adds the
    // second. A chord starts on the ellipse and closes straight across; a plain arc stays open and
    // isn't filled.
    if (type == EMR_PIE)
        path.moveTo(lb.center());
    else
        path.arcMoveTo(lb, a1);
    path.arcTo(lb, a1, span);
    if (type != EMR_ARC)
        path.closeSubpath();
    drawShape(path, type != EMR_ARC);
}

// A line from the current position to the start of the arc, then the arc; the position ends on
// the arc's end.
void Player::arcTo(const QRectF& box, double startDeg, double sweepDeg) {
    QPainterPath path(s_.position);
    // QPainterPath draws the connecting line itself when the current point isn't the start of the
    // arc.
    path.arcTo(box, startDeg, sweepDeg);
    s_.position = path.currentPosition();
    drawShape(path, false);
    // Outside a path drawShape() puts the canvas position back to where it was, so it has to be
    // moved to the arc's end afterwards. Inside a path the added elements have moved it already.
    const TPoint p = pt(s_.position.x(), s_.position.y());
    if (!c_.InPath())
        c_.MoveTo(p.X, p.Y);
}

void Player::polyDraw(ByteReader& r, const EmfRecord& rec, bool sixteen) {
    r.skip(16);
    const uint32_t n = r.u32();
    // One point and its type byte together: 4 + 1 bytes for 16-bit coordinates, 8 + 1 for 32-bit
    // ones. Three points in 16 bits need 15 bytes.
    const size_t each = sixteen ? 5 : 9;
    // Points and their types follow a bounds rectangle and the count.
    if (rec.bytes.size() < 28)
        return;
    // The 28 bytes are the record's type and size (8), the bounds (16) and the count (4).
    const size_t points = rec.bytes.size() - 28;
    if (n > points / each)
        return;
    std::vector<QPointF> pts = readPoints(r, n, sixteen, points);
    if (pts.size() != n)
        return;
    auto types = r.bytes(n);
    if (types.size() != n)
        return;
    // Starts at the current position, so a record whose first point is a line or a curve continues
    // from there.
    QPainterPath path(s_.position);
    QPointF figureStart = s_.position;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t t = types[i];
        switch (t & ~PT_CLOSEFIGURE) {
        case PT_MOVETO:
            path.moveTo(pts[i]);
            figureStart = pts[i];
            break;
        case PT_LINETO:
            path.lineTo(pts[i]);
            break;
        case PT_BEZIERTO:
            if (i + 2 < n) {
                path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
                // A curve takes three points. The index moves to the last of them, because that
                // one's type byte says whether the figure closes.
                i += 2;
            }
            break;
        default:
            return; // a point type that is none: GDI draws nothing
        }
        // The flag comes on top of the point type, which is why the switch masks it out. Closing
        // draws back to the last move, or to the current position if the record had none.
        if (types[std::min(i, n - 1)] & PT_CLOSEFIGURE) {
            path.lineTo(figureStart);
        }
    }
    s_.position = path.currentPosition();
    drawShape(path, false);
}

bool Player::polyPoly(ByteReader& r, const EmfRecord& rec) {
    r.skip(16);
    const uint32_t polys = r.u32();
    const uint32_t total = r.u32();
    const bool sixteen = rec.type == EMR_POLYPOLYLINE16 || rec.type == EMR_POLYPOLYGON16;
    const uint64_t each = sixteen ? 4 : 8;
    // Checked in 64 bits before the counts are allocated, so large values can't wrap round to a
    // small size. Two figures of three 16-bit points need 32 + 8 + 24 = 64 bytes.
    if (32 + 4ull * polys + each * total > rec.bytes.size())
        return false;
    std::vector<uint32_t> counts(polys);
    uint64_t sum = 0;
    for (uint32_t& c : counts) {
        c = r.u32();
        sum += c;
    }
    // The separate counts have to add up to the total, or the figures would be cut at the wrong
    // points.
    if (sum != total)
        return false;
    std::vector<std::vector<TPoint>> figures;
    figures.reserve(polys);
    for (uint32_t c : counts) {
        std::vector<QPointF> pts = readPoints(r, c, sixteen, rec.bytes.size());
        if (pts.size() != c)
            return false;
        figures.push_back(mapped(pts));
    }
    const bool closed = rec.type == EMR_POLYPOLYGON || rec.type == EMR_POLYPOLYGON16;
    if (closed)
        c_.PolyPolygon(figures);
    else
        c_.PolyPolyline(figures);
    if (thinPen()) {
        // The canvas closes a polygon by itself, but finish() draws the kept figures as open
        // lines, so the first point is repeated at the end. An empty figure has no first point.
        if (closed)
            for (auto& figure : figures)
                if (!figure.empty())
                    figure.push_back(figure.front());
        keepThinLines(std::move(figures));
    }
    return true;
}

// ---- pictures -----------------------------------------------------------------------------
// The destination of a picture: its corners as they map, mirrored where the mapping mirrors; a
// turning transform draws it upright in the box around the turned rectangle.
void Player::drawDib(const QPointF& corner, const QPointF& size, int xSrc, int ySrc, int cxSrc,
                     int cySrc, const TDib& dib, uint32_t rop) {
    TRect d;
    // The size keeps its sign here: a negative width or height, from the record or from a mirrored
    // mapping, gives a negative extent and so a mirrored picture.
    if (axisAligned()) {
        const TPoint a = pt(corner.x(), corner.y());
        const TPoint b = pt(corner.x() + size.x(), corner.y() + size.y());
        d = TRect(a.X, a.Y, b.X, b.Y);
    } else {
        const QRectF box = m_.mapRect(QRectF(corner, QSizeF(size.x(), size.y())).normalized());
        d = TRect(clampRound(box.left()), clampRound(box.top()), clampRound(box.right()),
                  clampRound(box.bottom()));
    }
    const int64_t w = int64_t(d.Right) - d.Left, h = int64_t(d.Bottom) - d.Top;
    // A picture that scales down to no pixels in one direction is left out; unlike rules and fills
    // it isn't widened.
    if (w == 0 || h == 0 || std::abs(w) > INT32_MAX || std::abs(h) > INT32_MAX)
        return;
    c_.StretchDIBits(d.Left, d.Top, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc, cxSrc,
                     cySrc, dib, rop);
}

bool Player::stretchDib(ByteReader& r, const EmfRecord& rec) {
    r.skip(16); // bounds
    const int32_t xDest = r.i32(), yDest = r.i32(), xSrc = r.i32(), ySrc = r.i32();
    const int32_t cxSrc = r.i32(), cySrc = r.i32();
    const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    r.u32(); // usage
    const uint32_t rop = r.u32();
    const int32_t cxDest = r.i32(), cyDest = r.i32();
    // A record too short for its fixed fields ends the playback, while a picture that can't be
    // read below only skips this record.
    if (!r.ok())
        return false;
    TDib dib;
    if (!emfRecordDib(rec, offBmi, cbBmi, offBits, cbBits, dib))
        return true; // no picture: nothing to draw
    drawDib(QPointF(xDest, yDest), QPointF(cxDest, cyDest), xSrc, ySrc, cxSrc, cySrc, dib, rop);
    return true;
}

// BitBlt and StretchBlt: a source bitmap, or none for the operations that need no source.
bool Player::blt(ByteReader& r, const EmfRecord& rec) {
    r.skip(16);
    const int32_t xDest = r.i32(), yDest = r.i32(), cxDest = r.i32(), cyDest = r.i32();
    const uint32_t rop = r.u32();
    const int32_t xSrc = r.i32(), ySrc = r.i32();
    r.skip(24); // the source's transform
    r.u32();    // its background colour
    r.u32();    // usage
    const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    // BitBlt has no source size of its own and copies as many source units as the destination has
    // logical ones. Only StretchBlt carries the two extra fields, at the end.
    int32_t cxSrc = cxDest, cySrc = cyDest;
    if (rec.type == EMR_STRETCHBLT) {
        cxSrc = r.i32();
        cySrc = r.i32();
    }
    if (!r.ok())
        return false;
    if (cbBmi == 0) {
        const TRect box = rectBox(Bounds(xDest, yDest, cxDest, cyDest));
        // Without a bitmap only operations that need no source can be drawn: the current brush,
        // black or white. Others are passed over. The pattern fill keeps at least one pixel for
        // any size but 0, since rules are often drawn this way.
        if (rop == PATCOPY) {
            c_.FillRect(atLeast(box, cxDest != 0 ? 1 : 0, cyDest != 0 ? 1 : 0));
        } else if (rop == BLACKNESS || rop == WHITENESS) {
            const TLogBrush saved = c_.Brush().logBrush();
            c_.Brush().setLogBrush({BS_SOLID, rop == BLACKNESS ? 0u : 0xFFFFFFu, 0});
            c_.FillRect(box);
            // Setting a brush disturbs the canvas's colours, so after the old brush is back the
            // text state is applied again.
            c_.Brush().setLogBrush(saved);
            applyTextState();
        }
        return true;
    }
    TDib dib;
    if (!emfRecordDib(rec, offBmi, cbBmi, offBits, cbBits, dib))
        return true;
    // The source is a device: its rows count from the top; a bottom-up bitmap's from the bottom.
    const int64_t top = ySrc;
    // Converts the offset of the top row into one from the bottom: with 100 rows, ySrc 10 and 20
    // rows to copy, the result is 100 - 10 - 20 = 70. The 64-bit sum can't overflow, and it is
    // clamped before it goes back to int.
    const int64_t srcY = dib.header.biHeight > 0 ? int64_t(dib.height()) - top - cySrc : top;
    drawDib(QPointF(xDest, yDest), QPointF(cxDest, cyDest), xSrc,
            static_cast<int>(std::clamp<int64_t>(srcY, INT32_MIN, INT32_MAX)), cxSrc, cySrc, dib,
            rop);
    return true;
}

bool Player::setDibits(ByteReader& r, const EmfRecord& rec) {
    r.skip(16);
    const int32_t xDest = r.i32(), yDest = r.i32(), xSrc = r.i32(), ySrc = r.i32();
    const int32_t cxSrc = r.i32(), cySrc = r.i32();
    const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    r.u32(); // usage
    const uint32_t startScan = r.u32(), scans = r.u32();
    if (!r.ok())
        return false;
    TDib dib;
    if (!emfRecordDib(rec, offBmi, cbBmi, offBits, cbBits, dib, nullptr, scans))
        return true;
    // Pixels one to one on the metafile's device, from the destination point.
    const QPointF at = map(xDest, yDest);
    // Taken from frame_ alone because the size is given in device pixels: the world and page scale
    // move the destination point but don't stretch the picture. 100 source pixels at a frame scale
    // of 0.5 cover 50.
    const double sx = std::hypot(frame_.m11(), frame_.m12());
    const double sy = std::hypot(frame_.m21(), frame_.m22());
    const int x = clampRound(at.x()), y = clampRound(at.y());
    const int w = clampRound(cxSrc * sx), h = clampRound(cySrc * sy);
    // With ySrc 40 and startScan 40 the wanted row is the first one the record carries, so the
    // offset is 0. Computed in 64 bits, as startScan is unsigned and may exceed ySrc.
    const int64_t band = int64_t(ySrc) - startScan; // the rows carried begin at startScan
    c_.StretchDIBits(x, y, w, h, xSrc,
                     static_cast<int>(std::clamp<int64_t>(band, INT32_MIN, INT32_MAX)), cxSrc,
                     cySrc, dib, SRCCOPY);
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
    TDib dib;
    if (!emfRecordDib(rec, offBmi, cbBmi, offBits, cbBits, dib))
        return true;
    // The pixels are then reinterpreted in place as premultiplied, without converting them. A
    // QImage made on foreign bits doesn't own them, so copy() has to duplicate them before the
    // assignment releases this image.
    QImage img = dibToImage(dib, true);
    if (img.isNull())
        return true;
    // The bits are premultiplied.
    img = QImage(img.constBits(), img.width(), img.height(), img.bytesPerLine(),
                 QImage::Format_ARGB32_Premultiplied)
              .copy();
    const TRect dest = Bounds(xDest, yDest, cxDest, cyDest);
    const TRect d = axisAligned() ? rectCorners(dest) : rectBox(dest);
    c_.DrawImage(d, img, QRect(xSrc, ySrc, cxSrc, cySrc));
    return true;
}

// ---- text ---------------------------------------------------------------------------------
bool Player::text(ByteReader& r, const EmfRecord& rec) {
    r.skip(16 + 12); // bounds, graphics mode, scales
    const int32_t refX = r.i32(), refY = r.i32();
    const uint32_t nChars = r.u32();
    r.u32(); // the string's offset: read by emfRecordText
    const uint32_t options = r.u32();
    const TRect rect = readRect(r);
    const uint32_t offDx = r.u32();
    if (!r.ok())
        return false;
    std::optional<std::u16string> str = emfRecordText(rec);
    if (!str)
        return true;
    applyFont();
    applyTextState();
    QPointF ref(refX, refY);
    // With TA_UPDATECP the record's reference point doesn't count, and the text starts at the
    // current position.
    if (s_.align & TA_UPDATECP)
        ref = s_.position;
    // Advances along the baseline, mapped as running positions so rounding does not add up.
    std::vector<int32_t> dx;
    int64_t logicalWidth = 0;
    const uint64_t step = (options & ETO_PDY) ? 8 : 4;
    // The fixed part of the record ends at byte 76, so a smaller offset can't point to advances.
    // If the array is absent or doesn't fit, dx stays empty and the canvas uses the font's own
    // widths.
    if (offDx >= 76 && uint64_t(offDx) + step * nChars <= rec.bytes.size()) {
        ByteReader d(rec.bytes, offDx);
        const double scale = xScale();
        double pos = 0;
        int last = 0;
        for (uint32_t i = 0; i < nChars; ++i) {
            pos += d.i32();
            if (step == 8)
                d.i32(); // the vertical advance: text runs along its baseline here
            // Rounds the running position, not the single advance. Three advances of 5 at scale
            // 0.5 end at 2.5, 5 and 7.5, which round to 3, 5 and 8 and give 3, 2, 3. Rounded
            // singly they would be 3, 3, 3, one pixel too wide.
            const int next = clampRound(pos * scale);
            dx.push_back(next - last);
            last = next;
        }
        logicalWidth = static_cast<int64_t>(pos);
    }
    const TPoint dref = pt(ref.x(), ref.y());
    const TRect box = rectBox(rect);
    const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
    // The advances are passed only if there is one for each character of the decoded string;
    // otherwise the pointer would lead past the end of the array.
    c_.ExtTextOutW(dref.X, dref.Y, options & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING),
                   hasRect ? &box : nullptr, *str,
                   dx.size() == str->size() ? dx.data() : nullptr);
    if (s_.align & TA_UPDATECP) {
        double w = static_cast<double>(logicalWidth);
        // Without usable advances the width is measured on the canvas in device units and divided
        // by the scale, because s_.position is logical.
        if (dx.size() != str->size())
            w = c_.TextExtentW(*str).cx / std::max(xScale(), 1e-9);
        // TA_CENTER contains the bit of TA_RIGHT, so it has to be tested first and in full.
        // Centred text leaves the position alone, and right aligned text moves it to the left.
        if ((s_.align & TA_CENTER) == TA_CENTER)
            w = 0;
        else if (s_.align & TA_RIGHT)
            w = -w;
        s_.position += QPointF(w, 0);
    }
    return true;
}

// Region data (RGNDATA) in the metafile's device units, mapped onto the destination.
bool Player::region(const EmfRecord& rec, size_t offset, uint32_t cb, TRegion& out) {
    // 32 bytes are the header of the region data. Testing this first also keeps the subtraction
    // below from wrapping.
    if (cb < 32 || offset + cb > rec.bytes.size())
        return false;
    ByteReader g(rec.bytes, offset);
    g.skip(8); // header size, type
    const uint32_t count = g.u32();
    g.skip(4 + 16); // region size, bounding box
    // Each rectangle takes 16 bytes, so cb = 64 has room for (64 - 32) / 16 = 2. A larger count is
    // refused before reserve().
    if (count > (cb - 32) / 16)
        return false;
    std::vector<TRect> rects;
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Region rectangles are in device units, so they go through frame_ only. With m_ the world
        // and page transforms would be applied to them a second time.
        const TRect d = readRect(g);
        const QRectF box =
            frame_.mapRect(QRectF(QPointF(d.Left, d.Top), QPointF(d.Right, d.Bottom)));
        rects.emplace_back(clampRound(box.left()), clampRound(box.top()), clampRound(box.right()),
                           clampRound(box.bottom()));
    }
    out = CreateRegionFromRects(rects);
    return g.ok();
}

bool Player::play(const EmfRecord& rec) {
    // The reader starts after the type and size fields. `body` is what follows them, which
    // requires a record of at least 8 bytes.
    ByteReader r(rec.bytes, 8);
    const size_t body = rec.bytes.size() - 8;
    switch (rec.type) {
    case EMR_EOF:
        return false;
    // ---- mapping ----
    case EMR_SETMAPMODE: {
        const int mode = static_cast<int>(r.u32());
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC || !r.ok())
            break;
        // Only a change of mode sets the extents; naming the present mode again keeps them. From
        // MM_LOMETRIC at 96 pixels per inch the viewport extents become about 0.378 and -0.378
        // over a window of 1 x 1, so the picture doesn't jump.
        if ((mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) && s_.mapMode != mode) {
            // The extents start as the scale the previous mode had.
            const QTransform page = pageTransform();
            s_.windowExt = QPointF(1, 1);
            s_.viewportExt = QPointF(page.m11(), page.m22());
        }
        s_.mapMode = mode;
        update();
        break;
    }
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX: {
        const int32_t x = r.i32(), y = r.i32();
        // A zero extent would make pageTransform() divide by zero or flatten the page, so the old
        // extents stay.
        if (!r.ok() || x == 0 || y == 0)
            break;
        if (s_.mapMode != MM_ISOTROPIC && s_.mapMode != MM_ANISOTROPIC)
            break; // the fixed modes keep their extents
        (rec.type == EMR_SETWINDOWEXTEX ? s_.windowExt : s_.viewportExt) = QPointF(x, y);
        update();
        break;
    }
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTORGEX: {
        const int32_t x = r.i32(), y = r.i32();
        if (!r.ok())
            break;
        (rec.type == EMR_SETWINDOWORGEX ? s_.windowOrg : s_.viewportOrg) = QPointF(x, y);
        update();
        break;
    }
    case EMR_SCALEWINDOWEXTEX:
    case EMR_SCALEVIEWPORTEXTEX: {
        const int32_t xNum = r.i32(), xDenom = r.i32(), yNum = r.i32(), yDenom = r.i32();
        if (!r.ok() || xNum == 0 || xDenom == 0 || yNum == 0 || yDenom == 0)
            break;
        if (s_.mapMode != MM_ISOTROPIC && s_.mapMode != MM_ANISOTROPIC)
            break;
        QPointF& ext = rec.type == EMR_SCALEWINDOWEXTEX ? s_.windowExt : s_.viewportExt;
        const QPointF scaled(ext.x() * xNum / xDenom, ext.y() * yNum / yDenom);
        // Repeated scaling could drive an extent towards zero or infinity. A step that would leave
        // the range is dropped as a whole, for both axes.
        if (std::abs(scaled.x()) < 1e-9 || std::abs(scaled.y()) < 1e-9 ||
            std::abs(scaled.x()) > 1e12 || std::abs(scaled.y()) > 1e12)
            break;
        ext = scaled;
        update();
        break;
    }
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
        float f[6];
        for (float& v : f)
            v = r.f32();
        // The mode follows the six matrix values and exists only in the modifying record, so it
        // has to be read after the loop.
        const uint32_t mode = rec.type == EMR_SETWORLDTRANSFORM ? MWT_SET : r.u32();
        if (!r.ok())
            return false;
        // The identity mode ignores the matrix in the record, so it is handled before the values
        // are checked.
        if (mode == MWT_IDENTITY) {
            s_.world = QTransform();
            update();
            break;
        }
        if (!std::all_of(std::begin(f), std::end(f), [](float v) { return std::isfinite(v); }))
            break;
        const QTransform x(f[0], f[1], f[2], f[3], f[4], f[5]);
        if (std::abs(x.determinant()) < 1e-12)
            break; // GDI refuses a transform without an inverse
        QTransform world;
        // The left factor acts first. A left multiplication applies the new transform before the
        // present world, a right one after it. With a shift and a scale the two give different
        // places.
        if (mode == MWT_SET)
            world = x;
        else if (mode == MWT_LEFTMULTIPLY)
            world = x * s_.world;
        else if (mode == MWT_RIGHTMULTIPLY)
            world = s_.world * x;
        else
            break;
        // Two usable matrices can still have a product out of range or without an inverse; the old
        // world then stays.
        if (!finite(world) || std::abs(world.determinant()) < 1e-12)
            break;
        s_.world = world;
        update();
        break;
    }
    // ---- state ----
    case EMR_SETBKMODE:
        s_.bkMode = static_cast<int>(r.u32());
        applyTextState();
        break;
    case EMR_SETBKCOLOR:
        s_.bkColor = r.u32() & 0xFFFFFF;
        applyTextState();
        break;
    case EMR_SETTEXTCOLOR:
        s_.textColor = r.u32() & 0xFFFFFF;
        applyTextState();
        break;
    case EMR_SETTEXTALIGN:
        s_.align = r.u32();
        applyTextState();
        break;
    case EMR_SETPOLYFILLMODE:
        // The fill mode, like the stretch mode, isn't in DcState: it goes to the canvas and is
        // saved and restored there.
        c_.SetPolyFillMode(static_cast<int>(r.u32()));
        break;
    case EMR_SETARCDIRECTION: {
        const int dir = static_cast<int>(r.u32());
        if (dir == AD_COUNTERCLOCKWISE || dir == AD_CLOCKWISE)
            s_.arcDirection = dir;
        break;
    }
    case EMR_SETSTRETCHBLTMODE:
        c_.SetStretchBltMode(static_cast<int>(r.u32()));
        break;
    // Sets the pen mode, which thinPen() also reads. Raster operations with no case here draw as a
    // plain copy.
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
        saveDC();
        break;
    case EMR_RESTOREDC:
        restoreDC(r.i32());
        break;
    // ---- objects ----
    case EMR_CREATEPEN: {
        const uint32_t h = r.u32();
        PenObject p;
        p.pen.lopnStyle = r.u32() & 0xF;
        if (p.pen.lopnStyle > PS_INSIDEFRAME)
            p.pen.lopnStyle = PS_SOLID;
        p.pen.lopnWidth = r.i32();
        // The width is stored as a point, whose y value has no use but still has to be read to
        // reach the colour.
        r.i32();
        p.pen.lopnColor = r.u32() & 0xFFFFFF;
        // Stored only after a complete read, so a record that is cut off doesn't replace an object
        // already under the handle.
        if (r.ok())
            store(h, p);
        break;
    }
    case EMR_EXTCREATEPEN: {
        const uint32_t h = r.u32();
        r.skip(16); // bitmap offsets and sizes
        PenObject p;
        const uint32_t style = r.u32();
        p.pen.lopnStyle = style & 0xF;
        if (p.pen.lopnStyle > PS_INSIDEFRAME)
            p.pen.lopnStyle = PS_SOLID; // user styles and alternate dots: solid
        p.pen.lopnWidth = r.i32();
        p.cosmetic = !(style & PS_GEOMETRIC);
        r.u32(); // brush style
        p.pen.lopnColor = r.u32() & 0xFFFFFF;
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
        if (b.lbStyle != BS_SOLID && b.lbStyle != BS_NULL && b.lbStyle != BS_HATCHED)
            b.lbStyle = BS_SOLID; // pattern kinds: their colour
        if (r.ok())
            store(h, b);
        break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        // Patterns are drawn as the average of their pixels (a two-colour pattern of the text
        // and background colours for a monochrome one).
        const uint32_t h = r.u32();
        r.u32(); // usage
        const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
        TDib dib;
        if (!r.ok() || !emfRecordDib(rec, offBmi, cbBmi, offBits, cbBits, dib))
            break;
        const QImage img = dibToImage(dib);
        // A pattern that gives no image leaves the handle as it was.
        if (img.isNull())
            break;
        const QImage one = img.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QColor avg = one.pixelColor(0, 0);
        store(h, TLogBrush{BS_SOLID, RGB(avg.red(), avg.green(), avg.blue()), 0});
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
            // The name ends at the first zero or after 32 characters, as a full field has no
            // terminator.
            char16_t ch = static_cast<char16_t>(r.u16());
            if (ch == 0)
                break;
            f.lfFaceName.push_back(ch);
        }
        // A record that ends inside the name is still accepted if it gave at least one character.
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
        // The slot becomes empty, but a pen or font in use stays selected, because select() copied
        // it into s_.
        if (h < objects_.size())
            objects_[h] = std::monostate();
        break;
    }
    // ---- lines and curves ----
    case EMR_MOVETOEX: {
        const int32_t x = r.i32(), y = r.i32();
        if (!r.ok())
            break;
        // Both positions are moved: the logical one for arcs, text and paths, the canvas's own for
        // LineTo.
        s_.position = QPointF(x, y);
        const TPoint p = pt(x, y);
        c_.MoveTo(p.X, p.Y);
        break;
    }
    case EMR_LINETO: {
        const int32_t x = r.i32(), y = r.i32();
        if (!r.ok())
            break;
        s_.position = QPointF(x, y);
        // The start has to be taken before LineTo moves the canvas position to the end.
        const TPoint from = c_.PenPos(), p = pt(x, y);
        c_.LineTo(p.X, p.Y);
        if (thinPen())
            keepThinLines({{from, p}});
        break;
    }
    case EMR_POLYLINE:
    case EMR_POLYGON:
    case EMR_POLYLINE16:
    case EMR_POLYGON16:
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16:
    case EMR_POLYLINETO:
    case EMR_POLYLINETO16:
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16: {
        r.skip(16);
        const uint32_t n = r.u32();
        const bool sixteen = rec.type == EMR_POLYLINE16 || rec.type == EMR_POLYGON16 ||
                             rec.type == EMR_POLYBEZIER16 || rec.type == EMR_POLYLINETO16 ||
                             rec.type == EMR_POLYBEZIERTO16;
        const std::vector<QPointF> logical = readPoints(r, n, sixteen, body);
        // No points, or more than the record can have, just skips the record. The records with
        // several figures end the playback when their counts don't fit.
        if (logical.empty())
            break;
        const std::vector<TPoint> pts = mapped(logical);
        const TPoint from = c_.PenPos();
        switch (rec.type) {
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
            c_.Polyline(pts);
            if (thinPen())
                keepThinLines({pts});
            break;
        case EMR_POLYGON:
        case EMR_POLYGON16:
            c_.Polygon(pts);
            if (thinPen()) {
                std::vector<TPoint> closed = pts;
                // pts has at least one point here, because an empty list left the case above.
                closed.push_back(pts.front());
                keepThinLines({std::move(closed)});
            }
            break;
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
            c_.PolyBezier(pts);
            break;
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16:
            for (const TPoint& p : pts)
                c_.LineTo(p.X, p.Y);
            s_.position = logical.back();
            if (thinPen()) {
                std::vector<TPoint> line{from};
                line.insert(line.end(), pts.begin(), pts.end());
                keepThinLines({std::move(line)});
            }
            break;
        default: // the curves from the current position
            if (logical.size() >= 3) {
                c_.PolyBezierTo(pts);
                // Whole curves take three points each, so the position ends on the last complete
                // one: of 7 points 7 / 3 * 3 = 6 count, and index 5 is the end.
                s_.position = logical[logical.size() / 3 * 3 - 1];
            }
            break;
        }
        break;
    }
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        return polyPoly(r, rec);
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
        polyDraw(r, rec, rec.type == EMR_POLYDRAW16);
        break;
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
    case EMR_ROUNDRECT:
        box(rec.type, r);
        break;
    case EMR_ARC:
    case EMR_PIE:
    case EMR_CHORD:
    case EMR_ARCTO:
        arc(rec.type, r);
        break;
    case EMR_ANGLEARC: {
        const int32_t cx = r.i32(), cy = r.i32();
        const uint32_t radius = r.u32();
        const float start = r.f32(), sweep = r.f32();
        // The radius limit of 2^28 matches kMaxCoord. NaN or infinite angles are refused because
        // they would spoil s_.position for the records that follow.
        if (!r.ok() || !std::isfinite(start) || !std::isfinite(sweep) || radius > 1u << 28)
            break;
        const double rad = radius;
        // The circle is passed as its bounding box. More than ten turns in either direction would
        // only repeat the same circle.
        arcTo(QRectF(cx - rad, cy - rad, 2 * rad, 2 * rad), start, std::clamp(sweep, -3600.f, 3600.f));
        break;
    }
    case EMR_SETPIXELV: {
        const int32_t x = r.i32(), y = r.i32();
        const COLORREF color = r.u32();
        const TPoint p = pt(x, y);
        c_.SetPixel(p.X, p.Y, static_cast<TColor>(color & 0xFFFFFF));
        break;
    }
    // ---- paths ----
    case EMR_BEGINPATH:
        c_.BeginPath();
        {
            // Puts the canvas position where the logical one is now, so a path that begins with a
            // line starts from the right point under the present mapping.
            const TPoint p = pt(s_.position.x(), s_.position.y());
            c_.SetPenPos(p);
        }
        break;
    case EMR_ENDPATH:
        c_.EndPath();
        break;
    case EMR_ABORTPATH:
        c_.AbortPath();
        break;
    case EMR_CLOSEFIGURE:
        c_.CloseFigure();
        break;
    case EMR_FILLPATH:
        c_.FillPath();
        break;
    case EMR_STROKEPATH:
        c_.StrokePath();
        break;
    case EMR_STROKEANDFILLPATH:
        c_.StrokeAndFillPath();
        break;
    case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
        break; // the path is drawn as it is
    case EMR_SELECTCLIPPATH: {
        const int mode = static_cast<int>(r.u32());
        if (mode < RGN_AND || mode > RGN_COPY)
            break;
        // Without a region from the path the clip stays as it is.
        if (auto rgn = c_.PathToRegion())
            combineClip(*rgn, mode);
        break;
    }
    // ---- clipping ----
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT: {
        const TRect b = rectBox(readRect(r));
        if (!r.ok())
            break;
        if (rec.type == EMR_INTERSECTCLIPRECT)
            c_.IntersectClipRect(b);
        else
            c_.ExcludeClipRect(b);
        break;
    }
    case EMR_OFFSETCLIPRGN: {
        const int32_t x = r.i32(), y = r.i32();
        if (!r.ok() || !c_.ClipRegion())
            break;
        // The difference of two mapped points drops the transform's shift and leaves the offset
        // alone. At scale 0.5 and shift (10, 20) the offset (8, 4) gives (14, 22) - (10, 20) = (4,
        // 2).
        const QPointF d = map(x, y) - map(0, 0);
        TRegion moved = *c_.ClipRegion();
        moved.Offset(clampRound(d.x()), clampRound(d.y()));
        // The moved clip goes through setClip(), so it is cut again to the clip from before the
        // playback.
        setClip(moved);
        break;
    }
    case EMR_EXTSELECTCLIPRGN: {
        const uint32_t cb = r.u32();
        const int mode = static_cast<int>(r.u32());
        if (mode < RGN_AND || mode > RGN_COPY)
            break;
        if (cb == 0) {
            // A copy without region data removes the metafile's clip. The other modes have nothing
            // to combine and are ignored.
            if (mode == RGN_COPY)
                setClip(std::nullopt);
            break;
        }
        TRegion rgn;
        // The region data starts at byte 16, after type, size, byte count and mode.
        if (cb > body - 8 || !region(rec, 16, cb, rgn))
            return false;
        combineClip(rgn, mode);
        break;
    }
    case EMR_FILLRGN:
    case EMR_PAINTRGN: {
        r.skip(16);
        const uint32_t cb = r.u32();
        std::optional<TLogBrush> brush;
        if (rec.type == EMR_FILLRGN) {
            const uint32_t h = r.u32();
            if (h < objects_.size())
                if (auto* b = std::get_if<TLogBrush>(&objects_[h]))
                    brush = *b;
            // FILLRGN names its own brush without selecting it; if that handle holds no brush
            // nothing is filled. PAINTRGN leaves `brush` empty and uses the current one.
            if (!brush)
                break;
        }
        TRegion rgn;
        // The data starts at 28 after type, size, bounds and byte count, and at 32 where a brush
        // handle comes between.
        if (!region(rec, rec.type == EMR_FILLRGN ? 32 : 28, cb, rgn))
            return false;
        const TLogBrush saved = c_.Brush().logBrush();
        if (brush)
            c_.Brush().setLogBrush(*brush);
        for (const TRect& part : rgn.Rects())
            c_.FillRect(part);
        c_.Brush().setLogBrush(saved);
        applyTextState();
        break;
    }
    // ---- text and pictures ----
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
        return text(r, rec);
    case EMR_STRETCHDIBITS:
        return stretchDib(r, rec);
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
        return blt(r, rec);
    case EMR_SETDIBITSTODEVICE:
        return setDibits(r, rec);
    case EMR_ALPHABLEND:
        return alphaBlend(r, rec);
    default:
        break;
    }
    return true;
}

} // namespace

// Works out the frame transform from the header, sets the drawing defaults and feeds the records
// to a Player, all between one save and one restore of the canvas. An unreadable header, or a
// frame and bounds without an area, draws nothing.
void PlayEnhMetaFile(TCanvas& canvas, std::span<const uint8_t> emf, const TRect& dest) {
    auto header = readEmfHeader(emf);
    if (!header)
        return;
    // The frame in the metafile's device units.
    const EmfHeader& h = *header;
    // 96 pixels per inch serve as the fallback for each axis where the header gives no usable
    // device size; a positive pair of values replaces it.
    double pxPerMMx = 96.0 / 25.4, pxPerMMy = 96.0 / 25.4;
    if (h.device.cx > 0 && h.millimeters.cx > 0)
        pxPerMMx = static_cast<double>(h.device.cx) / h.millimeters.cx;
    if (h.device.cy > 0 && h.millimeters.cy > 0)
        pxPerMMy = static_cast<double>(h.device.cy) / h.millimeters.cy;
    // The header's frame is in hundredths of a millimetre. A width of 21000 is 210 mm, which at
    // 3.78 pixels per millimetre makes about 794 device pixels.
    double fx = h.frame.Left / 100.0 * pxPerMMx;
    double fy = h.frame.Top / 100.0 * pxPerMMy;
    double fw = (double(h.frame.Right) - h.frame.Left) / 100.0 * pxPerMMx;
    double fh = (double(h.frame.Bottom) - h.frame.Top) / 100.0 * pxPerMMy;
    if (fw <= 0 || fh <= 0) {
        fx = h.bounds.Left;
        fy = h.bounds.Top;
        // The bounds include their last pixel, so 0 to 99 is 100 wide. They are used only if the
        // frame is empty or reversed.
        fw = double(h.bounds.Right) - h.bounds.Left + 1;
        fh = double(h.bounds.Bottom) - h.bounds.Top + 1;
    }
    if (fw <= 0 || fh <= 0)
        return;
    const double sx = dest.Width() / fw, sy = dest.Height() / fh;
    // The offset puts the frame's top left corner on the destination's: with fx = 100, scale 0.5
    // and dest.Left = 20 it is -30, and 100 maps to 50 - 30 = 20.
    const QTransform frame(sx, 0, 0, sy, dest.Left - fx * sx, dest.Top - fy * sy);

    const int saved = canvas.SaveDC();
    // The metafile expects a fresh device context with a black pen and a white brush, not whatever
    // the caller had selected.
    canvas.Pen().setLogPen({PS_SOLID, 1, 0});
    canvas.Brush().setLogBrush({BS_SOLID, 0xFFFFFF, 0});
    canvas.SetStretchBltMode(BLACKONWHITE);
    canvas.SetPolyFillMode(ALTERNATE);
    {
        // The inner scope ends the player before RestoreDC, so its destructor drops an open path
        // while the playback's state is still in place.
        Player player(canvas, frame, pxPerMMx, pxPerMMy);
        // Data after the size stated in the header isn't read, and a size larger than the buffer
        // is cut to the buffer.
        auto limit =
            emf.subspan(0, std::min<size_t>(emf.size(), std::max<uint32_t>(h.nBytes, 8)));
        EnumEnhMetaFile(limit, [&](const EmfRecord& rec) { return player.play(rec); });
        // Runs after an early end too, so the thin marks collected up to a damaged record still
        // show.
        player.finish();
    }
    canvas.RestoreDC(saved);
}

} // namespace classlib
