/*
 * Draws and operates a one-month calendar, once as a drop-down that enters a date as text and once
 * as a standalone control. Both delegate to a TCalendarView, which holds the shown month and the
 * selected date, does the date arithmetic and paints the grid. GetDateAtPos is the one mapping
 * from cell to date, so painting and clicking agree. Paint also records where the selected day was
 * drawn, and the select methods rely on that rectangle to erase the old highlight. Stepping the
 * month leaves the selection alone.
 */
#include "grid/controls/popup/date_popup.h"

#include "classlib/format/format_settings.h"
#include "grid/controls/base/draw_providers.h"
#include "grid/controls/base/theme_support.h"
#include "platform/text_codec.h"

#include <QPointer>
#include <algorithm>

namespace grid {

using namespace classlib;

namespace {

// Shared by the popup and the month calendar, which have the same 151 by 163 size; the buttons
// start below the line that Paint draws at y 128.
constexpr int kButtonTop = 133;
constexpr int kButtonWidth = 47;
constexpr int kButtonHeight = 20;

TDateTime today() {
    return classlib::Date();
}

// The first month before (step -1) or after (step 1).
void neighbourMonth(int& year, int& month, int step) {
    month += step;
    if (month < 1) {
        month = 12;
        --year;
    } else if (month > 12) {
        month = 1;
        ++year;
    }
}

// The owner is passed twice, as component owner and as parent widget.
TVlMiniButton* makeDayButton(TCustomControl* owner, int left, int tag) {
    auto* b = new TVlMiniButton(owner, owner);
    b->SetBounds(left, kButtonTop, kButtonWidth, kButtonHeight);
    b->SetTag(tag);
    return b;
}

} // namespace

// ---- TCalendarView -----------------------------------------------------------------------------

TCalendarView::TCalendarView() = default;

// The automatic setting follows the locale, where 0 stands for Monday; every other locale value is
// treated as a Sunday start.
TStartDayOfWeek TCalendarView::ActualStartDay() const {
    if (StartDay != TStartDayOfWeek::dwAutomatic)
        return StartDay;
    return FormatSettings().FirstDayOfWeek == 0 ? TStartDayOfWeek::dwMonday
                                                : TStartDayOfWeek::dwSunday;
}

// Gives the one-based column of a date's weekday. With a Monday start, Wednesday (4) goes to
// column 3 and Sunday (1) to column 7; with a Sunday start the number is the column.
int TCalendarView::ColumnOf(TDateTime date) const {
    const int dow = DayOfWeek(date); // Sunday 1 .. Saturday 7
    if (ActualStartDay() == TStartDayOfWeek::dwMonday)
        return dow == 1 ? 7 : dow - 1;
    return dow;
}

std::u16string TCalendarView::DayLetter(int column) const {
    std::string name;
    // Custom names are used once there are at least seven, and are taken in column order: the
    // first entry heads the first column whatever the start day is. A shorter list is ignored.
    if (DayNames.Count() > 6) {
        name = DayNames.Strings(column - 1);
    } else {
        // The locale's names start with Sunday.
        const int sundayFirst =
            ActualStartDay() == TStartDayOfWeek::dwMonday ? column % 7 : column - 1;
        name = FormatSettings().LongDayNames[static_cast<size_t>(sundayFirst)];
    }
    const std::u16string wide = platform::ansiToWide(name);
    return wide.empty() ? std::u16string() : wide.substr(0, 1);
}

std::u16string TCalendarView::Title() const {
    std::string name;
    // A custom list needs at least twelve names to be used. In the locale branch a month outside
    // 1..12 leaves the name empty instead of indexing past the array.
    if (MonthNames.Count() > 11)
        name = MonthNames.Strings(Month - 1);
    else if (Month >= 1 && Month <= 12)
        name = FormatSettings().LongMonthNames[static_cast<size_t>(Month - 1)];
    return platform::ansiToWide(name + " " + std::to_string(Year));
}

// Maps a zero-based cell to its date, including the days of the neighbouring months that fill up
// the grid. With c the one-based column of the 1st, cell i holds day i - c + 2 of the shown month;
// a result below 1 or above the month's length belongs to a neighbour. If the 1st falls in column
// 3, cell 2 is day 1.
TDateTime TCalendarView::GetDateAtPos(int col, int row) const {
    int prevYear = Year, prevMonth = Month;
    neighbourMonth(prevYear, prevMonth, -1);
    const int prevDays = DaysInMonth(prevYear, prevMonth);
    const int days = DaysInMonth(Year, Month);
    const int c = ColumnOf(EncodeDate(Year, Month, 1));
    const int i = col + 7 * row;
    // These cells lie in the first row, as c is at most 7, so col alone is enough. With c = 3 the
    // previous month ends in column 2; if it has 31 days, col 0 gives 0 + 31 - 2 + 1 = 30 and col
    // 1 gives 31.
    if (i < c - 1) {
        const int lastColumn = ColumnOf(EncodeDate(prevYear, prevMonth, prevDays));
        return EncodeDate(prevYear, prevMonth, col + prevDays - lastColumn + 1);
    }
    // The same as day i - c + 2 being greater than days. With c = 3 and 30 days, cell 31 is still
    // the 30th, while cell 32 gives an offset of 32 - 3 - 30 + 1 = 0, the 1st of the next month.
    if (c + days < i + 2) {
        int nextYear = Year, nextMonth = Month;
        neighbourMonth(nextYear, nextMonth, 1);
        return EncodeDate(nextYear, nextMonth, 1) + (i - c - days + 2 - 1);
    }
    return EncodeDate(Year, Month, i - c + 2);
}

void TCalendarView::CellAt(int x, int y, int& col, int& row) const {
    // The day area reaches a little past the grid: its edges belong to the nearest cells.
    col = std::clamp((x - 14) / 17, 0, 6);
    row = std::clamp((y - 36) / 15, 0, 5);
}

// Depends on the position alone, so the select methods can invalidate a cell before it has been
// painted. The last cell ends at (134, 128), on the lower separator line.
TRect TCalendarView::CellRect(int col, int row) {
    const int x = col * 17 + 15;
    const int y = row * 15 + 38;
    return TRect(x, y, x + 17, y + 15);
}

// Selects the date and brings its month into view. StepMonth, by contrast, changes Year and Month
// only.
void TCalendarView::SetDate(TDateTime value) {
    SelectedDate = value;
    DecodeDate(value, Year, Month, Day);
}

void TCalendarView::StepMonth(int step) {
    neighbourMonth(Year, Month, step);
}

TRect TCalendarView::HeaderRect(int width) {
    return TRect(5, 5, width - 5, 21);
}

TRect TCalendarView::DayArea(int width, int height) {
    return TRect(14, 38, width - 14, height - 20);
}

// The clickable corners are 18 pixels square, larger than the small triangles drawn in them.
bool TCalendarView::InPreviousArrow(int x, int y) {
    return PtInRect(TRect(0, 0, 18, 18), TPoint(x, y));
}

bool TCalendarView::InNextArrow(int width, int x, int y) {
    return PtInRect(TRect(width - 18, 0, width, 18), TPoint(x, y));
}

// Draws from back to front: frame and background, header with arrows, weekday letters, separator
// lines, then the days. The optional dayFont callback may adjust the font for each day number.
void TCalendarView::Paint(TCanvas& canvas, int width, int height, TColor color, const TFont& font,
                          const std::function<void(int, TFont&)>& dayFont) {
    const bool themed = IsThemed();
    canvas.Pen().SetColor(clGrayText);
    canvas.Brush().SetColor(color);
    canvas.Rectangle(0, 0, width, height);
    canvas.SetFont(font);
    canvas.Font().SetColor(clWindowText);

    const TRect header = HeaderRect(width);
    canvas.Brush().SetColor(
        themed ? TGraphicsProvider::BlendColor(clGradientInactiveCaption, clWindow, 249)
               : clBtnFace);
    canvas.FillRect(header);
    TGraphicsProvider::DrawTextRect(canvas, header, TAlignment::taCenter, Title(),
                                    TBiDiMode::bdLeftToRight);
    // Centres the arrows, which are 8 pixels high, in the header: (5 + 21) / 2 - 4 = 9, so they
    // span y 9 to 17.
    const int m = (header.Top + header.Bottom) / 2 - 4;
    canvas.Brush().SetColor(clWindowText);
    canvas.Pen().SetColor(clWindowText);
    canvas.Polygon({TPoint(15, m), TPoint(15, m + 8), TPoint(11, m + 4)});
    canvas.Polygon({TPoint(width - 15, m), TPoint(width - 15, m + 8), TPoint(width - 11, m + 4)});

    for (int column = 1; column <= 7; ++column) {
        const int x = 15 + 17 * (column - 1);
        TGraphicsProvider::DrawTextRect(canvas, TRect(x, 22, x + 15, 36),
                                        TAlignment::taRightJustify, DayLetter(column),
                                        TBiDiMode::bdLeftToRight);
    }
    canvas.Pen().SetColor(clGrayText);
    canvas.MoveTo(15, 36);
    canvas.LineTo(width - 17, 36);
    canvas.MoveTo(15, 128);
    canvas.LineTo(width - 17, 128);

    const TDateTime now = today();
    // Six weeks hold every case: a 31-day month starting in the last column needs 6 + 31 = 37
    // cells.
    for (int k = 0; k < 42; ++k) {
        const int col = k % 7, row = k / 7;
        const TDateTime date = GetDateAtPos(col, row);
        int y = 0, mo = 0, d = 0;
        DecodeDate(date, y, mo, d);
        const TRect cell = CellRect(col, row);
        // Set again for each cell, and before dayFont runs, so that the callback can replace it.
        canvas.Font().SetColor(mo == Month && y == Year ? clWindowText : clGrayText);
        // Whole values are compared, so a selected date with a time of day matches no cell.
        if (date == SelectedDate) {
            canvas.Brush().SetColor(themed ? static_cast<TColor>(RGB(251, 230, 148)) : clSilver);
            canvas.FillRect(cell);
            // Kept for the next selection change, which has to invalidate the old cell. If the
            // selected day is not in the shown grid, the earlier rectangle remains.
            SelectedRect = cell;
        }
        // Comes after the selection fill, which would otherwise cover the frame when today is also
        // the selected day.
        if (date == now) {
            canvas.Brush().SetColor(themed ? clMaroon : clHighlight);
            canvas.FrameRect(cell);
        }
        if (dayFont)
            dayFont(d, canvas.Font());
        TGraphicsProvider::DrawWrappedTextRect(
            canvas, TRect(cell.Left, cell.Top, cell.Left + 15, cell.Top + 15),
            TAlignment::taRightJustify, TVerticalAlignment::taVerticalCenter, false,
            platform::ansiToWide(std::to_string(d)), TBiDiMode::bdLeftToRight);
    }
}

// ---- TVlDatePopup ------------------------------------------------------------------------------

TVlDatePopup::TVlDatePopup(TVlPopupEdit* edit) : TVlPopupControl(edit) {
    setUp();
}

TVlDatePopup::TVlDatePopup(TComponent* owner) : TVlPopupControl(owner) {
    setUp();
}

void TVlDatePopup::setUp() {
    SetBounds(Left(), Top(), 151, 163);
    // The same face as the month calendar's.
    SetColor(clWindow);
    VertScrollBar()->SetVisible(false);
    today_ = makeDayButton(this, 20, 0);
    none_ = makeDayButton(this, 82, 1);
    today_->SetCaption(u"Today");
    none_->SetCaption(u"None");
    for (TVlMiniButton* b : {today_, none_})
        b->OnMouseUp = [this](QObject* sender, TMouseButton, TShiftState, int, int) {
            // The buttons act on release, through the widget that sent the event; DoButtonMouseUp
            // tells the two apart by pointer.
            DoButtonMouseUp(sender);
        };
}

void TVlDatePopup::CreateWnd() {
    TVlPopupControl::CreateWnd();
    VertScrollBar()->SetVisible(false);
}

void TVlDatePopup::SetDate(TDateTime value) {
    date_ = value;
    view_.SetDate(value);
}

void TVlDatePopup::Paint() {
    TVlPopupControl::Paint();
    view_.Paint(Canvas(), ClientWidth(), ClientHeight(), Color(), Font(), nullptr);
}

// Moves the highlight without entering anything; the text is produced in AcquireValue. Does
// nothing while the pointer stays on the same day, so a drag does not repaint for every pixel.
void TVlDatePopup::select(int x, int y) {
    int col = 0, row = 0;
    view_.CellAt(x, y, col, row);
    const TDateTime date = view_.GetDateAtPos(col, row);
    if (date == view_.SelectedDate)
        return;
    view_.SelectedDate = date;
    // SelectedRect still names the old cell here, because it changes in Paint and not when
    // SelectedDate is assigned. The two calls therefore mark the old and the new cell.
    InvalidateRect(&view_.SelectedRect);
    const TRect cell = TCalendarView::CellRect(col, row);
    InvalidateRect(&cell);
}

void TVlDatePopup::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Guards against the base handler destroying the popup before the view is used.
    QPointer<TVlDatePopup> alive(this);
    TVlPopupControl::MouseDown(button, shift, x, y);
    if (!alive)
        return;
    if (TCalendarView::InPreviousArrow(x, y)) {
        view_.StepMonth(-1);
        Invalidate();
    } else if (TCalendarView::InNextArrow(ClientWidth(), x, y)) {
        view_.StepMonth(1);
        Invalidate();
    } else if (PtInRect(TCalendarView::DayArea(ClientWidth(), ClientHeight()), TPoint(x, y))) {
        // Remembered so that later moves carry the highlight along until the button is released.
        dragging_ = true;
        select(x, y);
    }
}

