#pragma once
// A drawing surface with the semantics of a Windows device context and the class library's canvas
// over it: pen, brush and font objects, current position, text alignment and background mode,
// clipping regions and device capabilities. Drawing goes to a device below: a QPainter (screen,
// image, printer; TPainterCanvas) or a metafile recorder (TMetafileCanvas).
#include "classlib/canvas/font_engine.h"
#include "classlib/canvas/gdi.h"
#include "classlib/canvas/graphics_objects.h"
#include "classlib/canvas/region.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace classlib {

struct TDib;
class TGraphic;

struct TDeviceCaps {
    int technology = DT_RASDISPLAY;
    int logPixelsX = ScreenPixelsPerInch;
    int logPixelsY = ScreenPixelsPerInch;
    int horzRes = 0; // printable area in pixels
    int vertRes = 0;
    int horzSizeMM = 0;
    int vertSizeMM = 0;
    int physicalWidth = 0; // whole page in pixels
    int physicalHeight = 0;
    int physicalOffsetX = 0;
    int physicalOffsetY = 0;
    int bitsPixel = 32;
    int numColors = -1;

    // A screen-like surface of w x h pixels at 96 pixels per inch.
    static TDeviceCaps screen(int w, int h, int technology = DT_RASDISPLAY);
    // A printer page: the printable area (HORZRES...) inside the whole sheet (PHYSICAL...).
    static TDeviceCaps printer(int dpi, const QPageLayout& layout);
};

// One text output as the device receives it: where, how aligned, what, and the glyph advances.
struct TTextRun {
    TPoint ref;
    uint32_t align = TA_LEFT | TA_TOP;
    uint32_t options = 0;
    std::optional<TRect> rect;
    std::u16string text;
    std::vector<int32_t> dx; // one advance per UTF-16 unit; empty: the font's own
};

// The placed text box of a run: rotation about the reference point, then the box in that frame.
struct TTextPlacement {
    double angleDegrees = 0; // counter-clockwise
    int originX = 0;         // left end of the baseline, relative to the reference point
    int baselineY = 0;       // relative to the reference point (y downwards)
    int width = 0;
    int ascent = 0;
    int descent = 0;
    TRect deviceBounds; // bounding box in device units
};

// Whether bidirectional layout may move characters of the text away from their place in it:
// letters of right-to-left scripts and the direction marks and embeddings.
bool TextMayReorder(std::u16string_view text);

// Units of text the bidirectional algorithm has read in this thread while drawing text in a
// rectangle: for tests that a long line is analysed only where it shows.
size_t bidiUnitsAnalysedForTesting();
// Whether a long line of both directions is analysed whole in this thread, as the layout of
// what shows must equal.
void analyseWholeLinesForTesting(bool whole);

class TCanvas {
public:
    explicit TCanvas(const TDeviceCaps& caps);
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen& Pen() { return pen_; }
    TBrush& Brush() { return brush_; }
    TFont& Font() { return font_; }
    const TPen& Pen() const { return pen_; }
    const TBrush& Brush() const { return brush_; }
    const TFont& Font() const { return font_; }
    void SetPen(const TPen& p) { pen_.Assign(p); }
    void SetBrush(const TBrush& b) { brush_.Assign(b); }
    void SetFont(const TFont& f) { font_.Assign(f); }

    TPoint PenPos() const { return penPos_; }
    void SetPenPos(const TPoint& p) { penPos_ = p; }

