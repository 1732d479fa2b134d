/*
 * Paints check box, progress and rating cells, and handles mouse and keys for the check box and
 * the rating. The painters take the value from the As fields and the layout from Column, so both
 * must be set before Paint runs. The interaction objects work out the place of the box or glyph
 * row again in cell coordinates to test a click, store the new value and then call DoChange. Their
 * geometry has to stay in step with that of the painters.
 */
#include "grid/engine/display/state_displays.h"

#include "classlib/format/number_format.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/column.h"
#include "grid/engine/columns/state_columns.h"
#include "platform/text_codec.h"

#include <algorithm>

namespace grid {

namespace {

// Content width, painting and the click square all take the side from here, so they change
// together when theming switches on or off.
int checkBoxSize() {
    return IsThemed() ? 13 : 11;
}

} // namespace

// ---- check box ----------------------------------------------------------------------------------

int TCheckBoxColumnDisplay::GetContentWidth() {
    return checkBoxSize();
}

void TCheckBoxColumnDisplay::Paint() {
    DrawCheckBoxState(ClientRect, AsBoolean, false, false);
}

void TCheckBoxColumnDisplay::DrawCheckBoxState(const TRect& rect, bool checked, bool hot,
                                               bool pressed) {
    const int size = checkBoxSize();
    const TPoint p = TCalcProvider::PosInRect(size, size, 2, rect, Column->Alignment(),
                                              Column->VerticalAlignment());
    const TRect box{p.X, p.Y, p.X + size, p.Y + size};
    if (IsThemed()) {
        // Pressed counts only together with hot. A checked box gives 5, or 6 when hot and 7 when
        // also pressed; an unchecked one gives 1, 2 and 3.
        int state = checked ? 5 : 1;
        if (hot)
            state = checked ? (pressed ? 7 : 6) : (pressed ? 3 : 2);
        ThemeRect(Handle, *Canvas, box, u"Button", 3, state);
        return;
    }
    Canvas->Brush().SetColor(pressed ? classlib::clBtnFace : classlib::clWindow);
    Canvas->Pen().SetColor(classlib::clBtnShadow);
    Canvas->Rectangle(box);
    if (!checked)
        return;
    Canvas->Pen().SetColor(classlib::clWindowText);
    const int x = box.Left;
    const int y = box.Top;
    // The same tick drawn three times, one pixel lower each time, gives a stroke three pixels
    // thick. It spans y + 1 to y + 8 and x + 2 to x + 9, which keeps it inside the 11 pixel box.
    for (int d = 0; d < 3; ++d)
        Canvas->Polyline({{x + 2, y + 4 + d}, {x + 4, y + 6 + d}, {x + 9, y + 1 + d}});
}

TRect TCheckBoxColumnPlay::GetCheckBoxRect() {
    // The rectangle starts from the cell's own origin and not from ClientRect's position, so the
    // result compares directly with the x and y that MouseUp receives.
    const TRect cell{-1, -1, ClientRect.Width() + 1, ClientRect.Height() + 1};
    const int size = checkBoxSize();
    const TPoint p = TCalcProvider::PosInRect(size, size, 2, cell, Column->Alignment(),
                                              Column->VerticalAlignment());
    return TRect{p.X, p.Y, p.X + size, p.Y + size};
}

void TCheckBoxColumnPlay::toggle() {
    // The boolean and its text change together and before DoChange, so whoever is notified sees
    // both new values.
    AsBoolean = !AsBoolean;
    AsString = AsBoolean ? u"True" : u"False";
    DoChange();
}

void TCheckBoxColumnPlay::KeyPress(char16_t& key) {
    if (key == u' ')
        toggle();
}

void TCheckBoxColumnPlay::MouseUp(TMouseButton, TShiftState, int x, int y) {
    const TRect r = GetCheckBoxRect();
    // Right and bottom are exclusive: a 13 pixel box starting at x 4 takes clicks from 4 to 16.
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
        toggle();
}

void TCheckBoxColumnPlay::Show() {
    TColumnPlay::Show();
    AsBoolean = true;
    Column->Display()->Paint();
}

void TCheckBoxColumnPlay::DoChange() {
    TColumnPlay::DoChange();
    if (auto* column = dynamic_cast<TVlCheckBoxColumn*>(Column))
        column->DoChange();
}

} // namespace grid

