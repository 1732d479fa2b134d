#pragma once
// The small child controls the editors carry at their right edge: a push button, a drop-down
// arrow and a pair of spin buttons. The edit that makes one owns it, is its parent and hears its
// clicks. They draw with the visual styles when those are in force, with the classic frame
// controls otherwise.
#include "classlib/controls/custom_control.h"
#include "classlib/controls/themes.h"
#include "classlib/controls/timer.h"
#include "classlib/graphics/bitmap.h"

#include <cstdint>
#include <functional>
#include <string>

namespace grid {

class TVlCustomEdit;

using classlib::TMouseButton;
using classlib::TNotifyEvent;
using classlib::TShiftState;

class TVlSmallButton : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlSmallButton(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    const std::u16string& Caption() const { return caption_; }
    // Stores the caption; the caller repaints.
    void SetCaption(const std::u16string& value) { caption_ = value; }
    TVlCustomEdit* Edit() const { return edit_; }
    void SetEdit(TVlCustomEdit* edit) { edit_ = edit; }
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool Hover() const { return hover_; }
    void SetHover(bool value);

    // Called with the button as Sender on a left press and on the release after it.
    TNotifyEvent OnPress;
    TNotifyEvent OnRelease;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    // Whether the owning edit is disabled (the buttons then draw their disabled look).
    bool EditDisabled() const;

private:
    std::u16string caption_;
    TVlCustomEdit* edit_ = nullptr;
    bool down_ = false;
    bool hover_ = false;
};

// The push button of the button edits.
class TVlExecuteButton : public TVlSmallButton {
    Q_OBJECT
public:
    explicit TVlExecuteButton(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlExecuteButton() override;
    // The bitmap belongs to the edit; the button keeps a reference.
    void SetGlyph(const classlib::TBitmap* glyph) { glyph_ = glyph; }
    const classlib::TBitmap* Glyph() const { return glyph_; }
    classlib::HTHEME Theme() const { return theme_; }
    // The visual style changed (WM_THEMECHANGED): the theme data is opened again.
    void ThemeChanged();

protected:
    void CreateWnd() override;
    void Paint() override;

private:
    const classlib::TBitmap* glyph_ = nullptr;
    classlib::HTHEME theme_ = 0;
};

// The drop-down arrow of the popup edits.
class TDropDownButton : public TVlSmallButton {
    Q_OBJECT
public:
    explicit TDropDownButton(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TDropDownButton() override;
    classlib::HTHEME Theme() const { return theme_; }
    void ThemeChanged();

protected:
    void CreateWnd() override;
    void Paint() override;

private:
    classlib::HTHEME theme_ = 0;
};

enum class TSpinButton { sbUp, sbDown };
using TSpinButtonSet = uint8_t;
constexpr TSpinButtonSet sbUp = 1u << 0;
constexpr TSpinButtonSet sbDown = 1u << 1;
using TSpinEvent = std::function<void(QObject* Sender, TSpinButtonSet Buttons)>;

// An up and a down button one above the other. A held button spins once at the press, again
// 400 ms later (on the next 20 ms tick) and then every 20 ms.
class TVlSpinButtons : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlSpinButtons(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlSpinButtons() override;

    TVlCustomEdit* Edit() const { return edit_; }
    void SetEdit(TVlCustomEdit* edit) { edit_ = edit; }
    TSpinButtonSet HoverButtons() const { return hover_; }
    void SetHoverButtons(TSpinButtonSet value);
    TSpinButtonSet PressedButtons() const { return pressed_; }
    // A non-empty set starts the delay and spins once; an empty one stops both timers.
    void SetPressedButtons(TSpinButtonSet value);
    classlib::TTimer* RepeatTimer() const { return repeatTimer_; }
    classlib::TTimer* DelayTimer() const { return delayTimer_; }

    TSpinEvent OnSpin;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseLeave() override;

private:
    void spin();
    bool editDisabled() const;

    TVlCustomEdit* edit_ = nullptr;
    TSpinButtonSet hover_ = 0;
    TSpinButtonSet pressed_ = 0;
    classlib::TTimer* repeatTimer_;
    classlib::TTimer* delayTimer_;
};

} // namespace grid
