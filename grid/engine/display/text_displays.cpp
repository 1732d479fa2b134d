/*
 * Turns cell values into text on the canvas. Formatted kinds copy their value fields into a
 * TCellInfo, let the column build the string with GetDrawText, and pass it with the rectangle of
 * GetTextRect to DrawTextRect. The memo and GUID painters start from AsString instead. The colour
 * painter reuses the text painter's Paint and puts its swatch in the space its own GetTextRect
 * keeps free, so the two must change together.
 */
#include "grid/engine/display/text_displays.h"

#include "classlib/canvas/color_names.h"
#include "classlib/format/errors.h"
#include "grid/engine/columns/column.h"
#include "grid/engine/columns/virtual_columns.h"
#include "platform/text_codec.h"

namespace grid {

void TTextColumnDisplay::Paint() {
    TCellInfo info;
    info.AsString = AsString;
    DrawTextRect(Column->GetDrawText(std::move(info)), GetTextRect());
}

void TTimeColumnDisplay::Paint() {
    TCellInfo info;
    info.AsDateTime = AsDateTime;
    DrawTextRect(Column->GetDrawText(std::move(info)), GetTextRect());
}

TRect TMemoColumnDisplay::GetTextRect() {
    return TRect{ClientRect.Left + 2, ClientRect.Top + 1, ClientRect.Right - 1, ClientRect.Bottom};
}

void TMemoColumnDisplay::DrawTextRect(const std::u16string& text, const TRect& rect) {
    using namespace classlib;
    // DT_SINGLELINE is left out so that line breaks in the text show. DrawText honours DT_VCENTER
    // and DT_BOTTOM only with that flag, so vertical placement depends on the AdjustTextRect call
    // below.
    uint32_t flags = DT_NOPREFIX;
    if (Column->BiDiMode() != TBiDiMode::bdLeftToRight)
        flags |= DT_RTLREADING;
    if (Column->Alignment() == TAlignment::taRightJustify)
        flags |= DT_RIGHT;
    else if (Column->Alignment() == TAlignment::taCenter)
        flags |= DT_CENTER;
    if (Column->VerticalAlignment() == TVerticalAlignment::taAlignBottom)
        flags |= DT_BOTTOM;
    else if (Column->VerticalAlignment() == TVerticalAlignment::taVerticalCenter)
        flags |= DT_VCENTER;
    if (Column->WrapKind() == TWrapKind::wkEllipsis)
        flags |= DT_END_ELLIPSIS;
    else if (Column->WrapKind() == TWrapKind::wkPathEllipsis)
        flags |= DT_PATH_ELLIPSIS;
    else if (Column->WrapKind() == TWrapKind::wkWordWrap)
        flags |= DT_WORDBREAK;
    TRect r = rect;
    if (Column->VerticalAlignment() != TVerticalAlignment::taAlignTop)
        AdjustTextRect(r, flags, text, Column->VerticalAlignment());
    // A clear brush keeps the text from painting a background over the cell; the brush ends up
    // solid whatever style it had before.
    Canvas->Brush().SetStyle(TBrushStyle::bsClear);
    Canvas->DrawTextW(text, r, flags);
    Canvas->Brush().SetStyle(TBrushStyle::bsSolid);
}

void TMemoColumnDisplay::Paint() {
    DrawTextRect(AsString, GetTextRect());
}

TRect TVlColorColumnDisplay::GetTextRect() {
    TRect r = TTextColumnDisplay::GetTextRect();
    r.Left += 26;
    return r;
}

void TVlColorColumnDisplay::Paint() {
    // The inherited Paint asks the overridden GetTextRect for its rectangle, so the text already
    // starts to the right of the swatch.
    TTextColumnDisplay::Paint();
    const TRect& c = ClientRect;
    const TRect swatch{c.Left + 1, c.Top + 1, c.Left + 21, c.Bottom - 1};
    Canvas->Pen().SetColor(0x808080);
    if (AsString.empty()) {
        Canvas->Brush().SetColor(classlib::clWhite);
        Canvas->Rectangle(swatch);
        Canvas->Pen().SetColor(0x0000FF);
        // LineTo leaves its end point undrawn, so both ends lie one pixel beyond the cross. With
        // Left 0, Top 0 and Bottom 20 the strokes cover x 2 to 19 and y 2 to 17, just inside the
        // grey frame.
        Canvas->MoveTo(c.Left + 2, c.Top + 2);
        Canvas->LineTo(c.Left + 20, c.Bottom - 2);
        Canvas->MoveTo(c.Left + 2, c.Bottom - 3);
        Canvas->LineTo(c.Left + 20, c.Top + 1);
        return;
    }
    TColor color = classlib::clBlack;
    try {
        color = classlib::StringToColor(platform::wideToAnsi(AsString));
    } catch (const classlib::EConvertError&) {
        // Painting never throws: text that names no colour shows black.
    }
    Canvas->Brush().SetColor(color);
    Canvas->Rectangle(swatch);
}

void TNumberColumnDisplay::Paint() {
    TCellInfo info;
    info.AsFloat = AsFloat;
    info.AsString = AsString;
    DrawTextRect(Column->GetDrawText(std::move(info)), GetTextRect());
}

void TDateColumnDisplay::Paint() {
    TCellInfo info;
    info.AsDateTime = AsDateTime;
    info.AsString = AsString;
    DrawTextRect(Column->GetDrawText(std::move(info)), GetTextRect());
}

void TIncrementColumnDisplay::Paint() {
    TCellInfo info;
    info.AsInteger = AsInteger;
    DrawTextRect(Column->GetDrawText(std::move(info)), GetTextRect());
}

void TVlGuidColumnDisplay::Paint() {
    std::u16string text = AsString;
    // A column of another type gets the bare identifier. The framing goes into a local copy, so
    // AsString keeps the cell's own value.
    if (auto* column = dynamic_cast<TVlGuidColumn*>(Column))
        text = column->TextBefore() + text + column->TextAfter();
    DrawTextRect(text, GetTextRect());
}

} // namespace grid
