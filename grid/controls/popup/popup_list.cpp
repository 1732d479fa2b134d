/*
 * Shows the rows of a string list in a drop-down window and hands the clicked row to the edit as
 * text. Popup sets up the scroll bar and brings the current row into view before the window
 * appears; Paint then draws downwards from the bar's position. That position is the shared scroll
 * state: painting, invalidating and hit testing all start from it and the fixed row height, so a
 * change to one of these calculations has to be matched in the others. The font popup replaces
 * only the drawing of a single row.
 */
#include "grid/controls/popup/popup_list.h"

#include "classlib/format/number_format.h"
#include "grid/controls/base/draw_providers.h"
#include "platform/text_codec.h"

#include <QPointer>
#include <cmath>

namespace grid {

using namespace classlib;

// Only the first '=' splits the row: "a=b=c" has the value "b=c", and "a=" has an empty one.
std::string RowValue(const std::string& row) {
    const size_t eq = row.find('=');
    return eq == std::string::npos ? row : row.substr(eq + 1);
}

std::string RowName(const std::string& row) {
    const size_t eq = row.find('=');
    return eq == std::string::npos ? std::string() : row.substr(0, eq);
}

// ---- TVlPopupList ------------------------------------------------------------------------------

TVlPopupList::TVlPopupList(TVlPopupEdit* edit) : TVlPopupControl(edit) {
    setUp();
}

TVlPopupList::TVlPopupList(TComponent* owner) : TVlPopupControl(owner) {
    setUp();
}

void TVlPopupList::setUp() {
    SetBounds(Left(), Top(), 80, 50);
}

void TVlPopupList::CreateWnd() {
    TVlPopupControl::CreateWnd();
    VertScrollBar()->SetVisible(false);
}

int TVlPopupList::GetItemCount() const {
    return items_ ? items_->Count() : 0;
}

// Rounds down, so a partly visible row does not count: a control height of 50 with 16-pixel rows
// gives 3.
int TVlPopupList::GetVisibleCount() const {
    return GetControlHeight() / itemHeight_;
}

// The first row in view at the far end of the scroll: 20 rows with 8 fitting give 12, which shows
// rows 12 to 19.
int TVlPopupList::GetVertScrollMax() const {
    return GetItemCount() - GetVisibleCount();
}

// In pixels, negative when the position grows: from 3 to 5 with 16-pixel rows is (3 - 5) * 16 =
// -32.
int TVlPopupList::GetVertOffset(int oldPosition, int newPosition) {
    return (oldPosition - newPosition) * itemHeight_;
}

void TVlPopupList::SetItemIndex(int value) {
    itemIndex_ = value;
    TVlVertScrollBar& bar = *VertScrollBar();
    const int position = bar.Position();
    // Moves the bar by the least that brings the row in. With 8 rows fitting and position 0, row
    // 10 moves it by 10 - 8 - 0 + 1 = 3 and becomes the last row in view; a row above the view
    // becomes the first one instead.
    if (value >= GetVisibleCount() + position)
        bar.MoveBy(value - GetVisibleCount() - position + 1);
    else if (value < position)
        bar.MoveBy(value - position);
    SetHoverIndex(value);
}

void TVlPopupList::SetHoverIndex(int value) {
    previousHover_ = hoverIndex_;
    hoverIndex_ = value;
    if (previousHover_ != hoverIndex_) {
        RefreshItem(previousHover_);
        RefreshItem(hoverIndex_);
    }
}

void TVlPopupList::RefreshItem(int index) {
    // Row 5 at scroll position 3 with 16-pixel rows covers y 34 to 50. The 2 is the top border
    // that rowAt takes off again.
    const int top = (index - VertScrollBar()->Position()) * itemHeight_ + 2;
    const TRect r(2, top, GetControlWidth() + 2, top + itemHeight_);
    InvalidateRect(&r);
}

std::string TVlPopupList::GetValueFromIndex(int index) const {
    if (index < 0 || !items_)
        return std::string();
    return RowValue(items_->Strings(index));
}

void TVlPopupList::Popup(int x, int y) {
    // The window is made first: its making hides the bar.
    HandleNeeded();
    TVlVertScrollBar& bar = *VertScrollBar();
    bar.SetMax(GetVertScrollMax());
    // The bar depends on DropDownCount, not on how many rows the current height holds.
    bar.SetVisible(dropDownCount_ < GetItemCount());
    bar.SetPageSize(0);
    if (GetItemCount() > 0) {
        const int size = bar.GetButtonSize();
        bar.SetBounds(ClientWidth() - size - 2, 2, size, ClientHeight() - 4);
        // The page takes the same share of the bar's inner height as the visible rows have of the
        // list: 8 of 20 rows is 40 percent, so an inner height of 100 gives 40. The division
        // relies on the count being above zero here.
        const double share = static_cast<double>(GetVisibleCount()) / GetItemCount() * 100;
        bar.SetPageSize(static_cast<int>(std::nearbyint(bar.GetInnerHeight() * share / 100)));
    }
    // The edit's row was scrolled to before the range was known: it opens in view.
    if (itemIndex_ >= 0 && itemIndex_ < GetItemCount())
        SetItemIndex(itemIndex_);
    TVlPopupControl::Popup(x, y);
}

void TVlPopupList::Paint() {
    TVlPopupControl::Paint();
    TCanvas& canvas = Canvas();
    canvas.SetFont(Font());
    const TRect control = GetControlRect();
    SetVertScrollRect(control);
    int y = control.Top;
    for (int i = VertScrollBar()->Position(); i < GetItemCount(); ++i) {
        const TRect row(control.Left, y, control.Left + GetControlWidth(), y + itemHeight_);
        TVlItemState state = 0;
        if (i == hoverIndex_) {
            state = isSelected;
            canvas.Brush().SetColor(selectionColor_);
            canvas.Font().SetColor(highlightTextColor_);
        } else {
            canvas.Brush().SetColor(dropDownColor_);
            canvas.Font().SetColor(clWindowText);
        }
        // doNormal never reaches OnDrawItem, doBackgroundOnly leaves the content to it, and
        // doCustom lets it draw over the default row. With doCustomOnly not even the background is
        // filled, so the handler has to cover the whole row itself.
        switch (drawingOptions_) {
        case TDrawingOptions::doNormal:
            canvas.FillRect(row);
            DrawItem(i, row);
            break;
        case TDrawingOptions::doBackgroundOnly:
            canvas.FillRect(row);
            DoDrawItem(i, row, state);
            break;
        case TDrawingOptions::doCustom:
            canvas.FillRect(row);
            DrawItem(i, row);
            DoDrawItem(i, row, state);
            break;
        case TDrawingOptions::doCustomOnly:
            DoDrawItem(i, row, state);
            break;
        }
        y += itemHeight_;
        // Tested after the drawing, so a row cut off by the bottom edge is still painted.
        if (y > GetControlHeight())
            break;
    }
    if (y < control.Bottom) {
        canvas.Brush().SetColor(dropDownColor_);
        canvas.FillRect(TRect(control.Left, y, control.Right, control.Bottom));
    }
}

void TVlPopupList::DrawItem(int index, const TRect& rect) {
    TCanvas& canvas = Canvas();
    int x = rect.Left + 2;
    if (showImages_ && images_) {
        const int y = itemHeight_ / 2 + rect.Top - images_->Height() / 2;
        // A row beyond the last image still gets the indent below, which keeps the texts aligned.
        if (index < images_->Count())
            images_->Draw(canvas, x, y, index, true);
        x = images_->Width() + rect.Left + 5;
    }
    const std::string& line = items_->Strings(index);
    std::string text;
    switch (displayMode_) {
    case TItemsDisplayMode::dmDefault:
        text = line;
        break;
    case TItemsDisplayMode::dmNameList:
        text = RowName(line);
        break;
    case TItemsDisplayMode::dmValueList:
        text = GetValueFromIndex(index);
        break;
    case TItemsDisplayMode::dmIndentList: {
        text = GetValueFromIndex(index);
        // A name that is no number indents nothing (painting must not fail on a row).
        int level = 0;
        // A row "2=Name" starts 20 pixels further right.
        if (TryStrToInt(RowName(line), level))
            x += level * 10;
        break;
    }
    }
    TGraphicsProvider::DrawTextRect(canvas, TRect(x, rect.Top, rect.Right, rect.Bottom),
                                    TAlignment::taLeftJustify, platform::ansiToWide(text),
                                    TBiDiMode::bdLeftToRight);
}

void TVlPopupList::DoDrawItem(int index, const TRect& rect, TVlItemState state) {
    if (OnDrawItem)
        OnDrawItem(this, index, rect, state);
}

int TVlPopupList::rowAt(int y) const {
    return (y - 2) / itemHeight_ + VertScrollBar()->Position();
}

void TVlPopupList::MouseMove(TShiftState shift, int x, int y) {
    QPointer<TVlPopupList> alive(this);
    TVlPopupControl::MouseMove(shift, x, y);
    if (!alive)
        return;
    // While the thumb is being dragged the highlight stays put, even if the pointer crosses the
    // rows.
    if (PtInRect(GetControlRect(), TPoint(x, y)) && !VertScrollBar()->GetThumbMoving())
        SetHoverIndex(rowAt(y));
}

void TVlPopupList::AcquireValue(int x, int y) {
    if (!PtInRect(GetControlRect(), TPoint(x, y)))
        return;
    itemIndex_ = rowAt(y);
    // The whole row goes out, name and '=' included, whatever DisplayMode shows.
    if (itemIndex_ >= 0 && itemIndex_ < GetItemCount())
        DoInput(items_->Strings(itemIndex_));
}

// ---- TFontPopup --------------------------------------------------------------------------------

void TFontPopup::DrawItem(int index, const TRect& rect) {
    TCanvas& canvas = Canvas();
    // Paint sets the canvas font once before its loop, so size and name are both set for each row;
    // otherwise a row would take over those of the row above. The text colour is the one Paint
    // chose.
    canvas.Font().SetSize(ItemHeight() - 8);
    const std::string& name = Items()->Strings(index);
    canvas.Font().SetNameW(platform::ansiToWide(name));
    TGraphicsProvider::DrawTextRect(canvas, TRect(2, rect.Top, rect.Right, rect.Bottom),
                                    TAlignment::taLeftJustify, platform::ansiToWide(name),
                                    TBiDiMode::bdLeftToRight);
}

} // namespace grid
