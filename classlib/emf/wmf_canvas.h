#pragma once
// A canvas that records what is drawn on it as 16-bit Windows-metafile records, for pictures and
// pages saved in the older format. Coordinates are clamped to 16 bits; curves and paths go out
// flattened, text in the active code page, pictures without their alpha.
#include "classlib/canvas/canvas.h"
#include "classlib/graphics/byte_io.h"

#include <optional>

namespace classlib {

class TWinMetafileCanvas : public TCanvas {
public:
    // A picture of width x height units, `inch` of them an inch.
    TWinMetafileCanvas(int width, int height, int inch);
    ~TWinMetafileCanvas() override = default;

    // The file: placeable header, metafile header, the records and the end record. Drawing
    // afterwards is ignored.
    std::vector<uint8_t> Finish();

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
    void devClipChanged() override;
    void devPolyBezier(const std::vector<TPoint>& points) override;
    void devPolyPolygon(const std::vector<std::vector<TPoint>>& polygons) override;
    void devPolyPolyline(const std::vector<std::vector<TPoint>>& lines) override;
    void devPath(const QPainterPath& path, PathOp op) override;

private:
    size_t begin(uint16_t function);
    void end(size_t start);
    void put(uint16_t function, std::initializer_list<int> words);
    void point(const TPoint& p);
    void points(const std::vector<TPoint>& pts);
    // Reversed corners, as the 16-bit records hold them: bottom, right, top, left.
    void box(const TRect& r);

    uint16_t newSlot();
    void deleteSlot(std::optional<uint16_t>& slot);
    void syncPen(bool forceNull = false);
    void syncBrush(bool forceNull = false);
    void syncFont();
    void syncBackground();
    void syncTextColor();
    void syncPolyFill();
    void emitStretchDib(const TRect& dest, const QRect& source, const TDib& dib, uint32_t rop);
    void polyPolygon(const std::vector<std::vector<TPoint>>& polygons, bool outline = true);

    int width_, height_, inch_;
    ByteWriter out_;
    uint32_t maxRecordWords_ = 0;
    bool finished_ = false;
    std::vector<bool> slots_;

    std::optional<TLogPen> emPen_;
    std::optional<uint16_t> emPenSlot_;
    std::optional<TLogBrush> emBrush_;
    std::optional<uint16_t> emBrushSlot_;
    std::optional<TLogFont> emFont_;
    std::optional<uint16_t> emFontSlot_;
    std::optional<uint32_t> emAlign_;
    std::optional<int> emBkMode_;
    std::optional<COLORREF> emBkColor_;
    std::optional<COLORREF> emTextColor_;
    std::optional<uint32_t> emRop2_;
    std::optional<int> emPolyFill_;
    std::optional<int> emStretch_;
    std::optional<TPoint> emCp_;
};

} // namespace classlib
