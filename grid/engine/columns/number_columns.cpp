/*
 * Turns numeric cell values into drawn text and hands each column's settings to its editor.
 * GetDrawText treats zero as empty when HideWhenEmpty is set, and otherwise formats the value with
 * the mask, or with the default conversion if the mask is empty, and frames it. Every BeginEditing
 * runs a base version first and then configures the editor, provided it is of the class that
 * GetCellEditorClass names. Limits and most other editor settings are only stored by their
 * setters, so a change reaches the editor at the next BeginEditing.
 */
#include "grid/engine/columns/number_columns.h"

#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "grid/controls/edit/calc_edit.h"
#include "grid/engine/display/text_displays.h"
#include "platform/text_codec.h"

namespace grid {

// Leaves the decision to StartsNumberEdit, so the rule for opening a number edit is kept in one
// place; IsKeyValid below passes the column's own options.
bool ValidNumberKey(char16_t key, TVlNumberEditOptions options) {
    return StartsNumberEdit(key, options);
}

// ---- TVlCustomNumberColumn
// ------------------------------------------------------------------------

TVlCustomNumberColumn::TVlCustomNumberColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    // Numeric sorting puts 9 before 10, which a comparison as text would reverse.
    SetDefaultValue(u"0");
    SetSortType(TSortType::stNumeric);
    SetColumnType(TColumnType::ctFloat);
}

// The caption, like the mask and the framing texts set below, is read by GetDrawText, so each of
// these setters asks for the body to be redrawn.
void TVlCustomNumberColumn::SetEmptyCaption(const std::u16string& value) {
    emptyCaption_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlCustomNumberColumn::SetFormatMask(const std::string& value) {
    formatMask_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlCustomNumberColumn::SetHideWhenEmpty(bool value) {
    hideWhenEmpty_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlCustomNumberColumn::SetTextAfter(const std::u16string& value) {
    textAfter_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlCustomNumberColumn::SetTextBefore(const std::u16string& value) {
    textBefore_ = value;
    Refresh(TGridArea::gaBody);
}

TColumnDisplayClass TVlCustomNumberColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TNumberColumnDisplay>();
}

TColumnStyle TVlCustomNumberColumn::GetColumnStyle() const {
    return TColumnStyleFlag::csCanEdit | TColumnStyleFlag::csFitToLargest |
           TColumnStyleFlag::csTextFitHint;
}

bool TVlCustomNumberColumn::IsKeyValid(char16_t key) {
    return ValidNumberKey(key, editOptions_);
}

std::u16string TVlCustomNumberColumn::KeyRefusal(char16_t) {
    // Every key starts the edit: the editor reads it with the keys after it.
    return {};
}

std::u16string TVlCustomNumberColumn::GetDrawText(TCellInfo cellInfo) {
    const double v = cellInfo.AsFloat;
    // The test is for exactly zero: 0.001 is still formatted, even if the mask rounds it to zeros.
    // The caption replaces the whole text, so textBefore_ and textAfter_ are not added to it.
    if (hideWhenEmpty_ && v == 0)
        return emptyCaption_;
    const std::string number =
        formatMask_.empty() ? classlib::FloatToStr(v) : classlib::FormatFloat(formatMask_, v);
    // With "~" before and " kg" after, a number formatted as 5 is drawn as "~5 kg".
    return textBefore_ + platform::ansiToWide(number) + textAfter_;
}

void TVlCustomNumberColumn::Assign(const TVlCustomColumn& source) {
    TVlCustomColumn::Assign(source);
    // A source of another kind still passes on its common properties through the base call; the
    // cast then yields null and the number fields keep their values.
    if (auto* number = dynamic_cast<const TVlCustomNumberColumn*>(&source)) {
        emptyCaption_ = number->emptyCaption_;
        formatMask_ = number->formatMask_;
        hideWhenEmpty_ = number->hideWhenEmpty_;
        max_ = number->max_;
        min_ = number->min_;
        textAfter_ = number->textAfter_;
        textBefore_ = number->textBefore_;
    }
}

// ---- TVlNumberColumn
// ------------------------------------------------------------------------------

TVlNumberColumn::TVlNumberColumn(classlib::TComponent* owner) : TVlCustomNumberColumn(owner) {
    // The header's class info also declares a default for Alignment, so the two have to be changed
    // together.
    SetAlignment(TAlignment::taRightJustify);
}

TCellEditorClass TVlNumberColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlSpinEdit>();
}

void TVlNumberColumn::BeginEditing() {
    // Goes straight to TVlCustomColumn, because the number base has no BeginEditing of its own. If
    // one is added there, this call and the one in TVlCalcColumn must be changed or they will
    // bypass it.
    TVlCustomColumn::BeginEditing();
    if (auto* editor = dynamic_cast<TVlSpinEdit*>(Editor())) {
        editor->SetOptions(EditOptions());
        editor->SetIncrement(increment_);
        editor->SetMax(Max());
        editor->SetMin(Min());
        editor->SetSpinButtons(spinButtons_);
    }
}

// Precision is handed over here and not with the other settings, so it reaches the editor only
// when UpdateEdit runs.
void TVlNumberColumn::UpdateEdit() {
    if (auto* editor = dynamic_cast<TVlSpinEdit*>(Editor()))
        editor->SetPrecision(precision_);
}

void TVlNumberColumn::Assign(const TVlCustomColumn& source) {
    TVlCustomNumberColumn::Assign(source);
    if (auto* number = dynamic_cast<const TVlNumberColumn*>(&source)) {
        increment_ = number->increment_;
        spinButtons_ = number->spinButtons_;
    }
}

// ---- TVlCalcColumn
// --------------------------------------------------------------------------------

TCellEditorClass TVlCalcColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlCalcEdit>();
}

void TVlCalcColumn::BeginEditing() {
    TVlCustomColumn::BeginEditing();
    // The calculator gets the limits only; the column's edit options are not passed to it.
    if (auto* editor = dynamic_cast<TVlCalcEdit*>(Editor())) {
        editor->SetMax(Max());
        editor->SetMin(Min());
    }
}

// ---- TVlDateColumn
// --------------------------------------------------------------------------------

TVlDateColumn::TVlDateColumn(classlib::TComponent* owner) : TVlPopupColumn(owner) {
    // The default is the current date as text, taken once when the column is created. A column
    // that lives past midnight keeps the earlier day.
    SetDefaultValue(platform::ansiToWide(classlib::DateTimeToStr(classlib::Date())));
    SetSortType(TSortType::stDate);
    SetColumnType(TColumnType::ctDate);
}

// The separator decides which keys IsKeyValid accepts; GetDrawText does not use it, so the drawn
// dates stay the same.
void TVlDateColumn::SetDateSeparator(char16_t value) {
    dateSeparator_ = value;
    Refresh(TGridArea::gaNone);
}

void TVlDateColumn::SetFormatMask(const std::string& value) {
    formatMask_ = value;
    Refresh(TGridArea::gaBody);
}

void TVlDateColumn::SetHideWhenEmpty(bool value) {
    hideWhenEmpty_ = value;
    Refresh(TGridArea::gaBody);
}

TCellEditorClass TVlDateColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlDatePicker>();
}