void TVlDatePopup::MouseMove(TShiftState shift, int x, int y) {
    QPointer<TVlDatePopup> alive(this);
    TVlPopupControl::MouseMove(shift, x, y);
    if (alive && dragging_ &&
        PtInRect(TCalendarView::DayArea(ClientWidth(), ClientHeight()), TPoint(x, y)))
        select(x, y);
}

void TVlDatePopup::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Cleared before the base call, which may lead to the popup being destroyed. The 19-pixel band
    // tested next covers the full height of the arrow corners.
    dragging_ = false;
    // Releases on the header (the arrows) stay with the calendar.
    if (!PtInRect(TRect(0, 0, ClientWidth(), 19), TPoint(x, y)))
        TVlPopupControl::MouseUp(button, shift, x, y);
}

// Takes the date from the release point, not from SelectedDate. A release outside the day area
// enters nothing.
void TVlDatePopup::AcquireValue(int x, int y) {
    if (!PtInRect(TCalendarView::DayArea(ClientWidth(), ClientHeight()), TPoint(x, y)))
        return;
    int col = 0, row = 0;
    view_.CellAt(x, y, col, row);
    DoInput(DateTimeToStr(view_.GetDateAtPos(col, row)));
}

void TVlDatePopup::DoButtonMouseUp(QObject* sender) {
    // Today goes in through the same DateTimeToStr conversion as a picked day, while the other
    // button enters an empty text.
    if (sender == today_)
        DoInput(DateTimeToStr(today()));
    else
        DoInput(std::string());
}

