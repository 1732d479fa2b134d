/*
 * Edits a time as plain text, stepping one part of it at a time, and gives a memo side margins and
 * a themed frame. A spin press arrives at StepField through OnSpin, which pairs the part of the
 * text at the caret with the field of the same position in the cleaned format and writes the new
 * number back into the text. No time value is stored, so text, format and separator have to agree
 * for a step to hit the right field. Both controls redo their layout on window creation and on
 * resize, because it depends on the client size.
 */
#include "grid/controls/edit/time_edit.h"

#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "grid/controls/base/theme_support.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cctype>
#include <vector>

namespace grid {

using namespace classlib;

// ---- TVlTimeEdit -------------------------------------------------------------------------------

TVlTimeEdit::TVlTimeEdit(TComponent* owner, QWidget* parent) : TVlEdit(owner, parent) {
    // The edit is owner and parent of the buttons, and the OnSpin lambda captures a bare this, so
    // the buttons must not outlive the edit.
    buttons_ = new TVlSpinButtons(this, this);
    buttons_->SetEdit(this);
    buttons_->SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), 16);
    buttons_->OnSpin = [this](QObject*, TSpinButtonSet set) { StepField(set); };
    spinButtons_ = true;
    timeFormat_.clear();
    SetText(TimeToStr(Now()));
}

TVlTimeEdit::~TVlTimeEdit() {
    delete buttons_;
}

// Keeps the order of the characters and drops the third and later occurrences of each:
// "hh:mm:ss.zzz" becomes "hh:mm:ss". Only lower-case letters match, so an "AM/PM" mark disappears
// here.
std::string TVlTimeEdit::CleanTimeFormat(const std::string& format) {
    std::string out;
    int colons = 0, hours = 0, minutes = 0, seconds = 0;
    for (char c : format) {
        int* seen = nullptr;
        switch (c) {
        case ':':
            seen = &colons;
            break;
        case 'h':
            seen = &hours;
            break;
        case 'm':
            seen = &minutes;
            break;
        case 's':
            seen = &seconds;
            break;
        default:
            continue;
        }
        if (++*seen <= 2)
            out += c;
    }
    return out;
}

std::string TVlTimeEdit::GetTimeFormat() const {
    return CleanTimeFormat(timeFormat_.empty() ? FormatSettings().LongTimeFormat : timeFormat_);
}

std::string TVlTimeEdit::GetTimeSeparator() const {
    if (!timeSeparator_.empty())
        return timeSeparator_;
    return std::string(1, FormatSettings().TimeSeparator);
}

// Measures the client area and so needs a window; a call before that does nothing, and CreateWnd
// calls again once the window exists.
void TVlTimeEdit::UpdateButtonRect() {
    if (!HandleAllocated())
        return;
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    const int x = ClientWidth() - buttons_->Width();
    if (BorderStyle() == TBorderStyle::bsSingle)
        PlaceChild(buttons_, TRect(x, 1, x + w, ClientHeight()), spinButtons_);
    else
        PlaceChild(buttons_, TRect(x, 0, x + w, ClientHeight() + 1), spinButtons_);
}

void TVlTimeEdit::CreateWnd() {
    TVlEdit::CreateWnd();
    UpdateButtonRect();
}

void TVlTimeEdit::Resize() {
    TVlEdit::Resize();
    UpdateButtonRect();
}

