#pragma once
// Numeric editors. The value lives in the text (and a last good value): reading cleans the text
// of what is not part of a number, writing formats the number with a fixed count of decimals
// between a prefix and a suffix (or shows a special text for zero). Typing and pasting are
// filtered; an optional range clamps. The spin edit adds up and down buttons with a step.
#include "grid/controls/edit/small_buttons.h"
#include "classlib/controls/popup.h"
#include "grid/controls/edit/vl_edit.h"

#include <QTimer>
#include <string>

namespace grid {

using TVlNumberEditOptions = uint8_t;
// No key filtering; the text is not reformatted on leaving, on ApplyEditing or when the prefix
// or suffix change.
constexpr TVlNumberEditOptions eoAllowAll = 1u << 0;
// A decimal separator may be typed; the value shows Precision decimals.
constexpr TVlNumberEditOptions eoAllowFloat = 1u << 1;
// A leading sign may be typed; the spin edit may go below 0 from 0.
constexpr TVlNumberEditOptions eoAllowSigns = 1u << 2;
constexpr TVlNumberEditOptions eoDisablePaste = 1u << 3;
constexpr TVlNumberEditOptions eoDisableTyping = 1u << 4;

// Why a typed character cannot go into a number with these options, in the user's language;
// empty when it can (a digit, a sign or decimal mark allowed, or the other decimal mark of
// '.' and ',' when marks are allowed: it is taken as the locale's). `hasMark`: the number
// has its decimal mark already.
std::u16string NumberKeyRefusal(char16_t key, TVlNumberEditOptions options, bool hasMark = false);
// The locale's decimal mark for the other one of '.' and ','; any other key as it is.
char16_t LocaleDecimalMark(char16_t key);

class TVlCustomNumberEdit : public TVlEdit {
    Q_OBJECT
public:
    explicit TVlCustomNumberEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlCustomNumberEdit() override;

    // Range checking is on when either bound is not 0.
    double Max() const { return max_; }
    void SetMax(double value) { max_ = value; }
    // Also the value of an empty text.
    double Min() const { return min_; }
    void SetMin(double value) { min_ = value; }
    // Shown instead of the value 0 when not empty; writing it sets the value to 0.
    const std::string& NullText() const { return nullText_; }
    void SetNullText(const std::string& value);
    TVlNumberEditOptions Options() const { return options_; }
    void SetOptions(TVlNumberEditOptions value) { options_ = value; }
    // Decimals shown with eoAllowFloat; 0 or less shows the shortest form.
    int Precision() const { return precision_; }
    void SetPrecision(int value);
    const std::string& TextBefore() const { return textBefore_; }
    void SetTextBefore(const std::string& value);
    const std::string& TextAfter() const { return textAfter_; }
    void SetTextAfter(const std::string& value);
    // Read from the text, never failing: a text that cleans to no number gives the last good
    // value. Writing formats the text (no range adjustment).
    double Value() { return GetValue(); }
    double GetValue();
    virtual void SetValue(double value);

    // Copies range, texts, options, precision and value from another number edit; anything
    // else raises the assignment error.
    virtual void Assign(const classlib::TPersistent* source);

    bool CheckRange() const { return max_ != 0 || min_ != 0; }
    void AdjustToRange(double& value) const;
    // The number in `text` (digits, the first decimal separator when allowed, a leading sign
    // when allowed) as the shortest float text, clamped to the range; an empty result stands for
    // Min. None when what is left is no number (a lone decimal separator).
    std::optional<std::string> GetValidText(const std::string& text, bool allowFloat,
                                            bool allowSigns) const;
    std::string GetFormatedValue(double value) const;
    // Unless EditorUpdating: the text becomes the formatted value.
    void SetValueToText(double value);

    double GetAsFloat() override;
    int GetAsInteger() override;
    void SetAsFloatValue(double value) override;
    void SetAsIntegerValue(int value) override;
    void ApplyEditing() override;
    void BeginEditing() override;

protected:
    void CreateWnd() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void WndProc(TMessage& message) override;
    void Paste();
    void Normalize();

private:
    // Shows why a typed character was left out, in a hint below the edit for a while.
    void sayRefused(const std::u16string& why);
    void hideRefusal();

    classlib::THintWindow* refusal_ = nullptr;
    // Hides the refusal: restarted by each one, so that a later one is shown its whole while.
    QTimer refusalTimer_;
    double max_ = 0;
    double min_ = 0;
    std::string nullText_;
    TVlNumberEditOptions options_ = eoAllowFloat | eoAllowSigns;
    int precision_ = 2;
    std::string textBefore_;
    std::string textAfter_;
    double lastGood_ = 0;
};

class TVlNumberEdit : public TVlCustomNumberEdit {
    Q_OBJECT
public:
    explicit TVlNumberEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
};

class TVlSpinEdit : public TVlCustomNumberEdit {
    Q_OBJECT
public:
    explicit TVlSpinEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlSpinEdit() override;

    double Increment() const { return increment_; }
    void SetIncrement(double value) { increment_ = value; }
    bool SpinButtons() const { return spinButtons_; }
    void SetSpinButtons(bool value);
    TVlSpinButtons* Buttons() const { return buttons_; }

    double GetAsFloat() override;
    int GetAsInteger() override;
    void SetAsFloatValue(double value) override;
    void SetAsIntegerValue(int value) override;
    void UpdateEditMargins(int& left, int& right) override;
    void BeginEditing() override;
    void UpdateButtonRect();

    TSpinEvent OnSpin;

protected:
    virtual void DoSpin(QObject* sender, TSpinButtonSet buttons);
    void CreateWnd() override;
    bool DoMouseWheelDown(TShiftState shift, const TPoint& mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, const TPoint& mousePos) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void WndProc(TMessage& message) override;
    void Resize() override;
    void WindowPosChanged() override;

private:
    TVlSpinButtons* buttons_;
    double increment_ = 1;
    bool spinButtons_ = true;
};

} // namespace grid
