#pragma once
// A number edit with a desk-calculator keypad as its drop-down. The keypad's keys call the
// calculator operations here, which keep a pending operand, a pending operation and a memory and
// show the running value in the text. Typing and pasting are filtered to a number; a division by
// zero, the reciprocal of zero or the root of a negative value leave everything as it was.
#include "grid/controls/edit/button_edit.h"
#include "grid/controls/edit/number_edit.h"

#include <string>

namespace grid {

class TVlCalcPopup;

enum class TCalcOperation { coNone, coDivide, coMultiply, coSubtract, coAdd };

class TVlCalcEdit : public TVlPopupEdit {
    Q_OBJECT
public:
    explicit TVlCalcEdit(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlCalcEdit() override;

    // The text read as a number (as it is when it is one, else by the number rule; Min and Max
    // applied); 0 for an empty text, the last value set for a text that is no number.
    double Value() { return GetValue(); }
    double GetValue();
    // The shortest text of the number (no range adjustment).
    void SetValue(double value);
    void SetValueToText(double value) { SetValue(value); }
    // Always applied when the value is read.
    double Min() const { return min_; }
    void SetMin(double value) { min_ = value; }
    // Applied when above 0.
    double Max() const { return max_; }
    void SetMax(double value) { max_ = value; }
    // eoAllowFloat, eoAllowSigns and eoDisableTyping act here.
    TVlNumberEditOptions Options() const { return numberOptions_; }
    void SetOptions(TVlNumberEditOptions value);
    // Equal closes the open keypad.
    bool AutoClose() const { return autoClose_; }
    void SetAutoClose(bool value) { autoClose_ = value; }
    // The float format mask Equal writes its result with; empty: the shortest text.
    const std::string& FormatMask() const { return formatMask_; }
    void SetFormatMask(const std::string& value) { formatMask_ = value; }

    // ---- the calculator -----------------------------------------------------------------------
    void AddNumber(int digit);
    void AddDot();
    void Backspace();
    void Erase();
    void ClearValue();
    void Divide();
    void Multiply();
    void Minus();
    void Plus();
    // Equal when an operand is pending and no "=" has applied it yet.
    void CalculateValue();
    void Equal();
    void Memory();
    void ClearMemory();
    void RestoreMemory();
    bool IsMemoryEmpty() const { return memory_ == 0; }
    void Ratio();
    void Sqrt();
    void Sign();
    // With a pending operation the value becomes operand x value / 100, else value / 100.
    void Percent();
    void MoveCursor();

    double PendingOperand() const { return operand_; }
    TCalcOperation PendingOperation() const { return operation_; }
    double MemoryValue() const { return memory_; }
    bool NewNumber() const { return newNumber_; }

    // The number text as the number rule reads it (grouping left out); an empty text or one
    // that is no number is "0"; above Max (when above 0) Max, below Min Min.
    std::string GetValidText(const std::string& text, bool allowFloat, bool allowSigns) const;
    // A text that is no number as it stands raises EEditRefused; one that reads otherwise than
    // as a plain number is written as its value.
    void ApplyEditing() override;

    void BeforeDrop(TPoint& point) override;

protected:
    TVlPopupControl* NewPopupControl() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void WndProc(TMessage& message) override;
    void Change() override;
    void hideEvent(QHideEvent* event) override;
    // A drop that holds no number changes nothing, as a paste of it.
    bool RefusesDrop(const std::u16string& text) override;

private:
    void operation(TCalcOperation op);
    void paste();
    // Says below the edit what became of a key or of the text: a refusal for as long as it holds
    // (`lasting`), anything else for a while.
    void say(const std::u16string& text, bool lasting);
    // After a key or a paste: what the text as typed so far cannot be, or how it reads a mark.
    void tellTyped(const std::u16string& text, bool markTyped);
    // Shows a result; false (nothing changed) for one that is no finite number.
    bool show(double result);
    // The text is a result the calculator wrote (`value`), read as it stands.
    bool ownResult(double& value) const;

    double min_ = 0;
    double max_ = 0;
    TVlNumberEditOptions numberOptions_ = eoAllowFloat | eoAllowSigns;
    bool autoClose_ = false;
    std::string formatMask_;
    double operand_ = 0;
    TCalcOperation operation_ = TCalcOperation::coNone;
    double memory_ = 0;
    bool newNumber_ = true;
    bool afterEqual_ = false;
    // The last value set: what a text that is no number reads as.
    double lastSet_ = 0;
    // The text of the last result written: read as it stands, exponent and all.
    std::string ownText_;
    TNumberHint hint_;
};

} // namespace grid
