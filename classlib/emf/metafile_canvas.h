#pragma once
// A canvas that records what is drawn on it as enhanced-metafile records. The metafile receives
// the bytes when the canvas is closed or destroyed.
#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/graphics/byte_io.h"

#include <optional>
#include <string>

namespace classlib {

// The line raster operation (SetROP2) of a pen mode.
uint32_t rop2For(TPenMode mode);

class TMetafileCanvas : public TCanvas {
public:
    // The reference device is a 96 pixels-per-inch screen.
    explicit TMetafileCanvas(TMetafile& metafile);
    // The description is stored in the header as "createdBy\0description\0\0".
    TMetafileCanvas(TMetafile& metafile, const std::u16string& createdBy,
                    const std::u16string& description);
    // Recorded in the units of another device (a printer): its resolution, page and
    // millimetres go into the header, and measuring answers as that device does.
    TMetafileCanvas(TMetafile& metafile, const TDeviceCaps& reference,
                    const std::u16string& createdBy = {}, const std::u16string& description = {});
    ~TMetafileCanvas() override;

    // Writes the end record and the header and hands the bytes to the metafile; later drawing
    // is ignored.
    void Close();
    size_t RecordCount() const { return records_; }
    // A page nobody will look at (an export that takes the texts as they are drawn) is measured
    // and clipped as any page, but keeps no record: a page that never ends costs no more than
    // what is drawn at once. The metafile then gets an empty page.
    void SetKeepRecords(bool keep) { keepRecords_ = keep; }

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
    // Starts a record; end() fills in its size.
    size_t begin(uint32_t type);
    void end(size_t start);
    void rectL(const TRect& r);
    void include(const TRect& inclusive);
    void includeBox(const TRect& r, int penWidth);

    uint32_t newHandle();
    void deleteHandle(uint32_t h);
    void syncPen(bool forceNull = false);
    void syncBrush();
    void syncFont();
    void syncBackground();
    void syncTextColor();
    void syncRop();
    void syncPolyFill();
    // A figure of points: the 16-bit form when every point fits, bounds in front.
    void emitPoints(uint32_t type32, uint32_t type16, const std::vector<TPoint>& points);
    void emitPolyPoly(uint32_t type32, uint32_t type16,
                      const std::vector<std::vector<TPoint>>& figures);
    void emitU32(uint32_t type, uint32_t value);
    void emitU32Less(uint32_t type); // a record of no fields
    void emitDib(const TRect& dest, const QRect& source, const TDib& dib, uint32_t rop);
    void emitAlphaBlend(const TRect& dest, const QImage& image);

    TMetafile* metafile_;
    TDeviceCaps reference_;
    std::u16string description_;
    ByteWriter out_;
    size_t records_ = 0;
    bool closed_ = false;
    bool keepRecords_ = true;
    std::optional<TRect> bounds_;

    std::vector<bool> handles_; // index 0 is reserved
    // What the records have selected so far (nothing: the device's default).
    std::optional<TLogPen> emPen_;
    uint32_t emPenHandle_ = 0;
    std::optional<TLogBrush> emBrush_;
    uint32_t emBrushHandle_ = 0;
    std::optional<TLogFont> emFont_;
    uint32_t emFontHandle_ = 0;
    std::optional<uint32_t> emAlign_;
    std::optional<int> emBkMode_;
    std::optional<COLORREF> emBkColor_;
    std::optional<COLORREF> emTextColor_;
    std::optional<uint32_t> emRop2_;
    std::optional<int> emStretch_;
    std::optional<int> emPolyFill_;
    std::optional<TPoint> emCp_;
};

} // namespace classlib