    // Serialises drawing from several threads, as the class library's canvas lock does.
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    // ---- figures (right and bottom exclusive; lines leave out their last pixel) -------------
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    void DrawFocusRect(const TRect& r);
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    // Bezier curves: a start point, then three points (two controls and the end) per curve.
    void PolyBezier(const std::vector<TPoint>& points);
    // Curves from the pen position, three points each; the pen ends on the last.
    void PolyBezierTo(const std::vector<TPoint>& points);
    // Several polygons filled as one figure with the polygon fill mode, and several lines.
    void PolyPolygon(const std::vector<std::vector<TPoint>>& polygons);
    void PolyPolyline(const std::vector<std::vector<TPoint>>& lines);
    // ALTERNATE or WINDING; returns the previous mode, 0 for an unknown one.
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return polyFillMode_; }
    // clNone (CLR_INVALID) where the device holds no pixels or the point lies outside.
    TColor Pixel(int x, int y);

    // ---- paths ------------------------------------------------------------------------------
    // Between BeginPath and EndPath the figures (lines, curves, polygons, rectangles, ellipses,
    // arcs) are collected into the path instead of drawn; text is drawn as always. The path is
    // then stroked, filled or made the clip, which uses it up. False without a finished path.
    bool BeginPath();
    bool EndPath();
    bool AbortPath();
    bool CloseFigure();
    bool StrokePath();
    bool FillPath();
    bool StrokeAndFillPath();
    bool SelectClipPath(int mode);
    // The area of the finished path (closed with the fill mode); uses the path up.
    std::optional<TRegion> PathToRegion();
    bool InPath() const { return pathOpen_; }
    void SetPixel(int x, int y, TColor color);

    // ---- text -------------------------------------------------------------------------------
    uint32_t SetTextAlign(uint32_t align);
    uint32_t GetTextAlign() const { return textAlign_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bkMode_; }
    TColor SetBkColor(TColor color);
    TColor GetBkColor() const { return bkColor_; }
    TColor SetTextColor(TColor color);
    TColor GetTextColor() const { return textColor_; }

    // ANSI text is taken in the active code page.
    bool ExtTextOut(int x, int y, uint32_t options, const TRect* rect, const std::string& text,
                    const int32_t* dx = nullptr);
    bool ExtTextOutW(int x, int y, uint32_t options, const TRect* rect, const std::u16string& text,
                     const int32_t* dx = nullptr);
    // The class library's text output: moves the pen position past the text.
    void TextOut(int x, int y, const std::string& text);
    void TextOutW(int x, int y, const std::u16string& text);
    // Clipped to the rectangle, opaque unless the brush is clear.
    void TextRect(const TRect& r, int x, int y, const std::string& text);
    void TextRectW(const TRect& r, int x, int y, const std::u16string& text);
    TSize TextExtent(const std::string& text);
    TSize TextExtentW(const std::u16string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextWidthW(const std::u16string& text) { return TextExtentW(text).cx; }
    int TextHeight(const std::string& text) { return TextExtent(text).cy; }
    int TextHeightW(const std::u16string& text) { return TextExtentW(text).cy; }
    TTextMetric GetTextMetrics();
    // Formatted text in a rectangle; returns the height of the text (for DT_VCENTER/DT_BOTTOM
    // the offset from the rectangle's top to the bottom of the text). DT_CALCRECT only measures
    // and sets the rectangle. DT_MODIFYSTRING writes the shown text to `modified`. On a screen,
    // with clipping, a text of several lines is laid out only down to the rectangle's bottom
    // (a cell may hold a megabyte): the height returned is then that of the lines laid out;
    // DT_CALCRECT measures the whole.
    int DrawText(const std::string& text, TRect& rect, uint32_t flags);
    int DrawTextW(const std::u16string& text, TRect& rect, uint32_t flags,
                  std::u16string* modified = nullptr);
    // DT_CALCRECT laid out no further down than `limit` pixels: a taller text answers (and
    // sets the rectangle to) more than `limit`, its lines past the first one below the limit
    // not laid out (nothing shows them).
    int MeasureTextW(const std::u16string& text, TRect& rect, uint32_t flags, int limit);
    // DT_CALCRECT whose width matters up to `limit` pixels only: a wider text answers (and sets
    // the rectangle to) limit + 1 across, read no further than that takes (whether a cell's
    // text fits its column, where the text may be a megabyte).
    int MeasureTextWidthW(const std::u16string& text, TRect& rect, uint32_t flags, int limit);

    // ---- clipping (device units) ------------------------------------------------------------
    // Null removes the clip. Return the kind of the new clip region.
    int SelectClipRgn(const TRegion* rgn);
    int ExtSelectClipRgn(const TRegion* rgn, int mode);
    int IntersectClipRect(const TRect& r);
    int ExcludeClipRect(const TRect& r);
    int GetClipBox(TRect& box) const;
    TRect ClipRect() const;
    const std::optional<TRegion>& ClipRegion() const { return clip_; }

    // ---- pictures ---------------------------------------------------------------------------
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return stretchMode_; }
    // Copies (part of) a device-independent bitmap into the destination rectangle; the source
    // origin of a bottom-up bitmap is its lower-left corner. Returns the scan lines copied.
    int StretchDIBits(int xDest, int yDest, int destW, int destH, int xSrc, int ySrc, int srcW,
                      int srcH, const TDib& dib, uint32_t rop = SRCCOPY);
    void Draw(int x, int y, const TGraphic& graphic);
    void StretchDraw(const TRect& r, const TGraphic& graphic);
    // Draws an image with the given transparent colour left out (none: opaque).
    void DrawImage(const TRect& dest, const QImage& image, const QRect& source,
                   std::optional<TColor> transparent = std::nullopt);
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    // The pixels under the rectangle (empty when the device holds none).
    virtual QImage grab(const TRect& r);

    // ---- state and device -------------------------------------------------------------------
    int SaveDC();
    bool RestoreDC(int saved);
    int GetDeviceCaps(int index) const;
    const TDeviceCaps& deviceCaps() const { return caps_; }
    std::shared_ptr<const ResolvedFont> resolvedFont();
    // Text is measured at its font's size in whole points, not at the whole pixels its height
    // was rounded to: a page laid out on one device takes the same room on another (a
    // report's page on the screen and on paper). Off by default, as on Windows.
    void SetTextAtPointSizes(bool value);
    bool TextAtPointSizes() const { return textAtPointSizes_; }
    // Geometry of a text run with the current font.
    TTextPlacement placeText(const TTextRun& run);

