/*
 * Turns a column's alignment, wrapping and reading order into text layout flags, then paints or
 * measures a cell's text with them. Drawing and measuring both go through PrepareDrawText, so a
 * measured size follows the painted layout except for ellipses. The canvas, rectangle and text
 * must be loaded into the fields first, since they are used here without a check. The interaction
 * side has empty handlers for subclasses to override and passes change and expand requests to
 * optional callbacks.
 */
#include "grid/engine/display/column_display.h"

#include "classlib/format/number_format.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/engine/columns/column.h"

namespace grid {

// ---- TColumnDisplay -----------------------------------------------------------------------------

TRect TColumnDisplay::GetTextRect() {
    return TCalcProvider::ResizeRect(ClientRect, 2, 0, -2, 0);
}

void TColumnDisplay::PrepareDrawText(const std::u16string& text, TRect& rect, uint32_t& flags,
                                     bool forDrawing) {
    using namespace classlib;
    // Cell text is data, so an ampersand must show as itself and not underline the character after
    // it.
    flags = DT_NOPREFIX;
    if (Column->BiDiMode() != TBiDiMode::bdLeftToRight)
        flags |= DT_RTLREADING;
    switch (Column->Alignment()) {
    case TAlignment::taRightJustify:
        flags |= DT_RIGHT;
        break;
    case TAlignment::taCenter:
        flags |= DT_CENTER;
        break;
    default:
        flags |= DT_LEFT;
        break;
    }
    switch (Column->VerticalAlignment()) {
    case TVerticalAlignment::taAlignBottom:
        flags |= DT_BOTTOM;
        break;
    case TVerticalAlignment::taVerticalCenter:
        flags |= DT_VCENTER;
        break;
    default:
        flags |= DT_TOP;
        break;
    }
    switch (Column->WrapKind()) {
    case TWrapKind::wkEllipsis:
        // An ellipsis would shorten the text to fit, so measuring leaves it out to learn the full
        // width.
        if (forDrawing)
            flags |= DT_END_ELLIPSIS;
        break;
    case TWrapKind::wkPathEllipsis:
        if (forDrawing)
            flags |= DT_PATH_ELLIPSIS;
        break;
    case TWrapKind::wkWordWrap:
        flags |= DT_WORDBREAK;
        break;
    default:
        break;
    }
    // A doMultiLine column without word wrap still breaks at the line ends in its text. For a
    // single line the vertical flags are enough, and the rectangle stays as it is.
    if (Column->WrapKind() != TWrapKind::wkWordWrap &&
        !Column->GetDisplayOptions().testFlag(TDisplayOption::doMultiLine)) {
        flags |= DT_SINGLELINE;
        return;
    }
    // The text layout places a block of several lines at the top only.
    if (Column->VerticalAlignment() != TVerticalAlignment::taAlignTop)
        AdjustTextRect(rect, flags, text, Column->VerticalAlignment());
}

void TColumnDisplay::AdjustTextRect(TRect& rect, uint32_t& flags, const std::u16string& text,
                                    TVerticalAlignment alignment) {
    if (alignment == TVerticalAlignment::taVerticalCenter) {
        // A block taller than the rectangle has no middle that shows both its ends: it starts
        // at the top, where it is read from, and is laid out no further than what shows (a
        // cell may hold a megabyte).
        TRect measured = rect;
        // Works on a copy, as measuring rewrites the rectangle. A block 24 high in a rectangle 40
        // high moves Top down by 8.
        const int height = Canvas->MeasureTextW(text, measured, flags, rect.Height());
        if (height <= rect.Height())
            rect.Top += static_cast<int>(classlib::Round((rect.Height() - height) / 2.0));
        return;
    }
    TRect measured = rect;
    Canvas->DrawTextW(text, measured, flags | classlib::DT_CALCRECT);
    // The block's last line stays at the bottom edge: with Bottom 50 and a block 70 high, Top
    // becomes -20 and the first lines fall above the cell.
    if (alignment == TVerticalAlignment::taAlignBottom)
        rect.Top = rect.Bottom - measured.Height();
}

void TColumnDisplay::DrawTextRect(const std::u16string& text, const TRect& rect) {
    // A solid brush would paint a box behind the letters and cover the cell's background. The
    // brush is left solid afterwards, whatever its style was before.
    Canvas->Brush().SetStyle(classlib::TBrushStyle::bsClear);
    TRect r = rect;
    uint32_t flags = 0;
    PrepareDrawText(text, r, flags, true);
    Canvas->DrawTextW(text, r, flags);
    Canvas->Brush().SetStyle(classlib::TBrushStyle::bsSolid);
}

void TColumnDisplay::DrawHintMark() {
    Canvas->Pen().SetColor(classlib::clRed);
    Canvas->Brush().SetColor(classlib::clRed);
    const TRect& r = ClientRect;
    Canvas->Polygon({{r.Right - 5, r.Top}, {r.Right - 1, r.Top}, {r.Right - 1, r.Top + 4}});
}

int TColumnDisplay::GetContentHeight() {
    return 0;
}

int TColumnDisplay::GetContentWidth() {
    return GetTextSize().cx;
}

// The rectangle passed in comes back as the measured extent. A WidthLimit of 0 is a real limit;
// only negative values measure the text whole.
TSize TColumnDisplay::GetTextSize() {
    TRect r = GetTextRect();
    uint32_t flags = 0;
    PrepareDrawText(AsString, r, flags, false);
    if (WidthLimit >= 0)
        Canvas->MeasureTextWidthW(AsString, r, flags | classlib::DT_NOCLIP, WidthLimit);
    else
        Canvas->DrawTextW(AsString, r, flags | classlib::DT_CALCRECT | classlib::DT_NOCLIP);
    return TSize{r.Width(), r.Height()};
}

void TColumnDisplay::PaintBackground(TColor color, bool fill) {
    Canvas->Brush().SetColor(color);
    if (fill)
        Canvas->FillRect(ClientRect);
    else
        Canvas->FrameRect(ClientRect);
}

// ---- TColumnPlay --------------------------------------------------------------------------------

void TColumnPlay::KeyPress(char16_t&) {}

void TColumnPlay::MouseDown(TMouseButton, TShiftState, int, int) {}

void TColumnPlay::MouseLeave() {}

void TColumnPlay::MouseMove(TShiftState, int, int) {}

void TColumnPlay::MouseUp(TMouseButton, TShiftState, int, int) {}

void TColumnPlay::Show() {
    TColumnDisplay* display = Column->Display();
    AsBoolean = display->AsBoolean;
    display->Paint();
}

void TColumnPlay::DoChange() {
    if (OnChange)
        OnChange(this);
}

void TColumnPlay::DoExpand() {
    if (OnExpand)
        OnExpand(this);
}

} // namespace grid
