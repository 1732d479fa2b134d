/*
 * Draws check boxes and radio buttons by hand on a custom control that can also wear a themed edit
 * frame. Mouse and key handlers turn input into hover, pressed and checked flags and invalidate
 * the box; the Paint methods then draw the box from those flags and the caption beside it. With
 * visual styles the flags are folded into one theme state number, otherwise plain canvas shapes
 * are drawn. Inherited input handling and OnChange can run outside code that destroys the control,
 * so several methods hold a QPointer to themselves and test it before touching members again.
 */
#include "grid/controls/edit/check_box.h"

#include "classlib/controls/classic_draw.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "platform/text_codec.h"

#include <QPainter>
#include <QPointer>

namespace grid {

using namespace classlib;

// ---- TVlCanvasCellEditor -----------------------------------------------------------------------

TVlCanvasCellEditor::TVlCanvasCellEditor(TComponent* owner, QWidget* parent)
    : TCustomControl(owner, parent) {
    // The inherited setter is called by name because this class's own one also recreates the
    // window, which construction does not need.
    TCustomControl::SetBorderStyle(TBorderStyle::bsSingle);
    SetColor(clWindow);
    SetTabStop(false);
}

void TVlCanvasCellEditor::SetAlignment(TAlignment value) {
    alignment_ = value;
    Invalidate();
}

void TVlCanvasCellEditor::SetVerticalAlignment(TVerticalAlignment value) {
    verticalAlignment_ = value;
    Invalidate();
}

void TVlCanvasCellEditor::SetBorderStyle(TBorderStyle value) {
    TCustomControl::SetBorderStyle(value);
    RecreateWnd();
}

void TVlCanvasCellEditor::SetMargin(int value) {
    margin_ = value;
    Invalidate();
}

// The inherited painting comes first, so the themed edge lands on top of it. The area two pixels
// inside the bounds is taken out of the clip, which leaves only a ring to draw on: for a 75 by 21
// control the part from (2, 2) to (73, 19) stays untouched.
void TVlCanvasCellEditor::paintEvent(QPaintEvent* e) {
    TCustomControl::paintEvent(e);
    // With visual styles the edge is the style's edit frame.
    if (BorderStyle() != TBorderStyle::bsSingle || !IsThemed())
        return;
    QPainter painter(this);
    TPainterCanvas canvas(&painter, TDeviceCaps::screen(width(), height()));
    const TRect r(0, 0, width(), height());
    TRect inner = r;
    InflateRect(inner, -2, -2);
    canvas.ExcludeClipRect(inner);
    ThemeRect(this, canvas, r, u"edit", 1, 0);
}

// ---- TVlCustomCheckControl ---------------------------------------------------------------------

TVlCustomCheckControl::TVlCustomCheckControl(TComponent* owner, QWidget* parent)
    : TVlCanvasCellEditor(owner, parent) {
    // csOpaque promises that the control covers its whole area itself; the Paint methods keep that
    // promise by filling the client rectangle first.
    SetControlStyle(ControlStyle() | csOpaque);
    SetColor(clWindow);
    SetBounds(0, 0, 75, 21);
}

void TVlCustomCheckControl::SetCaption(const std::u16string& value) {
    caption_ = value;
    Invalidate();
}

// Repaints the box alone, so a change of state does not redraw the caption.
void TVlCustomCheckControl::invalidateBox() {
    const TRect r = GetCheckBoxRect();
    InvalidateRect(&r);
}

// Setting the present value does nothing, so OnChange fires only on a real change. The event comes
// last, when the new state is already readable and no member is needed any more if the handler
// destroys the control.
void TVlCustomCheckControl::SetChecked(bool value) {
    if (value == checked_)
        return;
    checked_ = value;
    invalidateBox();
    if (OnChange)
        OnChange(this);
}

void TVlCustomCheckControl::SetIndent(int value) {
    indent_ = value;
    Invalidate();
}

void TVlCustomCheckControl::SetOptions(TCheckBoxOptions value) {
    options_ = value;
    Invalidate();
}

// Called for every mouse move, so an unchanged value must return before it causes a repaint.
void TVlCustomCheckControl::SetHover(bool value) {
    if (value == hover_)
        return;
    hover_ = value;
    invalidateBox();
}

// The box side is 13 pixels with visual styles and 11 without. Both the partial repaint and the
// hit test rely on this rectangle.
TRect TVlCustomCheckControl::GetCheckBoxRect() const {
    TRect r = ClientRect();
    InflateRect(r, 1, 1);
    const int size = IsThemed() ? 13 : 11;
    const TPoint p = TCalcProvider::PosInRect(size, size, 2, r, Alignment(), VerticalAlignment());
    return Bounds(p.X, p.Y, size, size);
}

std::string TVlCustomCheckControl::GetAsString() const {
    return checked_ ? "True" : "False";
}

// Letter case is ignored, so "TRUE" checks the box; any other text, the empty one included,
// unchecks it. Going through SetChecked means a change made this way also raises OnChange.
void TVlCustomCheckControl::SetAsString(const std::string& value) {
    SetChecked(QString::fromStdString(value).toLower() == QLatin1String("true"));
}

// With coExpandActiveRect every point passed in counts as a hit, so a click on the caption works
// like one on the box.
bool TVlCustomCheckControl::active(int x, int y) const {
    return (options_ & coExpandActiveRect) || PtInRect(GetCheckBoxRect(), TPoint(x, y));
}

void TVlCustomCheckControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlCustomCheckControl> alive(this);
    TVlCanvasCellEditor::MouseDown(button, shift, x, y);
    if (!alive)
        return;
    SetFocus();
    if (button == TMouseButton::mbLeft && active(x, y)) {
        pressed_ = true;
        invalidateBox();
    }
}

