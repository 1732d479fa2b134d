/*
 * Prints labels, expressions and data texts that can follow their band's growth, and draws the
 * first two turned by tenths of a degree. Each Print first sets up a TBkBandFollowing, which
 * shifts the offset or raises the height until it goes out of scope. At degree 0 the base class
 * does the work. Otherwise BkPrintRotated sends the caption to the export filter, or has the
 * placement code find the start point and draws from there, while BkPaintRotated does the same for
 * the design view. The data text is never turned; it edits its value in a print handler installed
 * for one print.
 */
#include "report/controls/printables/rotated_controls.h"

#include "classlib/canvas/font_engine.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"
#include "report/controls/printables/shape_controls.h"
#include "report/core/bands.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/prop_access.h"
#include "report/core/report.h"

#include <cmath>
#include <numbers>

namespace report {

namespace {

// Cuts toward zero, so -3.7 gives -3; the turned offsets and extents rely on this, not on
// rounding.
int truncated(double v) {
    return static_cast<int>(std::trunc(v));
}

int nearest(long double v) {
    return BkRound(v);
}

// The control's rectangle on the printer for a band at (ofsX, ofsY).
classlib::TRect outputRect(const TBkPrintable& c, const TBkPrinter& p, int ofsX, int ofsY) {
    using P = TBkPrintableSize;
    // Each edge is converted from its own sum instead of adding a converted width, so controls
    // that share an edge in report units also share it on the output.
    const TBkPrintableSize& s = *c.Size();
    return classlib::TRect(p.XPos(s.GetValue(P::ixLeft) + ofsX),
                           p.YPos(s.GetValue(P::ixTop) + ofsY),
                           p.XPos(s.GetValue(P::ixLeft) + ofsX + s.GetValue(P::ixWidth)),
                           p.YPos(s.GetValue(P::ixTop) + ofsY + s.GetValue(P::ixHeight)));
}

// Used for right-to-left controls; centred text has no side to swap and comes back unchanged.
TAlignment mirrored(TAlignment a) {
    if (a == TAlignment::taLeftJustify)
        return TAlignment::taRightJustify;
    if (a == TAlignment::taRightJustify)
        return TAlignment::taLeftJustify;
    return a;
}

// The canvas draws the caption turned, from (x, y), clipped to `clip`.
void drawTurned(classlib::TCanvas& canvas, int degree, const classlib::TRect& clip, int x, int y,
                const std::string& caption) {
    // The canvas is shared with whatever prints next, so its escapement and text alignment are put
    // back. Left-top alignment is required here because (x, y) was computed for that reference
    // point.
    const int previous = canvas.Font().Escapement();
    canvas.Font().SetEscapement(degree);
    const uint32_t align = canvas.SetTextAlign(classlib::TA_LEFT | classlib::TA_TOP);
    canvas.TextRect(clip, x, y, caption);
    canvas.SetTextAlign(align);
    canvas.Font().SetEscapement(previous);
}

} // namespace

// ---------------------------------------------------------------- band following

TBkBandFollowing::TBkBandFollowing(TBkPrintable& control, bool fixBottomPosition,
                                   bool stretchHeightWithBand, int& ofsY)
    : control_(control), height_(control.Height()),
      nativeHeight_(control.Size()->Native(TBkPrintableSize::ixHeight)) {
    // A parent that is not a band counts as no expansion, so neither option moves or enlarges the
    // control.
    auto* band = dynamic_cast<TBkCustomBand*>(control.Parent());
    const long double expansion = band ? band->MaxExpanded : 0;
    // ofsY refers to the caller's own parameter, so the shift reaches everything that Print does
    // afterwards and needs no undoing.
    if (fixBottomPosition && band)
        ofsY += BkRound(expansion);
    // The expansion is in report units and the height in pixels, hence the factor: an expansion of
    // 50 at a factor of 0.5 turns a height of 20 into 45.
    if (stretchHeightWithBand && control.Printer())
        control.SetHeight(nearest(expansion * control.Printer()->YFactor()) + control.Height());
}

TBkBandFollowing::~TBkBandFollowing() {
    // Both heights are compared because a pixel height can look unchanged while the native value
    // behind it has moved.
    if (control_.Height() == height_ &&
        control_.Size()->Native(TBkPrintableSize::ixHeight) == nativeHeight_)
        return;
    // The design height comes back exactly, not through a pixel rounding.
    control_.SetHeight(height_);
    // The native value is written last, after the pixel height, so it is the one that stands. The
    // unit setting is switched only for that write and then returned to the control's own.
    const TBkUnit units = control_.Size()->GetUnits();
    control_.Size()->SetUnits(TBkUnit::Native);
    control_.Size()->SetValue(TBkPrintableSize::ixHeight, nativeHeight_);
    control_.Size()->SetUnits(units);
}

// ---------------------------------------------------------------- placement

TBkRotatedPlacement::Offsets TBkRotatedPlacement::Compute(int d, int w, int h) {
    const double pi = std::numbers::pi;
    // d counts tenths of a degree, so 1800 is half a turn and gives pi.
    const double a = d * pi / 1800;
    Offsets o{};
    // Each quarter turn puts the text's start at another place on the box around the turned text.
    // For a text of 100 x 20, d = 900 gives (0, 100), the bottom left; d = 1800 gives (100, 20),
    // the bottom right; d = 2700 gives (20, 0), the top right. The upper bounds belong to the
    // earlier branch.
    if (d <= 900) {
        o.dx = 0;
        o.dy = truncated(w * std::sin(a));
    } else if (d <= 1800) {
        o.dx = truncated(-w * std::cos(a));
        o.dy = truncated(w * std::sin(a) + h * std::cos((1800 - d) * pi / 1800));
    } else if (d <= 2700) {
        o.dx = truncated(-w * std::cos(a) + h * std::sin((d - 1800) * pi / 1800));
        o.dy = truncated(h * std::sin((2700 - d) * pi / 1800));
    } else {
        o.dx = truncated(h * std::sin((3600 - d) * pi / 1800));
        o.dy = 0;
    }
    // The box around the turned text. Each product is cut separately, so a side can come out
    // almost two pixels short: 100 x 20 at d = 450 gives 70 + 14 = 84, where the exact sum is
    // about 84.85.
    o.textWidth = std::abs(truncated(w * std::cos(a))) + std::abs(truncated(h * std::sin(a)));
    o.textHeight = std::abs(truncated(w * std::sin(a))) + std::abs(truncated(h * std::cos(a)));
    return o;
}

void TBkRotatedPlacement::Place(TBkPrintable& control, const classlib::TFont& font,
                                TAlignment alignment, classlib::TRect& r, int zoom, bool printing,
                                int ofsX, int ofsY, const std::string& caption) {
    // Degree is read by name because TBkPrintable does not offer it; a control passed here has to
    // publish both Degree and Autosize.
    const int d = GetIntegerProperty(&control, "Degree");
    if (zoom <= 0)
        zoom = 100;
    // 1. The text as the screen measures it, in the control's own font.
    int w = 0, h = 0;
    // Measured with the escapement at zero, so w runs along the baseline and h is the height of
    // one line. If the font cannot be resolved both stay 0, and the text is placed as if it had no
    // extent.
    try {
        classlib::TLogFont lf = font.logFont();
        lf.lfEscapement = lf.lfOrientation = 0;
        auto f = classlib::resolveFont(lf);
        w = f->width(platform::ansiToWide(caption));
        h = f->textMetric().tmHeight;
    } catch (const std::exception&) {
    }
    // 2. and 3.
    Offsets o = Compute(d, w, h);
    int cw, ch;
    // 4.
    if (printing) {
        // For printing, the offsets stay in unzoomed screen pixels and the control's size is
        // brought to the same scale: 150 pixels at zoom 150 count as 100.
        r.Left += o.dx;
        r.Top += o.dy;
        cw = nearest(control.Width() * 100.0L / zoom);
        ch = nearest(control.Height() * 100.0L / zoom);
    } else {
        // In the design view it is the other way round: the control's size is already zoomed, so
        // the text's measures are scaled to it. An offset of 30 at zoom 50 becomes 15.
        r.Left += nearest(o.dx * static_cast<long double>(zoom) / 100);
        r.Top += nearest(o.dy * static_cast<long double>(zoom) / 100);
        // Widened to 64 bits so that the product with the zoom cannot overflow an int.
        o.textWidth = nearest(static_cast<int64_t>(o.textWidth) * zoom / 100.0L);
        o.textHeight = nearest(static_cast<int64_t>(o.textHeight) * zoom / 100.0L);
        cw = control.Width();
        ch = control.Height();
    }
    const int tw = o.textWidth, th = o.textHeight;
    // 5.
    if (GetBooleanProperty(&control, "Autosize")) {
        // The control takes the size of the turned text, which leaves no spare room to align in.
        control.SetBounds(control.Left(), control.Top(), tw, th);
    } else {
        // Moves the text's box inside the control so that left and right follow the reading
        // direction. With a control of 200 x 100 and a box of 84 x 84 at d = 450, left gives (0,
        // 16), the bottom left, and right gives (116, 0), the top right, because the text climbs.
        int dx = 0, dy = 0;
        switch (alignment) {
        case TAlignment::taLeftJustify:
            if (d > 900 && d <= 2700)
                dx = cw - tw;
            if (d <= 1800)
                dy = ch - th;
            break;
        case TAlignment::taCenter:
            // At exact quarter turns centring applies only along the text; across it the text sits
            // against one edge: left at 900, right at 2700, bottom at 1800.
            if (d == 2700)
                dx = cw - tw;
            else if (d != 900)
                dx = (cw - tw) / 2;
            dy = d == 1800 ? ch - th : (ch - th) / 2;
            break;
        case TAlignment::taRightJustify:
            if (d < 900 || d >= 2700)
                dx = cw - tw;
            if (d >= 1800)
                dy = ch - th;
            break;
        }
        r.Left += dx;
        r.Top += dy;
    }
    // 6. On a printer the point maps proportionally into the output rectangle.
    TBkPrinter* printer = control.Printer();
    // Relies on BkPrintRotated having passed a rectangle that starts at (0, 0), so that Right and
    // Bottom are the control's size and Left / Right is a fraction of it. A start at 86 of 100
    // lands 344 down an output rectangle 400 high. Other destinations keep the point found above.
    if (printing && printer && printer->Destination() == TBkPrinterDestination::bkdPrinter) {
        using P = TBkPrintableSize;
        const TBkPrintableSize& s = *control.Size();
        // The fraction has to be taken before Left and Right are overwritten; a zero size gives 0
        // instead of a division by zero.
        const float fx = r.Right != 0 ? static_cast<float>(r.Left) / r.Right : 0.0f;
        r.Left = printer->XPos(s.GetValue(P::ixLeft) + ofsX);
        r.Right = printer->XPos(s.GetValue(P::ixLeft) + ofsX + s.GetValue(P::ixWidth));
        r.Left += nearest((r.Right - r.Left) * static_cast<long double>(fx));
        const float fy = r.Bottom != 0 ? static_cast<float>(r.Top) / r.Bottom : 0.0f;
        r.Top = printer->YPos(s.GetValue(P::ixTop) + ofsY);
        r.Bottom = printer->YPos(s.GetValue(P::ixTop) + ofsY + s.GetValue(P::ixHeight));
        r.Top += nearest((r.Bottom - r.Top) * static_cast<long double>(fy));
    }
}

namespace {

// A turned text goes to the writers that take texts as a label's text: its box's cover and
// colour, its caption from the box's corner along its alignment, its frame.
void exportRotated(TBkLabelBase& control, TBkExportFilter& filter, const classlib::TRect& o,
                   int ofsX, int ofsY, const std::string& caption) {
    using P = TBkPrintableSize;
    // Dereferenced unchecked: BkPrintRotated has already returned if there is no printer.
    TBkPrinter& printer = *control.Printer();
    if (!control.Transparent()) {
        filter.AcceptCover(o);
        // A white background is left to the cover alone; other colours also need a filled shape
        // without an outline.
        if (control.Color() != classlib::clWhite) {
            TBkShapeRequest request;
            request.BrushColor = control.Color();
            request.PenClear = true;
            request.Width = o.Width();
            request.Height = o.Height();
            // The shape is only lent to the filter and is destroyed at the end of this block.
            std::unique_ptr<TBkShape> shape = BkMakeCarrierShape(request);
            filter.AcceptGraphic(o.Left, o.Top, shape.get());
        }
    }
    const TBkPrintableSize& s = *control.Size();
    // The text position stays in report units, unlike the rectangle o, which is in output units.
    // The x is the anchor for the alignment: a control at 100 with width 60 gives 100 for left,
    // 130 for centre and 160 for right. The angle is not passed on.
    long double x = s.GetValue(P::ixLeft) + ofsX;
    const long double y = s.GetValue(P::ixTop) + ofsY;
    TAlignment alignment = control.Alignment();
    if (control.UseRightToLeftAlignment())
        alignment = mirrored(alignment);
    if (alignment == TAlignment::taRightJustify)
        x += s.GetValue(P::ixWidth);
    else if (alignment == TAlignment::taCenter)
        x += s.GetValue(P::ixWidth) / 2;
    ExportingControlName = control.Name();
    if (!caption.empty())
        filter.TextOut(x, y, &control.Font(), control.Color(), alignment, caption);
    // The frame goes to the writer as every frame on the printer's canvas does.
    if (control.Frame()->AnyFrame() && printer.Canvas())
        control.Frame()->PaintIt(*printer.Canvas(), o, printer.XFactor(), printer.YFactor());
}

} // namespace

void BkPrintRotated(TBkLabelBase& control, int degree, int ofsX, int ofsY,
                    const std::string& caption, bool keepBrushStyle) {
    TBkPrinter* printer = control.Printer();
    TCustomBriskRep* report = control.ParentReport();
    if (!printer || !report || !printer->Canvas())
        return;
    const classlib::TRect o = outputRect(control, *printer, ofsX, ofsY);
    if (report->Exporting() && report->ExportFilter()) {
        exportRotated(control, *report->ExportFilter(), o, ofsX, ofsY, caption);
        return;
    }
    classlib::TCanvas& canvas = *printer->Canvas();
    // Only the style is remembered; the brush colour and the canvas font keep what is set below,
    // whatever keepBrushStyle says.
    const classlib::TBrushStyle brushStyle = canvas.Brush().Style();
    if (!control.Transparent()) {
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        canvas.Brush().SetColor(control.Color());
        canvas.FillRect(o);
    } else {
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    }
    canvas.Font().Assign(control.Font());
    canvas.SetTextColor(control.Font().Color());
    const int zoom = control.GetZoom() > 0 ? control.GetZoom() : 100;
    classlib::TRect r = o;
    // Place works on a printer from the control's unzoomed size and maps the result into the
    // output rectangle itself; for other destinations it moves the start point from the corner of
    // o.
    if (printer->Destination() == TBkPrinterDestination::bkdPrinter)
        r = classlib::TRect(0, 0, nearest(control.Width() * 100.0L / zoom),
                            nearest(control.Height() * 100.0L / zoom));
    TAlignment alignment = control.Alignment();
    if (control.UseRightToLeftAlignment())
        alignment = mirrored(alignment);
    TBkRotatedPlacement::Place(control, control.Font(), alignment, r, zoom, true, ofsX, ofsY,
                               caption);
    // The clip is the output rectangle o, while r only carries the start point by now.
    drawTurned(canvas, degree, o, r.Left, r.Top, caption);
    if (report->PrintToCanvas() && control.Frame()->AnyFrame())
        control.Frame()->PaintIt(canvas, o, printer->XFactor(), printer->YFactor());
    if (keepBrushStyle)
        canvas.Brush().SetStyle(brushStyle);
}

void BkPaintRotated(TBkLabelBase& control, int degree, const std::string& caption) {
    classlib::TCanvas& c = control.Canvas();
    const classlib::TRect client(0, 0, control.Width(), control.Height());
    if (!control.Transparent()) {
        c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        c.Brush().SetColor(control.Color());
        c.FillRect(client);
    }
    c.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    const int zoom = control.GetZoom() > 0 ? control.GetZoom() : 100;
    c.Font().Assign(control.Font());
    // Only the canvas font is zoomed. Place gets the control's own font and scales its measures
    // itself, so handing it this one would apply the zoom twice.
    c.Font().SetSize(nearest(control.Font().Size() * static_cast<long double>(zoom) / 100));
    classlib::TRect r = client;
    TBkRotatedPlacement::Place(control, control.Font(), control.Alignment(), r, zoom, false, 0, 0,
                               caption);
    drawTurned(c, degree, client, r.Left, r.Top, caption);
    // Pixels per tenth of a millimetre at the current zoom, an inch being 254 of them: at 96
    // pixels per inch and zoom 100 about 0.378.
    const long double factor = zoom * (classlib::ScreenPixelsPerInch / 254.0L) / 100;
    control.Frame()->PaintIt(
        c, classlib::TRect(client.Left, client.Top, client.Right - 1, client.Bottom - 1), factor,
        factor);
}

// ---------------------------------------------------------------- TBkPLabel

void TBkPLabel::SetDegree(ushort value) {
    if (value == degree_)
        return;
    if (value != 0)
        SetAutoSize(false);
    // 3600 itself is kept, not turned into 0: 3700 becomes 100 and 7200 becomes 3600. A full turn
    // therefore still takes the turned drawing path, since only 0 goes to the base class.
    while (value > 3600)
        value -= 3600;
    degree_ = value;
    Redraw();
}

void TBkPLabel::FormatLines() {
    // A turned caption is drawn whole in one call, so it needs no line breaking.
    if (degree_ == 0)
        TBkLabel::FormatLines();
}

void TBkPLabel::Print(int ofsX, int ofsY) {
    // Built before the branches so that both paths see the changed offset and height; its
    // destructor restores the height on every return and on an exception.
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    if (degree_ == 0) {
        TBkLabel::Print(ofsX, ofsY);
        return;
    }
    if (!IsEnabled())
        return;
    if (!printer_)
        Prepare();
    BkPrintRotated(*this, degree_, ofsX, ofsY, GetCaption(), true);
}

void TBkPLabel::Paint() {
    if (degree_ == 0) {
        TBkLabel::Paint();
        return;
    }
    // While the control is printing, the design view's drawing is skipped.
    if (isPrinting_)
        return;
    BkPaintRotated(*this, degree_, GetCaption());
    PaintCorners(Canvas());
}

// ---------------------------------------------------------------- TBkPExpr

void TBkPExpr::SetDegree(ushort value) {
    if (value == degree_)
        return;
    if (value != 0)
        SetAutoSize(false);
    // Wraps as the label does: 3601 becomes 1 and 3600 stays.
    while (value > 3600)
        value -= 3600;
    degree_ = value;
    Redraw();
}

std::string TBkPExpr::RotatedCaption() {
    TBkEvResult value;
    try {
        // Evaluation and mask formatting share one try block, so a failure in either ends, like an
        // error result, in the expression's own text.
        value = GetValue();
        switch (value.Kind) {
        case resInt:
            return classlib::FormatFloat(Mask(), value.IntValue);
        case resDouble:
            return classlib::FormatFloat(Mask(), value.DoubleValue);
        case resString:
            return value.StringValue.str();
        case resBool:
            return value.BoolValue ? "True" : "False";
        case resError:
            break;
        }
    } catch (const std::exception&) {
    }
    return Expression();
}

void TBkPExpr::Print(int ofsX, int ofsY) {
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    if (degree_ == 0) {
        TBkExpr::Print(ofsX, ofsY);
        return;
    }
    if (!IsEnabled())
        return;
    if (!printer_)
        Prepare();
    BkPrintRotated(*this, degree_, ofsX, ofsY, RotatedCaption(), false);
    // Comes after the drawing, so the printed value is the one from before the reset. A disabled
    // control has returned earlier and keeps its value.
    if (ResetAfterPrint())
        Reset();
}

void TBkPExpr::Paint() {
    if (degree_ == 0) {
        TBkExpr::Paint();
        return;
    }
    if (isPrinting_)
        return;
    // The design view shows the caption and does not evaluate the expression.
    BkPaintRotated(*this, degree_, GetCaption());
    PaintCorners(Canvas());
}

// ---------------------------------------------------------------- TBkPDBText

void TBkPDBText::Prepare() {
    TBkDBText::Prepare();
    lastValue_.clear();
    lastPage_ = 0;
}

void TBkPDBText::Print(int ofsX, int ofsY) {
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    // The user's handler is set aside for this print and called from DBTextOnPrint. HandlerBack
    // restores it even when printing throws; otherwise the next print would save our own handler
    // as the user's and call itself without end.
    userHandler_ = onPrint_;
    struct HandlerBack {
        TBkPDBText* self;
        ~HandlerBack() {
            self->onPrint_ = self->userHandler_;
            self->userHandler_ = nullptr;
        }
    } back{this};
    onPrint_ = [this](QObject* sender, std::string& value) { DBTextOnPrint(sender, value); };
    TBkDBText::Print(ofsX, ofsY);
}

void TBkPDBText::DBTextOnPrint(QObject* sender, std::string& value) {
    const int page = parentReport_ ? parentReport_->PageCount() : 0;
    // The comparison uses the value before blanking, and lastValue_ keeps it. A, A, B on one page
    // prints A, blank, B; another B at the top of the next page is blank unless ReprintOnNewPage
    // is set. The page is noted on every print, so only the first print on a new page counts as
    // new.
    if (suppress_) {
        if (value != lastValue_)
            lastValue_ = value;
        else if (!(reprintOnNewPage_ && page != lastPage_))
            value.clear();
        lastPage_ = page;
    }
    if (blankIfZero_) {
        try {
            // Tests the field's number, not the formatted text, so a zero shown as "0.00" is
            // blanked too.
            if (DataSet() && DataSet()->FieldByName(DataField())->AsFloat() == 0)
                value.clear();
        } catch (const std::exception&) {
            // A value that cannot be read as a number stays.
        }
    }
    // Runs after the blanking, so the user's handler sees the final value and can replace it; its
    // change is not remembered for the next comparison.
    if (userHandler_)
        userHandler_(sender, value);
    if (value != caption_)
        SetCaption(value);
    TBkDBText::FormatLines();
}

} // namespace report
