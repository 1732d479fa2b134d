/*
 * Keeps a frame's colour, pen style, width and four sides, and paints them as filled strips inside
 * a rectangle, together with the vertical lines that frame-line controls add to a band. Changes to
 * the settings ask the owner to redraw. PaintIt works out the line thickness in device units and
 * draws on the canvas; during an export onto the report printer's canvas it also passes thickness
 * and line positions to HandToFilter, which turns them into shape controls for the export filter.
 */
#include "report/core/frame.h"

#include "report/core/bands.h"
#include "report/core/export_filter.h"
#include "report/core/printable.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_services.h"

namespace report {

void TBkFrame::Changed() {
    if (owner_)
        owner_->Redraw();
}

void TBkFrame::SetColor(classlib::TColor value) {
    color_ = value;
    Changed();
}

void TBkFrame::SetValue(int index, bool value) {
    // Other indexes are ignored, without a redraw.
    if (index < 0 || index > 3)
        return;
    sides_[index] = value;
    Changed();
}

void TBkFrame::SetStyle(classlib::TPenStyle value) {
    style_ = value;
    Changed();
}

void TBkFrame::SetWidth(int value) {
    width_ = value;
    Changed();
}

// Copies the fields directly rather than through the setters, so the owner redraws once. The owner
// itself is not copied.
void TBkFrame::Assign(const TBkFrame& other) {
    color_ = other.color_;
    for (int i = 0; i < 4; ++i)
        sides_[i] = other.sides_[i];
    style_ = other.style_;
    width_ = other.width_;
    Changed();
}

void TBkFrame::SetPen(classlib::TPen& pen) const {
    pen.SetWidth(1);
    pen.SetStyle(style_);
    pen.SetColor(color_);
}

// Null when there is no owner, since the casts of a null pointer all fail, or when the owner is of
// another kind.
TCustomBriskRep* TBkFrame::FindReport() const {
    if (auto* printable = dynamic_cast<TBkPrintable*>(owner_))
        return printable->ParentReport();
    if (auto* report = dynamic_cast<TCustomBriskRep*>(owner_))
        return report;
    if (auto* band = dynamic_cast<TBkCustomBand*>(owner_))
        return band->ParentReport();
    return nullptr;
}

void TBkFrame::PaintIt(classlib::TCanvas& canvas, const classlib::TRect& rect, long double xFactor,
                       long double yFactor) {
    // Points to tenths of a millimetre to device units.
    int x = BkRound(xFactor / 72 * 254 * width_);
    int y = BkRound(yFactor / 72 * 254 * width_);
    // Keeps thin lines visible: width 1 at factor 0.1 comes to about 0.35 units and is raised to
    // 1. Width -1 means one device unit at any scale.
    if ((x < 1 && width_ >= 1) || width_ == -1)
        x = 1;
    if ((y < 1 && width_ >= 1) || width_ == -1)
        y = 1;
    const int L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    canvas.Brush().SetColor(color_);
    SetPen(canvas.Pen());
    // Width 0 skips only the sides; a band's frame lines are still drawn below.
    if (width_ != 0) {
        if (DrawTop())
            canvas.FillRect(classlib::TRect(L, T, R, T + y));
        // The strips lie inside the rectangle: with B = 100 and y = 4 this one covers 96 to 100.
        if (DrawBottom())
            canvas.FillRect(classlib::TRect(L, B - y, R, B));
        if (DrawLeft())
            canvas.FillRect(classlib::TRect(L, T, L + x, B));
        if (DrawRight())
            canvas.FillRect(classlib::TRect(R - x, T, R, B));
    }
    if (!owner_)
        return;
    TCustomBriskRep* report = FindReport();
    auto* band = dynamic_cast<TBkCustomBand*>(owner_);
    if (!report && !dynamic_cast<TCustomBriskRep*>(owner_))
        return;
    // Frame-line printables of a band: a vertical line at each one's centre.
    std::vector<int> lines;
    // The width check guards the division below.
    if (band && band->Width() > 0)
        for (TBkControl* c : band->Controls())
            if (c->InheritsFrom("TBkFrameline")) {
                // Scales from the band's units to the canvas: a control at 90, 20 wide, has its
                // centre at 100; in a band 200 wide painted from 10 to 410 its line falls at 10 +
                // 400 * 100 / 200 = 210.
                const long double centre = c->Left() + c->Width() / 2;
                lines.push_back(L + BkRound((R - L) * centre / band->Width()));
            }
    // Replaces the style and width that SetPen left, so frame lines are solid and as thick as the
    // vertical sides; the colour stays.
    canvas.Pen().SetStyle(classlib::TPenStyle::psSolid);
    canvas.Pen().SetWidth(x);
    for (int lx : lines) {
        canvas.MoveTo(lx, T);
        canvas.LineTo(lx, B);
    }
    canvas.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    // Only the frames a run draws on its printer's canvas go to the filter, not the design view.
    const bool onPrinter =
        report && report->ReportPrinter() && report->ReportPrinter()->Canvas() == &canvas;
    // A filter that fails here (its file refused on a full disk) ends the export: what the
    // writer refused reaches the user.
    if (onPrinter && report->Exporting() && report->ExportFilter() &&
        (AnyFrame() || !lines.empty()))
        HandToFilter(report, rect, x, y, lines);
}

// Relies on PaintIt having checked that the report has an export filter.
void TBkFrame::HandToFilter(TCustomBriskRep* report, const classlib::TRect& r, int x, int y,
                            const std::vector<int>& lines) {
    TBkExportFilter* filter = report->ExportFilter();
    // The shape lives only for the AcceptGraphic call, so a filter must take what it needs before
    // returning. A request that yields no shape is skipped.
    auto hand = [&](TBkShapeKind kind, int left, int top, int width, int height, bool fill) {
        TBkShapeRequest request;
        request.Kind = kind;
        request.BrushClear = !fill;
        request.PenColor = color_;
        request.PenWidth = x;
        request.Width = width;
        request.Height = height;
        if (auto shape = BkCreateShape(request))
            filter->AcceptGraphic(left, top, shape.get());
    };
    // A full frame goes out as one rectangle with a clear brush, so it does not cover what lies
    // inside.
    if (DrawTop() && DrawBottom() && DrawLeft() && DrawRight()) {
        hand(TBkShapeKind::Rectangle, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, false);
    } else {
        if (DrawTop())
            hand(TBkShapeKind::HorLine, r.Left, r.Top, r.Right - r.Left, y, false);
        if (DrawBottom())
            hand(TBkShapeKind::HorLine, r.Left, r.Bottom - y, r.Right - r.Left, y, false);
        if (DrawLeft())
            hand(TBkShapeKind::VertLine, r.Left, r.Top, x, r.Bottom - r.Top, false);
        if (DrawRight())
            hand(TBkShapeKind::VertLine, r.Right - x, r.Top, x, r.Bottom - r.Top, false);
    }
    for (int lx : lines)
        hand(TBkShapeKind::VertLine, lx, r.Top, x, r.Bottom - r.Top, false);
}

} // namespace report
