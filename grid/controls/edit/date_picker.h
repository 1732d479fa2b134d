#pragma once
// The date editor: a date as text in the locale's formats, the month calendar as its drop-down,
// arrow keys that move the date while the calendar is open, and a text normalised to a pure date
// when the user leaves it.
#include "classlib/component/strings.h"
#include "grid/controls/edit/button_edit.h"
#include "grid/controls/popup/date_popup.h"

#include <string>

namespace grid {

class TVlDatePicker : public TVlPopupEdit {
    Q_OBJECT
public:
    // Starts at today's date.
    explicit TVlDatePicker(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlDatePicker() override;

    // Today for an empty text or "0"; 0 for a text that is no date.
    TDateTime Date() { return GetAsDateTime(); }
    void SetDate(TDateTime value) { SetAsDateTimeValue(value); }
    classlib::TStringList& DayNames() { return dayNames_; }
    void SetDayNames(const classlib::TStringList& value) { dayNames_.Assign(value); }
    classlib::TStringList& MonthNames() { return monthNames_; }
    void SetMonthNames(const classlib::TStringList& value) { monthNames_.Assign(value); }
    // These reach the calendar at its next drop-down.
    const std::u16string& TodayCaption() const { return todayCaption_; }
    void SetTodayCaption(const std::u16string& value) { todayCaption_ = value; }
    const std::u16string& NoneCaption() const { return noneCaption_; }
    void SetNoneCaption(const std::u16string& value) { noneCaption_ = value; }
    bool ShowNoneButton() const { return showNoneButton_; }
    void SetShowNoneButton(bool value) { showNoneButton_ = value; }
    TStartDayOfWeek StartDay() const { return startDay_; }
    void SetStartDay(TStartDayOfWeek value) { startDay_ = value; }
    // Shown in grey while the text is empty; it is never the text.
    const std::string& EmptyText() const { return emptyText_; }
    void SetEmptyText(const std::string& value);

    TVlDatePopup* Calendar();

    TDateTime GetAsDateTime() override;
    // The date alone when the time of day is 0.
    void SetAsDateTimeValue(TDateTime value) override;
    void BeforeDrop(TPoint& point) override;

protected:
    TVlPopupControl* NewPopupControl() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void WndProc(TMessage& message) override;
    void Paint() override;

private:
    classlib::TStringList dayNames_;
    classlib::TStringList monthNames_;
    std::u16string todayCaption_ = u"Today";
    std::u16string noneCaption_ = u"None";
    bool showNoneButton_ = true;
    TStartDayOfWeek startDay_ = TStartDayOfWeek::dwSunday;
    std::string emptyText_;
};

} // namespace grid
