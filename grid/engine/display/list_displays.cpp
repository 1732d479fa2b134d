/*
 * Paints item-list cells as an image, as text or as both. Paint passes the cell's value to the
 * column's GetDrawText for the text and then draws the image that imageIndex picks. The derived
 * painter overrides GetTextRect, which Paint calls, to move the text clear of the image. When the
 * column is not a TVlStringsColumn, both painters fall back to the inherited text painting and
 * measuring.
 */
#include "grid/engine/display/list_displays.h"

#include "grid/engine/columns/list_columns.h"
#include "platform/text_codec.h"

namespace grid {

namespace {

// The column's image list when its images are shown.
classlib::TCustomImageList* shownImages(const TVlStringsColumn& column) {
    return column.DisplayMode() == TDisplayMode::dmTextOnly ? nullptr : column.Images();
}

} // namespace

int TCustomStringsColumnDisplay::imageIndex() const {
    if (auto* combo = dynamic_cast<const TVlComboBoxColumn*>(Column))
        return combo->Items().IndexOf(platform::wideToAnsi(AsString));
    return AsInteger;
}

void TCustomStringsColumnDisplay::Paint() {
    auto* column = dynamic_cast<TVlStringsColumn*>(Column);
    if (!column) {
        TTextColumnDisplay::Paint();
        return;
    }
    if (column->DisplayMode() != TDisplayMode::dmImageOnly) {
        TCellInfo info;
        info.AsString = AsString;
        info.AsInteger = AsInteger;
        DrawTextRect(Column->GetDrawText(std::move(info)), GetTextRect());
    }
    classlib::TCustomImageList* images = shownImages(*column);
    const int index = imageIndex();
    // An index of -1, from a text that is not among the items, or one past the list's end leaves
    // the cell without an image.
    if (!images || index < 0 || index >= images->Count())
        return;
    const int top = ClientRect.Top + ClientRect.Height() / 2 - images->Height() / 2;
    images->Draw(*Canvas, ClientRect.Left + 2, top, index, true);
}

// Paint draws the image 2 pixels in from the cell's left, so a 16 pixel image moves the text 20
// pixels right of its inherited start.
TRect TStringsColumnDisplay::GetTextRect() {
    TRect r = TCustomStringsColumnDisplay::GetTextRect();
    if (auto* column = dynamic_cast<TVlStringsColumn*>(Column))
        if (classlib::TCustomImageList* images = shownImages(*column))
            r.Left += images->Width() + 4;
    return r;
}

int TStringsColumnDisplay::GetContentWidth() {
    auto* column = dynamic_cast<TVlStringsColumn*>(Column);
    if (!column)
        return TCustomStringsColumnDisplay::GetContentWidth();
    classlib::TCustomImageList* images = column->Images();
    switch (column->DisplayMode()) {
    case TDisplayMode::dmImageOnly:
        return images ? images->Width() : 0;
    case TDisplayMode::dmTextAndImage:
        if (images)
            return images->Width() + TCustomStringsColumnDisplay::GetContentWidth() + 4;
        break;
    default:
        break;
    }
    return TCustomStringsColumnDisplay::GetContentWidth();
}

} // namespace grid
