/*
 * Draws the graphic printables along two paths: Print works in device coordinates on the printer's
 * canvas, Paint in the control's own pixels, and Paint leaves out its drawing while isPrinting_ is
 * set. A shape or picture being printed first finds its device rectangle, then goes to the export
 * filter if the report exports, and is drawn only if there is a canvas. Pens, brushes and pictures
 * report their own changes through OnChange hooks that end in a redraw. A data-bound picture needs
 * Prepare to find its field before Print or GetExpandedHeight can read it, and UnPrepare drops the
 * field again.
 */
#include "report/controls/printables/shape_controls.h"

#include "report/controls/printables/controls_unit.h"

#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/dib.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <cmath>

namespace report {

namespace {

// The comma expression calls StartBkControlsUnit while the globals here are initialised and then
// yields true; the constant's value is not read anywhere.
[[maybe_unused]] const bool shapeUnitStarted = (StartBkControlsUnit(), true);

// True only with a report, a running export and a filter, so callers may use ExportFilter()
// without a null test of their own.
bool reportExports(TCustomBriskRep* report) {
    return report && report->Exporting() && report->ExportFilter();
}

// Cuts towards zero instead of rounding: 32.9 gives 32 and -32.9 gives -32.
int truncToInt(long double v) {
    return static_cast<int>(std::trunc(v));
}

} // namespace

// ---------------------------------------------------------------- TBkShape

TBkShape::TBkShape(classlib::TComponent* owner) : TBkPrintable(owner) {
    SetBounds(Left(), Top(), 65, 65);
    // The hooks capture this, which holds because the pen and brush are members and end with the
    // shape.
    pen_.OnChange = [this] { StyleChanged(); };
    brush_.OnChange = [this] { StyleChanged(); };
}

void TBkShape::SetBrush(classlib::TBrush* value) {
    // The value is assigned into the shape's own brush and the pointer is not kept, so the caller
    // still owns what it passed. Null changes nothing, and the shape's own brush is skipped as a
    // self-assignment.
    if (value && value != &brush_)
        brush_.Assign(*value);
}

void TBkShape::SetPen(classlib::TPen* value) {
    if (value && value != &pen_)
        pen_.Assign(*value);
}

void TBkShape::SetShape(TBkShapeType value) {
    if (value == shape_)
        return;
    shape_ = value;
    Redraw();
}

void TBkShape::SetRoundFactor(float value) {
    if (value == roundFactor_)
        return;
    roundFactor_ = value;
    Redraw();
}

// Needs a printer, a parent report and an enabled control; without any one of them the shape is
// neither exported nor drawn.
void TBkShape::Print(int ofsX, int ofsY) {
    if (!printer_ || !parentReport_ || !IsEnabled())
        return;
    const classlib::TRect r = PrintRect(ofsX, ofsY);
    // The export comes before the canvas test, so a report that exports without printing to a
    // canvas still hands over its shapes. The filter gets the device position and the control
    // itself.
    if (reportExports(parentReport_))
        parentReport_->ExportFilter()->AcceptGraphic(r.Left, r.Top, this);
    if (!parentReport_->PrintToCanvas() || !printer_->Canvas())
        return;
    classlib::TCanvas& c = *printer_->Canvas();
    // The canvas is shared with the other printables, so the shape sets its own brush and pen each
    // time instead of relying on what the last one left.
    c.SetBrush(brush_);
    c.SetPen(pen_);
    using P = TBkPrintableSize;
    const TBkPrintableSize& s = *Size();
    auto line = [&](int x1, int y1, int x2, int y2) {
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    switch (shape_) {
    case bksRectangle:
        c.Rectangle(r);
        break;
    case bksCircle:
        c.Ellipse(r);
        break;
    case bksVertLine: {
        // The middle is found in the units of Size() and converted once by XPos, rather than
        // halved in device pixels: with offset 0, left 100 and width 50 the line stands at
        // XPos(125).
        const int x = printer_->XPos(ofsX + s.GetValue(P::ixLeft) + s.GetValue(P::ixWidth) / 2);
        line(x, r.Top, x, r.Bottom);
        break;
    }
    case bksHorLine: {
        const int y = printer_->YPos(ofsY + s.GetValue(P::ixTop) + s.GetValue(P::ixHeight) / 2);
        line(r.Left, y, r.Right, y);
        break;
    }
    case bksTopAndBottom:
        line(r.Left, r.Top, r.Right, r.Top);
        line(r.Left, r.Bottom, r.Right, r.Bottom);
        break;
    case bksRightAndLeft:
        line(r.Left, r.Top, r.Left, r.Bottom);
        line(r.Right, r.Top, r.Right, r.Bottom);
        break;
    case bksRoundRect: {
        const int round = truncToInt(Width() * static_cast<long double>(roundFactor_));
        c.RoundRect(r.Left, r.Top, r.Right, r.Bottom, round, round);
        break;
    }
    // The diagonals are named for the side on which they reach the bottom: the left one falls from
    // top right to bottom left, the right one from top left to bottom right.
    case bksLeftDiagonal:
        line(r.Right, r.Top, r.Left, r.Bottom);
        break;
    case bksRightDiagonal:
        line(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
}

void TBkShape::Paint() {
    TBkPrintable::Paint();
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.SetBrush(brush_);
    c.SetPen(pen_);
    const int w = Width(), h = Height();
    auto line = [&](int x1, int y1, int x2, int y2) {
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    // The corner size is a share of the width, used for both axes: width 65 at factor 0.25 gives
    // 16.25, cut to 16. The initial factor of 0 gives square corners.
    const int round = truncToInt(w * static_cast<long double>(roundFactor_));
    switch (shape_) {
    case bksRectangle:
        c.Rectangle(0, 0, w, h);
        break;
    case bksCircle:
        c.Ellipse(0, 0, w, h);
        break;
    case bksVertLine:
        line(w / 2, 0, w / 2, h);
        break;
    case bksHorLine:
        line(0, h / 2, w, h / 2);
        break;
    case bksTopAndBottom:
        line(0, 0, w, 0);
        // Pixel rows run from 0 to h - 1, so a line at h would fall outside the control: at height
        // 65 the lower line is on row 64. The right-hand line below uses w - 1 for the same
        // reason.
        line(0, h - 1, w, h - 1);
        break;
    case bksRightAndLeft:
        line(0, 0, 0, h);
        line(w - 1, 0, w - 1, h);
        break;
    case bksRoundRect:
        c.RoundRect(0, 0, w, h, round, round);
        break;
    case bksLeftDiagonal:
        line(w, 0, 0, h);
        break;
    case bksRightDiagonal:
        line(0, 0, w, h);
        break;
    }
}

// Builds a shape without an owner component, so the returned pointer alone decides its lifetime. A
// kind that the switch does not list would leave the shape a rectangle, its initial value.
std::unique_ptr<TBkShape> BkMakeCarrierShape(const TBkShapeRequest& request) {
    auto shape = std::make_unique<TBkShape>();
    switch (request.Kind) {
    case TBkShapeKind::Rectangle:
        shape->SetShape(bksRectangle);
        break;
    case TBkShapeKind::HorLine:
        shape->SetShape(bksHorLine);
        break;
    case TBkShapeKind::VertLine:
        shape->SetShape(bksVertLine);
        break;
    }
    shape->Brush()->SetColor(request.BrushColor);
    shape->Brush()->SetStyle(request.BrushClear ? classlib::TBrushStyle::bsClear
                                                : classlib::TBrushStyle::bsSolid);
    shape->Pen()->SetColor(request.PenColor);
    shape->Pen()->SetWidth(request.PenWidth);
    shape->Pen()->SetStyle(request.PenClear ? classlib::TPenStyle::psClear
                                            : classlib::TPenStyle::psSolid);
    // The requested size replaces the constructor's 65 by 65 and is taken as it stands, without
    // scaling. The position is 0, 0, so whoever hands the shape on has to supply the place
    // separately.
    shape->SetBounds(0, 0, request.Width, request.Height);
    return shape;
}

// ---------------------------------------------------------------- pictures on the printer

classlib::TRect TBkPictureOut::NaturalRect(const classlib::TGraphic& graphic, int left, int top,
                                           long double xFactor, long double yFactor) {
    // Pixels divided by pixels per inch give inches, 254 turns these into tenths of a millimetre,
    // and the factor turns those into device units. A picture one inch wide on screen is thus 254
    // wide at factor 1 and 508 at factor 2. Being long double, the constant also keeps the
    // division from dropping fractions.
    const long double ppi = classlib::ScreenPixelsPerInch;
    return classlib::TRect(left, top, left + BkRound(graphic.Width() / ppi * 254 * xFactor),
                           top + BkRound(graphic.Height() / ppi * 254 * yFactor));
}

void TBkPictureOut::Draw(classlib::TCanvas& canvas, const classlib::TRect& r,
                         const classlib::TGraphic& graphic, bool dibForBitmaps) {
    if (graphic.Empty())
        return;
    const auto* bitmap = dynamic_cast<const classlib::TBitmap*>(&graphic);
    // Anything but a bitmap has no pixels to hand over as a DIB, so it draws itself; callers can
    // force the same for bitmaps with dibForBitmaps false.
    if (!bitmap || !dibForBitmaps) {
        canvas.StretchDraw(r, graphic);
        return;
    }
    const classlib::TDib dib = classlib::GetDIB(*bitmap);
    canvas.Lock();
    // The stretch mode belongs to the canvas, so it is saved here and put back after the blit;
    // otherwise later drawing would inherit it. COLORONCOLOR drops surplus rows and columns when
    // shrinking instead of merging their bits, which would spoil colours. Monochrome bitmaps keep
    // the mode already set.
    const int savedMode = canvas.GetStretchBltMode();
    if (!bitmap->Monochrome())
        canvas.SetStretchBltMode(classlib::COLORONCOLOR);
    canvas.StretchDIBits(r.Left, r.Top, r.Width(), r.Height(), 0, 0, dib.width(), dib.height(), dib,
                         classlib::SRCCOPY);
    canvas.SetStretchBltMode(savedMode);
    canvas.Unlock();
}

std::vector<uint8_t> BkBlobBytes(classlib::TField* field) {
    // A dynamic_cast of null gives null, so a missing field ends at the next test before field is
    // used.
    auto* blob = dynamic_cast<classlib::TBlobField*>(field);
    if (!blob || !field->IsBlob())
        return {};
    return blob->AsBytes();
}

std::unique_ptr<classlib::TPicture> TBkPictureOut::FromField(classlib::TField* field) {
    try {
        const std::vector<uint8_t> bytes = BkBlobBytes(field);
        // Null fields, fields of another kind and empty blobs all arrive here as no bytes, so
        // callers have a single null result to test for.
        if (bytes.empty())
            return nullptr;
        auto picture = std::make_unique<classlib::TPicture>();
        picture->LoadFromBytes(bytes);
        return picture;
    } catch (const std::exception&) {
        // A blob that is no picture shows none.
        return nullptr;
    }
}

// ---------------------------------------------------------------- TBkImage

TBkImage::TBkImage(classlib::TComponent* owner) : TBkPrintable(owner) {
    SetBounds(Left(), Top(), 105, 105);
    // PictureChanged is virtual and is called through this, so an override in a derived class also
    // runs when the picture changes after construction.
    picture_.OnChange = [this] { PictureChanged(); };
}

// Unlike the other setters this one does not stop at an equal value, so setting true again fits
// the control to its picture once more.
void TBkImage::SetAutoSize(bool value) {
    autoSize_ = value;
    PictureChanged();
}

void TBkImage::SetCenter(bool value) {
    if (value == center_)
        return;
    center_ = value;
    PictureChanged();
}

void TBkImage::SetStretch(bool value) {
    if (value == stretch_)
        return;
    stretch_ = value;
    PictureChanged();
}

void TBkImage::SetPicture(classlib::TPicture* value) {
    if (value && value != &picture_)
        picture_.Assign(*value);
}

void TBkImage::PictureChanged() {
    const classlib::TGraphic* g = picture_.Graphic();
    // The size has to be settled before the cover test below, which compares against Width() and
    // Height(). A picture without a width or height leaves the bounds alone.
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0)
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    // Only a bitmap at least as large as the control both ways counts as covering it. A 200 by 100
    // bitmap in a 105 by 105 control is too low, so the control becomes transparent and what lies
    // behind can show. With no graphic the cast gives null and g is not read.
    const bool coversControl = dynamic_cast<const classlib::TBitmap*>(g) && g->Width() >= Width() &&
                               g->Height() >= Height();
    SetTransparent(!coversControl);
    Redraw();
}

classlib::TCanvas* TBkImage::GetCanvas() {
    if (picture_.Empty() && !picture_.Graphic()) {
        // The lower limit of 1 keeps the new bitmap valid for a control without width or height.
        classlib::TBitmap bitmap(std::max(1, Width()), std::max(1, Height()));
        picture_.SetGraphic(&bitmap);
    }
    // The canvas belongs to the picture's bitmap, so callers should ask again after the picture
    // changes rather than keep the pointer.
    if (dynamic_cast<classlib::TBitmap*>(picture_.Graphic()))
        return &picture_.Bitmap().Canvas();
    return nullptr;
}

void TBkImage::Print(int ofsX, int ofsY) {
    if (!printer_ || !parentReport_ || !IsEnabled())
        return;
    const classlib::TRect r = PrintRect(ofsX, ofsY);
    if (reportExports(parentReport_))
        parentReport_->ExportFilter()->AcceptGraphic(r.Left, r.Top, this);
    classlib::TCanvas* canvas = printer_->Canvas();
    const classlib::TGraphic* g = picture_.Graphic();
    if (canvas && g && !g->Empty()) {
        if (stretch_) {
            TBkPictureOut::Draw(*canvas, r, *g, false);
        } else {
            // At natural size a picture may be larger than the control, so drawing is clipped to
            // the control's rectangle. Any older clip is removed first, because IntersectClipRect
            // can only narrow, and the clip is removed again afterwards so that it does not cut
            // the next printable. A stretched picture fills exactly r and needs none of this.
            canvas->SelectClipRgn(nullptr);
            canvas->IntersectClipRect(r);
            classlib::TRect to = TBkPictureOut::NaturalRect(*g, r.Left, r.Top, printer_->XFactor(),
                                                            printer_->YFactor());
            if (center_) {
                using P = TBkPrintableSize;
                // Half the spare room moves the picture: a device width of 1000 and a picture of
                // 600 give dx 200. A picture of 1400 gives -200, so the clip cuts both sides
                // equally.
                const int dx = (printer_->XSize(Size()->GetValue(P::ixWidth)) - to.Width()) / 2;
                const int dy = (printer_->YSize(Size()->GetValue(P::ixHeight)) - to.Height()) / 2;
                to = classlib::TRect(to.Left + dx, to.Top + dy, to.Right + dx, to.Bottom + dy);
            }
            TBkPictureOut::Draw(*canvas, to, *g);
            canvas->SelectClipRgn(nullptr);
        }
    }
    TBkPrintable::Print(ofsX, ofsY);
}

void TBkImage::Paint() {
    TBkPrintable::Paint();
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    const int w = Width(), h = Height();
    // The dashed frame is drawn before the test for a picture, so an empty control can still be
    // seen in the designer.
    if (IsDesigning()) {
        c.Pen().SetStyle(classlib::TPenStyle::psDash);
        c.Pen().SetColor(classlib::clBlack);
        c.Brush().SetStyle(classlib::TBrushStyle::bsClear);
        c.Rectangle(0, 0, w, h);
    }
    const classlib::TGraphic* g = picture_.Graphic();
    if (!g || g->Empty())
        return;
    // Stretch wins over centring when both are set. Centred, a picture 50 wide in a control 105
    // wide starts at 27, from 55 / 2 in whole numbers.
    classlib::TRect to;
    if (stretch_)
        to = classlib::TRect(0, 0, w, h);
    else if (center_)
        to = classlib::Bounds((w - g->Width()) / 2, (h - g->Height()) / 2, g->Width(), g->Height());
    else
        to = classlib::TRect(0, 0, g->Width(), g->Height());
    if (GetZoom() != 100) {
        to.Right = to.Left + classlib::MulDiv(to.Width(), GetZoom(), 100);
        to.Bottom = to.Top + classlib::MulDiv(to.Height(), GetZoom(), 100);
    }
    c.StretchDraw(to, *g);
}

// ---------------------------------------------------------------- TBkDBImage

TBkDBImage::TBkDBImage(classlib::TComponent* owner) : TBkPrintable(owner) {
    // An opaque control promises to cover its whole area itself; Paint keeps that promise by
    // filling the client rectangle first.
    SetControlStyle(ControlStyle() | classlib::csOpaque);
    SetBounds(Left(), Top(), 105, 105);
    // Any change of the picture counts as loading, including one set from outside, and nothing in
    // the class resets the flag. LoadPicture therefore does not overwrite a picture that is
    // already there.
    picture_.OnChange = [this] {
        pictureLoaded_ = true;
        Redraw();
    };
}

void TBkDBImage::SetCenter(bool value) {
    if (value == center_)
        return;
    center_ = value;
    Redraw();
}

void TBkDBImage::SetStretch(bool value) {
    if (value == stretch_)
        return;
    stretch_ = value;
    Redraw();
}

void TBkDBImage::SetDataSet(classlib::TDataSet* value) {
    // The field is not looked up here: field_ follows the new data set at the next Prepare.
    SetReference(dataSet_, value);
}

void TBkDBImage::SetPicture(classlib::TPicture* value) {
    if (value && value != &picture_)
        picture_.Assign(*value);
}

void TBkDBImage::LoadPicture() {
    // Before Prepare there is no field_, so a call then does nothing and may be repeated later.
    if (pictureLoaded_ || !field_ || !field_->IsBlob())
        return;
    if (auto p = TBkPictureOut::FromField(field_))
        picture_.Assign(*p);
}

void TBkDBImage::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkPrintable::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove && component == dataSet_) {
        // The fields go with their data set, so the cached field has to be dropped together with
        // it or Print would follow a dead pointer.
        dataSet_ = nullptr;
        field_ = nullptr;
    }
}

void TBkDBImage::Prepare() {
    TBkPrintable::Prepare();
    // An unknown field name gives null here, which Print and GetExpandedHeight both test for.
    field_ = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
}

void TBkDBImage::UnPrepare() {
    field_ = nullptr;
    TBkPrintable::UnPrepare();
}

// A picture has no text to offer, so the caller's string stays as it was.
void TBkDBImage::GetFieldString(std::string&) {}

void TBkDBImage::GetExpandedHeight(long double& height) {
    // The control's own height is the fallback; it stands when there is no blob field or its
    // content cannot be read as a picture.
    height = Height();
    if (field_ && field_->IsBlob())
        if (auto p = TBkPictureOut::FromField(field_))
            height = p->Height();
}

void TBkDBImage::Print(int ofsX, int ofsY) {
    if (!printer_ || !parentReport_ || !IsEnabled())
        return;
    const classlib::TRect r = PrintRect(ofsX, ofsY);
    if (reportExports(parentReport_))
        parentReport_->ExportFilter()->AcceptGraphic(r.Left, r.Top, this);
    classlib::TCanvas* canvas = printer_->Canvas();
    if (canvas && field_ && field_->IsBlob()) {
        canvas->Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        // This brush is for the stretched case without a picture, where the rectangle is filled
        // with the control's colour. Without stretching, a missing picture draws nothing.
        canvas->Brush().SetColor(Color());
        // The blob is decoded anew on each print instead of using picture_, so the output follows
        // the record the data set stands on.
        std::unique_ptr<classlib::TPicture> picture = TBkPictureOut::FromField(field_);
        const classlib::TGraphic* g = picture ? picture->Graphic() : nullptr;
        if (stretch_) {
            if (!g || g->Empty())
                canvas->FillRect(r);
            else
                canvas->StretchDraw(r, *g);
        } else if (g && !g->Empty()) {
            // Clipping and centring work as in TBkImage::Print: the clip holds the natural-size
            // picture inside r and is lifted afterwards for the printables that follow.
            canvas->SelectClipRgn(nullptr);
            canvas->IntersectClipRect(r);
            classlib::TRect to = TBkPictureOut::NaturalRect(*g, r.Left, r.Top, printer_->XFactor(),
                                                            printer_->YFactor());
            if (center_) {
                using P = TBkPrintableSize;
                const int dx = (printer_->XSize(Size()->GetValue(P::ixWidth)) - to.Width()) / 2;
                const int dy = (printer_->YSize(Size()->GetValue(P::ixHeight)) - to.Height()) / 2;
                to = classlib::TRect(to.Left + dx, to.Top + dy, to.Right + dx, to.Bottom + dy);
            }
            canvas->StretchDraw(to, *g);
            canvas->SelectClipRgn(nullptr);
        }
    }
    TBkPrintable::Print(ofsX, ofsY);
}

void TBkDBImage::Paint() {
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
    // The field is looked up afresh because field_ is set only between Prepare and UnPrepare,
    // while the designer paints outside that span. No blob is decoded: a label "Photo" shows as
    // "(Photo)", and without a field the control's name stands in.
    classlib::TField* f = dataSet_ ? dataSet_->FindField(dataField_) : nullptr;
    std::string text = "(";
    text += f ? f->DisplayLabel() : std::string(Name());
    text += ')';
    c.Font().Assign(Font());
    c.SetBkMode(classlib::TRANSPARENT);
    // With centred alignment the x given to TextOut is the middle of the text, so half the width
    // is enough; the vertical place still has to be worked out from the text height. The alignment
    // then goes back to left for later text on this canvas.
    c.SetTextAlign(classlib::TA_CENTER);
    c.TextOut(Width() / 2, (Height() - c.TextHeight(text)) / 2, text);
    c.SetTextAlign(classlib::TA_LEFT);
    PaintCorners(c);
}

// ---------------------------------------------------------------- TBkFrameline

void TBkFrameline::Print(int, int) {}

void TBkFrameline::Paint() {
    TBkPrintable::Paint();
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.Pen().SetColor(classlib::clBlack);
    c.Pen().SetStyle(classlib::TPenStyle::psSolid);
    // The marker stands at half the width, rounded down: in a control 9 pixels wide it is in
    // column 4.
    c.MoveTo(Width() / 2, 0);
    c.LineTo(Width() / 2, Height());
}

} // namespace report