// Works on the text alone. With "12:34:56", format "hh:mm:ss" and the caret at 4, one separator
// lies before the caret, so field 1 (minutes) is stepped and the text becomes "12:35:56".
void TVlTimeEdit::StepField(TSpinButtonSet set) {
    if (ReadOnly())
        return;
    // The fields of the format, in order, by their letter.
    const std::string format = GetTimeFormat();
    std::vector<std::pair<char, int>> fields; // letter and width
    for (size_t i = 0; i < format.size();) {
        if (format[i] == ':') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < format.size() && format[j] == format[i])
            ++j;
        // A run of equal letters is one field, and its length is the minimum number of digits
        // written back.
        fields.emplace_back(format[i], static_cast<int>(j - i));
        i = j;
    }
    const std::string separator = GetTimeSeparator();
    std::string text = Text();
    const size_t caret = std::min<size_t>(SelStart(), text.size());
    // The field the caret stands in: count the separators before it.
    size_t start = 0, index = 0;
    // A separator that begins right at the caret is not counted, so a caret at the end of a field
    // still belongs to that field. An empty separator would be found at the same place forever,
    // hence the loop condition.
    while (!separator.empty()) {
        const size_t next = text.find(separator, start);
        if (next == std::string::npos || next >= caret)
            break;
        start = next + separator.size();
        ++index;
    }
    // The text can hold more parts than the format has fields; a caret in such a part changes
    // nothing.
    if (index >= fields.size())
        return;
    size_t end = start;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    if (end == start)
        return;
    // At most six digits are converted, which keeps stoi from throwing on an overlong number; the
    // whole run of digits is still replaced below.
    int value = std::stoi(text.substr(start, std::min<size_t>(end - start, 6)));
    int low = 0, high = 59;
    if (fields[index].first == 'h') {
        // The twelve-hour mark is looked for in the raw format, since cleaning removes it. Hours
        // then run from 1 to 12, otherwise from 0 to 23.
        const std::string whole =
            timeFormat_.empty() ? FormatSettings().LongTimeFormat : timeFormat_;
        const QString lower = QString::fromStdString(whole).toLower();
        const bool twelveHours =
            lower.contains(QLatin1String("am")) || lower.contains(QLatin1String("a/p"));
        low = twelveHours ? 1 : 0;
        high = twelveHours ? 12 : 23;
    }
    value += set == sbUp ? 1 : -1;
    // Wraps at both ends: minute 59 stepped up gives 0, and 0 stepped down gives 59. A typed 75
    // also lands on 0 when stepped up.
    if (value > high)
        value = low;
    else if (value < low)
        value = high;
    std::string digits = std::to_string(value);
    while (static_cast<int>(digits.size()) < fields[index].second)
        digits.insert(digits.begin(), '0');
    text.replace(start, end - start, digits);
    SetText(text);
    // The caret goes to the end of the new digits, so a held button keeps stepping the same field
    // even when its length changes, as from "9" to "10".
    SetSelStart(static_cast<int>(start + digits.size()));
    SetModified(true);
}

// ---- TVlMemo -----------------------------------------------------------------------------------

TVlMemo::TVlMemo(TComponent* owner, QWidget* parent) : TCustomMemo(owner, parent) {
    margin_ = 0;
}

// With a margin of 4 and a client width of 100 the text runs from x 4 to 95.
TRect TVlMemo::GetEditRect() {
    return TRect(margin_, 0, ClientWidth() - margin_ - 1, ClientHeight() + 1);
}

void TVlMemo::UpdateEditRect() {
    SetFormattingRect(GetEditRect());
}

void TVlMemo::SetMargin(int value) {
    margin_ = value;
    UpdateEditRect();
    update();
}

// The rectangle is applied after the base call because it needs the new window.
void TVlMemo::CreateWnd() {
    TCustomMemo::CreateWnd();
    UpdateEditRect();
}

void TVlMemo::Resize() {
    TCustomMemo::Resize();
    UpdateEditRect();
}

void TVlMemo::Add(const std::string& line) {
    AddLine(line);
}

void TVlMemo::Add(const std::string& format, std::initializer_list<FormatArg> args) {
    AddLine(Format(format, args));
}

// The base paints first and the frame goes on top. Excluding the area inset by 2 confines the
// theme drawing to a two-pixel ring, so the text is not painted over.
void TVlMemo::paintEvent(QPaintEvent* e) {
    TCustomMemo::paintEvent(e);
    if (BorderStyle() != TBorderStyle::bsSingle || !IsThemed())
        return;
    QPainter painter(this);
    TPainterCanvas canvas(&painter, TDeviceCaps::screen(width(), height()));
    const TRect r(0, 0, width(), height());
    TRect inner = r;
    InflateRect(inner, -2, -2);
    canvas.ExcludeClipRect(inner);
    ThemeRect(this, canvas, r, u"edit", 1, 0);
}

} // namespace grid
