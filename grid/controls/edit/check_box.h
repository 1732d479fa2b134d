#pragma once
// Owner-painted editors that are no text edits: a check box and a radio button drawn themed or
// classic with a caption, toggled by a click on the box (or anywhere, when asked) or by Space,
// showing hover and pressed states. A radio button that becomes checked unchecks its sibling
// radio buttons.
#include "classlib/controls/alignment.h"
#include "classlib/controls/custom_control.h"
#include "grid/controls/base/common.h"

#include <string>

namespace grid {

using classlib::TMouseButton;
using classlib::TNotifyEvent;
using classlib::TShiftState;

// The base of the owner-painted cell editors: alignment in the cell and a border.
class TVlCanvasCellEditor : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlCanvasCellEditor(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    classlib::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(classlib::TAlignment value);
    TVerticalAlignment VerticalAlignment() const { return verticalAlignment_; }
    void SetVerticalAlignment(TVerticalAlignment value);
    // bsSingle shows a sunken client edge.
    void SetBorderStyle(classlib::TBorderStyle value);
    int Margin() const { return margin_; }
    void SetMargin(int value);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    classlib::TAlignment alignment_ = classlib::TAlignment::taLeftJustify;
    TVerticalAlignment verticalAlignment_ = TVerticalAlignment::taVerticalCenter;
    int margin_ = 0;
};

using TCheckBoxOptions = uint8_t;
// The whole control reacts to the mouse, not only the box.
constexpr TCheckBoxOptions coExpandActiveRect = 1u << 0;

// What the check box and the radio button share.
class TVlCustomCheckControl : public TVlCanvasCellEditor {
    Q_OBJECT
public:
    explicit TVlCustomCheckControl(classlib::TComponent* owner = nullptr,
                                   QWidget* parent = nullptr);

    const std::u16string& Caption() const { return caption_; }
    void SetCaption(const std::u16string& value);
    bool Checked() const { return checked_; }
    virtual void SetChecked(bool value);
    // Stored only.
    bool Grayed() const { return grayed_; }
    void SetGrayed(bool value) { grayed_ = value; }
    int Indent() const { return indent_; }
    void SetIndent(int value);
    TCheckBoxOptions Options() const { return options_; }
    void SetOptions(TCheckBoxOptions value);
    bool Pressed() const { return pressed_; }
    bool Hover() const { return hover_; }
    void SetHover(bool value);

    // The hit box: 13 pixels square when themed, else 11, placed in the client rectangle grown
    // by 1.
    TRect GetCheckBoxRect() const;

    bool GetAsBoolean() const { return checked_; }
    void SetAsBoolean(bool value) { SetChecked(value); }
    std::string GetAsString() const;
    // Checks for "true" in any letter case, unchecks for anything else.
    void SetAsString(const std::string& value);
    void Clear() { SetChecked(false); }
    void BeginEditing() { Invalidate(); }
    bool GetDefaultDrawing() const { return false; }

    TNotifyEvent OnChange;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseLeave() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    // The state of the visual-style part: hover, checked and pressed, 3 more when disabled.
    int ThemeState() const;
    void invalidateBox();
    bool active(int x, int y) const;

    bool checked_ = false;

private:
    std::u16string caption_;
    bool grayed_ = false;
    int indent_ = 4;
    TCheckBoxOptions options_ = 0;
    bool pressed_ = false;
    bool hover_ = false;
};

class TVlCheckBox : public TVlCustomCheckControl {
    Q_OBJECT
public:
    explicit TVlCheckBox(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

protected:
    void Paint() override;
};

class TVlRadioButton : public TVlCustomCheckControl {
    Q_OBJECT
public:
    explicit TVlRadioButton(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    // Checking one unchecks the other radio buttons of its parent.
    void SetChecked(bool value) override;

protected:
    void Paint() override;
};

} // namespace grid