// ---- TVlMonthCalendar --------------------------------------------------------------------------

TVlMonthCalendar::TVlMonthCalendar(TComponent* owner, QWidget* parent)
    : TCustomControl(owner, parent) {
    // Paint fills the entire client area itself, which is what csOpaque declares.
    SetControlStyle(ControlStyle() | csOpaque);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 151, 163);
    today_ = makeDayButton(this, 20, 0);
    none_ = makeDayButton(this, 82, 1);
    today_->SetCaption(todayCaption_);
    none_->SetCaption(noneCaption_);
    none_->hide();
    for (TVlMiniButton* b : {today_, none_})
        b->OnMouseUp = [this](QObject* sender, TMouseButton, TShiftState, int, int) {
            DoButtonMouseUp(sender);
        };
    SetDate(today());
    placeButtons();
}

// Needs no repaint, since the grid and the title are drawn from Year, Month and SelectedDate.
void TVlMonthCalendar::SetDay(int value) {
    if (value != view_.Day)
        view_.Day = value;
}

void TVlMonthCalendar::SetMonth(int value) {
    if (value == view_.Month)
        return;
    view_.Month = value;
    RepaintMonth();
}

void TVlMonthCalendar::SetYear(int value) {
    if (value == view_.Year)
        return;
    view_.Year = value;
    RepaintMonth();
}

