/*
 * Draws check boxes, grids, shapes and pictures, and merges memo text, on paper, in exports and in
 * design. A print first sets up the band guard, then takes the control's box in 0.1 mm and turns
 * it into device units through the printer. Check boxes and the added shapes use one drawing
 * routine for the page and for a recorded picture given to the export filter, while the grid hands
 * over its cells' texts one by one. Paint works in screen pixels instead. The memo and the
 * expression check box change their own state for a print and put it back afterwards.
 */
#include "report/controls/printables/extended_controls.h"

#include "classlib/canvas/gdi.h"
#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "platform/text_codec.h"
#include "report/controls/printables/conditional_bands.h"
#include "report/controls/printables/rotated_controls.h"
#include "report/core/bands.h"
#include "report/core/export_filter.h"
#include "report/core/printer.h"
#include "report/core/report.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <functional>

namespace report {

namespace {

using NativeBox = TBkNativeBox;

// Moves the position by the offsets and leaves the size alone: a left value of 100 with ofsX 50
// gives L = 150 with the width unchanged. All four values are in 0.1 mm.
NativeBox nativeBox(const TBkPrintable& c, int ofsX, int ofsY) {
    using P = TBkPrintableSize;
    const TBkPrintableSize& s = *c.Size();
    return {s.GetValue(P::ixLeft) + ofsX, s.GetValue(P::ixTop) + ofsY, s.GetValue(P::ixWidth),
            s.GetValue(P::ixHeight)};
}

classlib::TRect outputOf(const TBkPrinter& p, const NativeBox& b) {
    // Converts edges and not sizes. A box from 100 with width 50 ends at XPos(150), which is
    // exactly where a neighbour starting at 150 begins, so rounding leaves no gap or overlap.
    return classlib::TRect(p.XPos(b.L), p.YPos(b.T), p.XPos(b.L + b.W), p.YPos(b.T + b.H));
}

void paintFrameAround(TBkPrintable& c, classlib::TCanvas& canvas, const classlib::TRect& r,
                      const TBkPrinter& p) {
    if (c.Frame()->AnyFrame())
        c.Frame()->PaintIt(canvas, r, p.XFactor(), p.YFactor());
}

void paintDesignFrame(TBkPrintable& c, classlib::TCanvas& canvas) {
    // A zoom of zero or less counts as 100.
    const int zoom = c.GetZoom() > 0 ? c.GetZoom() : 100;
    // Screen pixels for 0.1 mm at the current zoom. At 96 pixels an inch that is 96 / 254, about
    // 0.378, and twice as much at a zoom of 200.
    const long double factor = zoom * (classlib::ScreenPixelsPerInch / 254.0L) / 100;
    c.Frame()->PaintIt(canvas, classlib::TRect(0, 0, c.Width() - 1, c.Height() - 1), factor,
                       factor);
}

bool drawsOnCanvas(const TBkPrintable& c) {
    // Asks for the report's leave, a printer with a canvas and an enabled control, so callers may
    // use printer_ and its canvas without further tests once this is true.
    return c.ParentReport() && c.ParentReport()->PrintToCanvas() && c.Printer() &&
           c.Printer()->Canvas() && c.IsEnabled();
}

TBkExportFilter* exportingTo(const TBkPrintable& c) {
    // Independent of drawsOnCanvas: both can hold in one run, and then Print serves both. The
    // printer is needed even without a canvas, because the box is worked out with its scale.
    TCustomBriskRep* report = c.ParentReport();
    return report && report->Exporting() && c.Printer() && c.IsEnabled() ? report->ExportFilter()
                                                                         : nullptr;
}

// A control that draws for itself hands an export's writer its drawing, as the page shows it,
// as a picture of its box (page device units): the writers that take pictures place it there.
void handDrawing(TBkPrintable& control, TBkExportFilter& filter, const classlib::TRect& box,
                 const std::function<void(classlib::TCanvas&)>& draw) {
    // A box without area has nothing to show, and a picture of that size could not be recorded.
    if (box.Width() <= 0 || box.Height() <= 0)
        return;
    // Drawn where it lies on a page, then taken from there.
    classlib::TMetafile page;
    // The page reaches from the origin to the box's far corner, because the draw function works in
    // page positions and knows nothing of the picture made from it.
    page.SetWidth(std::max(1, box.Right));
    page.SetHeight(std::max(1, box.Bottom));
    {
        classlib::TMetafileCanvas canvas(page);
        canvas.SetTextAtPointSizes(true);
        draw(canvas);
        // Ends the recording before page.bytes() is read below.
        canvas.Close();
    }
    classlib::TMetafile picture;
    picture.SetWidth(box.Width());
    picture.SetHeight(box.Height());
    {
        classlib::TMetafileCanvas canvas(picture);
        // Shifts the recorded page so that the box's corner falls on the origin. For a box from
        // 100 to 300 the page is 300 wide and is played from -100 to 200, which fills the
        // picture's width of 200.
        classlib::PlayEnhMetaFile(
            canvas, page.bytes(),
            classlib::TRect(-box.Left, -box.Top, page.Width() - box.Left, page.Height() - box.Top));
        canvas.Close();
    }
    // Has no owner and lives on the stack, so the filter has to take what it needs before
    // AcceptGraphic returns.
    TBkImage image(nullptr);
    image.SetName(control.Name());
    image.SetAutoSize(false);
    image.SetStretch(true); // the drawing is of the box's size
    image.Picture()->SetGraphic(&picture);
    // Gives the carrier the control's native size, so a filter that asks for it sees the control's
    // measure and not that of a new image.
    image.Size()->SetNativeValues(*control.Size());
    filter.AcceptGraphic(box.Left, box.Top, &image);
}

// Reads one size entry: an optional sign followed by digits and nothing else. "35" gives 35, while
// "12px", "-" and an empty text give the substitute 20 with ok set to false.
int entryValue(const std::string& s, bool& ok) {
    ok = !s.empty();
    size_t i = (ok && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    ok = ok && i < s.size();
    for (; ok && i < s.size(); ++i)
        ok = s[i] >= '0' && s[i] <= '9';
    if (!ok)
        return 20;
    // Digits alone can still be too large for an int, as in "99999999999"; that counts as
    // unreadable too.
    try {
        return std::stoi(s);
    } catch (const std::exception&) {
        ok = false;
        return 20;
    }
}

} // namespace

long double BkScreenToNative(long double pixels) {
    // An inch is 254 units of 0.1 mm, so 96 pixels at 96 pixels an inch give 254.
    return pixels / classlib::ScreenPixelsPerInch * 254;
}

// ---------------------------------------------------------------- TBkPCheckBox

TBkPCheckBox::TBkPCheckBox(classlib::TComponent* owner) : TBkPrintable(owner) {
    brush_.SetColor(classlib::clWhite);
    // Opaque, as the streams' default says: a box made transparent reads back so.
    SetTransparent(false);
    SetBounds(Left(), Top(), 17, 17);
    Frame()->SetDrawTop(true);
    Frame()->SetDrawBottom(true);
    Frame()->SetDrawLeft(true);
    Frame()->SetDrawRight(true);
    // Connected after the brush colour is set above, so that change does not yet ask for a redraw.
    // The brush and pen are members, so the captured pointer cannot outlive the control.
    brush_.OnChange = [this] { Redraw(); };
    pen_.OnChange = [this] { Redraw(); };
}

void TBkPCheckBox::SetGlyphChecked(classlib::TPicture* value) {
    // Null and the control's own picture are passed over, as assigning an object to itself could
    // lose its content. The redraw happens in either case.
    if (value && value != &glyphChecked_)
        glyphChecked_.Assign(*value);
    Redraw();
}

void TBkPCheckBox::SetGlyphUnchecked(classlib::TPicture* value) {
    if (value && value != &glyphUnchecked_)
        glyphUnchecked_.Assign(*value);
    Redraw();
}

void TBkPCheckBox::SetCheckmarkType(TBkPCheckmarkType value) {
    checkmarkType_ = value;
    Redraw();
}

void TBkPCheckBox::SetCheckmarkDistance(ushort value) {
    distance_ = value;
    Redraw();
}

void TBkPCheckBox::SetChecked(bool value) {
    // Leaves early when nothing changes, which spares a redraw; TBkPExprCheckbox sets this twice
    // around each print.
    if (value == checked_)
        return;
    checked_ = value;
    Redraw();
}

void TBkPCheckBox::SetBrush(classlib::TBrush* value) {
    if (value && value != &brush_)
        brush_.Assign(*value);
    Redraw();
}

void TBkPCheckBox::SetPen(classlib::TPen* value) {
    if (value && value != &pen_)
        pen_.Assign(*value);
    Redraw();
}

void TBkPCheckBox::SetCtl3D(bool value) {
    ctl3D_ = value;
    Redraw();
}

void TBkPCheckBox::Print(int ofsX, int ofsY) {
    // Stands before the box is measured and lasts to the end of the method, so both kinds of
    // output below use the same measure.
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    const bool onCanvas = drawsOnCanvas(*this);
    TBkExportFilter* filter = exportingTo(*this);
    if (!onCanvas && !filter)
        return;
    const NativeBox b = nativeBox(*this, ofsX, ofsY);
    // The writer gets a recording of the same routine that draws the page, so a change in drawBox
    // reaches both.
    if (filter)
        handDrawing(*this, *filter, outputOf(*printer_, b),
                    [&](classlib::TCanvas& c) { drawBox(c, b); });
    if (onCanvas)
        drawBox(*printer_->Canvas(), b);
}

// The canvas may be the page or a recording, so the drawing goes to the parameter and the printer
// serves for conversion alone. Background, edges, mark and frame follow in this order, which
// leaves the frame on top.
void TBkPCheckBox::drawBox(classlib::TCanvas& c, const NativeBox& b) {
    TBkPrinter& p = *printer_;
    const classlib::TRect o = outputOf(p, b);
    c.SetBrush(brush_);
    c.SetPen(pen_);
    if (!Transparent())
        c.FillRect(o);
    // Takes native positions and converts them at the last moment.
    auto line = [&](long double x1, long double y1, long double x2, long double y2) {
        c.MoveTo(p.XPos(x1), p.YPos(y1));
        c.LineTo(p.XPos(x2), p.YPos(y2));
    };
    if (ctl3D_) {
        // The gray edge starts inside the frame, and the silver one lies one screen pixel further
        // in. Both offsets are converted to native units, so the edges keep their place at any
        // printer resolution.
        const long double f = BkScreenToNative(Frame()->Width());
        const long double f1 = BkScreenToNative(Frame()->Width() + 1);
        c.Pen().SetStyle(classlib::TPenStyle::psSolid);
        c.Pen().SetWidth(1);
        c.Pen().SetColor(classlib::clGray);
        line(b.L + f, b.T + f, b.L + b.W - f, b.T + f);
        line(b.L + f, b.T + f, b.L + f, b.T + b.H - f);
        c.Pen().SetColor(classlib::clSilver);
        line(b.L + f1, b.T + f1, b.L + b.W - f, b.T + f1);
        line(b.L + f1, b.T + f1, b.L + f1, b.T + b.H - f);
        // Gives the control's own pen back, or the check mark would be drawn in silver.
        c.SetPen(pen_);
    }
    // The distance is kept in screen pixels: 3 pixels at 96 an inch become 3 / 96 * 254, about 7.9
    // native units.
    const long double d = BkScreenToNative(distance_);
    const classlib::TRect glyphRect(p.XPos(b.L + d), p.YPos(b.T + d), p.XPos(b.L + b.W - d),
                                    p.YPos(b.T + b.H - d));
    if (checked_) {
        switch (checkmarkType_) {
        case cmCross:
            line(b.L + d, b.T + d, b.L + b.W - d, b.T + b.H - d);
            line(b.L + d, b.T + b.H - d, b.L + b.W - d, b.T + d);
            break;
        case cmHook:
            // Three points: the left side at half height, the bottom at a third of the width, and
            // the upper right corner. With a box of 40 by 40 and d = 5 they are (5, 20), (15, 35)
            // and (35, 5).
            c.Polyline({{p.XPos(b.L + d), p.YPos(b.T + (b.H - 2 * d) / 2 + d)},
                        {p.XPos(b.L + (b.W - 2 * d) / 3 + d), p.YPos(b.T + b.H - d)},
                        {p.XPos(b.L + b.W - d), p.YPos(b.T + d)}});
            break;
        case cmGlyph:
            if (!glyphChecked_.Empty())
                TBkPictureOut::Draw(c, glyphRect, *glyphChecked_.Graphic());
            break;
        }
    } else if (checkmarkType_ == cmGlyph && !glyphUnchecked_.Empty()) {
        // An unchecked box shows something for the glyph type alone; cross and hook leave it
        // blank.
        TBkPictureOut::Draw(c, glyphRect, *glyphUnchecked_.Graphic());
    }
    paintFrameAround(*this, c, o, p);
}

void TBkPCheckBox::Paint() {
    // While a print is under way the design view stays still, since Print changes properties that
    // ask for redraws.
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    const int w = Width(), h = Height(), d = distance_;
    const int f = Frame()->Width();
    c.SetBrush(brush_);
    c.SetPen(pen_);
    if (!Transparent())
        c.FillRect(classlib::TRect(0, 0, w, h));
    auto line = [&](int x1, int y1, int x2, int y2) {
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    if (ctl3D_) {
        c.Pen().SetWidth(1);
        c.Pen().SetColor(classlib::clGray);
        line(f, f, w - f, f);
        line(f, f, f, h - f);
        c.Pen().SetColor(classlib::clSilver);
        line(f + 1, f + 1, w - f, f + 1);
        line(f + 1, f + 1, f + 1, h - f);
        c.SetPen(pen_);
    }
    classlib::TRect glyph(d, d, w - d, h - d);
    const int zoom = GetZoom() > 0 ? GetZoom() : 100;
    if (zoom != 100) {
        // Scales the glyph's size from its upper left corner in whole pixels: with 13 pixels and a
        // zoom of 50 the result is 50 * 13 / 100 = 6.
        glyph.Right = glyph.Left + zoom * (glyph.Right - glyph.Left) / 100;
        glyph.Bottom = glyph.Top + zoom * (glyph.Bottom - glyph.Top) / 100;
    }
    if (checked_) {
        switch (checkmarkType_) {
        case cmCross:
            line(d, d, w - d, h - d);
            // A thin line leaves out its end point, so the rising stroke is moved up by one to
            // mirror the falling one. With a size of 17 and d = 2 they cover (2, 2) to (14, 14)
            // and (2, 14) to (14, 2).
            if (pen_.Width() == 1)
                line(d, h - d - 1, w - d, d - 1);
            else
                line(d, h - d, w - d, d);
            break;
        case cmHook:
            c.Polyline({{d, (h - 2 * d) / 2 + d}, {(w - 2 * d) / 3 + d, h - d}, {w - d, d}});
            break;
        case cmGlyph:
            if (!glyphChecked_.Empty())
                c.StretchDraw(glyph, *glyphChecked_.Graphic());
            break;
        }
    } else if (checkmarkType_ == cmGlyph && !glyphUnchecked_.Empty()) {
        c.StretchDraw(glyph, *glyphUnchecked_.Graphic());
    }
    PaintCorners(c);
    paintDesignFrame(*this, c);
}

// ---------------------------------------------------------------- TBkPExprCheckbox

TBkPExprCheckbox::TBkPExprCheckbox(classlib::TComponent* owner) : TBkPCheckBox(owner) {
    SetChecked(true);
}

void TBkPExprCheckbox::Print(int ofsX, int ofsY) {
    // The condition is worked out at each print, so one control can show a different mark for each
    // record.
    SetChecked(BkConditionHolds(ParentReport(), expression_));
    TBkPCheckBox::Print(ofsX, ofsY);
    // Back to checked, the state the constructor sets, so the design view shows the mark whatever
    // the last record gave.
    SetChecked(true);
}

// ---------------------------------------------------------------- TBkPGrid

TBkPGridCell::TBkPGridCell() {
    Brush.SetColor(classlib::clWhite);
}

TBkPGrid::TBkPGrid(classlib::TComponent* owner) : TBkPrintable(owner) {
    brush_.SetColor(classlib::clWhite);
    SetTransparent(false);
    SetBounds(Left(), Top(), 65, 65);
    // The rows are set while there are no columns yet, so this stores the number; SetColumns then
    // creates the columns with three cells each.
    SetRows(3);
    SetColumns(3);
    brush_.OnChange = [this] { Redraw(); };
    pen_.OnChange = [this] { Redraw(); };
}

TBkPGrid::~TBkPGrid() = default;

// Takes the column first, as the storage does. A position outside the grid, a negative one
// included, gives null, so callers can ask for columns_ - 1 on a grid without columns.
TBkPGridCell* TBkPGrid::Cells(int column, int row) const {
    if (column < 0 || row < 0 || column >= static_cast<int>(cells_.size()))
        return nullptr;
    const Column& col = cells_[static_cast<size_t>(column)];
    if (row >= static_cast<int>(col.size()))
        return nullptr;
    return col[static_cast<size_t>(row)].get();
}

void TBkPGrid::SetCellHorizAlignment(THorizAlignment v) {
    cellHoriz_ = v;
    Redraw();
}

void TBkPGrid::SetCellVertAlignment(TVertAlignment v) {
    cellVert_ = v;
    Redraw();
}

void TBkPGrid::SetColumns(ushort value) {
    columns_ = value;
    // The size list may be shorter than the number of columns but is cut when longer. cells_ on
    // the other hand has exactly columns_ entries with rows_ cells each, and removing a column
    // discards its texts.
    while (columnSizes_.Count() > columns_)
        columnSizes_.Delete(columnSizes_.Count() - 1);
    while (cells_.size() > columns_)
        cells_.pop_back();
    while (cells_.size() < columns_) {
        Column col;
        for (int r = 0; r < rows_; ++r)
            col.push_back(std::make_unique<TBkPGridCell>());
        cells_.push_back(std::move(col));
    }
    Redraw();
}

void TBkPGrid::SetRows(ushort value) {
    rows_ = value;
    while (rowSizes_.Count() > rows_)
        rowSizes_.Delete(rowSizes_.Count() - 1);
    // Brings the existing columns to the new height, which keeps the grid rectangular; cells that
    // remain keep their content.
    for (Column& col : cells_) {
        while (col.size() > rows_)
            col.pop_back();
        while (col.size() < rows_)
            col.push_back(std::make_unique<TBkPGridCell>());
    }
    Redraw();
}

// Cuts the list, replaces unreadable entries by "20" in the list itself and returns the sum. The
// entries "30" and "x" become 30 and 20 and give 50.
int TBkPGrid::trimSizes(classlib::TStringList& list, int count) {
    while (list.Count() > count)
        list.Delete(list.Count() - 1);
    int sum = 0;
    for (int i = 0; i < list.Count(); ++i) {
        bool ok = false;
        sum += entryValue(list.Strings(i), ok);
        if (!ok)
            list.Put(i, "20");
    }
    return sum;
}

void TBkPGrid::SetColumnSizes(classlib::TStringList* value) {
    if (value && value != &columnSizes_)
        columnSizes_.Assign(*value);
    const int sum = trimSizes(columnSizes_, columns_);
    // With a size for each column the control takes their total as its width, plus the frame lines
    // drawn: 30 and 40 with both side lines of width 1 give 72. With fewer entries the width stays
    // and the other columns share the rest.
    if (columnSizes_.Count() == columns_) {
        int width = sum;
        if (Frame()->DrawLeft())
            width += Frame()->Width();
        if (Frame()->DrawRight())
            width += Frame()->Width();
        SetWidth(width);
    }
    Redraw();
}

void TBkPGrid::SetRowSizes(classlib::TStringList* value) {
    if (value && value != &rowSizes_)
        rowSizes_.Assign(*value);
    const int sum = trimSizes(rowSizes_, rows_);
    // The same rule for the height, with the top and bottom frame lines.
    if (rowSizes_.Count() == rows_) {
        int height = sum;
        if (Frame()->DrawTop())
            height += Frame()->Width();
        if (Frame()->DrawBottom())
            height += Frame()->Width();
        SetHeight(height);
    }
    Redraw();
}

void TBkPGrid::SetDrawFirstRowLine(bool v) {
    drawFirstRowLine_ = v;
    Redraw();
}

void TBkPGrid::SetFirstColumnJoined(bool v) {
    firstColumnJoined_ = v;
    Redraw();
}

void TBkPGrid::SetFirstRowJoined(bool v) {
    firstRowJoined_ = v;
    Redraw();
}

classlib::TColor TBkPGrid::FirstCellColor() const {
    const TBkPGridCell* c = Cells(0, 0);
    return c ? c->Brush.Color() : classlib::clWhite;
}

void TBkPGrid::SetFirstCellColor(classlib::TColor v) {
    if (TBkPGridCell* c = Cells(0, 0))
        c->Brush.SetColor(v);
    Redraw();
}

classlib::TColor TBkPGrid::FirstRowColor() const {
    // Reads the last cell of the row, because the corner cell has a colour of its own. In a grid
    // with one column the two are the same cell.
    const TBkPGridCell* c = Cells(columns_ - 1, 0);
    return c ? c->Brush.Color() : classlib::clWhite;
}

void TBkPGrid::SetFirstRowColor(classlib::TColor v) {
    // Starts behind the corner cell, which keeps the colour set by SetFirstCellColor.
    for (int col = 1; col < columns_; ++col)
        if (TBkPGridCell* c = Cells(col, 0))
            c->Brush.SetColor(v);
    Redraw();
}

classlib::TColor TBkPGrid::FirstColumnColor() const {
    // Reads the bottom cell for the same reason as FirstRowColor reads the last one.
    const TBkPGridCell* c = Cells(0, rows_ - 1);
    return c ? c->Brush.Color() : classlib::clWhite;
}

void TBkPGrid::SetFirstColumnColor(classlib::TColor v) {
    for (int row = 1; row < rows_; ++row)
        if (TBkPGridCell* c = Cells(0, row))
            c->Brush.SetColor(v);
    Redraw();
}

void TBkPGrid::SetBrush(classlib::TBrush* value) {
    if (!value)
        return;
    // Read before the brush is replaced, since it tells which cells still follow the table's
    // colour.
    const classlib::TColor old = brush_.Color();
    // The corner, first column and first row take the new colour if they still had the old one;
    // those coloured separately keep theirs. With a joined first row or column no cell is changed
    // here.
    if (!firstRowJoined_ && !firstColumnJoined_ && value->Color() != old) {
        const classlib::TColor now = value->Color();
        if (FirstCellColor() == old)
            SetFirstCellColor(now);
        if (FirstColumnColor() == old)
            SetFirstColumnColor(now);
        if (FirstRowColor() == old)
            SetFirstRowColor(now);
    }
    if (value != &brush_)
        brush_.Assign(*value);
    Redraw();
}

void TBkPGrid::SetPen(classlib::TPen* value) {
    if (value && value != &pen_)
        pen_.Assign(*value);
    Redraw();
}

std::vector<long double> TBkPGrid::sizes(const classlib::TStringList& list, int count,
                                         long double inner, bool printing) const {
    std::vector<long double> out;
    // Entries are read up to the number of columns or rows; those without an entry share what is
    // left.
    const int entries = std::min(list.Count(), count);
    long double sum = 0;
    for (int i = 0; i < entries; ++i) {
        bool ok = false;
        const long double v = entryValue(list.Strings(i), ok);
        // Entries are screen pixels, while inner is already in the unit of the result.
        out.push_back(printing ? BkScreenToNative(v) : v);
        sum += out.back();
    }
    long double rest = 0;
    if (count > entries) {
        // With an inner size of 100, four columns and the entries 30 and 20, the other two get
        // (100 - 50) / 2 = 25 each. The screen needs whole pixels: 65 over three columns without
        // entries gives 21 each, where the print uses 21.67.
        if (entries == 0)
            rest = printing ? inner / count : std::trunc(inner / count);
        else
            rest = printing ? (inner - sum) / (count - entries)
                            : std::round((inner - sum) / (count - entries));
    }
    for (int i = entries; i < count; ++i)
        out.push_back(rest);
    return out;
}

std::vector<long double> TBkPGrid::ColumnWidths(bool printing) const {
    using P = TBkPrintableSize;
    long double fw = Frame()->Width();
    long double w = Width();
    if (printing) {
        // Rounded to a whole native unit: a frame of 1 pixel at 96 an inch is 2.65 and becomes 3.
        // Print rounds in the same way, and the two must agree or the cells would not fit inside
        // the frame.
        fw = std::round(BkScreenToNative(fw));
        w = Size()->GetValue(P::ixWidth);
    }
    const long double inner = w - (Frame()->DrawLeft() ? fw : 0) - (Frame()->DrawRight() ? fw : 0);
    return sizes(columnSizes_, columns_, inner, printing);
}

std::vector<long double> TBkPGrid::RowHeights(bool printing) const {
    using P = TBkPrintableSize;
    long double fw = Frame()->Width();
    long double h = Height();
    if (printing) {
        fw = std::round(BkScreenToNative(fw));
        h = Size()->GetValue(P::ixHeight);
    }
    const long double inner = h - (Frame()->DrawTop() ? fw : 0) - (Frame()->DrawBottom() ? fw : 0);
    return sizes(rowSizes_, rows_, inner, printing);
}

void TBkPGrid::Print(int ofsX, int ofsY) {
    // Leaves before the first row and column are read; widths[0] and heights[0] below need at
    // least one entry.
    if (columns_ == 0 || rows_ == 0)
        return;
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    if (!printer_ || !parentReport_ || !IsEnabled())
        return;
    TBkPrinter& p = *printer_;
    const NativeBox b = nativeBox(*this, ofsX, ofsY);
    const classlib::TRect o = outputOf(p, b);
    const std::vector<long double> widths = ColumnWidths(true);
    const std::vector<long double> heights = RowHeights(true);
    const long double fw = std::round(BkScreenToNative(Frame()->Width()));
    const long double fl = Frame()->DrawLeft() ? fw : 0;
    const long double ft = Frame()->DrawTop() ? fw : 0;
    // Running sums with one entry more than there are cells, so that cell i lies between entries i
    // and i + 1: widths of 30 and 40 give 0, 30 and 70.
    std::vector<long double> xs{0}, ys{0};
    for (long double w : widths)
        xs.push_back(xs.back() + w);
    for (long double h : heights)
        ys.push_back(ys.back() + h);
    TBkExportFilter* filter = parentReport_->Exporting() ? parentReport_->ExportFilter() : nullptr;
    // Where a cell's text goes, aligned in its cell, and the cell it is cut at.
    struct CellText {
        long double x, y;
        TAlignment alignment;
        uint32_t align;
        classlib::TRect clip;
    };
    // Shared by export and page, so both put a text at the same place. The text is held off by the
    // pen width plus 5 at the sides and plus 3 above and below, in native units.
    auto cellText = [&](int col, int row, const classlib::TFont& font, int penWidth) {
        const TBkPGridCell* cell = Cells(col, row);
        const long double wc = widths[size_t(col)], hj = heights[size_t(row)];
        CellText t{b.L + (penWidth + 5) + xs[size_t(col)] + fl,
                   b.T + (penWidth + 3) + ys[size_t(row)] + ft,
                   TAlignment::taLeftJustify,
                   classlib::TA_LEFT,
                   {}};
        // Computed before the alignment moves the position, because the cell's limits do not
        // depend on it. With a pen of 1 the clip starts 6 units inside the cell and ends 6 units
        // before its right side.
        t.clip = classlib::TRect(p.XPos(t.x), p.YPos(t.y), p.XPos(t.x - 2 * (penWidth + 5) + wc),
                                 p.YPos(t.y - 2 * (penWidth + 3) + hj));
        // A cell without an alignment of its own takes the grid's, and if that has none either the
        // text stays at the left.
        switch (cell->HorizAlignment != haNone ? cell->HorizAlignment : cellHoriz_) {
        case haNone:
        case haLeft:
            break;
        case haCenter:
            t.alignment = TAlignment::taCenter;
            t.align = classlib::TA_CENTER;
            t.x += (wc - 2 * (penWidth + 5)) / 2;
            break;
        case haRight:
            t.alignment = TAlignment::taRightJustify;
            t.align = classlib::TA_RIGHT;
            t.x += wc - 2 * (penWidth + 5);
            // Slanted letters lean over the right edge and would be cut there, so the text is
            // moved in by the width of a space.
            if ((font.Style() & classlib::fsItalic))
                t.x -= parentReport_->TextWidth(font, " ");
            break;
        }
        const long double h = parentReport_->TextHeight(font, "Yy");
        switch (cell->VertAlignment != vaNone ? cell->VertAlignment : cellVert_) {
        case vaCenter:
            // The spare height is in device units, so the division by YFactor brings it back to
            // native ones. A clip 100 high, a text of 40 and a factor of 2 give 15 here and 30 at
            // the bottom.
            t.y += (t.clip.Bottom - t.clip.Top - h) / (2 * p.YFactor());
            break;
        case vaBottom:
            t.y += (t.clip.Bottom - t.clip.Top - h) / p.YFactor();
            break;
        default:
            break;
        }
        return t;
    };
    if (filter) {
        // Exporting: the background as a shape and each cell's text, placed and cut at its cell
        // as on the page.
        if (!Transparent()) {
            // What lay under the table is hidden, then its colour drawn.
            filter->AcceptCover(o);
            TBkShapeRequest request;
            request.BrushColor = brush_.Color();
            // No outline on the background; the frame is handed over separately below.
            request.PenClear = true;
            request.Width = o.Width();
            request.Height = o.Height();
            std::unique_ptr<TBkShape> shape = BkMakeCarrierShape(request);
            filter->AcceptGraphic(o.Left, o.Top, shape.get());
        }
        for (int col = 0; col < columns_; ++col)
            for (int row = 0; row < rows_; ++row) {
                const TBkPGridCell* cell = Cells(col, row);
                if (!cell || cell->Text.empty())
                    continue;
                classlib::TFont font;
                // A copy of the font goes to the filter, so neither the grid's nor the cell's own
                // one is exposed.
                font.Assign(cell->ParentFont ? Font() : cell->Font);
                const CellText t = cellText(col, row, font, pen_.Width());
                // The position is passed in native units, the clip in device units.
                filter->ClippedTextOut(t.x, t.y, &font, cell->Brush.Color(), t.alignment,
                                       cell->Text, t.clip);
            }
        // Its frame, as every framed printable hands it.
        if (p.Canvas() && !drawsOnCanvas(*this))
            paintFrameAround(*this, *p.Canvas(), o, p);
    }
    // The page part draws the frame at its end, which is why the export part leaves it out when
    // both run.
    if (drawsOnCanvas(*this)) {
        classlib::TCanvas& c = *p.Canvas();
        const int bkMode = c.SetBkMode(Transparent() ? classlib::TRANSPARENT : classlib::OPAQUE);
        c.SetBrush(brush_);
        c.SetPen(pen_);
        if (!Transparent()) {
            // The whole box is filled with the grid's brush first, so strips that the cells do not
            // reach, such as those beside the frame lines, have a colour too.
            c.FillRect(o);
            for (int col = 0; col < columns_; ++col)
                for (int row = 0; row < rows_; ++row) {
                    c.SetBrush(Cells(col, row)->Brush);
                    c.FillRect(classlib::TRect(p.XPos(b.L + xs[size_t(col)] + fl),
                                               p.YPos(b.T + ys[size_t(row)] + ft),
                                               p.XPos(b.L + xs[size_t(col) + 1] + fl),
                                               p.YPos(b.T + ys[size_t(row) + 1] + ft)));
                }
            c.SetBrush(brush_);
        }
        // Draws the lines between rows; the outer edges belong to the frame. The line under the
        // first row can be switched off by itself.
        for (int row = 1; row < rows_; ++row) {
            if (row == 1 && !drawFirstRowLine_)
                continue;
            const int y = p.YPos(b.T + ys[size_t(row)] + ft);
            // With a joined first column the lines begin at its right side, so that the column
            // looks like one tall cell.
            c.MoveTo(firstColumnJoined_ ? p.XPos(b.L + widths[0] + fl) : p.XPos(b.L), y);
            c.LineTo(p.XPos(b.L + b.W), y);
        }
        for (int col = 1; col < columns_; ++col) {
            const int x = p.XPos(b.L + xs[size_t(col)] + fl);
            // The same for a joined first row: the vertical lines begin below it.
            c.MoveTo(x, firstRowJoined_ ? p.YPos(b.T + heights[0] + ft) : p.YPos(b.T));
            c.LineTo(x, p.YPos(b.T + b.H));
        }
        const int penWidth = c.Pen().Width();
        for (int col = 0; col < columns_; ++col)
            for (int row = 0; row < rows_; ++row) {
                TBkPGridCell* cell = Cells(col, row);
                if (cell->Text.empty())
                    continue;
                classlib::TFont& font = cell->ParentFont ? Font() : cell->Font;
                const CellText t = cellText(col, row, font, penWidth);
                c.SetBrush(cell->Brush);
                c.Font().Assign(font);
                // With these alignments the x position means the middle or the right end of the
                // text, as cellText worked it out. The previous setting returns after each text
                // because the canvas is shared with other controls.
                const uint32_t previous = c.SetTextAlign(t.align);
                c.TextRect(t.clip, p.XPos(t.x), p.YPos(t.y), cell->Text);
                c.SetTextAlign(previous);
            }
        c.SetBkMode(bkMode);
        paintFrameAround(*this, c, o, p);
    }
}

void TBkPGrid::Paint() {
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    c.SetPen(pen_);
    c.SetBrush(brush_);
    if (columns_ > 0 && rows_ > 0) {
        // On the screen the sizes are whole pixels already, so the casts to int below lose
        // nothing.
        const std::vector<long double> widths = ColumnWidths(false);
        const std::vector<long double> heights = RowHeights(false);
        const int fw = Frame()->Width();
        const int fl = Frame()->DrawLeft() ? fw : 0;
        const int ft = Frame()->DrawTop() ? fw : 0;
        std::vector<int> xs{0}, ys{0};
        for (long double w : widths)
            xs.push_back(xs.back() + static_cast<int>(w));
        for (long double h : heights)
            ys.push_back(ys.back() + static_cast<int>(h));
        if (!Transparent())
            for (int col = 0; col < columns_; ++col)
                for (int row = 0; row < rows_; ++row) {
                    c.SetBrush(Cells(col, row)->Brush);
                    // Neighbouring cells share the same edge value, so their colours meet without
                    // a gap.
                    c.FillRect(classlib::TRect(xs[size_t(col)] + fl, ys[size_t(row)] + ft,
                                               xs[size_t(col) + 1] + fl, ys[size_t(row) + 1] + ft));
                }
        for (int row = 1; row < rows_; ++row) {
            if (row == 1 && !drawFirstRowLine_)
                continue;
            c.MoveTo(firstColumnJoined_ ? xs[1] + fl : 0, ys[size_t(row)] + ft);
            c.LineTo(Width(), ys[size_t(row)] + ft);
        }
        for (int col = 1; col < columns_; ++col) {
            c.MoveTo(xs[size_t(col)] + fl, firstRowJoined_ ? ys[1] + ft : 0);
            c.LineTo(xs[size_t(col)] + fl, Height());
        }
    }
    PaintCorners(c);
    paintDesignFrame(*this, c);
}

// ---------------------------------------------------------------- TBkPShape

void TBkPShape::SetPShape(TBkPShapeType value) {
    pshape_ = value;
    // The kinds up to bkpsRightAndLeft are turned into the report shape's by their number, so both
    // enumerations must keep the same order up to there. Later kinds have no counterpart and are
    // drawn here.
    if (value <= bkpsRightAndLeft)
        SetShape(static_cast<TBkShapeType>(value));
    Redraw();
}

void TBkPShape::Print(int ofsX, int ofsY) {
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    if (pshape_ <= bkpsRightAndLeft) {
        // The report shape's kinds print as a report shape does, to the page and the writers.
        SetShape(static_cast<TBkShapeType>(pshape_));
        TBkShape::Print(ofsX, ofsY);
        return;
    }
    const bool onCanvas = drawsOnCanvas(*this);
    TBkExportFilter* filter = exportingTo(*this);
    if (!onCanvas && !filter)
        return;
    const NativeBox b = nativeBox(*this, ofsX, ofsY);
    if (filter)
        handDrawing(*this, *filter, outputOf(*printer_, b),
                    [&](classlib::TCanvas& c) { drawShape(c, b); });
    if (onCanvas)
        drawShape(*printer_->Canvas(), b);
}

// Draws the kinds the report shape does not know, into a page or a recording alike.
void TBkPShape::drawShape(classlib::TCanvas& c, const NativeBox& b) {
    TBkPrinter& p = *printer_;
    const int l = p.XPos(b.L), t = p.YPos(b.T), r = p.XPos(b.L + b.W), bt = p.YPos(b.T + b.H);
    c.SetBrush(*Brush());
    c.SetPen(*Pen());
    switch (pshape_) {
    case bkpsDownLine:
        c.MoveTo(l, t);
        c.LineTo(r, bt);
        break;
    case bkpsUpLine:
        c.MoveTo(l, bt);
        c.LineTo(r, t);
        break;
    case bkpsTriangle1:
        // Each triangle is the box without one corner: here the bottom right, then the bottom
        // left, the top right and the top left.
        c.Polygon({{l, t}, {r, t}, {l, bt}});
        break;
    case bkpsTriangle2:
        c.Polygon({{l, t}, {r, t}, {r, bt}});
        break;
    case bkpsTriangle3:
        c.Polygon({{l, t}, {r, bt}, {l, bt}});
        break;
    case bkpsTriangle4:
        c.Polygon({{r, t}, {r, bt}, {l, bt}});
        break;
    default:
        break;
    }
    paintFrameAround(*this, c, classlib::TRect(l, t, r, bt), p);
}

void TBkPShape::Paint() {
    if (pshape_ <= bkpsRightAndLeft) {
        SetShape(static_cast<TBkShapeType>(pshape_));
        TBkShape::Paint();
        return;
    }
    if (isPrinting_)
        return;
    classlib::TCanvas& c = Canvas();
    // The last pixel inside the control is one less than its size; a line drawn to the full size
    // would fall outside.
    const int w = Width() - 1, h = Height() - 1;
    // The fill changes the canvas brush, so the control's own pen and brush are set after it.
    if (!Transparent()) {
        c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        c.Brush().SetColor(classlib::clWhite);
        c.FillRect(classlib::TRect(0, 0, Width(), Height()));
    }
    PaintCorners(c);
    c.SetPen(*Pen());
    c.SetBrush(*Brush());
    switch (pshape_) {
    case bkpsDownLine:
        c.MoveTo(0, 0);
        c.LineTo(w, h);
        break;
    case bkpsUpLine:
        c.MoveTo(0, h);
        c.LineTo(w, 0);
        break;
    case bkpsTriangle1:
        c.Polygon({{0, 0}, {w, 0}, {0, h}});
        break;
    case bkpsTriangle2:
        c.Polygon({{0, 0}, {w, 0}, {w, h}});
        break;
    case bkpsTriangle3:
        c.Polygon({{0, 0}, {w, h}, {0, h}});
        break;
    case bkpsTriangle4:
        c.Polygon({{w, 0}, {0, h}, {w, h}});
        break;
    default:
        break;
    }
    paintDesignFrame(*this, c);
}

// ---------------------------------------------------------------- TBkPDBImage

std::unique_ptr<classlib::TPicture> TBkPDBImage::pictureFromFile() {
    // The result is never null: a missing field, a missing file or an unreadable one gives an
    // empty picture, so callers test Empty.
    auto picture = std::make_unique<classlib::TPicture>();
    try {
        classlib::TField* field = DataSet() ? DataSet()->FindField(DataField()) : nullptr;
        if (!field)
            return picture;
        // The field's text is a file name. A relative one counts from the current directory, and
        // one without an extension gets ".BMP", so "logo" is looked for as "logo.BMP".
        QFileInfo info(platform::fromAnsi(field->AsString()));
        QString path = info.absoluteFilePath();
        if (info.suffix().isEmpty())
            path += ".BMP";
        if (QFileInfo::exists(path))
            picture->LoadFromFile(path);
    } catch (const std::exception&) {
        // An unreadable picture file draws as no picture.
    }
    return picture;
}

void TBkPDBImage::LoadFieldPicture() {
    try {
        classlib::TField* field = DataSet() ? DataSet()->FindField(DataField()) : nullptr;
        if (field && field->IsBlob()) {
            // When the field yields no picture, the one already held stays in place.
            if (std::unique_ptr<classlib::TPicture> p = TBkPictureOut::FromField(field))
                Picture()->Assign(*p);
            return;
        }
        std::unique_ptr<classlib::TPicture> p = pictureFromFile();
        // An empty result does not replace the current picture either.
        if (!p->Empty())
            Picture()->Assign(*p);
    } catch (const std::exception&) {
    }
}

void TBkPDBImage::Print(int ofsX, int ofsY) {
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    const bool linked = !DataField().empty() && DataSet();
    classlib::TField* field = nullptr;
    try {
        field = linked ? DataSet()->FindField(DataField()) : nullptr;
    } catch (const std::exception&) {
    }
    // Outside the guard: what an export filter refuses (a full disk) ends the export.
    if (field && field->IsBlob()) {
        // Pictures stored in the field itself are printed by the base class; the code below is for
        // fields that hold a file name.
        TBkDBImage::Print(ofsX, ofsY);
        return;
    }
    if (printer_ && printer_->Canvas() && linked && IsEnabled()) {
        classlib::TCanvas& c = *printer_->Canvas();
        c.Brush().SetStyle(classlib::TBrushStyle::bsSolid);
        c.Brush().SetColor(Color());
        std::unique_ptr<classlib::TPicture> picture = pictureFromFile();
        const classlib::TRect o = outputOf(*printer_, nativeBox(*this, ofsX, ofsY));
        const classlib::TGraphic* g = picture->Graphic();
        // Stretching fills the whole box, with the control's colour when there is no picture.
        // Without stretching a missing picture leaves the page as it is.
        if (Stretch()) {
            if (picture->Empty())
                c.FillRect(o);
            else
                TBkPictureOut::Draw(c, o, *g);
        } else if (!picture->Empty()) {
            c.SelectClipRgn(nullptr);
            // A picture of natural size can be larger than the control, so it is cut at the box;
            // the clip is removed after drawing so that later controls are not cut.
            c.IntersectClipRect(o);
            classlib::TRect to = TBkPictureOut::NaturalRect(*g, o.Left, o.Top, printer_->XFactor(),
                                                            printer_->YFactor());
            if (Center()) {
                using P = TBkPrintableSize;
                // Half of the spare room on each side. For a picture larger than the box this is
                // negative, as with (200 - 300) / 2 = -50, so it hangs over evenly and the clip
                // cuts both sides.
                const int dx = (printer_->XSize(Size()->GetValue(P::ixWidth)) - to.Width()) / 2;
                const int dy = (printer_->YSize(Size()->GetValue(P::ixHeight)) - to.Height()) / 2;
                to = classlib::TRect(to.Left + dx, to.Top + dy, to.Right + dx, to.Bottom + dy);
            }
            c.StretchDraw(to, *g);
            c.SelectClipRgn(nullptr);
        }
    }
    TBkDBImage::Print(ofsX, ofsY);
}

// ---------------------------------------------------------------- TBkPMemo

std::string BkMergeEmbedded(const std::string& source,
                            const std::function<std::string(const std::string&)>& evaluate) {
    // Replaces what stands between two "%%" marks by its value. In "Total %%Sum(A)%% net" the mark
    // is found at 6 and removed, the next one then lies at 12, and with the value 5 the line reads
    // "Total 5 net".
    std::string line = source;
    // Positions are full string indexes: markers past character 255 are reached too.
    size_t from = 0;
    for (;;) {
        const size_t start = line.find("%%", from);
        if (start == std::string::npos)
            return line;
        line.erase(start, 2);
        // Searched after the first mark is gone, so start is already the expression's first
        // character. Without a closing mark the rest of the line is the expression.
        size_t end = line.find("%%", start);
        if (end != std::string::npos)
            line.erase(end, 2);
        else
            end = line.size();
        const std::string value = evaluate(line.substr(start, end - start));
        line.replace(start, end - start, value);
        // Goes on behind the inserted value, so a "%%" inside a result is not evaluated and the
        // loop comes to an end.
        from = start + value.size();
    }
}

void BkApplyDelMarkers(std::vector<std::string>& lines) {
    // First removes lines that hold nothing but the marker, apart from spaces and tabs. Going
    // backwards keeps the indexes of the lines still to be tested valid.
    for (size_t i = lines.size(); i-- > 0;) {
        const std::string& s = lines[i];
        const size_t first = s.find_first_not_of(" \t");
        const size_t last = s.find_last_not_of(" \t");
        if (first != std::string::npos && s.substr(first, last - first + 1) == "%DEL")
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // In the lines that remain the marker is cut out and the line kept: "abc%DEL" becomes "abc".
    // Run before the first pass, this would leave empty lines where lines should vanish.
    for (std::string& s : lines)
        for (size_t at = s.find("%DEL"); at != std::string::npos; at = s.find("%DEL", at))
            s.erase(at, 4);
}

void TBkPMemo::Print(int ofsX, int ofsY) {
    TBkBandFollowing following(*this, fixBottom_, stretchWithBand_, ofsY);
    classlib::TStringList copy;
    // The templates are saved because the print works on lines_ itself.
    copy.Assign(lines_);
    std::vector<std::string> lines;
    for (int i = 0; i < lines_.Count(); ++i)
        lines.push_back(BkMergeEmbedded(lines_.Strings(i), [this](const std::string& e) {
            return BkExpressionString(parentReport_, e);
        }));
    // Applied after merging, so an expression can remove its own line by giving the marker as its
    // value.
    BkApplyDelMarkers(lines);
    classlib::TStringList merged;
    for (const std::string& s : lines)
        merged.Add(s);
    SetLines(&merged);
    // The lines are what is to be printed, so a caption must not stand in their place.
    caption_.clear();
    TBkMemo::Print(ofsX, ofsY);
    // Puts the templates back, so the next print evaluates the expressions again and does not
    // repeat the values of this one.
    SetLines(&copy);
    caption_.clear();
}

} // namespace report
