#pragma once
// The calculator editor's drop-down keypad: 27 keys laid out like a desk calculator and a memory
// indicator. It keeps no number of its own: each key calls one operation of the edit, which holds
// the value, the pending operation and the memory.
#include "grid/controls/base/common.h"
#include "grid/controls/popup/popup_control.h"

#include <vector>

namespace grid {

class TVlCalcEdit;

enum class TCalcButtonKind {
    ckBackspace,
    ckCe,
    ckC,
    ckMC,
    ck7,
    ck8,
    ck9,
    ckDiv,
    ckSqrt,
    ckMR,
    ck4,
    ck5,
    ck6,
    ckMultiply,
    ckPercent,
    ckMS,
    ck1,
    ck2,
    ck3,
    ckMinus,
    ckRatio,
    ckM,
    ck0,
    ckSign,
    ckDot,
    ckPlus,
    ckEqual,
};
constexpr int CalcButtonKindCount = 27;

// One key of the keypad.
class TVlCalcButton : public TVlMiniButton {
    Q_OBJECT
public:
    TVlCalcButton(TCalcButtonKind kind, classlib::TComponent* owner, QWidget* parent);
    TCalcButtonKind Kind() const { return kind_; }

private:
    TCalcButtonKind kind_;
};

class TVlCalcPopup : public TVlPopupControl {
    Q_OBJECT
public:
    explicit TVlCalcPopup(TVlPopupEdit* edit);
    explicit TVlCalcPopup(classlib::TComponent* owner = nullptr);
    ~TVlCalcPopup() override;

    static std::u16string GetButtonCaption(TCalcButtonKind kind);
    static TColor GetButtonFontColor(TCalcButtonKind kind);
    static TRect GetMemoryRect() { return TRect(6, 6, 28, 28); }
    void RefreshMemoryRect();

    // The key of that kind.
    TVlCalcButton* Button(TCalcButtonKind kind) const {
        return buttons_[static_cast<size_t>(kind)];
    }
    // The edit the keys work on (none for a keypad of no calculator edit).
    TVlCalcEdit* CalcEdit() const;

    // A release on the keypad outside the keys yields nothing.
    void AcquireValue(int x, int y) override;

protected:
    // Makes the keys, in kind order.
    virtual void CreateButtons();
    virtual void DoButtonClick(QObject* sender);
    void Paint() override;
    void CreateWnd() override;

private:
    void setUp();
    std::vector<TVlCalcButton*> buttons_;
};

} // namespace grid
