/*
 * Keeps the date only as the edit's text: reading parses the text each time and writing formats
 * into it, so no second copy can disagree with what is shown. BeforeDrop fills the month calendar
 * from the picker's settings and that date just before it opens. While the calendar is open,
 * KeyDown moves the date in the text and then copies it to the calendar. When the focus leaves,
 * WndProc rewrites a text that is not empty as a date.
 */
#include "grid/controls/edit/date_picker.h"

#include "classlib/format/month_steps.h"
#include "grid/controls/base/draw_providers.h"
#include "platform/text_codec.h"

#include <QLineEdit>
#include <QPointer>
#include <cmath>

namespace grid {

using namespace classlib;

namespace {

// The dates the class library can write: years 1 to 9999.
bool representable(TDateTime value) {
    // The upper bound is the day after the last one, exclusive, so 18:00 on 31 December 9999 still
    // passes.
    return value >= EncodeDate(1, 1, 1) && value < EncodeDate(9999, 12, 31) + 1;
}

} // namespace

TVlDatePicker::TVlDatePicker(TComponent* owner, QWidget* parent) : TVlPopupEdit(owner, parent) {
    SetAsDateTimeValue(classlib::Date());
}

TVlDatePicker::~TVlDatePicker() = default;

TVlPopupControl* TVlDatePicker::NewPopupControl() {
    return new TVlDatePopup(this);
}

TVlDatePopup* TVlDatePicker::Calendar() {
    return qobject_cast<TVlDatePopup*>(PopupControl());
}

void TVlDatePicker::SetEmptyText(const std::string& value) {
    emptyText_ = value;
    if (auto* line = qobject_cast<QLineEdit*>(EditWidget()))
        line->setPlaceholderText(QString::fromStdU16String(platform::ansiToWide(value)));
    Invalidate();
}

TDateTime TVlDatePicker::GetAsDateTime() {
    const std::string text = Text();
    if (text.empty() || text == "0")
        return classlib::Date();
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value))
        return 0;
    return value;
}

void TVlDatePicker::SetAsDateTimeValue(TDateTime value) {
    SetText(DateTimeToStr(value));
}

void TVlDatePicker::BeforeDrop(TPoint& point) {
    TVlPopupEdit::BeforeDrop(point);
    TVlDatePopup* popup = Calendar();
    if (!popup)
        return;
    popup->NoneButton()->SetCaption(noneCaption_);
    TDateTime date = GetAsDateTime();
    // 0 means the text is no date: the calendar opens on today and the text stays as it is.
    if (date == 0)
        date = classlib::Date();
    // The day is what the calendar selects; a time of day would match no cell.
    popup->SetDate(std::trunc(date));
    popup->SetDayNames(dayNames_);
    popup->SetStartDay(startDay_);
    popup->TodayButton()->SetCaption(todayCaption_);
    popup->SetBounds(popup->Left(), popup->Top(), 151, 163);
    popup->SetMonthNames(monthNames_);
    popup->NoneButton()->setVisible(showNoneButton_);
    TVlMiniButton* today = popup->TodayButton();
    // Placed after SetBounds because centring needs the final width: with a client width of 151
    // and a button 61 wide, 75 - 30 puts it at 45.
    today->SetLeft(showNoneButton_ ? 20 : popup->ClientWidth() / 2 - today->Width() / 2);
}

void TVlDatePicker::KeyDown(uint16_t& key, TShiftState shift) {
    QPointer<TVlDatePicker> alive(this);
    TVlPopupEdit::KeyDown(key, shift);
    // Alt with an arrow opens or closes the calendar; it does not move the date.
    if (!alive || !DroppedDown() || (shift & ssAlt))
        return;
    const TDateTime date = GetAsDateTime();
    TDateTime moved = date;
    bool step = true;
    try {
        switch (key) {
        case VK_LEFT:
            moved = (shift & ssShift) ? IncMonth(date, -1) : date - 1;
            break;
        case VK_RIGHT:
            moved = (shift & ssShift) ? IncMonth(date, 1) : date + 1;
            break;
        case VK_UP:
            moved = date - 7;
            break;
        case VK_DOWN:
            moved = date + 7;
            break;
        case VK_PRIOR:
            moved = IncMonth(date, -1);
            break;
        case VK_NEXT:
            moved = IncMonth(date, 1);
            break;
        default:
            step = false;
            // In the list style any other key is swallowed while the calendar is open; in the
            // other styles it goes on, and the calendar is refreshed from the text below.
            if (Style() == TDropDownStyle::dsDropDownList) {
                key = 0;
                return;
            }
        }
    } catch (const EConvertError&) {
        moved = date; // past the years a date can have: the date stays
    }
    // Adding days does not throw at the end of the range, so 28 December 9999 plus 7 is stopped
    // here. An unchanged date is not written again.
    if (step && representable(moved) && moved != date)
        SetAsDateTimeValue(moved);
    if (TVlDatePopup* popup = Calendar()) {
        popup->SetDate(std::trunc(GetAsDateTime()));
        popup->Invalidate();
    }
}

void TVlDatePicker::WndProc(TMessage& message) {
    TVlPopupEdit::WndProc(message);
    if (message.Msg != WM_KILLFOCUS || Text().empty())
        return;
    TDateTime date = 0;
    // An empty text has already returned and stays empty; one that does not read as a date becomes
    // today.
    if (!TryStrToDate(Text(), date))
        date = classlib::Date();
    SetAsDateTimeValue(date);
}

void TVlDatePicker::Paint() {
    TVlPopupEdit::Paint();
    // The list style paints its face itself; the placeholder goes where the text would.
    if (Style() != TDropDownStyle::dsDropDownList || emptyText_.empty() || !TextW().empty())
        return;
    TCanvas& canvas = EditCanvas();
    TRect text(0, 0, ClientWidth() - Button()->Width(), ClientHeight());
    // With a client width of 120, a button of 17, margins of 3 and EditInfo hidden, the text runs
    // from 3 to 100; a single border with BorderWidth 0 narrows that to 5 to 98.
    text.Left += EditMargins().Left() + (EditInfo()->isHidden() ? 0 : EditInfo()->Width());
    text.Right -= EditMargins().Right();
    if (BorderStyle() == TBorderStyle::bsSingle) {
        InflateRect(text, -BorderWidth(), -BorderWidth());
        InflateRect(text, -2, -2);
    }
    canvas.SetFont(Font());
    canvas.Font().SetColor(clGrayText);
    TGraphicsProvider::DrawWrappedTextRect(canvas, text, Alignment(),
                                           TVerticalAlignment::taAlignTop, false,
                                           platform::ansiToWide(emptyText_), BiDiMode());
}

} // namespace grid
