#pragma once
// A page of the PDF writer as a canvas. What is drawn on it becomes the page's operators in the
// order it is drawn, placed as the printer's canvas places it: figures with the canvas's pen
// and brush, texts in the writer's fonts with their turn, styles and the advances the page
// gave them, pictures as inline images, each cut where the canvas's clipping cuts it. A
// recorded page played onto it is the page the preview shows.
#include "classlib/canvas/canvas.h"
#include "report/output/pdf_filter.h"

#include <string>

namespace report {

class TBkPDFPageCanvas : public classlib::TCanvas {
public:
    // The writer's open page, drawn in units of `dotsPerInch`; the page is `width` x `height`
    // of them.
    TBkPDFPageCanvas(TBkPDFDocumentFilter& writer, int dotsPerInch, int width, int height);

protected:
    void devLine(const classlib::TPoint& from, const classlib::TPoint& to) override;
    void devPolyline(const std::vector<classlib::TPoint>& points) override;
    void devPolygon(const std::vector<classlib::TPoint>& points) override;
    void devRectangle(const classlib::TRect& r) override;
    void devFillRect(const classlib::TRect& r) override;
    void devEllipse(const classlib::TRect& r) override;
    void devRoundRect(const classlib::TRect& r, int w, int h) override;
    void devArc(ArcKind kind, const classlib::TRect& r, const classlib::TPoint& start,
                const classlib::TPoint& end) override;
    void devText(const classlib::TTextRun& run) override;
    void devImage(const classlib::TRect& dest, const QImage& image, const QRect& source,
                  std::optional<classlib::TColor> transparent) override;
    void devStretchDIBits(const classlib::TRect& dest, const QRect& source,
                          const classlib::TDib& dib, uint32_t rop) override;
    void devSetPixel(int x, int y, classlib::TColor color) override;
    void devClipChanged() override {}
    void devPath(const QPainterPath& path, PathOp op) override;

private:
    // Page points of a unit position.
    long double px(double x) const { return x * pointsPerUnit_; }
    long double py(double y) const { return height_ - y * pointsPerUnit_; }
    // A path of units as operators (no painting operator).
    std::string pathOperators(const QPainterPath& path) const;
    // The clipping path of the canvas's clip region, "W n" ended; empty without one.
    std::string clipOperators() const;
    // Paints a path of units: filled with the brush and/or outlined with the pen, cut by the
    // clip region (and `clip`, more clipping operators).
    void paint(const QPainterPath& path, bool fill, bool stroke, Qt::FillRule rule,
               const std::string& clip = {});
    // The pen's operators (width, colour, ends, dashes); false for no pen.
    bool penOperators(std::string& out) const;
    void put(const std::string& operators, const std::string& clip = {});
    void image(const QRectF& dest, QImage picture);

    TBkPDFDocumentFilter& writer_;
    long double pointsPerUnit_;
    long double height_; // the page's, in points
};

} // namespace report