TColumnDisplayClass TVlDateColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TDateColumnDisplay>();
}

std::u16string TVlDateColumn::GetDrawText(TCellInfo cellInfo) {
    const double v = cellInfo.AsDateTime;
    // A zero value stands for no date. If HideWhenEmpty is off, zero is formatted like any other
    // value; if it is on, the caption is returned without TextBefore and TextAfter.
    if (v == 0 && hideWhenEmpty_)
        return emptyCaption_;
    const std::string date =
        formatMask_.empty() ? classlib::DateTimeToStr(v) : classlib::FormatDateTime(formatMask_, v);
    return TextBefore() + platform::ansiToWide(date) + TextAfter();
}

bool TVlDateColumn::IsKeyValid(char16_t key) {
    // With the default separator, '7' and '/' pass, while '.', '-' and letters do not.
    return (key >= u'0' && key <= u'9') || key == dateSeparator_;
}

void TVlDateColumn::BeginEditing() {
    // The popup column's own preparation comes first; the calendar settings are then read afresh,
    // so changes made between two edits take effect.
    TVlPopupColumn::BeginEditing();
    if (auto* editor = dynamic_cast<TVlDatePicker*>(Editor())) {
        editor->SetShowNoneButton(showNoneButton_);
        editor->SetStyle(TDropDownStyle::dsDropDown);
        editor->SetStartDay(startDay_);
        editor->SetNoneCaption(noneCaption_);
        editor->SetTodayCaption(todayCaption_);
    }
}

// ---- TVlIncrementColumn
// ---------------------------------------------------------------------------

TVlIncrementColumn::TVlIncrementColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetColumnType(TColumnType::ctAutoInc);
}

TColumnDisplayClass TVlIncrementColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TIncrementColumnDisplay>();
}

TColumnStyle TVlIncrementColumn::GetColumnStyle() const {
    // Unlike the number columns, this one leaves out csCanEdit: its text is computed from the
    // cell's integer and is not typed in.
    return TColumnStyleFlag::csFitToLargest | TColumnStyleFlag::csTextFitHint;
}

std::u16string TVlIncrementColumn::GetDrawText(TCellInfo cellInfo) {
    // The value is widened before 1 is added, so 2147483647 becomes 2147483648 instead of
    // overflowing an int; 0 is drawn as "1".
    return platform::ansiToWide(classlib::IntToStr(static_cast<int64_t>(cellInfo.AsInteger) + 1));
}

} // namespace grid
