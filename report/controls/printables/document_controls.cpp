/*
 * Prints and paints the printables meant for document output: rules, shapes, pictures, pictures
 * from a data field, and labels that leave a marker in HTML. Printing starts from offsets and
 * Size() values in report units, which the printer turns into device coordinates; painting works
 * in the control's own pixels. The rule, shape and picture controls can serve an export filter and
 * a canvas in the same run, since neither path excludes the other. Picture printing shares one
 * fitting routine, which reshapes the device rectangle before the picture is drawn. The database
 * picture depends on Prepare having looked up its field, and forgets the field in UnPrepare.
 */
#include "report/controls/printables/document_controls.h"

#include "classlib/graphics/bitmap.h"
#include "report/core/bands.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <cmath>

namespace report {

namespace {

// Gives a filter only while the report is exporting, so callers need just one pointer test before
// handing anything over.
TBkExportFilter* exportingFilter(TCustomBriskRep* report) {
    return report && report->Exporting() ? report->ExportFilter() : nullptr;
}

// True only if the report prints to a canvas and the printer has one; after it, callers may
// dereference printer->Canvas().
bool canvasRun(TCustomBriskRep* report, TBkPrinter* printer) {
    return report && report->PrintToCanvas() && printer && printer->Canvas();
}

void drawLine(classlib::TCanvas& c, int x1, int y1, int x2, int y2) {
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
}

classlib::TRect offsetRect(const classlib::TRect& r, int dx, int dy) {
    return classlib::TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

// The natural-size rectangle of a picture at the rectangle's top-left corner, centred in the
// control when asked, as plain pictures print.
classlib::TRect clippedPictureRect(const classlib::TGraphic& g, const classlib::TRect& r,
                                   bool center, const TBkPrintableSize& size,
                                   const TBkPrinter& printer) {
    // The size comes from the picture and the printer's scale; only the top-left corner is taken
    // from the rectangle.
    classlib::TRect to =
        TBkPictureOut::NaturalRect(g, r.Left, r.Top, printer.XFactor(), printer.YFactor());
    if (center) {
        using P = TBkPrintableSize;
        // Half of the spare room moves the picture in: 300 device pixels for a picture of 200 give
        // 50. A picture of 400 gives -50, so it sticks out equally on both sides and the caller's
        // clipping cuts it there.
        const int dx = (printer.XSize(size.GetValue(P::ixWidth)) - to.Width()) / 2;
        const int dy = (printer.YSize(size.GetValue(P::ixHeight)) - to.Height()) / 2;
        to = offsetRect(to, dx, dy);
    }
    return to;
}

} // namespace

// Maps a missing filter to None, so callers can compare families without a null test of their own.
TBkDocumentFamily BkDocumentFamilyOf(const TBkExportFilter* filter) {
    return filter ? filter->DocumentFamily() : TBkDocumentFamily::None;
}

// ---------------------------------------------------------------- TBkHRule

TBkHRule::TBkHRule(classlib::TComponent* owner) : TBkPrintable(owner) {
    SetBounds(Left(), Top(), 100, 10);
    // The handlers capture this, so a change made directly on the pen or brush also redraws the
    // control, without going through a setter.
    pen_.OnChange = [this] { Redraw(); };
    brush_.OnChange = [this] { Redraw(); };
}

// Copies the settings into the control's own brush; the passed object stays the caller's. Null and
// the own brush itself are ignored.
void TBkHRule::SetBrush(classlib::TBrush* value) {
    if (value && value != &brush_)
        brush_.Assign(*value);
}

void TBkHRule::SetPen(classlib::TPen* value) {
    if (value && value != &pen_)
        pen_.Assign(*value);
}

void TBkHRule::Print(int ofsX, int ofsY) {
    if (!printer_ || !parentReport_ || !IsEnabled())
        return;
    const classlib::TRect r = PrintRect(ofsX, ofsY);
    if (TBkExportFilter* filter = exportingFilter(parentReport_)) {
        const TBkDocumentFamily family = BkDocumentFamilyOf(filter);
        // Filters of other families are not given the rule; what they show of it can only come
        // from the canvas drawing below.
        if (family == TBkDocumentFamily::HTML || family == TBkDocumentFamily::PDF ||
            family == TBkDocumentFamily::XML)
            filter->AcceptGraphic(r.Left, r.Top, this);
    }
    if (!canvasRun(parentReport_, printer_))
        return;
    classlib::TCanvas& c = *printer_->Canvas();
    c.SetBrush(brush_);
    c.SetPen(pen_);
    using P = TBkPrintableSize;
    // The middle is taken in report units before the conversion to device pixels: offset 100, top
    // 20 and height 10 put the line at 125.
    const int y =
        printer_->YPos(ofsY + Size()->GetValue(P::ixTop) + Size()->GetValue(P::ixHeight) / 2);
    drawLine(c, r.Left, y,
             printer_->XPos(ofsX + Size()->GetValue(P::ixLeft) + Size()->GetValue(P::ixWidth)), y);
}

void TBkHRule::Paint() {
    TBkPrintable::Paint();
    // While a print is running, the screen drawing is left out, since Print does the output.
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.SetPen(pen_);
    drawLine(c, 0, Height() / 2, Width(), Height() / 2);
}

// ---------------------------------------------------------------- TBkPDFShape

TBkPDFShape::TBkPDFShape(classlib::TComponent* owner) : TBkPrintable(owner) {
    SetBounds(Left(), Top(), 100, 10);
    pen_.OnChange = [this] { Redraw(); };
    brush_.OnChange = [this] { Redraw(); };
}

void TBkPDFShape::SetBrush(classlib::TBrush* value) {
    if (value && value != &brush_)
        brush_.Assign(*value);
}

void TBkPDFShape::SetPen(classlib::TPen* value) {
    if (value && value != &pen_)
        pen_.Assign(*value);
}

// Redraws even when the value is unchanged.
void TBkPDFShape::SetShapeType(TBkShapeType value) {
    shapeType_ = value;
    Redraw();
}

void TBkPDFShape::Print(int ofsX, int ofsY) {
    if (!printer_ || !parentReport_ || !IsEnabled())
        return;
    const classlib::TRect r = PrintRect(ofsX, ofsY);
    if (TBkExportFilter* filter = exportingFilter(parentReport_)) {
        // The XML document describes the page as printed, so it takes the shape too.
        const TBkDocumentFamily family = BkDocumentFamilyOf(filter);
        // Unlike the rule above, the shape is not offered to HTML filters.
        if (family == TBkDocumentFamily::PDF || family == TBkDocumentFamily::XML)
            filter->AcceptGraphic(r.Left, r.Top, this);
    }
    if (!canvasRun(parentReport_, printer_))
        return;
    classlib::TCanvas& c = *printer_->Canvas();
    c.SetBrush(brush_);
    c.SetPen(pen_);
    using P = TBkPrintableSize;
    switch (shapeType_) {
    case bksRectangle:
        c.Rectangle(r);
        break;
    case bksCircle:
        c.Ellipse(r);
        break;
    case bksVertLine: {
        // The centre is halved in report units and converted once, so it is rounded to a device
        // pixel only at the end.
        const int x =
            printer_->XPos(ofsX + Size()->GetValue(P::ixLeft) + Size()->GetValue(P::ixWidth) / 2);
        drawLine(c, x, r.Top, x, r.Bottom);
        break;
    }
    case bksHorLine: {
        const int y =
            printer_->YPos(ofsY + Size()->GetValue(P::ixTop) + Size()->GetValue(P::ixHeight) / 2);
        drawLine(c, r.Left, y, r.Right, y);
        break;
    }
    case bksTopAndBottom:
        drawLine(c, r.Left, r.Top, r.Right, r.Top);
        drawLine(c, r.Left, r.Bottom, r.Right, r.Bottom);
        break;
    case bksRightAndLeft:
        drawLine(c, r.Left, r.Top, r.Left, r.Bottom);
        drawLine(c, r.Right, r.Top, r.Right, r.Bottom);
        break;
    // The kinds the document writers drew alone: the page draws them too, as they did (a
    // rounded rectangle as a rectangle).
    case bksRoundRect:
        c.Rectangle(r);
        break;
    case bksLeftDiagonal:
        drawLine(c, r.Left, r.Bottom, r.Right, r.Top);
        break;
    case bksRightDiagonal:
        drawLine(c, r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
}

void TBkPDFShape::Paint() {
    TBkPrintable::Paint();
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.SetBrush(brush_);
    c.SetPen(pen_);
    const int w = Width(), h = Height(), pw = pen_.Width();
    switch (shapeType_) {
    case bksRectangle:
        // The outline starts one pen width in from the top-left corner, so a pen of width 3 begins
        // at 3,3.
        c.Rectangle(pw, pw, w, h);
        break;
    case bksCircle:
        c.Ellipse(0, 0, w, h);
        break;
    case bksVertLine:
        drawLine(c, w / 2, 0, w / 2, h);
        break;
    case bksHorLine:
        drawLine(c, 0, h / 2, w, h / 2);
        break;
    case bksTopAndBottom:
        drawLine(c, 0, 0, w, 0);
        // The last pixel row of a control of height h is h - 1; at height 10 the lower line runs
        // on row 9, since row 10 would lie outside the control. The right-hand line and the
        // diagonals use the same correction.
        drawLine(c, 0, h - 1, w, h - 1);
        break;
    case bksRightAndLeft:
        drawLine(c, 0, 0, 0, h);
        drawLine(c, w - 1, 0, w - 1, h);
        break;
    case bksRoundRect:
        c.Rectangle(pw, pw, w, h);
        break;
    case bksLeftDiagonal:
        drawLine(c, 0, h - 1, w - 1, 0);
        break;
    case bksRightDiagonal:
        drawLine(c, 0, 0, w - 1, h - 1);
        break;
    }
}

// ---------------------------------------------------------------- fitting

void TBkFitting::Fit(TFitMode mode, bool center, classlib::TRect& r, int bw, int bh, int w, int h,
                     int ofsX, int ofsY, const TBkPrintableSize& size, const TBkPrinter& printer,
                     bool& keepWidth, bool& keepHeight) {
    // Both flags are cleared first, so a caller that keeps them between calls never sees the
    // result of an earlier picture.
    keepWidth = keepHeight = false;
    // An empty picture or control would lead to a division by zero below; the rectangle is then
    // left as it came.
    if (bw <= 0 || bh <= 0 || w <= 0 || h <= 0)
        return;
    using P = TBkPrintableSize;
    const long double ratio = static_cast<long double>(bw) / bh;
    const long double rw = static_cast<long double>(bw) / w;
    const long double rh = static_cast<long double>(bh) / h;
    // Keeps the left and right edges and derives the height from the width. A picture of 400 by
    // 100 has ratio 4, so a control 200 units wide puts the bottom edge 50 units below the top.
    auto doKeepWidth = [&] {
        keepWidth = true;
        r.Bottom = printer.YPos(ofsY + size.GetValue(P::ixTop) + size.GetValue(P::ixWidth) / ratio);
        if (center) {
            const int d = BkRound((bh - h) / 2.0L);
            r.Top -= d;
            r.Bottom -= d;
        }
    };
    // The counterpart for the other axis: with ratio 4 and a control 100 units high, the right
    // edge lies 400 units from the left one.
    auto doKeepHeight = [&] {
        keepHeight = true;
        r.Right =
            printer.XPos(ofsX + size.GetValue(P::ixLeft) + size.GetValue(P::ixHeight) * ratio);
        if (center) {
            const int d = BkRound((bw - w) / 2.0L);
            r.Left -= d;
            r.Right -= d;
        }
    };
    switch (mode) {
    case fmKeepWidth:
        doKeepWidth();
        break;
    case fmKeepHeight:
        doKeepHeight();
        break;
    case fmInsideProp:
        // The larger ratio marks the side that is tighter. For a picture of 400 by 200 in a
        // control of 100 by 100, rw is 4 and rh is 2, so the width stays and the height is
        // reduced.
        if (rw >= rh) {
            const int avail = r.Bottom - r.Top;
            r.Bottom = r.Top + BkRound(bh / (static_cast<long double>(bw) / w));
            // The term is the available height minus the new one, halved: 100 available and 50
            // used move the picture down by 25. This mode centres whatever the center argument
            // says and leaves both keep flags false.
            const int d = (avail + r.Top - r.Bottom) / 2;
            r.Top += d;
            r.Bottom += d;
        } else {
            const int avail = r.Right - r.Left;
            r.Right = r.Left + BkRound(bw / (static_cast<long double>(bh) / h));
            const int d = (avail + r.Left - r.Right) / 2;
            r.Left += d;
            r.Right += d;
        }
        break;
    case fmProportional:
        // The relatively wider picture keeps the control's height, so its width reaches past the
        // control: 400 by 100 in a square control becomes four times as wide as high. The result
        // covers the control and does not stay inside it, which is what separates this mode from
        // fmInsideProp.
        if (rw >= rh)
            doKeepHeight();
        else
            doKeepWidth();
        break;
    }
}

// ---------------------------------------------------------------- TBkGrImage

TBkGrImage::TBkGrImage(classlib::TComponent* owner) : TBkPrintable(owner) {
    SetBounds(Left(), Top(), 105, 105);
    picture_.OnChange = [this] { PictureChanged(); };
}

// Has no test for an unchanged value, so setting true again fits the control to the picture once
// more.
void TBkGrImage::SetAutoSize(bool value) {
    autoSize_ = value;
    PictureChanged();
}

void TBkGrImage::SetCenter(bool value) {
    if (value == center_)
        return;
    center_ = value;
    PictureChanged();
}

void TBkGrImage::SetStretch(bool value) {
    if (value == stretch_)
        return;
    stretch_ = value;
    PictureChanged();
}

void TBkGrImage::SetPicture(classlib::TPicture* value) {
    if (value && value != &picture_)
        picture_.Assign(*value);
}

// Runs after each change of the picture or of a layout property. Resizing has to come first,
// because the transparency test compares the picture with the control's final size.
void TBkGrImage::PictureChanged() {
    const classlib::TGraphic* g = picture_.Graphic();
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0)
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    // Only a bitmap at least as large as the control can hide the background. In a control of 105
    // by 105, a bitmap of 105 by 105 makes it opaque, while one of 100 by 105 leaves it
    // transparent. Other kinds of graphic, or none, make it transparent at any size.
    const bool coversControl = dynamic_cast<const classlib::TBitmap*>(g) && g->Width() >= Width() &&
                               g->Height() >= Height();
    SetTransparent(!coversControl);
    Redraw();
}

// Asking for the canvas of an empty picture creates a bitmap of the control's size as a side
// effect. For a graphic that is not a bitmap the result is null, so callers must test it.
classlib::TCanvas* TBkGrImage::GetCanvas() {
    if (!picture_.Graphic()) {
        // A control with no width or height still gets a bitmap of at least one pixel each way.
        classlib::TBitmap bitmap(std::max(1, Width()), std::max(1, Height()));
        picture_.SetGraphic(&bitmap);
    }
    if (dynamic_cast<classlib::TBitmap*>(picture_.Graphic()))
        return &picture_.Bitmap().Canvas();
    return nullptr;
}

void TBkGrImage::Print(int ofsX, int ofsY) {
    if (!printer_ || !parentReport_ || !IsEnabled())
        return;
    const classlib::TRect device = PrintRect(ofsX, ofsY);
    // Fit changes r, while the export filter at the end must get the control's unchanged position;
    // hence the two rectangles.
    classlib::TRect r = device;
    classlib::TCanvas* canvas = printer_->Canvas();
    const classlib::TGraphic* g = picture_.Graphic();
    const bool bitmap = dynamic_cast<const classlib::TBitmap*>(g) != nullptr;
    // Only bitmaps are fitted; other graphics keep the control's whole rectangle. The keep flags
    // are dropped here, whereas TBkGrDBImage stores them.
    if (!stretch_ && bitmap) {
        bool keptWidth = false, keptHeight = false;
        TBkFitting::Fit(fitMode_, center_, r, g->Width(), g->Height(), Width(), Height(), ofsX,
                        ofsY, *Size(), *printer_, keptWidth, keptHeight);
    }
    if (canvas && g && !g->Empty()) {
        if (stretch_) {
            TBkPictureOut::Draw(*canvas, r, *g);
        } else {
            // Any earlier clipping is removed before the new one is set, because IntersectClipRect
            // can only narrow what is there.
            canvas->SelectClipRgn(nullptr);
            canvas->IntersectClipRect(r);
            classlib::TRect to = r;
            // With clipImage_ the picture keeps its natural size and the clip region cuts what is
            // too much; without it the picture is scaled to the fitted rectangle.
            if (clipImage_)
                to = clippedPictureRect(*g, r, center_, *Size(), *printer_);
            TBkPictureOut::Draw(*canvas, to, *g);
            // Without this reset, whatever prints next on the same canvas would be cut to this
            // picture's rectangle.
            canvas->SelectClipRgn(nullptr);
        }
    }
    // Follows the picture, so anything the base class draws lies over it. The filter after it is
    // called even when there is no picture.
    TBkPrintable::Print(ofsX, ofsY);
    if (TBkExportFilter* filter = exportingFilter(parentReport_))
        filter->AcceptGraphic(device.Left, device.Top, this);
}

void TBkGrImage::Paint() {
    TBkPrintable::Paint();
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    const int w = Width(), h = Height();
    if (IsDesigning()) {
        c.Pen().SetStyle(classlib::TPenStyle::psDash);
        c.Brush().SetStyle(classlib::TBrushStyle::bsClear);
        c.Rectangle(0, 0, w, h);
    }
    const classlib::TGraphic* g = picture_.Graphic();
    if (!g || g->Empty())
        return;
    // Stretching wins over centring. A centred picture larger than the control gets a negative
    // origin and loses its edges evenly.
    classlib::TRect to = stretch_  ? classlib::TRect(0, 0, w, h)
                         : center_ ? classlib::Bounds((w - g->Width()) / 2, (h - g->Height()) / 2,
                                                      g->Width(), g->Height())
                                   : classlib::TRect(0, 0, g->Width(), g->Height());
    if (GetZoom() != 100) {
        // Only the right and bottom edges follow the zoom; at 50 percent a width of 200 becomes
        // 100, measured from the same left edge.
        to.Right = to.Left + classlib::MulDiv(to.Width(), GetZoom(), 100);
        to.Bottom = to.Top + classlib::MulDiv(to.Height(), GetZoom(), 100);
    }
    c.StretchDraw(to, *g);
}

// ---------------------------------------------------------------- TBkGrDBImage

TBkGrDBImage::TBkGrDBImage(classlib::TComponent* owner) : TBkPrintable(owner) {
    SetControlStyle(ControlStyle() | classlib::csOpaque);
    SetBounds(Left(), Top(), 105, 105);
    // Any change of the picture counts as loaded, so a picture set by the program is not replaced
    // by LoadPicture.
    picture_.OnChange = [this] {
        pictureLoaded_ = true;
        Redraw();
    };
}

void TBkGrDBImage::SetCenter(bool value) {
    if (value == center_)
        return;
    center_ = value;
    Redraw();
}

void TBkGrDBImage::SetStretch(bool value) {
    if (value == stretch_)
        return;
    stretch_ = value;
    Redraw();
}

void TBkGrDBImage::SetDataSet(classlib::TDataSet* value) {
    SetReference(dataSet_, value);
}

void TBkGrDBImage::SetPicture(classlib::TPicture* value) {
    if (value && value != &picture_)
        picture_.Assign(*value);
}

// Needs the field that Prepare found, so outside a prepared run it does nothing. The loaded flag
// is set by the picture's change handler and not here; a field that yields no picture is therefore
// tried again at the next call.
void TBkGrDBImage::LoadPicture() {
    if (pictureLoaded_ || !field_ || !field_->IsBlob())
        return;
    if (auto p = TBkPictureOut::FromField(field_))
        picture_.Assign(*p);
}

void TBkGrDBImage::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkPrintable::Notification(component, operation);
    // The field belongs to the data set, so both pointers must go together; a field kept alone
    // would dangle.
    if (operation == classlib::TOperation::opRemove && component == dataSet_) {
        dataSet_ = nullptr;
        field_ = nullptr;
    }
}

void TBkGrDBImage::Prepare() {
    TBkPrintable::Prepare();
    // The field is looked up by name once per run. Without a data set it is null, and Print then
    // draws no picture.
    field_ = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
}

void TBkGrDBImage::UnPrepare() {
    field_ = nullptr;
    TBkPrintable::UnPrepare();
}

void TBkGrDBImage::Print(int ofsX, int ofsY) {
    if (!printer_ || !parentReport_ || !IsEnabled())
        return;
    const classlib::TRect device = PrintRect(ofsX, ofsY);
    classlib::TRect r = device;
    classlib::TCanvas* canvas = printer_->Canvas();
    // Reads the field at each print and ignores picture_, so every record prints its own content.
    std::unique_ptr<classlib::TPicture> picture =
        field_ && field_->IsBlob() ? TBkPictureOut::FromField(field_) : nullptr;
    const classlib::TGraphic* g = picture ? picture->Graphic() : nullptr;
    if (canvas && field_ && field_->IsBlob()) {
        canvas->Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        canvas->Brush().SetColor(Color());
        // Any graphic is fitted here, not just bitmaps. When stretching, or without a graphic, the
        // flags are cleared so that none remains from the previous record.
        if (g && !stretch_)
            TBkFitting::Fit(fitMode_, center_, r, g->Width(), g->Height(), Width(), Height(), ofsX,
                            ofsY, *Size(), *printer_, keepWidth_, keepHeight_);
        else
            keepWidth_ = keepHeight_ = false;
        if (stretch_) {
            // A stretched control without a picture is filled with its own colour; without
            // stretching, an empty field leaves the paper untouched.
            if (!g || g->Empty())
                canvas->FillRect(r);
            else
                canvas->StretchDraw(r, *g);
        } else if (g && !g->Empty()) {
            canvas->SelectClipRgn(nullptr);
            canvas->IntersectClipRect(r);
            const classlib::TRect to =
                clipImage_ ? clippedPictureRect(*g, r, center_, *Size(), *printer_) : r;
            canvas->StretchDraw(to, *g);
            canvas->SelectClipRgn(nullptr);
        }
    }
    TBkPrintable::Print(ofsX, ofsY);
    if (TBkExportFilter* filter = exportingFilter(parentReport_))
        filter->AcceptGraphic(device.Left, device.Top, this);
}

// Shows a placeholder instead of the picture: the field's label in brackets, such as (Photo), or
// the control's name when the field is not found.
void TBkGrDBImage::Paint() {
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
    // Looks the field up itself, because field_ is set only between Prepare and UnPrepare and the
    // placeholder must also show at other times.
    classlib::TField* f = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
    std::string text = "(";
    text += f ? f->DisplayLabel() : std::string(Name());
    text += ')';
    c.Font().Assign(Font());
    c.SetBkMode(classlib::TRANSPARENT);
    c.SetTextAlign(classlib::TA_CENTER);
    c.TextOut(Width() / 2, (Height() - c.TextHeight(text)) / 2, text);
    // Puts back left alignment, so later text on this canvas is not centred.
    c.SetTextAlign(classlib::TA_LEFT);
    PaintCorners(c);
}

// ---------------------------------------------------------------- HTML labels

TBkCustomHTMLLabel::TBkCustomHTMLLabel(classlib::TComponent* owner) : TBkLabelBase(owner) {}

// Converts the layout to report units and leaves the output to the virtual PrintToCanvas. The line
// height is measured on the printer's canvas, so without one nothing is printed, not even for an
// export.
void TBkCustomHTMLLabel::Print(int ofsX, int ofsY) {
    if (!IsEnabled() || !printer_ || !parentReport_ || !printer_->Canvas())
        return;
    classlib::TCanvas& canvas = *printer_->Canvas();
    canvas.Font().Assign(Font());
    const long double lineHeight = canvas.TextHeight("W") / printer_->YFactor();
    using P = TBkPrintableSize;
    PrintToCanvas(canvas, Size()->GetValue(P::ixLeft) + ofsX, Size()->GetValue(P::ixTop) + ofsY,
                  Size()->GetValue(P::ixWidth), Size()->GetValue(P::ixHeight), lineHeight,
                  autoStretch_);
}

// Deliberately empty: a descendant that does not override it prints nothing.
void TBkCustomHTMLLabel::PrintToCanvas(classlib::TCanvas&, long double, long double, long double,
                                       long double, long double, bool) {}

// A label named Note1 yields %!Note1!%, so markers stay distinct as long as the label names do.
std::string TBkHTMLLabel::Marker() const {
    return "%!" + std::string(Name()) + "!%";
}

void TBkHTMLLabel::PrintToCanvas(classlib::TCanvas& canvas, long double x, long double y,
                                 long double width, long double height, long double lineHeight,
                                 bool canExpand) {
    using P = TBkPrintableSize;
    TBkPrinter* printer = printer_;
    if (!printer || !parentReport_)
        return;
    // Kept because the width is read again after the OnPrint step, and the difference between the
    // two shifts the text.
    const long double passedWidth = width;
    // 1.
    std::string savedCaption;
    bool captionChanged = false;
    // An empty caption skips the OnPrint step altogether, so a handler cannot supply text for an
    // empty label.
    if (!caption_.empty()) {
        savedCaption = caption_;
        std::string value = caption_;
        // The handler may change the font or the size as well as the text, so the values measured
        // by the caller are taken anew.
        if (runOnPrint(value)) {
            canvas.Font().Assign(Font());
            height = Size()->GetValue(P::ixHeight);
            lineHeight = canvas.TextHeight("W") / printer->YFactor();
        }
        if (value != caption_) {
            SetCaption(value);
            captionChanged = true;
        }
    }
    // 2.
    width = Size()->GetValue(P::ixWidth);
    const bool onCanvas = parentReport_->PrintToCanvas();
    if (onCanvas && !Transparent()) {
        canvas.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        canvas.Brush().SetColor(Color());
        canvas.FillRect(classlib::TRect(printer->XPos(x), printer->YPos(y),
                                        printer->XPos(x + width), printer->YPos(y + height)));
    }
    // 3.
    const long double w = std::round(Frame()->Width() / 72.0L * 254);
    if (Frame()->DrawTop())
        y += w;
    if (Frame()->DrawLeft())
        x += w;
    const classlib::TRect rect(0, 0, printer->XSize(width), printer->YSize(lineHeight));
    long double lowerLimit = y + height + 1;
    long double curY = y;
    long double textX = x;
    // Keeps the aligned edge in place when the width has changed: from 100 to 130, right-aligned
    // text starts 30 further left and centred text 15.
    if (autoSize_) {
        if (alignment_ == TAlignment::taRightJustify)
            textX = x - (width - passedWidth);
        else if (alignment_ == TAlignment::taCenter)
            textX = x - (width - passedWidth) / 2;
    }
    canvas.SetBkMode(classlib::TRANSPARENT);
    // 4.
    long double growth = 0;
    bool expanded = false;
    auto* band = dynamic_cast<TBkCustomBand*>(Parent());
    // The extra unit in lowerLimit allows for rounding: at height 40 a line of 41 still fits,
    // while one of 42 needs a taller band.
    bool fits = lowerLimit >= curY + lineHeight;
    // The band is asked only if the line does not fit. If it cannot grow, the line is left out and
    // the print is not marked finished.
    if (!fits && canExpand && band && band->CanExpand(lineHeight)) {
        band->ExpandBand(lineHeight, growth, expanded);
        lowerLimit = y + height + 1 + growth;
        fits = true;
    }
    if (fits) {
        // The page gets the caption itself, while an HTML filter gets only the marker in its
        // place.
        if (onCanvas && !caption_.empty() && showOnDocs_)
            canvas.ExtTextOut(printer->XPos(textX), printer->YPos(curY), 0, &rect, caption_);
        if (TBkExportFilter* filter = exportingFilter(parentReport_);
            filter && BkDocumentFamilyOf(filter) == TBkDocumentFamily::HTML) {
            // Must be set before TextOut, so the filter can tell which control the text comes
            // from.
            ExportingControlName = Name();
            filter->TextOut(textX, curY, &Font(), Color(), alignment_, Marker());
        }
        curY += lineHeight;
        SetPrintFinished(true);
    }
    // 5.
    canvas.SelectClipRgn(nullptr);
    // Undoes the handler's text, so the next print starts again from the caption as defined.
    if (captionChanged)
        SetCaption(savedCaption);
    // 6.
    if (onCanvas && !parentReport_->Exporting() && Frame()->AnyFrame()) {
        // Takes back the inset made for the text, so the frame runs round the label's outer edge.
        // The growth is added to the bottom so that the frame follows an expanded band.
        if (Frame()->DrawTop())
            y -= w;
        if (Frame()->DrawRight())
            width += 3 * w;
        if (Frame()->DrawLeft())
            x -= w;
        Frame()->PaintIt(canvas,
                         classlib::TRect(printer->XPos(x), printer->YPos(y),
                                         printer->XPos(x + width),
                                         printer->YPos(y + Size()->GetValue(P::ixHeight) + growth)),
                         printer->XFactor(), printer->YFactor());
    }
}

} // namespace report