namespace grid {

// ---- progress -----------------------------------------------------------------------------------

void TProgressColumnDisplay::Paint() {
    auto* column = dynamic_cast<TVlProgressColumn*>(Column);
    // Only a value of exactly 0 counts as empty here; a negative one is still painted, with an
    // empty bar when Max is positive.
    if (!column || (AsFloat == 0 && column->HideWhenEmpty()))
        return;
    DrawProgressBar(AsFloat);
}

void TProgressColumnDisplay::DrawProgressBar(double value) {
    // The cast is unchecked. Paint has already tested the column's type, and any other caller must
    // make sure of it too.
    auto& column = static_cast<TVlProgressColumn&>(*Column);
    // A Max of 0 gives no ratio: the bar stays empty rather than dividing by zero.
    const double ratio = column.Max() == 0 ? 0 : value / column.Max() * 100;
    TRect r = TCalcProvider::ResizeRect(ClientRect, column.Margin(), column.Margin(),
                                        -column.Margin(), -column.Margin());
    // A positive ProgressHeight fixes the bar's height, otherwise it fills the cell inside the
    // margins. Centred in a rectangle from 0 to 20, a height of 8 gives a top of 10 - 4 = 6 and a
    // bottom of 14.
    if (const int h = column.ProgressHeight(); h > 0) {
        switch (column.VerticalAlignment()) {
        case TVerticalAlignment::taAlignTop:
            break;
        case TVerticalAlignment::taAlignBottom:
            r.Top = r.Bottom - h;
            break;
        default:
            r.Top = r.Top + r.Height() / 2 - h / 2;
            break;
        }
        r.Bottom = r.Top + h;
    }
    const bool beside =
        column.ShowText() && column.TextPosition() == TProgressTextPosition::tpBeside;
    // Keeps 30 pixels at the left free of the bar for the percentage text.
    if (beside)
        r.Left += 30;
    if (column.Transparent()) {
        Canvas->Brush().SetColor(column.BorderColor());
        Canvas->FrameRect(r);
    } else {
        Canvas->Brush().SetColor(column.Color());
        Canvas->Pen().SetColor(column.BorderColor());
        if (column.RoundCorners())
            Canvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom, 4, 4);
        else
            Canvas->Rectangle(r);
    }
    const TRect inner = TCalcProvider::ResizeRect(r, 2, 2, -2, -2);
    TRect part = inner;
    // A negative ratio is raised to 0 and the right edge is capped at the inner edge, so the bar
    // never leaves its frame. With an inner width of 96, a value of 25 against a Max of 50 gives a
    // ratio of 50 and a bar of 48 pixels.
    part.Right = std::min<int>(
        inner.Left + static_cast<int>(classlib::Round(inner.Width() * std::max(ratio, 0.0) / 100)),
        r.Right - 2);
    // The bounds are compared with the raw value and not with the percentage. With bounds of 30
    // and 80, a value of 30 still has the low colour, 31 has the normal one and 80 already has the
    // high one.
    TColor fill = column.LowValueColor();
    if (value >= column.HighValueBound())
        fill = column.HighValueColor();
    else if (value > column.LowValueBound())
        fill = column.ProgressColor();
    if (part.Right > part.Left) {
        switch (column.ProgressStyle()) {
        case TProgressStyle::psSolid:
            Canvas->Brush().SetColor(fill);
            Canvas->FillRect(part);
            break;
        case TProgressStyle::psBoxes:
            DrawBoxes(part, fill);
            break;
        case TProgressStyle::psGradient:
            TGraphicsProvider::DrawVertGradient(*Canvas, part, fill, column.Color());
            break;
        case TProgressStyle::psCylinder:
            TGraphicsProvider::DrawGradient(*Canvas, part, fill, column.Color());
            break;
        }
    }
    if (column.ShowText()) {
        if (!beside)
            Canvas->Font().SetColor(column.Font().Color());
        // The text shows the ratio without the bar's limits, so a value of 150 against a Max of
        // 100 reads as 150% beside a full bar.
        const std::string text =
            classlib::FloatToStrF(ratio, classlib::TFloatFormat::ffFixed, 15, column.Precision()) +
            "%";
        DrawTextRect(platform::ansiToWide(text), GetTextRect());
    }
}

void TProgressColumnDisplay::DrawBoxes(const TRect& part, TColor color) {
    const int width = static_cast<int>(classlib::Round(part.Height() / 1.5));
    // A width of -2 would make the loop's step zero and keep it from ending, so nothing is drawn
    // unless the width is positive.
    if (width <= 0)
        return;
    Canvas->Brush().SetColor(color);
    // A box is drawn only if it ends before the part's right edge. At height 12 the boxes are 8
    // wide and start every 10 pixels: a part 30 wide holds three, while one 28 wide holds two,
    // since the third would end exactly on the edge.
    for (int x = part.Left; x + width < part.Right; x += width + 2)
        Canvas->FillRect(TRect{x, part.Top, x + width, part.Bottom});
}

} // namespace grid

