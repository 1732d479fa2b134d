#pragma once
// One month as six weeks of day cells under a header with the month's name and two arrows that
// step the month, with Today and None buttons: the date picker's drop-down, and the month
// calendar placed on forms. Both share one drawing and geometry; the popup hands a clicked day
// to its edit as text, the calendar keeps the selection and raises OnChange.
#include "classlib/component/strings.h"
#include "classlib/format/date_time.h"
#include "grid/controls/base/common.h"
#include "grid/controls/popup/popup_control.h"

#include <functional>
#include <memory>
#include <string>

namespace grid {

using classlib::TDateTime;

// Raised for each day cell just before its number is drawn; the handler may change the font.
using TVlDayFontEvent = std::function<void(QObject* Sender, int Day, classlib::TFont& Font)>;

// The month view both calendars draw: the month shown, the selection, the first day of the
// week and the optional names, with the geometry of the 151 x 163 controls.
class TCalendarView {
public:
    TCalendarView();

    int Year = 1;
    int Month = 1;
    int Day = 1;
    TDateTime SelectedDate = 0;
    TStartDayOfWeek StartDay = TStartDayOfWeek::dwAutomatic;
    // Replacements for the locale's names: used with 7 day lines (in column order) and 12 month
    // lines.
    classlib::TStringList DayNames;
    classlib::TStringList MonthNames;
    // The selected cell as last painted.
    TRect SelectedRect;

    // Monday or Sunday; automatic follows the locale's first day of the week.
    TStartDayOfWeek ActualStartDay() const;
    // 1..7 for the date's column.
    int ColumnOf(TDateTime date) const;
    // The letter over column 1..7.
    std::u16string DayLetter(int column) const;
    // The month's name and the year.
    std::u16string Title() const;
    // The date of cell (col, row) of the grid, also beyond its six rows.
    TDateTime GetDateAtPos(int col, int row) const;
    // The cell under a client point of the day area (columns 0..6, rows 0..5).
    void CellAt(int x, int y, int& col, int& row) const;
    static TRect CellRect(int col, int row);
    // The date shown (Year, Month, Day) and the selection.
    void SetDate(TDateTime value);
    void StepMonth(int step);

    static TRect HeaderRect(int width);
    static TRect DayArea(int width, int height);
    static bool InPreviousArrow(int x, int y);
    static bool InNextArrow(int width, int x, int y);

    // The whole face on a canvas of the given client size.
    void Paint(TCanvas& canvas, int width, int height, TColor color, const classlib::TFont& font,
               const std::function<void(int day, classlib::TFont& font)>& dayFont);
};

// The picker's drop-down: 151 x 163, given its month, names, start day and button captions by
// the edit before each drop-down.
class TVlDatePopup : public TVlPopupControl {
    Q_OBJECT
public:
    explicit TVlDatePopup(TVlPopupEdit* edit);
    explicit TVlDatePopup(classlib::TComponent* owner = nullptr);

    TDateTime Date() const { return date_; }
    // Also sets SelectedDate, Year, Month and Day; nothing repaints.
    void SetDate(TDateTime value);
    int Day() const { return view_.Day; }
    void SetDay(int value) { view_.Day = value; }
    int Month() const { return view_.Month; }
    void SetMonth(int value) { view_.Month = value; }
    int Year() const { return view_.Year; }
    void SetYear(int value) { view_.Year = value; }
    TDateTime SelectedDate() const { return view_.SelectedDate; }
    void SetSelectedDate(TDateTime value) { view_.SelectedDate = value; }
    TStartDayOfWeek StartDay() const { return view_.StartDay; }
    void SetStartDay(TStartDayOfWeek value) { view_.StartDay = value; }
    classlib::TStringList& DayNames() { return view_.DayNames; }
    void SetDayNames(const classlib::TStringList& value) { view_.DayNames.Assign(value); }
    classlib::TStringList& MonthNames() { return view_.MonthNames; }
    void SetMonthNames(const classlib::TStringList& value) { view_.MonthNames.Assign(value); }
    TVlMiniButton* TodayButton() const { return today_; }
    TVlMiniButton* NoneButton() const { return none_; }
    const TCalendarView& View() const { return view_; }

    // A release on a day passes its date as text.
    void AcquireValue(int x, int y) override;

protected:
    void Paint() override;
    void CreateWnd() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // Today passes today's date, None an empty text.
    virtual void DoButtonMouseUp(QObject* sender);

private:
    void setUp();
    void select(int x, int y);

    TCalendarView view_;
    TDateTime date_ = 0;
    bool dragging_ = false;
    TVlMiniButton* today_ = nullptr;
    TVlMiniButton* none_ = nullptr;
};

class TVlMonthCalendar : public classlib::TCustomControl {
    Q_OBJECT
public:
    explicit TVlMonthCalendar(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    int Day() const { return view_.Day; }
    void SetDay(int value);
    int Month() const { return view_.Month; }
    // A change repaints the header and the days.
    void SetMonth(int value);
    int Year() const { return view_.Year; }
    void SetYear(int value);
    TDateTime SelectedDate() const { return view_.SelectedDate; }
    // A change raises OnChange.
    void SetSelectedDate(TDateTime value);
    TStartDayOfWeek StartDay() const { return view_.StartDay; }
    void SetStartDay(TStartDayOfWeek value);
    classlib::TStringList& DayNames() { return view_.DayNames; }
    void SetDayNames(const classlib::TStringList& value);
    classlib::TStringList& MonthNames() { return view_.MonthNames; }
    void SetMonthNames(const classlib::TStringList& value);
    const std::u16string& NoneCaption() const { return noneCaption_; }
    void SetNoneCaption(const std::u16string& value);
    const std::u16string& TodayCaption() const { return todayCaption_; }
    void SetTodayCaption(const std::u16string& value);
    bool ShowNoneButton() const { return showNoneButton_; }
    void SetShowNoneButton(bool value);
    TVlMiniButton* TodayButton() const { return today_; }
    TVlMiniButton* NoneButton() const { return none_; }
    const TCalendarView& View() const { return view_; }

    // Shows the date's month and selects it without raising OnChange.
    void SetDate(TDateTime value);

    classlib::TNotifyEvent OnChange;
    TVlDayFontEvent OnDayFont;

protected:
    virtual void DoChange();
    virtual void DoDayFont(int day, classlib::TFont& font);
    virtual void DoButtonMouseUp(QObject* sender);
    void RepaintMonth();
    void Paint() override;
    void CreateWnd() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void select(int x, int y);
    void placeButtons();

    TCalendarView view_;
    std::u16string noneCaption_ = u"None";
    std::u16string todayCaption_ = u"Today";
    bool showNoneButton_ = false;
    bool dragging_ = false;
    TVlMiniButton* today_ = nullptr;
    TVlMiniButton* none_ = nullptr;
};

} // namespace grid