void TVlCustomCheckControl::MouseMove(TShiftState shift, int x, int y) {
    QPointer<TVlCustomCheckControl> alive(this);
    TVlCanvasCellEditor::MouseMove(shift, x, y);
    if (alive)
        SetHover(active(x, y));
}

void TVlCustomCheckControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlCustomCheckControl> alive(this);
    TVlCanvasCellEditor::MouseUp(button, shift, x, y);
    if (!alive)
        return;
    if (button == TMouseButton::mbLeft && active(x, y)) {
        SetChecked(!checked_);
        // SetChecked has just run OnChange, so the control may be gone before pressed_ is read.
        if (!alive)
            return;
    }
    if (pressed_) {
        pressed_ = false;
        invalidateBox();
    }
}

// No further mouse moves arrive once the pointer has left, so the hover state has to be cleared
// here.
void TVlCustomCheckControl::MouseLeave() {
    TVlCanvasCellEditor::MouseLeave();
    SetHover(false);
}

void TVlCustomCheckControl::KeyDown(uint16_t& key, TShiftState shift) {
    QPointer<TVlCustomCheckControl> alive(this);
    TVlCanvasCellEditor::KeyDown(key, shift);
    // The key is tested after the inherited handling, which receives it by reference: if it is set
    // to 0 there, the space bar does nothing here.
    if (alive && key == VK_SPACE) {
        pressed_ = true;
        Repaint();
    }
}

void TVlCustomCheckControl::KeyUp(uint16_t& key, TShiftState shift) {
    QPointer<TVlCustomCheckControl> alive(this);
    TVlCanvasCellEditor::KeyUp(key, shift);
    if (alive && key == VK_SPACE) {
        // The pressed state is cleared before SetChecked because the control may not survive
        // OnChange; the toggle itself then invalidates the box.
        pressed_ = false;
        SetChecked(!checked_);
    }
}

// Unchecked states start at 1 and checked ones at 5, followed by hot, pressed and disabled. A
// disabled box without hover thus goes from 1 to 4, or from 5 to 8. The pressed look needs hover
// as well, so a press dragged off the box is drawn as normal.
int TVlCustomCheckControl::ThemeState() const {
    int state;
    if (hover_ && !checked_)
        state = pressed_ ? 3 : 2;
    else if (hover_)
        state = pressed_ ? 7 : 6;
    else
        state = checked_ ? 5 : 1;
    if (!Enabled())
        state += 3;
    return state;
}

// ---- TVlCheckBox -------------------------------------------------------------------------------

TVlCheckBox::TVlCheckBox(TComponent* owner, QWidget* parent)
    : TVlCustomCheckControl(owner, parent) {}