namespace grid {

// ---- rating -------------------------------------------------------------------------------------

int TRateColumnDisplay::GetContentWidth() {
    auto* column = dynamic_cast<TVlRateColumn*>(Column);
    if (!column || (AsInteger == 0 && column->HideWhenEmpty()))
        return 0;
    // Room is taken for the full row of Max glyphs whatever the rating, as in Paint.
    return column->Glyph().Width() * column->Max();
}

void TRateColumnDisplay::Paint() {
    auto* column = dynamic_cast<TVlRateColumn*>(Column);
    if (!column || (AsInteger == 0 && column->HideWhenEmpty()))
        return;
    TBitmap& glyph = column->Glyph();
    if (glyph.Empty())
        return;
    const TPoint p =
        TCalcProvider::PosInRect(glyph.Width() * column->Max(), glyph.Height(), 0, ClientRect,
                                 column->Alignment(), column->VerticalAlignment());
    int x = p.X;
    for (int i = 1; i <= column->Max(); ++i) {
        // A rating of 3 with a Max of 5 draws the glyph three times and the empty glyph twice.
        TBitmap& bitmap = i > AsInteger ? column->EmptyGlyph() : glyph;
        if (!bitmap.Empty()) {
            if (column->Transparent()) {
                // The bottom left pixel supplies the transparent colour, so that corner of the
                // bitmap has to show its background.
                bitmap.SetTransparentColor(bitmap.Pixel(0, bitmap.Height() - 1));
                bitmap.SetTransparent(true);
            }
            ApplyBitmap(*Canvas, x, p.Y, bitmap);
        }
        // The step is the filled glyph's width even when the empty glyph is missing or has another
        // size, because GetValueAtPos divides by that same width.
        x += glyph.Width();
    }
}

int TRateColumnPlay::GetGlyphHeight() {
    auto* column = dynamic_cast<TVlRateColumn*>(Column);
    return column ? column->Glyph().Height() : 0;
}

int TRateColumnPlay::GetGlyphWidth() {
    auto* column = dynamic_cast<TVlRateColumn*>(Column);
    return column ? column->Glyph().Width() : 0;
}

int TRateColumnPlay::GetMax() {
    auto* column = dynamic_cast<TVlRateColumn*>(Column);
    return column ? column->Max() : 0;
}

TRect TRateColumnPlay::GetRatesRect(TVlCustomColumn* column, const TRect& rect, int glyphWidth,
                                    int glyphHeight, int max) {
    const int width = glyphWidth * max;
    int left = rect.Left;
    // The row may be wider than the rectangle and is not cut to it. Centred in 0 to 100, five
    // glyphs of 16 pixels start at 50 - 40 = 10.
    if (column->Alignment() == TAlignment::taRightJustify)
        left = rect.Right - width;
    else if (column->Alignment() == TAlignment::taCenter)
        left = (rect.Left + rect.Right) / 2 - width / 2;
    int top = rect.Top;
    if (column->VerticalAlignment() == TVerticalAlignment::taAlignBottom)
        top = rect.Bottom - glyphHeight;
    else if (column->VerticalAlignment() == TVerticalAlignment::taVerticalCenter)
        top = (rect.Top + rect.Bottom) / 2 - glyphHeight / 2;
    return TRect{left, top, left + width, top + glyphHeight};
}

int TRateColumnPlay::GetValueAtPos(int x, int y) {
    const int glyphWidth = GetGlyphWidth();
    // Without a glyph, or with a column of another type, the width is 0 and the division below
    // would fail.
    if (glyphWidth <= 0)
        return -1;
    TRect r = GetRatesRect(Column, ClientRect, glyphWidth, GetGlyphHeight(), GetMax());
    // Shifts the row from canvas to cell coordinates, which x and y are in.
    r = TCalcProvider::ResizeRect(r, -ClientRect.Left, -ClientRect.Top, -ClientRect.Left,
                                  -ClientRect.Top);
    if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom)
        return -1;
    // With 16 pixel glyphs, a point 33 pixels into the row gives 33 / 16 + 1 = 3.
    return (x - r.Left) / glyphWidth + 1;
}

void TRateColumnPlay::setValue(int value) {
    // An unchanged value raises no change, so pressing "+" at Max or clicking the current rating
    // has no effect.
    if (value == AsInteger)
        return;
    AsInteger = value;
    DoChange();
}

void TRateColumnPlay::KeyPress(char16_t& key) {
    if (key == u'+')
        setValue(std::min(AsInteger + 1, GetMax()));
    else if (key == u'-')
        setValue(std::max(AsInteger - 1, 0));
    else if (key >= u'0' && key <= u'9' && key - u'0' <= GetMax())
        setValue(key - u'0');
}

void TRateColumnPlay::MouseDown(TMouseButton, TShiftState, int x, int y) {
    const int value = GetValueAtPos(x, y);
    // The lower test drops the -1 of a miss. A click inside the row gives at least 1, so a rating
    // of 0 can be set only from the keyboard.
    if (value >= 0 && value <= GetMax())
        setValue(value);
}

void TRateColumnPlay::Show() {
    TColumnPlay::Show();
    Column->Display()->Paint();
}

} // namespace grid
