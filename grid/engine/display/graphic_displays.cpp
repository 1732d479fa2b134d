/*
 * Paints tree, markup, image, picture and hyperlink cells, and handles the mouse and keys for
 * those that react to them. Each painter casts Column to the column class it needs and leaves out
 * what depends on it when the cast fails. The expand button and the link area are worked out once
 * for painting and again for hit testing, so a change to one side must be matched on the other.
 * Painters work from ClientRect, while the tree and hyperlink hit tests count from the cell's own
 * corner.
 */
#include "grid/engine/display/graphic_displays.h"

#include "classlib/controls/cursors.h"
#include "classlib/graphics/graphic.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/markup.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/graphic_columns.h"

#include <algorithm>
#include <cmath>

namespace grid {

namespace {

// The right and bottom edges are outside, so a 9-pixel box starting at 5 takes 5 to 13.
bool inside(const TRect& r, int x, int y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

} // namespace

// ---- tree ---------------------------------------------------------------------------------------

int TTreeColumnDisplay::GetIndent() const {
    return Level * kTreeIndent;
}

// The inherited measuring and drawing both ask for this rectangle, so the text wraps and aligns in
// the space left beside the button.
TRect TTreeColumnDisplay::GetTextRect() {
    TRect r = TColumnDisplay::GetTextRect();
    r.Left += GetIndent() + kTreeButtonSpace;
    return r;
}

// The inherited width covers the text alone, so the space that GetTextRect takes off on the left
// is added back.
int TTreeColumnDisplay::GetContentWidth() {
    return TColumnDisplay::GetContentWidth() + GetIndent() + kTreeButtonSpace;
}

// For a rectangle with Top 100 and height 20, the box starts at 100 + 10 - 5 = 105 and its last
// row is 113.
TRect TTreeColumnDisplay::GetButtonRect(const TRect& rect, int level) {
    const int left = rect.Left + level * kTreeIndent + 2;
    const int top = rect.Top + rect.Height() / 2 - 5;
    return TRect{left, top, left + 9, top + 9};
}

void TTreeColumnDisplay::DrawLines() {
    const TRect& c = ClientRect;
    // The button starts 2 pixels into its level and is 9 wide, so an offset of 6 is its middle
    // column.
    const auto x = [&](int level) { return level * kTreeIndent + c.Left + 6; };
    const int mid = static_cast<int>(std::lround(c.Top + c.Height() / 2.0));
    const bool children = ChildCount > 0;
    const auto line = [&](int lx, int top, int bottom) {
        Canvas->MoveTo(lx, top);
        Canvas->LineTo(lx, bottom);
    };
    Canvas->Pen().SetColor(classlib::clGrayText);
    // Nothing follows a last sibling, so its line comes down from the row above and stops at the
    // middle, or at the button's top edge if there is one.
    if (LastSibling && !FirstRow)
        line(x(Level), c.Top, children ? mid - 4 : mid);
    if (ParentRowProc) {
        int row = Row;
        // Works from the row's own level towards the root. The call rewrites both arguments: row
        // is carried on to the next lower level, and a negative sibling means no line at this one.
        // A negative row ends the loop.
        for (int l = Level; l >= 0 && row >= 0; --l) {
            int sibling = -1;
            ParentRowProc(row, sibling);
            if (sibling < 0)
                continue;
            // The line is split to leave the button free. With Top 100 and height 20, mid is 110:
            // the upper part ends at 106 and the lower one starts at 114, just below the box.
            if (l == Level && children) {
                if (!FirstRow)
                    line(x(l), c.Top, mid - 4);
                if (!LastSibling)
                    line(x(l), mid + 4, c.Bottom);
            } else if (FirstRow) {
                line(x(l), mid, Canvas->ClipRect().Bottom);
            } else {
                line(x(l), c.Top, c.Bottom);
            }
        }
    }
    // mid - 1 is the button's centre row: 109 for a box from 105 to 113. With a button, the line
    // starts at the box's right edge instead of its centre.
    Canvas->MoveTo(children ? x(Level) + 4 : x(Level), mid - 1);
    Canvas->LineTo(x(Level) + 9, mid - 1);
}

void TTreeColumnDisplay::Paint() {
    auto* column = dynamic_cast<TVlTreeColumn*>(Column);
    // Lines go first, so the button is painted over their ends.
    if (column && column->ShowLines())
        DrawLines();
    if (column && ChildCount > 0 && column->ShowButtons()) {
        const TRect box = GetButtonRect(ClientRect, Level);
        if (IsThemed()) {
            ThemeRect(Handle, *Canvas, box, u"treeview", 2, Expanded ? 2 : 1);
        } else {
            const bool highlight = Selected && column->HighlightButton();
            const TColor frame = highlight ? classlib::clHighlightText : classlib::clGrayText;
            const TColor sign = highlight ? classlib::clHighlightText : classlib::clBlack;
            Canvas->Brush().SetColor(frame);
            Canvas->FrameRect(box);
            Canvas->Pen().SetColor(sign);
            // The end point is not drawn, so the bar covers offsets 2 to 6 of the 9-pixel box,
            // centred on offset 4. The upright stroke for a collapsed row has the same length and
            // turns the minus into a plus.
            Canvas->MoveTo(box.Left + 2, box.Top + 4);
            Canvas->LineTo(box.Right - 2, box.Top + 4);
            if (!Expanded) {
                Canvas->MoveTo(box.Left + 4, box.Top + 2);
                Canvas->LineTo(box.Left + 4, box.Bottom - 2);
            }
        }
    }
    DrawTextRect(AsString, GetTextRect());
}

// Only the height of rect is used: the box is placed from the cell's own corner plus the column's
// padding, so the mouse position must count from that corner too.
TRect TTreeColumnPlay::GetButtonRect(const TRect& rect, int level) {
    const int left = level * kTreeIndent + Column->Padding() + 2;
    const int top = rect.Height() / 2 - 5;
    return TRect{left, top, left + 9, top + 9};
}

bool TTreeColumnPlay::IsExpandLock() {
    auto* column = dynamic_cast<TVlTreeColumn*>(Column);
    return column && column->ExpandLock();
}

void TTreeColumnPlay::KeyPress(char16_t& key) {
    // A locked column leaves the key untouched, so the caller goes on handling it as an ordinary
    // key.
    if (IsExpandLock())
        return;
    if (key == u'+' || key == u'-') {
        DoExpand();
        // Taken: the key would otherwise open the editor with it.
        key = 0;
    }
}

void TTreeColumnPlay::MouseUp(TMouseButton, TShiftState, int x, int y) {
    if (IsExpandLock())
        return;
    // No child count is kept here, so the OnExpand handler is also called for rows without
    // children.
    if (inside(GetButtonRect(ClientRect, Level), x, y))
        DoExpand();
}

// ---- markup -------------------------------------------------------------------------------------

std::u16string THtmlColumnDisplay::markup() const {
    auto* column = dynamic_cast<TVlHtmlColumn*>(Column);
    return column ? column->TagBefore() + AsString + column->TagAfter() : AsString;
}

TSize THtmlColumnDisplay::GetTextSize() {
    // Uses the same rectangle and indent as Paint, with the last argument false so that nothing is
    // drawn. A reported right edge of 160 in a cell starting at 100 gives a width of 60, and one
    // left of the cell gives 0.
    const THtmlInfo info =
        ProcessHTML(*Canvas, ClientRect, markup(), TPoint(0, 0), Indent(2, 1), false);
    // The renderer reports the right-most x in canvas coordinates.
    return TSize{std::max(0, info.Width - ClientRect.Left), info.Height};
}

void THtmlColumnDisplay::Paint() {
    ProcessHTML(*Canvas, ClientRect, markup(), TPoint(0, 0), Indent(2, 1), true);
}

// Lays the markup out again on each call to find the link under the point. An empty result means
// no link, or no canvas to lay out on.
std::u16string THtmlColumnPlay::linkAt(int x, int y) {
    if (!Canvas)
        return {};
    return ProcessHTML(*Canvas, ClientRect, AsString, TPoint(x, y), Indent(2, 1), false).Href;
}

void THtmlColumnPlay::MouseMove(TShiftState, int x, int y) {
    // Set on every move, so the column's cursor comes back as soon as the pointer leaves a link.
    classlib::Screen().SetCursor(linkAt(x, y).empty() ? Column->Cursor() : classlib::crHandPoint);
}

void THtmlColumnPlay::MouseUp(TMouseButton, TShiftState, int x, int y) {
    const std::u16string href = linkAt(x, y);
    if (href.empty())
        return;
    auto* column = dynamic_cast<TVlHtmlColumn*>(Column);
    if (column && column->OnClick)
        column->OnClick(this, href);
}

// ---- image --------------------------------------------------------------------------------------

int TImageColumnDisplay::GetContentWidth() {
    auto* column = dynamic_cast<TVlImageColumn*>(Column);
    return column && column->Images() ? column->Images()->Width() : 0;
}

void TImageColumnDisplay::Paint() {
    DrawImage(AsInteger);
}

void TImageColumnDisplay::DrawImage(int index) {
    auto* column = dynamic_cast<TVlImageColumn*>(Column);
    classlib::TCustomImageList* images = column ? column->Images() : nullptr;
    // An index outside the list leaves the cell without an image, so a negative value can stand
    // for none.
    if (!images || index < 0 || index >= images->Count())
        return;
    const TPoint p = TCalcProvider::PosInRect(images->Width(), images->Height(), 2, ClientRect,
                                              Column->Alignment(), Column->VerticalAlignment());
    images->Draw(*Canvas, p.X, p.Y, index, true);
}

// ---- picture ------------------------------------------------------------------------------------

void TGraphicColumnDisplay::Paint() {
    auto* column = dynamic_cast<TVlGraphicColumn*>(Column);
    if (!column)
        return;
    DrawPicture(ObjectReference, column->Margin(), column->BorderWidth(), column->Stretch());
}

void TGraphicColumnDisplay::DrawPicture(classlib::TGraphic* picture, int margin, int borderWidth,
                                        bool stretch) {
    // The margin comes off first, then the border, and the picture gets what remains.
    TRect r = TCalcProvider::ResizeRect(ClientRect, margin, margin, -margin, -margin);
    if (borderWidth > 0) {
        Canvas->Brush().SetColor(Highlighted ? classlib::clHighlightText : classlib::clBtnFace);
        // Each pass draws a one-pixel frame and steps inside it: a border of 3 in a 10 x 10
        // rectangle leaves 4 x 4. The loop stops early when no room is left.
        for (int i = 0; i < borderWidth && r.Width() > 0 && r.Height() > 0; ++i) {
            Canvas->FrameRect(r);
            r = TCalcProvider::ResizeRect(r, 1, 1, -1, -1);
        }
    }
    // Checked after the border, so a cell without a picture still shows its frame.
    if (!picture || picture->Empty() || r.Width() <= 0 || r.Height() <= 0)
        return;
    if (stretch)
        Canvas->StretchDraw(r, *picture);
    else
        DrawConstrainedPicture(r, *picture);
}

void TGraphicColumnDisplay::DrawConstrainedPicture(const TRect& rect,
                                                   const classlib::TGraphic& picture) {
    const int pw = picture.Width();
    const int ph = picture.Height();
    // Both sizes are divisors below.
    if (pw <= 0 || ph <= 0)
        return;
    const double widthRatio = static_cast<double>(rect.Width()) / pw;
    const double heightRatio = static_cast<double>(rect.Height()) / ph;
    // The smaller ratio makes both sides fit. A 200 x 50 picture in a 100 x 50 rectangle has
    // ratios 0.5 and 1, so it is drawn 100 x 25, from 13 to 38 below the top.
    const double scale = std::min(widthRatio, heightRatio);
    const int w = static_cast<int>(std::lround(pw * scale));
    const int h = static_cast<int>(std::lround(ph * scale));
    TRect target = rect;
    if (widthRatio >= heightRatio) {
        target.Left = rect.Left + rect.Width() / 2 - w / 2;
        target.Right = target.Left + w;
    } else {
        target.Top = rect.Top + rect.Height() / 2 - h / 2;
        target.Bottom = target.Top + h;
    }
    Canvas->StretchDraw(target, picture);
}

// ---- hyperlink ----------------------------------------------------------------------------------

TSize THyperlinkColumnDisplay::GetTextSize() {
    // The bare extent of AsString in the canvas's current font, with no wrapping or column layout;
    // hit testing relies on this size.
    if (AsString.empty() || !Canvas)
        return TSize{0, 0};
    return Canvas->TextExtentW(AsString);
}

void THyperlinkColumnDisplay::Paint() {
    if (auto* column = dynamic_cast<TVlHyperlinkColumn*>(Column)) {
        TColor color = Canvas->Font().Color();
        // Visited wins when a link is both visited and invalidated. Both lookups use the raw
        // AsString, not the display text that GetDrawText returns below.
        if (column->HyperlinkHasBeenVisited(AsString))
            color = column->VisitedLinkColor();
        else if (column->HyperlinkHasBeenInvalidated(AsString))
            color = column->InvalidatedLinkColor();
        if (color != Canvas->Font().Color())
            Canvas->Font().SetColor(color);
    }
    TCellInfo info;
    info.AsString = AsString;
    DrawTextRect(Column->GetDrawText(std::move(info)), GetTextRect());
}

bool THyperlinkColumnPlay::MouseIsOverHyperlink(int x, int y) {
    if (AsString.empty())
        return false;
    TColumnDisplay* display = Column->Display();
    if (!Canvas)
        return false;
    // Measured as painted: in the column's font.
    Canvas->SetFont(Column->Font());
    // Borrows the column's own painter to measure, so its Canvas and AsString, and the font of
    // this canvas, stay changed after a hit test.
    display->Canvas = Canvas;
    display->AsString = AsString;
    const TSize size = display->GetTextSize();
    return x >= 0 && y >= 0 && x < size.cx && y < size.cy;
}

void THyperlinkColumnPlay::MouseLeave() {
    // The pointer is no longer over the cell, so the default cursor is set and not the column's.
    classlib::Screen().SetCursor(classlib::crDefault);
}

void THyperlinkColumnPlay::MouseMove(TShiftState, int x, int y) {
    classlib::Screen().SetCursor(MouseIsOverHyperlink(x, y) ? classlib::crHandPoint
                                                            : Column->Cursor());
}

void THyperlinkColumnPlay::MouseUp(TMouseButton, TShiftState, int x, int y) {
    if (!MouseIsOverHyperlink(x, y))
        return;
    auto* column = dynamic_cast<TVlHyperlinkColumn*>(Column);
    if (column && column->OnClick)
        column->OnClick(this, Col, Row, AsString);
}

} // namespace grid