void TVlCheckBox::Paint() {
    TCanvas& canvas = Canvas();
    const TRect client = ClientRect();
    canvas.Brush().SetColor(Color());
    canvas.FillRect(client);
    TRect box;
    if (IsThemed()) {
        const TPoint p =
            TCalcProvider::PosInRect(13, 13, 2, client, Alignment(), VerticalAlignment());
        box = Bounds(p.X, p.Y, 13, 13);
        ThemeRect(this, canvas, box, u"button", BP_CHECKBOX, ThemeState());
    } else {
        const TPoint p =
            TCalcProvider::PosInRect(11, 11, 2, client, Alignment(), VerticalAlignment());
        box = Bounds(p.X, p.Y, 11, 11);
        canvas.Brush().SetColor(Pressed() ? clBtnFace : clWindow);
        canvas.Pen().SetColor(clBtnShadow);
        canvas.Rectangle(box);
        canvas.Pen().SetColor(clWindowText);
        if (checked_) {
            // The same tick is drawn three times, each one pixel lower, which makes its stroke
            // three pixels high.
            for (int k = 0; k < 3; ++k)
                canvas.Polyline({TPoint(box.Left + 2, box.Top + 4 + k),
                                 TPoint(box.Left + 4, box.Top + 6 + k),
                                 TPoint(box.Left + 9, box.Top + 1 + k)});
        }
    }
    canvas.SetFont(Font());
    TRect text = client;
    // With right alignment the caption goes to the left of the box: a box at 60, a caption 40 wide
    // and an indent of 3 start the text at 17. Otherwise it starts one indent after the box.
    if (Alignment() == TAlignment::taRightJustify)
        text.Left = box.Left - GetTextWidth(canvas, Caption()) - Indent();
    else
        text.Left = box.Right + Indent();
    // The grey must be set after SetFont, which would replace the colour again.
    if (!Enabled())
        canvas.Font().SetColor(clBtnFace);
    TGraphicsProvider::DrawWrappedTextRect(canvas, text, TAlignment::taLeftJustify,
                                           VerticalAlignment(), false, Caption(),
                                           TBiDiMode::bdLeftToRight);
}

// ---- TVlRadioButton ----------------------------------------------------------------------------

TVlRadioButton::TVlRadioButton(TComponent* owner, QWidget* parent)
    : TVlCustomCheckControl(owner, parent) {}

// Checking one button unchecks the other radio buttons that are direct children of the same
// parent. This button's flag is set first, and siblings are called with false, so they skip the
// loop and the calls cannot recurse. Each sibling that changes raises its own OnChange before this
// button does, and since such a handler may destroy this button, its survival is tested after each
// one.
void TVlRadioButton::SetChecked(bool value) {
    if (value == checked_)
        return;
    checked_ = value;
    if (value) {
        if (QWidget* parent = parentWidget()) {
            QPointer<TVlRadioButton> alive(this);
            for (QObject* child : parent->children()) {
                auto* sibling = qobject_cast<TVlRadioButton*>(child);
                if (sibling && sibling != this)
                    sibling->SetChecked(false);
                if (!alive)
                    return;
            }
        }
    }
    invalidateBox();
    if (OnChange)
        OnChange(this);
}

void TVlRadioButton::Paint() {
    TCanvas& canvas = Canvas();
    const TRect client = ClientRect();
    canvas.Brush().SetColor(Color());
    canvas.FillRect(client);
    TRect box;
    if (IsThemed()) {
        const TPoint p =
            TCalcProvider::PosInRect(13, 13, 2, client, Alignment(), VerticalAlignment());
        box = Bounds(p.X, p.Y, 13, 13);
        ThemeRect(this, canvas, box, u"button", BP_RADIOBUTTON, ThemeState());
    } else {
        const TPoint p =
            TCalcProvider::PosInRect(12, 12, 2, client, Alignment(), VerticalAlignment());
        box = Bounds(p.X, p.Y, 12, 12);
        TRect r = box;
        DrawFrameControl(canvas, r, DFC_BUTTON,
                         DFCS_BUTTONRADIO | (Pressed() ? DFCS_PUSHED : 0) |
                             (checked_ ? DFCS_CHECKED : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
    }
    canvas.SetFont(Font());
    TRect text = client;
    // Unlike the check box, the caption stands to the right of the circle whatever the alignment.
    text.Left = box.Right + Indent();
    if (!Enabled())
        canvas.Font().SetColor(clBtnFace);
    DrawTextRect(canvas, text, TAlignment::taLeftJustify, Caption(), TBiDiMode::bdLeftToRight);
}

} // namespace grid
