#pragma once
// The kinds that show numbers and dates with a format of their own: the number columns (a base
// without editor, a spin-edit column and a calculator column), the date column with a drop-down
// calendar, and the increment column that numbers the rows from 1.
#include "grid/controls/edit/date_picker.h"
#include "grid/controls/edit/number_edit.h"
#include "grid/engine/columns/text_columns.h"

#include <string>

namespace grid {

// The keys that start an edit of a number cell: every character, unless typing is off. A key the
// number cannot take goes into the editor too, where the whole text is read and refused: left
// out, the keys typed after it would make another number.
bool ValidNumberKey(char16_t key, TVlNumberEditOptions options);

class TVlCustomNumberColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlCustomNumberColumn(classlib::TComponent* owner = nullptr);

    TVlNumberEditOptions EditOptions() const { return editOptions_; }
    void SetEditOptions(TVlNumberEditOptions value) { editOptions_ = value; }
    const std::u16string& EmptyCaption() const { return emptyCaption_; }
    void SetEmptyCaption(const std::u16string& value);
    const std::string& FormatMask() const { return formatMask_; }
    void SetFormatMask(const std::string& value);
    bool HideWhenEmpty() const { return hideWhenEmpty_; }
    void SetHideWhenEmpty(bool value);
    double Max() const { return max_; }
    void SetMax(double value) { max_ = value; }
    double Min() const { return min_; }
    void SetMin(double value) { min_ = value; }
    const std::u16string& TextAfter() const { return textAfter_; }
    void SetTextAfter(const std::u16string& value);
    const std::u16string& TextBefore() const { return textBefore_; }
    void SetTextBefore(const std::u16string& value);

    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    bool IsKeyValid(char16_t key) override;
    std::u16string KeyRefusal(char16_t key) override;
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    void Assign(const TVlCustomColumn& source) override;

private:
    TVlNumberEditOptions editOptions_ = eoAllowFloat;
    std::u16string emptyCaption_;
    std::string formatMask_;
    bool hideWhenEmpty_ = false;
    double max_ = 0;
    double min_ = 0;
    std::u16string textAfter_;
    std::u16string textBefore_;
};

class TVlNumberColumn : public TVlCustomNumberColumn {
    Q_OBJECT
    Q_CLASSINFO("default:Alignment", "1")
public:
    explicit TVlNumberColumn(classlib::TComponent* owner = nullptr);

    double Increment() const { return increment_; }
    void SetIncrement(double value) { increment_ = value; }
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = value; }
    bool SpinButtons() const { return spinButtons_; }
    void SetSpinButtons(bool value) { spinButtons_ = value; }

    TCellEditorClass GetCellEditorClass() const override;
    void BeginEditing() override;
    void UpdateEdit() override;
    void Assign(const TVlCustomColumn& source) override;

private:
    double increment_ = 1.0;
    int precision_ = 0;
    bool spinButtons_ = true;
};

class TVlCalcColumn : public TVlCustomNumberColumn {
    Q_OBJECT
public:
    explicit TVlCalcColumn(classlib::TComponent* owner = nullptr) : TVlCustomNumberColumn(owner) {}
    TCellEditorClass GetCellEditorClass() const override;
    void BeginEditing() override;
};

class TVlDateColumn : public TVlPopupColumn {
    Q_OBJECT
public:
    explicit TVlDateColumn(classlib::TComponent* owner = nullptr);

    char16_t DateSeparator() const { return dateSeparator_; }
    void SetDateSeparator(char16_t value);
    const std::u16string& EmptyCaption() const { return emptyCaption_; }
    void SetEmptyCaption(const std::u16string& value) { emptyCaption_ = value; }
    const std::string& FormatMask() const { return formatMask_; }
    void SetFormatMask(const std::string& value);
    bool HideWhenEmpty() const { return hideWhenEmpty_; }
    void SetHideWhenEmpty(bool value);
    const std::u16string& NoneCaption() const { return noneCaption_; }
    void SetNoneCaption(const std::u16string& value) { noneCaption_ = value; }
    bool ShowNoneButton() const { return showNoneButton_; }
    void SetShowNoneButton(bool value) { showNoneButton_ = value; }
    TStartDayOfWeek StartDay() const { return startDay_; }
    void SetStartDay(TStartDayOfWeek value) { startDay_ = value; }
    const std::u16string& TodayCaption() const { return todayCaption_; }
    void SetTodayCaption(const std::u16string& value) { todayCaption_ = value; }

    TCellEditorClass GetCellEditorClass() const override;
    TColumnDisplayClass GetColumnDisplayClass() const override;
    std::u16string GetDrawText(TCellInfo cellInfo) override;
    // Digits and the date separator.
    bool IsKeyValid(char16_t key) override;
    void BeginEditing() override;

private:
    char16_t dateSeparator_ = u'/';
    std::u16string emptyCaption_;
    std::string formatMask_;
    bool hideWhenEmpty_ = false;
    std::u16string noneCaption_ = u"None";
    bool showNoneButton_ = true;
    TStartDayOfWeek startDay_ = TStartDayOfWeek::dwSunday;
    std::u16string todayCaption_ = u"Today";
};

class TVlIncrementColumn : public TVlCustomColumn {
    Q_OBJECT
public:
    explicit TVlIncrementColumn(classlib::TComponent* owner = nullptr);
    TColumnDisplayClass GetColumnDisplayClass() const override;
    TColumnStyle GetColumnStyle() const override;
    // The row number counted from 1.
    std::u16string GetDrawText(TCellInfo cellInfo) override;
};

} // namespace grid
