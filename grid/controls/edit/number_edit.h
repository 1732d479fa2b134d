#pragma once
// Numeric editors. The value lives in the text (and a last good value): reading cleans the text
// of what is not part of a number, writing formats the number with a fixed count of decimals
// between a prefix and a suffix (or shows a special text for zero). Typing and pasting are
// filtered; an optional range clamps. The spin edit adds up and down buttons with a step.
#include "classlib/controls/popup.h"
#include "grid/controls/edit/number_text.h"
#include "grid/controls/edit/small_buttons.h"
#include "grid/controls/edit/vl_edit.h"

#include <optional>
#include <string>

namespace grid {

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
    // Read from the text, never failing: a text that is no number gives the last value set (or
    // stored on leaving the edit). Writing formats the text (no range adjustment).
    double Value() { return GetValue(); }
    double GetValue();
    virtual void SetValue(double value);

    // Copies range, texts, options, precision and value from another number edit; anything
    // else raises the assignment error.
    virtual void Assign(const classlib::TPersistent* source);

    bool CheckRange() const { return max_ != 0 || min_ != 0; }
    void AdjustToRange(double& value) const;
    // The number in `text` (read by the number rule, past the prefix and suffix) as the shortest
    // float text, clamped to the range; an empty text stands for Min. None when it is no number
    // (a character that is no part of one, a sign or a mark misplaced or that reads two ways).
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
    void Change() override;
    void hideEvent(QHideEvent* event) override;
    void Paste();
    // A drop that holds no number changes nothing, as a paste of it.
    bool RefusesDrop(const std::u16string& text) override;
    // The text becomes the formatted value; one that is no number stays, and why is said
    // (`leaving`: for a while, as the focus goes).
    void Normalize(bool leaving = false);
    // True, and the reason said, where the text as it stands is no number (a step from the last
    // good value would throw it away).
    bool RefusesText();

private:
    // The text without the prefix and suffix where it has them.
    std::u16string numberPart(std::u16string text) const;
    classlib::TNumberReading reading(const std::u16string& text, bool typing = false) const;
    std::optional<std::string> validText(const std::u16string& text, bool allowFloat,
                                         bool allowSigns) const;
    // Says below the edit what became of a key or of the text: a refusal for as long as it holds
    // (`lasting`), anything else for a while.
    void say(const std::u16string& text, bool lasting);
    // After a key or a paste: what the text as typed so far cannot be, or how it reads a mark.
    void tellTyped(const std::u16string& text, bool markTyped);

    TNumberHint hint_;
    double max_ = 0;
    double min_ = 0;
    std::string nullText_;
    TVlNumberEditOptions options_ = eoAllowFloat | eoAllowSigns;
    int precision_ = 2;
    std::string textBefore_;
    std::string textAfter_;
    // The last value set, or stored from the text: what a text that is no number reads as.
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
