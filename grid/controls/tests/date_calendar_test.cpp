// The month view both calendars draw (week layout, letters, names, the cell under a point), the
// month calendar's selection, arrows and buttons, the date popup's values, and the date picker's
// keys, text and drop-down.
#include "edit_support.h"
#include "grid_support.h"

#include "classlib/format/format_settings.h"
#include "grid/controls/edit/date_picker.h"
#include "grid/controls/popup/date_popup.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace date_calendar_test {

using namespace grid;
using namespace classlib;
using grid_testing::Form;

namespace {

// US formats and a fixed today: Thursday 12 March 2026.
struct FixedDay : testing::Test {
    // Declared as a member, so the English formats are in place before the constructor body runs
    // and last until after the destructor body.
    ScopedFormatSettings us{EnglishFormatSettings()};
    FixedDay() {
        // Half a day added makes it noon, so a result that should be a pure date shows it if the
        // time is not cut off.
        SetNowSource([] { return EncodeDate(2026, 3, 12) + 0.5; });
    }
    // Removes the fixed day again, as the source is shared by the whole program and later tests
    // would see it.
    ~FixedDay() override { SetNowSource({}); }
};

TDateTime day(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

void fill(TStringList& list, std::initializer_list<const char*> texts) {
    list.Clear();
    for (const char* t : texts)
        list.Add(t);
}

// A calendar on a shown form with Sunday first, so that cell (0, 0) is 1 March 2026 and the other
// cells can be counted from there.
struct CalendarFixture : FixedDay {
    Form form;
    TVlMonthCalendar* calendar = new TVlMonthCalendar(nullptr, &form);
    // Counts OnChange only; month steps and the None button are expected to leave it alone.
    int changes = 0;
    void SetUp() override {
        calendar->SetStartDay(TStartDayOfWeek::dwSunday);
        calendar->OnChange = [this](QObject*) { ++changes; };
        form.showAndFocus();
    }
    void press(int x, int y) { QTest::mouseClick(calendar, Qt::LeftButton, {}, QPoint(x, y)); }
    // The middle of cell (col, row).
    static QPoint cell(int col, int row) {
        // Takes the place from the view's own geometry, so the tests keep working when the cell
        // size changes.
        return TCalendarView::CellRect(col, row).toQRect().center();
    }
};

struct DatePickerFixture : FixedDay {
    Form form;
    TVlDatePicker* picker = new TVlDatePicker(nullptr, &form);
    // A second field that can take the focus, because the picker checks its text when it loses it.
    QLineEdit* other = new QLineEdit(&form);
    std::vector<std::string> inputs;
    void SetUp() override {
        picker->SetBounds(20, 20, 140, 22);
        other->move(20, 200);
        form.showAndFocus(picker);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(picker->EditWidget(), k, m);
    }
    // Alt+Down opens the calendar; a plain Down on a closed picker leaves the date alone.
    void open() { key(Qt::Key_Down, Qt::AltModifier); }
};

} // namespace

// ---- the month view ----------------------------------------------------------------------------

TEST_F(FixedDay, TheGridStartsInTheWeekOfTheFirst) {
    // first and last are the corner cells, 41 days apart: 1 March + 41 is 11 April, and 23
    // February + 41 is 5 April.
    const struct {
        int year, month;
        TStartDayOfWeek start;
        TDateTime first, last;
    } cases[] = {
        // March 2026 begins on a Sunday.
        {2026, 3, TStartDayOfWeek::dwSunday, day(2026, 3, 1), day(2026, 4, 11)},
        {2026, 3, TStartDayOfWeek::dwMonday, day(2026, 2, 23), day(2026, 4, 5)},
        // June 2026 begins on a Monday: no day of May with Monday first.
        {2026, 6, TStartDayOfWeek::dwMonday, day(2026, 6, 1), day(2026, 7, 12)},
        {2026, 6, TStartDayOfWeek::dwSunday, day(2026, 5, 31), day(2026, 7, 11)},
        {2000, 1, TStartDayOfWeek::dwSunday, day(1999, 12, 26), day(2000, 2, 5)},
    };
    for (const auto& c : cases) {
        TCalendarView view;
        view.Year = c.year;
        view.Month = c.month;
        view.StartDay = c.start;
        EXPECT_EQ(view.GetDateAtPos(0, 0), c.first) << c.year << "-" << c.month;
        EXPECT_EQ(view.GetDateAtPos(6, 5), c.last) << c.year << "-" << c.month;
        // The 42 cells are consecutive days.
        for (int k = 1; k < 42; ++k)
            ASSERT_EQ(view.GetDateAtPos(k % 7, k / 7), c.first + k) << k;
    }
}

TEST_F(FixedDay, LettersAndNamesFromTheListsOrTheLocale) {
    TCalendarView view;
    view.Year = 2026;
    view.Month = 3;
    view.StartDay = TStartDayOfWeek::dwMonday;
    // Columns count from 1, and the locale's letters follow the start day: with Monday first,
    // column 1 is Monday and column 7 Sunday.
    EXPECT_EQ(view.DayLetter(1), u"M");
    EXPECT_EQ(view.DayLetter(7), u"S");
    EXPECT_EQ(view.Title(), u"March 2026");
    // A list of seven names replaces the locale's. It is read by column, so it does not turn with
    // the start day.
    fill(view.DayNames, {"Lu", "Ma", "Me", "Je", "Ve", "Sa", "Di"});
    EXPECT_EQ(view.DayLetter(1), u"L");
    view.StartDay = TStartDayOfWeek::dwSunday; // the lines stay in column order
    EXPECT_EQ(view.DayLetter(1), u"L");
    EXPECT_EQ(view.DayLetter(7), u"D");
    view.DayNames.Delete(6); // six lines: the locale's again
    EXPECT_EQ(view.DayLetter(1), u"S");
    fill(view.MonthNames, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
    EXPECT_EQ(view.Title(), u"March 2026"); // eleven lines are not enough
    // The twelfth line makes the list complete, and March takes the third one, "c".
    view.MonthNames.Add("l");
    EXPECT_EQ(view.Title(), u"c 2026");
    // Automatic: the locale's first weekday.
    view.StartDay = TStartDayOfWeek::dwAutomatic;
    TFormatSettings monday = EnglishFormatSettings();
    // 0 stands for Monday here; the English settings of the fixture give Sunday.
    monday.FirstDayOfWeek = 0;
    {
        // Ends with the block, so the check after it sees the fixture's settings again. The
        // automatic start day is looked up on each call and not stored in the view.
        ScopedFormatSettings scoped(monday);
        EXPECT_EQ(view.ActualStartDay(), TStartDayOfWeek::dwMonday);
    }
    EXPECT_EQ(view.ActualStartDay(), TStartDayOfWeek::dwSunday);
}

// ---- the month calendar ------------------------------------------------------------------------

TEST_F(CalendarFixture, AClickOnAGreyDaySelectsItAndKeepsTheMonth) {
    EXPECT_EQ(calendar->SelectedDate(), day(2026, 3, 12));
    EXPECT_EQ(calendar->Month(), 3);
    // Cell (2, 5) is 5 * 7 + 2 = 37 days after 1 March, which is 7 April.
    press(cell(2, 5).x(), cell(2, 5).y()); // Tuesday 7 April
    EXPECT_EQ(calendar->SelectedDate(), day(2026, 4, 7));
    // The month on show stays, so the cells keep their dates and the same point can be clicked
    // again below.
    EXPECT_EQ(calendar->Month(), 3);
    EXPECT_EQ(changes, 1);
    press(cell(2, 5).x(), cell(2, 5).y()); // the same day again: no change
    EXPECT_EQ(changes, 1);
    // Dragging selects the day under the pointer.
    QTest::mousePress(calendar, Qt::LeftButton, {}, cell(0, 0));
    // Cell (3, 1) is 10 days after 1 March. The press had selected 1 March, so 11 March can only
    // come from the move.
    QTest::mouseMove(calendar, cell(3, 1));
    QTest::mouseRelease(calendar, Qt::LeftButton, {}, cell(3, 1));
    EXPECT_EQ(calendar->SelectedDate(), day(2026, 3, 11));
}

TEST_F(CalendarFixture, ArrowsStepTheMonthAcrossYears) {
    calendar->SetDate(day(2000, 1, 15));
    // y 17 is the last pixel line of the strip and must still hit the left arrow. One step back
    // from January 2000 also changes the year.
    press(5, 17); // the arrow strip is 18 pixels high
    EXPECT_EQ(calendar->Month(), 12);
    EXPECT_EQ(calendar->Year(), 1999);
    // Measured from the right edge to reach the other arrow. Two steps lead from December 1999
    // through January to February 2000.
    press(calendar->ClientWidth() - 5, 5);
    press(calendar->ClientWidth() - 5, 5);
    EXPECT_EQ(calendar->Month(), 2);
    EXPECT_EQ(calendar->Year(), 2000);
    // Neither SetDate nor the arrows raise OnChange; the event is for a day the user selects.
    EXPECT_EQ(changes, 0);
    int ups = 0;
    calendar->OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    press(5, 5);
    EXPECT_EQ(ups, 1); // a release on the header is the control's too
}

TEST_F(CalendarFixture, NoneAndTodayButtons) {
    calendar->SetShowNoneButton(true);
    EXPECT_TRUE(calendar->NoneButton()->isVisible());
    // With the None button shown, Today moves from the middle to the left to make room for it.
    EXPECT_EQ(calendar->TodayButton()->x(), 20);
    QTest::mouseClick(calendar->NoneButton(), Qt::LeftButton, {}, QPoint(5, 5));
    // The empty date is 0, which as a date is 30 December 1899; hence the month and year on show.
    EXPECT_EQ(calendar->SelectedDate(), 0);
    EXPECT_EQ(calendar->Month(), 12);
    EXPECT_EQ(calendar->Year(), 1899);
    EXPECT_EQ(changes, 0);
    QTest::mouseClick(calendar->TodayButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(calendar->SelectedDate(), day(2026, 3, 12));
    calendar->SetShowNoneButton(false);
    EXPECT_FALSE(calendar->NoneButton()->isVisible());
    // Centred with whole numbers: 75 - 23 = 52.
    EXPECT_EQ(calendar->TodayButton()->x(), 151 / 2 - 47 / 2);
    calendar->SetTodayCaption(u"Heute");
    EXPECT_EQ(calendar->TodayButton()->Caption(), u"Heute");
}

TEST_F(CalendarFixture, EachDayAsksForItsFont) {
    std::vector<int> days;
    calendar->OnDayFont = [&](QObject*, int d, TFont& font) {
        days.push_back(d);
        // Changes the font for one day only; the handler is asked again for each of the 42 cells.
        if (d == 12)
            font.SetColor(clRed);
    };
    grid_testing::pixels(*calendar);
    // Must stop the test on failure, since front() and back() need at least one entry.
    ASSERT_EQ(days.size(), 42u);
    // The cells are asked in order, from 1 March to 11 April, grey days included.
    EXPECT_EQ(days.front(), 1);
    EXPECT_EQ(days.back(), 11);
}

// ---- the date popup ----------------------------------------------------------------------------

TEST_F(FixedDay, ThePopupPassesDaysTodayAndNone) {
    TVlDatePopup popup;
    std::vector<std::string> inputs;
    popup.OnInput = [&](QObject*, const std::string& text) { inputs.push_back(text); };
    popup.SetStartDay(TStartDayOfWeek::dwSunday);
    popup.SetDate(day(2026, 3, 20));
    EXPECT_EQ(popup.SelectedDate(), day(2026, 3, 20));
    const QPoint first = TCalendarView::CellRect(0, 0).toQRect().center();
    // The first cell is 1 March, whose text heads the list of inputs.
    popup.AcquireValue(first.x(), first.y());
    popup.AcquireValue(60, 25); // the weekday letters: no day
    QTest::mouseClick(popup.TodayButton(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(popup.NoneButton(), Qt::LeftButton, {}, QPoint(5, 5));
    // Days arrive as text in the short date format, and None arrives as an empty text. The click
    // on the weekday letters added nothing.
    EXPECT_EQ(inputs, (std::vector<std::string>{"3/1/2026", "3/12/2026", ""}));
    // The popup only reports what was picked; its own date stays until its user sets it.
    EXPECT_EQ(popup.SelectedDate(), day(2026, 3, 20));
}

// ---- the date picker ---------------------------------------------------------------------------

TEST_F(DatePickerFixture, KeysMoveTheDateWhileTheCalendarIsOpen) {
    // The 31st is chosen so that a step to the next month must shorten the day.
    picker->SetDate(day(2026, 1, 31));
    // Closed: the arrows only move the caret.
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    EXPECT_EQ(picker->Date(), day(2026, 1, 31));
    open();
    ASSERT_TRUE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), day(2026, 1, 31)); // Alt+Down opens and moves nothing
    // Each step starts from the date the one before left, so the order matters. Arrows move by a
    // day or a week, Page keys and Shift with Left or Right by a month. 31 January becomes 28
    // February, and the lost days do not come back: seven days on is 7 March.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        TDateTime expected;
    } steps[] = {
        {Qt::Key_Right, Qt::ShiftModifier, day(2026, 2, 28)},
        {Qt::Key_Down, {}, day(2026, 3, 7)},
        {Qt::Key_Left, {}, day(2026, 3, 6)},
        {Qt::Key_Up, {}, day(2026, 2, 27)},
        {Qt::Key_PageDown, {}, day(2026, 3, 27)},
        {Qt::Key_PageUp, {}, day(2026, 2, 27)},
        {Qt::Key_Left, Qt::ShiftModifier, day(2026, 1, 27)},
        {Qt::Key_Right, {}, day(2026, 1, 28)},
    };
    for (const auto& s : steps) {
        key(s.key, s.mods);
        EXPECT_EQ(picker->Date(), s.expected) << picker->Text();
        // The open calendar must follow the picker's date at each key.
        EXPECT_EQ(picker->Calendar()->SelectedDate(), s.expected);
    }
    EXPECT_EQ(picker->Calendar()->Month(), 1);
    key(Qt::Key_Escape);
    // A leap year's February.
    picker->SetDate(day(2024, 1, 31));
    // The same month step in a leap year stops at the 29th.
    open();
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(picker->Date(), day(2024, 2, 29));
    key(Qt::Key_Escape);
}

TEST_F(DatePickerFixture, OtherKeysChangeNothingInTheListStyle) {
    picker->SetStyle(TDropDownStyle::dsDropDownList);
    open();
    // Home must not move the date. None was set, so the picker stands on today, 12 March, and the
    // Right after it gives the 13th.
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    EXPECT_EQ(picker->Date(), day(2026, 3, 13));
    key(Qt::Key_Escape);
}

TEST_F(DatePickerFixture, TheCalendarOpensOnTheDateWithTheEditsSettings) {
    // The quarter day is a time of 6:00; the calendar is expected to select the pure date without
    // it.
    picker->SetDate(day(2025, 7, 4) + 0.25);
    picker->SetStartDay(TStartDayOfWeek::dwMonday);
    picker->SetShowNoneButton(false);
    picker->SetTodayCaption(u"Now");
    open();
    TVlDatePopup* popup = picker->Calendar();
    EXPECT_EQ(popup->Year(), 2025);
    EXPECT_EQ(popup->Month(), 7);
    EXPECT_EQ(popup->SelectedDate(), day(2025, 7, 4));
    EXPECT_EQ(popup->StartDay(), TStartDayOfWeek::dwMonday);
    EXPECT_EQ(popup->Width(), 151);
    EXPECT_EQ(popup->Height(), 163);
    // Asks whether the button itself was hidden, apart from whether the popup is on screen.
    EXPECT_FALSE(popup->NoneButton()->isVisibleTo(popup));
    EXPECT_EQ(popup->TodayButton()->x(), 151 / 2 - 47 / 2);
    EXPECT_EQ(popup->TodayButton()->Caption(), u"Now");
    // Today from the calendar becomes the text.
    grid_testing::pointerEnters(popup);
    QTest::mouseClick(popup->TodayButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->Text(), "3/12/2026");
    // Changed while the calendar is closed; the next open() must pass the new setting on to it.
    picker->SetShowNoneButton(true);
    open();
    grid_testing::pointerEnters(picker->Calendar());
    QTest::mouseClick(picker->Calendar()->NoneButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(picker->Text(), "");
    EXPECT_EQ(picker->Date(), day(2026, 3, 12)); // an empty picker reads today
}

TEST_F(DatePickerFixture, LeavingTheFieldKeepsAPureDateOnly) {
    // A date with a time is shown with both parts, which is what the check on leaving does not
    // accept.
    picker->SetDate(day(2025, 7, 4) + 0.25);
    EXPECT_EQ(picker->Text(), "7/4/2025 6:00:00 AM");
    other->setFocus();
    // Lets pending focus events run before the text is read.
    QApplication::processEvents();
    EXPECT_EQ(picker->Text(), "3/12/2026"); // not a pure date: today
    picker->SetText("12/24/2025");
    // The picker must have the focus first, or there would be no leaving to trigger the check.
    picker->setFocus();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(picker->Text(), "12/24/2025");
    picker->SetText("no date");
    // A text that is no date reads as 0, while an empty one reads as today.
    EXPECT_EQ(picker->Date(), 0);
    picker->SetText("");
    picker->setFocus();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(picker->Text(), ""); // an empty text stays empty
}

TEST_F(DatePickerFixture, EmptyTextShowsOnlyWhileTheTextIsEmpty) {
    picker->SetEmptyText("no date");
    picker->SetText("");
    // In the editable style the hint is the line edit's placeholder, so it does not become part of
    // the text and the date still reads as today.
    auto* line = qobject_cast<QLineEdit*>(picker->EditWidget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->placeholderText(), "no date");
    EXPECT_EQ(picker->Text(), "");
    EXPECT_EQ(picker->Date(), day(2026, 3, 12));
    // The list style paints it itself, in grey.
    picker->SetStyle(TDropDownStyle::dsDropDownList);
    other->setFocus();
    QApplication::processEvents();
    const QImage shot = grid_testing::pixels(*picker);
    // Looks for one pixel between dark and light in the text area; black or white alone would not
    // count. The loops end at the first hit.
    bool grey = false;
    for (int x = 0; x < 60 && !grey; ++x)
        for (int y = 4; y < 18 && !grey; ++y)
            grey = qGray(shot.pixel(x, y)) > 60 && qGray(shot.pixel(x, y)) < 200;
    EXPECT_TRUE(grey);
}

} // namespace date_calendar_test