protected:
    // Device primitives. Coordinates are device units; state (pen, brush, font, colours, bk
    // mode, clip) is read from the canvas.
    virtual void devLine(const TPoint& from, const TPoint& to) = 0;
    virtual void devPolyline(const std::vector<TPoint>& points) = 0;
    virtual void devPolygon(const std::vector<TPoint>& points) = 0;
    virtual void devRectangle(const TRect& r) = 0;
    // Fills with the current brush (no outline).
    virtual void devFillRect(const TRect& r) = 0;
    virtual void devEllipse(const TRect& r) = 0;
    virtual void devRoundRect(const TRect& r, int w, int h) = 0;
    enum class ArcKind { Arc, Pie, Chord };
    virtual void devArc(ArcKind kind, const TRect& r, const TPoint& start, const TPoint& end) = 0;
    virtual void devText(const TTextRun& run) = 0;
    virtual void devImage(const TRect& dest, const QImage& image, const QRect& source,
                          std::optional<TColor> transparent) = 0;
    virtual void devStretchDIBits(const TRect& dest, const QRect& source, const TDib& dib,
                                  uint32_t rop);
    virtual void devSetPixel(int x, int y, TColor color) = 0;
    // Curves, figure lists and paths; the defaults draw them through the figures above.
    enum class PathOp { Stroke, Fill, StrokeAndFill };
    virtual void devPolyBezier(const std::vector<TPoint>& points);
    virtual void devPolyPolygon(const std::vector<std::vector<TPoint>>& polygons);
    virtual void devPolyPolyline(const std::vector<std::vector<TPoint>>& lines);
    virtual void devPath(const QPainterPath& path, PathOp op);
    virtual TColor devGetPixel(int x, int y);
    virtual void devFocusRect(const TRect& r);
    virtual void devClipChanged() = 0;

    TTextRun makeRun(int x, int y, uint32_t align, uint32_t options, const TRect* rect,
                     const std::u16string& text, const int32_t* dx);

    TDeviceCaps caps_;
    std::optional<TRegion> clip_;
    uint32_t textAlign_ = TA_LEFT | TA_TOP;
    int bkMode_ = OPAQUE;
    TColor bkColor_ = clWhite;
    TColor textColor_ = clBlack;
    int stretchMode_ = BLACKONWHITE;
    int polyFillMode_ = ALTERNATE;

private:
    struct SavedState;
    void fontChanged();
    void brushChanged();
    void textOutW(int x, int y, uint32_t align, uint32_t options, const TRect* rect,
                  const std::u16string& text, const int32_t* dx);
    int drawTextW(const std::u16string& text, TRect& rect, uint32_t flags, std::u16string* modified,
                  int heightLimit, int widthLimit = -1);
    bool usePath(PathOp op);
    void arcFigure(ArcKind kind, const TRect& r, const TPoint& start, const TPoint& end);

    TPen pen_;
    TBrush brush_;
    TFont font_;
    TPoint penPos_;
    std::recursive_mutex lock_;
    std::shared_ptr<const ResolvedFont> resolved_;
    TLogFont resolvedFrom_; // the logical font resolved_ was made from
    bool textAtPointSizes_ = false;
    std::vector<std::unique_ptr<SavedState>> saved_;
    bool pathOpen_ = false;
    std::optional<QPainterPath> path_; // the path being collected or the finished one
};

// A canvas over a QPainter: on an image, a widget being painted, or a printer.
class TPainterCanvas : public TCanvas {
public:
    // Paints on `device` with a painter of its own, begun on first use.
    TPainterCanvas(QPaintDevice* device, const TDeviceCaps& caps);
    // Paints through a painter someone else began (a paint event); not ended here.
    TPainterCanvas(QPainter* painter, const TDeviceCaps& caps);
    ~TPainterCanvas() override;

    // Ends an own painter (before the device is resized); drawing begins it again.
    void release();
    // Moves an own-painter canvas to another device (a resized image); the clip is dropped.
    void setDevice(QPaintDevice* device, const TDeviceCaps& caps);
    QPainter* painter();
    QImage grab(const TRect& r) override;

    static TDeviceCaps imageCaps(const QImage& image);

protected:
    void devLine(const TPoint& from, const TPoint& to) override;
    void devPolyline(const std::vector<TPoint>& points) override;
    void devPolygon(const std::vector<TPoint>& points) override;
    void devRectangle(const TRect& r) override;
    void devFillRect(const TRect& r) override;
    void devEllipse(const TRect& r) override;
    void devRoundRect(const TRect& r, int w, int h) override;
    void devArc(ArcKind kind, const TRect& r, const TPoint& start, const TPoint& end) override;
    void devText(const TTextRun& run) override;
    void devImage(const TRect& dest, const QImage& image, const QRect& source,
                  std::optional<TColor> transparent) override;
    void devStretchDIBits(const TRect& dest, const QRect& source, const TDib& dib,
                          uint32_t rop) override;
    void devSetPixel(int x, int y, TColor color) override;
    TColor devGetPixel(int x, int y) override;
    void devFocusRect(const TRect& r) override;
    void devClipChanged() override;
    void devPath(const QPainterPath& path, PathOp op) override;

private:
    bool usePen();
    bool useBrush(bool opaqueHatch = true);
    void applyClip();
    QRectF penRect(const TRect& r) const;

    QPaintDevice* device_ = nullptr;
    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> own_;
    std::optional<QRegion> baseClip_;
};

} // namespace classlib