// Stores the date and reports it through DoChange, but neither changes the shown month nor
// invalidates a cell; select does the latter for mouse input. An equal date is not reported.
void TVlMonthCalendar::SetSelectedDate(TDateTime value) {
    if (value == view_.SelectedDate)
        return;
    view_.SelectedDate = value;
    DoChange();
}

void TVlMonthCalendar::SetStartDay(TStartDayOfWeek value) {
    if (value == view_.StartDay)
        return;
    view_.StartDay = value;
    Invalidate();
}

void TVlMonthCalendar::SetDayNames(const TStringList& value) {
    view_.DayNames.Assign(value);
    Invalidate();
}

void TVlMonthCalendar::SetMonthNames(const TStringList& value) {
    view_.MonthNames.Assign(value);
    Invalidate();
}

void TVlMonthCalendar::SetNoneCaption(const std::u16string& value) {
    noneCaption_ = value;
    none_->SetCaption(value);
    none_->Invalidate();
}

void TVlMonthCalendar::SetTodayCaption(const std::u16string& value) {
    todayCaption_ = value;
    today_->SetCaption(value);
    today_->Invalidate();
}

void TVlMonthCalendar::SetShowNoneButton(bool value) {
    showNoneButton_ = value;
    placeButtons();
}

// Without the second button, Today is centred: at a client width of 151 that is 75 - 23 = 52. In
// the designer it keeps its left position at 20.
void TVlMonthCalendar::placeButtons() {
    none_->setVisible(showNoneButton_);
    const int left =
        showNoneButton_ || IsDesigning() ? 20 : ClientWidth() / 2 - today_->Width() / 2;
    today_->SetBounds(left, kButtonTop, kButtonWidth, kButtonHeight);
}

