#pragma once
// The drop-down windows the popup edits open under themselves, and the small flat button the
// popups place on themselves. A popup is a borderless top-most window shown at a screen point
// inside its monitor's work area; while the pointer is outside it the popup holds the mouse, so a
// click anywhere else closes it; a click inside becomes a value that goes to the edit as text.
// The window is the class library's drop-down kind: it never takes the focus, so the edit under
// it keeps the keyboard.
#include "classlib/controls/custom_control.h"
#include "classlib/graphics/bitmap.h"
#include "grid/controls/popup/list_control.h"

#include <functional>
#include <memory>
#include <string>

namespace grid {

class TVlPopupEdit;

enum class TDropMode { dmOpen, dmClosed };

using TPopupInputEvent = std::function<void(QObject* Sender, const std::string& Text)>;

class TVlPopupControl : public TVlControl {
    Q_OBJECT
public:
    // `edit` is the component owner and the edit that opened the popup.
    explicit TVlPopupControl(TVlPopupEdit* edit);
    // A popup of no edit (tests and descendants that stand alone).
    explicit TVlPopupControl(classlib::TComponent* owner = nullptr);

    TVlPopupEdit* Edit() const { return edit_; }
    TDropMode DropMode() const { return dropMode_; }
    void SetDropMode(TDropMode value) { dropMode_ = value; }
    bool FirstRelease() const { return firstRelease_; }

    // Turns a release at the client point into a value: each kind of popup decides and calls
    // DoInput with the text.
    virtual void AcquireValue(int x, int y) = 0;
    // Shows the popup with its top-left corner at the screen point, inside the work area.
    virtual void Popup(int x, int y);
    // Clears the first-release flag, has the edit close the popup, raises OnDeactivate.
    virtual void ClosePopup();

    // The text the edit gave the popup when it opened.
    const std::string& Text() const { return text_; }
    void SetText(const std::string& value) { text_ = value; }

    classlib::TNotifyEvent OnDeactivate;
    TPopupInputEvent OnInput;

protected:
    virtual void DoDeactivate();
    virtual void DoInput(const std::string& text);
    void CreateWnd() override;
    void WndProc(classlib::TMessage& message) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    void setUp();

    TVlPopupEdit* edit_ = nullptr;
    TDropMode dropMode_ = TDropMode::dmClosed;
    bool firstRelease_ = false;
    std::string text_;
};

enum class TSmallButtonKind { sbkNormal, sbkTool };

// The flat button of the popups (Today, None, the calculator's keys...).
class TVlMiniButton : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlMiniButton(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    classlib::TBitmap& Glyph() { return glyph_; }
    void SetGlyph(const classlib::TBitmap& value) { glyph_.Assign(value); }
    TSmallButtonKind Kind() const { return kind_; }
    void SetKind(TSmallButtonKind value);
    bool Pressed() const { return pressed_; }
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    classlib::TBitmap glyph_;
    TSmallButtonKind kind_ = TSmallButtonKind::sbkNormal;
    bool pressed_ = false;
    int tag_ = 0;
};

enum class TOperationButtonKind { obDivide, obMultiply, obMinus, obPlus };
enum class TMemoryButtonKind { mbClear, mbRestore, mbSave, mbAdd };
enum class TMainButtonKind { nbBackspace, nbCe, nbC };
enum class TFunctionButtonKind { fkSqrt, fkPercent, fkRatio };

// Buttons that only carry a kind.
template <class K> class TVlKindButton : public TVlMiniButton {
public:
    using TVlMiniButton::TVlMiniButton;
    K ButtonKind() const { return buttonKind_; }
    void SetButtonKind(K value) { buttonKind_ = value; }

private:
    K buttonKind_{};
};
using TVlOperationButton = TVlKindButton<TOperationButtonKind>;
using TVlMemoryButton = TVlKindButton<TMemoryButtonKind>;
using TVlMainButton = TVlKindButton<TMainButtonKind>;
using TVlFunctionButton = TVlKindButton<TFunctionButtonKind>;

} // namespace grid
