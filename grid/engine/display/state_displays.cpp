#include "grid/engine/display/state_displays.h"

#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "grid/engine/columns/column.h"
#include "grid/engine/columns/state_columns.h"

namespace grid {

namespace {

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
    for (int d = 0; d < 3; ++d)
        Canvas->Polyline({{x + 2, y + 4 + d}, {x + 4, y + 6 + d}, {x + 9, y + 1 + d}});
}

TRect TCheckBoxColumnPlay::GetCheckBoxRect() {
    const TRect cell{-1, -1, ClientRect.Width() + 1, ClientRect.Height() + 1};
    const int size = checkBoxSize();
    const TPoint p = TCalcProvider::PosInRect(size, size, 2, cell, Column->Alignment(),
                                              Column->VerticalAlignment());
    return TRect{p.X, p.Y, p.X + size, p.Y + size};
}

void TCheckBoxColumnPlay::toggle() {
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