void TVlMonthCalendar::CreateWnd() {
    TCustomControl::CreateWnd();
    // Repeated here so that the centring uses the client width of the window just created.
    placeButtons();
}

// Selects the date and shows its month without calling DoChange, unlike SetSelectedDate.
void TVlMonthCalendar::SetDate(TDateTime value) {
    view_.SetDate(value);
    RepaintMonth();
}

// Marks just what depends on the month: the title between the arrows and the day cells. The
// arrows, weekday letters and separator lines stay as they are. Before the window exists there is
// nothing to mark.
void TVlMonthCalendar::RepaintMonth() {
    if (!HandleAllocated())
        return;
    TRect header = TCalendarView::HeaderRect(ClientWidth());
    header.Left += 15;
    header.Right -= 15;
    InvalidateRect(&header);
    const TRect days(15, 37, ClientWidth() - 15, 127);
    InvalidateRect(&days);
}

void TVlMonthCalendar::DoChange() {
    if (OnChange)
        OnChange(this);
}

void TVlMonthCalendar::DoDayFont(int day, TFont& font) {
    if (OnDayFont)
        OnDayFont(this, day, font);
}

// Invalidates the whole control, which goes beyond the title and day cells that SetDate marks.
void TVlMonthCalendar::DoButtonMouseUp(QObject* sender) {
    SetDate(sender == today_ ? today() : 0);
    Invalidate();
}

void TVlMonthCalendar::Paint() {
    TCustomControl::Paint();
    view_.Paint(Canvas(), ClientWidth(), ClientHeight(), Color(), Font(),
                [this](int day, TFont& font) { DoDayFont(day, font); });
}

void TVlMonthCalendar::select(int x, int y) {
    int col = 0, row = 0;
    view_.CellAt(x, y, col, row);
    const TDateTime date = view_.GetDateAtPos(col, row);
    if (date == view_.SelectedDate)
        return;
    // Copied before SetSelectedDate, because an OnChange handler may cause a repaint that
    // overwrites SelectedRect with the new cell, and the old highlight would then stay on screen.
    const TRect old = view_.SelectedRect;
    // The OnChange handler may also destroy the calendar, so this is checked before the cells are
    // invalidated.
    QPointer<TVlMonthCalendar> alive(this);
    SetSelectedDate(date);
    if (!alive)
        return;
    InvalidateRect(&old);
    const TRect cell = TCalendarView::CellRect(col, row);
    InvalidateRect(&cell);
}

void TVlMonthCalendar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlMonthCalendar> alive(this);
    TCustomControl::MouseDown(button, shift, x, y);
    if (!alive)
        return;
    if (TCalendarView::InPreviousArrow(x, y) || TCalendarView::InNextArrow(ClientWidth(), x, y)) {
        // Both values are worked out before either is stored, since the step may cross a year.
        // From December, SetMonth(1) and SetYear(year + 1) both take effect; within a year SetYear
        // finds no change and returns.
        int year = view_.Year, month = view_.Month;
        neighbourMonth(year, month, TCalendarView::InPreviousArrow(x, y) ? -1 : 1);
        SetMonth(month);
        SetYear(year);
    } else if (PtInRect(TCalendarView::DayArea(ClientWidth(), ClientHeight()), TPoint(x, y))) {
        dragging_ = true;
        select(x, y);
    }
}

void TVlMonthCalendar::MouseMove(TShiftState shift, int x, int y) {
    QPointer<TVlMonthCalendar> alive(this);
    TCustomControl::MouseMove(shift, x, y);
    // The highlight follows the pointer while the button is down. Outside the day area it stays on
    // the last day reached, and each new day is reported through select.
    if (alive && dragging_ &&
        PtInRect(TCalendarView::DayArea(ClientWidth(), ClientHeight()), TPoint(x, y)))
        select(x, y);
}

void TVlMonthCalendar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Done before the base call, whose handlers may destroy the control.
    dragging_ = false;
    // Every release is the control's: OnMouseUp follows.
    TCustomControl::MouseUp(button, shift, x, y);
}

} // namespace grid
