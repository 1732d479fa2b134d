/*
 * Converts between day-count date values and calendar fields, formats them from pattern strings
 * and reads them back from text. Day 0 is 1899-12-30 and the fraction is the time of day. Decoding
 * starts in toTimeStamp, which rounds to whole milliseconds; encoding goes through TryEncodeDate
 * and TryEncodeTime, which check the ranges. FormatDateTime runs a DateTimeWriter over the
 * pattern, while the TryStrTo functions run a Scanner through scanDate and scanTime and then
 * require the text to be used up. The one piece of shared state is the replaceable clock behind
 * Now, guarded by a mutex.
 */
#include "classlib/format/date_time.h"

#include "classlib/format/number_format.h"

#include <QDateTime>
#include <cctype>
#include <cmath>
#include <mutex>

namespace classlib {

namespace {

constexpr int64_t kDateDelta = 693594; // days from 0001-01-01 (day 1) to 1899-12-30
constexpr int64_t kMSecsPerDay = 86400000;
// Row 0 holds common years, row 1 leap years; the column is the month less one.
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Day number counted from 0001-01-01 as day 1, and milliseconds of the day.
struct TimeStamp {
    int64_t date;
    int64_t time;
};

// For a negative value the sign belongs to the days only, and the fraction still counts forward
// from midnight. So -1.25 gives a = 108000000 ms, which is day -1 (1899-12-29) with time 21600000,
// or 06:00. TryStrToDateTime builds negative values by the same rule, so the two must change
// together.
TimeStamp toTimeStamp(TDateTime value) {
    // Rounding before the split lets a fraction just short of midnight carry into the next day, so
    // DecodeDate and DecodeTime agree on the same value.
    int64_t ms = Round(value * MSecsPerDay);
    TimeStamp ts;
    if (ms < 0) {
        int64_t a = -ms;
        ts.date = -(a / kMSecsPerDay);
        ts.time = a % kMSecsPerDay;
    } else {
        ts.date = ms / kMSecsPerDay;
        ts.time = ms % kMSecsPerDay;
    }
    ts.date += kDateDelta;
    return ts;
}

// A function-local static is built on first use, so the clock also works when called during the
// static initialisation of another source file.
std::mutex& nowMutex() {
    static std::mutex m;
    return m;
}

// Read or assign this only while holding nowMutex, as Now and SetNowSource do.
NowSource& nowSource() {
    static NowSource source;
    return source;
}

TDateTime systemNow() {
    // The clock is read once, so the date and the time of day cannot come from different sides of
    // midnight.
    QDateTime now = QDateTime::currentDateTime();
    TDateTime date = 0;
    QDate d = now.date();
    TryEncodeDate(d.year(), d.month(), d.day(), date);
    return date + now.time().msecsSinceStartOfDay() / MSecsPerDay;
}

// Goes through Now, so a source set with SetNowSource also decides the year that scanDate fills
// in.
int currentYear() {
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

// ---------------------------------------------------------------- FormatDateTime

struct DateTimeWriter {
    TDateTime value;
    const TFormatSettings& fs;
    std::string out;
    bool dateDecoded = false, timeDecoded = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    // Once set this is not cleared, so later hour tokens in the run, nested patterns included,
    // also use the 12-hour clock.
    bool use12Hour = false;

    void getDate() {
        if (!dateDecoded)
            DecodeDate(value, year, month, day);
        dateDecoded = true;
    }
    void getTime() {
        if (!timeDecoded)
            DecodeTime(value, hour, minute, second, msec);
        timeDecoded = true;
    }
    // Pads with zeros on the left to at least `digits` and does not cut longer numbers: 7 with 2
    // digits gives "07", 12 with 1 digit gives "12".
    void number(int n, int digits) {
        std::string s = std::to_string(n);
        if (int(s.size()) < digits)
            s.insert(0, size_t(digits) - s.size(), '0');
        out += s;
    }
    // Only `text` is raised to capitals, so `word` must be passed in capitals. `pos` must not
    // exceed the text size, or the unsigned subtraction wraps.
    static bool startsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
        if (text.size() - pos < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(text[pos + i])) != word[i])
                return false;
        return true;
    }
    int dayIndex() { return DayOfWeek(value) - 1; }

    // Level 0 is the caller's pattern and level 1 a locale pattern it refers to. The limit ends
    // the recursion when a locale pattern names itself, as a ShortDateFormat containing "ddddd"
    // would.
    void append(std::string_view format, int level) {
        if (level >= 2) // the locale's patterns may not nest further
            return;
        char lastToken = ' ';
        size_t i = 0;
        while (i < format.size()) {
            char starter = format[i++];
            size_t countStart = i;
            // Consumes the rest of a run of the same character and returns its full length, the
            // starter included. The comparison is case-sensitive, so "Mm" is two tokens of length
            // 1.
            auto count = [&]() {
                while (i < format.size() && format[i] == starter)
                    ++i;
                return int(i - countStart) + 1;
            };
            char token = char(std::toupper(static_cast<unsigned char>(starter)));
            if (token >= 'A' && token <= 'Z') {
                // An M whose preceding letter token is an hour means minutes: in "hh:mm" the colon
                // leaves lastToken at H. Any other letter in between, even one copied as plain
                // text, makes M the month again.
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            switch (token) {
            case 'Y': {
                int n = count();
                getDate();
                if (n <= 2)
                    number(year % 100, 2);
                else
                    number(year, 4);
                break;
            }
            case 'M': {
                int n = count();
                getDate();
                // DecodeDate gives month 0 for values before 0001-01-01; writing the bare number
                // avoids indexing the name tables at -1.
                if (month < 1 || month > 12) {
                    number(month, std::min(n, 2));
                    break;
                }
                if (n <= 2)
                    number(month, n);
                else if (n == 3)
                    out += fs.ShortMonthNames[size_t(month - 1)];
                else
                    out += fs.LongMonthNames[size_t(month - 1)];
                break;
            }
            case 'D': {
                int n = count();
                if (n <= 2) {
                    getDate();
                    number(day, n);
                } else if (n <= 4) {
                    int d = dayIndex();
                    if (d >= 0 && d < 7)
                        out += n == 3 ? fs.ShortDayNames[size_t(d)] : fs.LongDayNames[size_t(d)];
                } else if (n == 5) {
                    // Five letters stand for the locale's short date and six for its long date; a
                    // longer run writes nothing.
                    append(fs.ShortDateFormat, level + 1);
                } else if (n == 6) {
                    append(fs.LongDateFormat, level + 1);
                }
                break;
            }
            case 'H': {
                int n = count();
                getTime();
                // A following am/pm (before the next hour) asks for the 12-hour clock.
                bool quoted = false;
                // Looks ahead without moving `i`, because the hour is written before its am/pm
                // marker is reached. The first unquoted A or H ends the search, whether or not the
                // A begins a marker.
                for (size_t p = i; p < format.size(); ++p) {
                    char c = format[p];
                    if (c == '\'' || c == '"') {
                        quoted = !quoted;
                    } else if (!quoted && (c == 'A' || c == 'a')) {
                        if (startsWithNoCase(format, p, "AM/PM") ||
                            startsWithNoCase(format, p, "A/P") ||
                            startsWithNoCase(format, p, "AMPM"))
                            use12Hour = true;
                        break;
                    } else if (!quoted && (c == 'H' || c == 'h')) {
                        break;
                    }
                }
                int h = hour;
                if (use12Hour)
                    h = h == 0 ? 12 : h > 12 ? h - 12 : h;
                number(h, std::min(n, 2));
                break;
            }
            case 'N': {
                int n = count();
                getTime();
                number(minute, std::min(n, 2));
                break;
            }
            case 'S': {
                int n = count();
                getTime();
                number(second, std::min(n, 2));
                break;
            }
            case 'Z': {
                int n = count();
                getTime();
                number(msec, std::min(n, 3));
                break;
            }
            case 'T': {
                int n = count();
                append(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, level + 1);
                break;
            }
            case 'A': {
                // `i` is already past the starter, so `p` points back at the A for matching whole
                // words. For the same reason the skips below are one less than the word's length.
                size_t p = i - 1;
                getTime();
                if (startsWithNoCase(format, p, "AM/PM")) {
                    // The marker is copied from the pattern itself, which keeps its letter case:
                    // at hour 15, "am/pm" writes "pm" from offset 3.
                    out.append(format.substr(hour >= 12 ? p + 3 : p, 2));
                    i += 4;
                    use12Hour = true;
                } else if (startsWithNoCase(format, p, "A/P")) {
                    out.append(format.substr(hour >= 12 ? p + 2 : p, 1));
                    i += 2;
                    use12Hour = true;
                } else if (startsWithNoCase(format, p, "AMPM")) {
                    // Unlike the two forms above, "ampm" writes the locale's own strings.
                    out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
                    i += 3;
                    use12Hour = true;
                } else if (startsWithNoCase(format, p, "AAAA")) {
                    int d = dayIndex();
                    if (d >= 0 && d < 7)
                        out += fs.LongDayNames[size_t(d)];
                    i += 3;
                } else if (startsWithNoCase(format, p, "AAA")) {
                    int d = dayIndex();
                    if (d >= 0 && d < 7)
                        out += fs.ShortDayNames[size_t(d)];
                    i += 2;
                } else {
                    out += starter;
                }
                break;
            }
            case 'C': {
                count();
                append(fs.ShortDateFormat, level + 1);
                getTime();
                // The time is left out at exact midnight. Milliseconds are not looked at, so a
                // time of 00:00:00.500 also prints the date alone.
                if (hour != 0 || minute != 0 || second != 0) {
                    out += ' ';
                    append(fs.LongTimeFormat, level + 1);
                }
                break;
            }
            case '/':
                if (fs.DateSeparator != 0)
                    out += fs.DateSeparator;
                break;
            case ':':
                if (fs.TimeSeparator != 0)
                    out += fs.TimeSeparator;
                break;
            case '\'':
            case '"': {
                // Only the same kind of quote closes the text, so one kind can enclose the other.
                // Without a closing quote, the rest of the pattern is copied literally.
                size_t close = format.find(starter, i);
                size_t end = close == std::string_view::npos ? format.size() : close;
                out.append(format.substr(i, end - i));
                i = close == std::string_view::npos ? end : end + 1;
                break;
            }
            default:
                out += starter;
            }
        }
    }
};

// ---------------------------------------------------------------- reading

struct Scanner {
    std::string_view s;
    size_t pos = 0;

    void blanks() {
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
    }
    // Digits are taken while n is below 1000, so n cannot pass 9999 or overflow; "12345" yields
    // 1234 and leaves the 5 unread. `length` counts leading zeros, which lets scanDate tell "0024"
    // from "24".
    bool number(int& n, int& length) {
        blanks();
        size_t i = pos;
        n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 1000)
            n = n * 10 + (s[i++] - '0');
        if (i == pos)
            return false;
        length = int(i - pos);
        pos = i;
        return true;
    }
    bool character(char c) {
        blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        // An empty locale string would otherwise match anywhere and be taken for an AM or PM
        // marker.
        if (w.empty())
            return false;
        blanks();
        if (s.size() - pos < w.size())
            return false;
        for (size_t i = 0; i < w.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(s[pos + i])) !=
                std::toupper(static_cast<unsigned char>(w[i])))
                return false;
        pos += w.size();
        return true;
    }
    bool atEnd() const { return pos >= s.size(); }
};

enum class DateOrder { MDY, DMY, YMD };

// The first Y, M or D in the pattern decides, so "dd/mm/yyyy" gives DMY. A pattern with none of
// them counts as MDY.
DateOrder dateOrder(const std::string& pattern) {
    for (char c : pattern) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'Y':
            return DateOrder::YMD;
        case 'M':
            return DateOrder::MDY;
        case 'D':
            return DateOrder::DMY;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

// Reads two numbers and an optional third, leaving the scanner after any trailing blanks so that
// callers can test atEnd or go on to a time. A separator after the second number makes the third
// one compulsory.
bool scanDate(Scanner& sc, TDateTime& date, const TFormatSettings& fs) {
    DateOrder order = dateOrder(fs.ShortDateFormat);
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!(sc.number(n1, l1) && sc.character(fs.DateSeparator) && sc.number(n2, l2)))
        return false;
    int y, m, d;
    if (sc.character(fs.DateSeparator)) {
        if (!sc.number(n3, l3))
            return false;
        int yearLength;
        switch (order) {
        case DateOrder::MDY:
            y = n3, yearLength = l3, m = n1, d = n2;
            break;
        case DateOrder::DMY:
            y = n3, yearLength = l3, m = n2, d = n1;
            break;
        default:
            y = n1, yearLength = l1, m = n2, d = n3;
            break;
        }
        // Years of one or two digits are placed in a hundred-year window. With the current year
        // 2024 and a window of 50, centuryBase is 1974: 80 becomes 1980, while 30 first becomes
        // 1930 and then moves to 2030. A window of 0 keeps the current century.
        if (yearLength <= 2) {
            int centuryBase = currentYear() - fs.TwoDigitYearCenturyWindow;
            y += centuryBase / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < centuryBase)
                y += 100;
        }
    } else {
        y = currentYear();
        if (order == DateOrder::MDY)
            d = n2, m = n1;
        else
            d = n1, m = n2;
    }
    // Accepts a closing separator after a full date, as in "1.2.2024." when the separator is a
    // dot.
    sc.character(fs.DateSeparator);
    sc.blanks();
    return TryEncodeDate(y, m, d, date);
}

// The AM or PM marker may stand before or after the time. If one came first, none is looked for at
// the end, so a second marker stays unread and the callers' atEnd test rejects the text.
bool scanTime(Scanner& sc, TDateTime& time, const TFormatSettings& fs) {
    int baseHour = -1;
    if (sc.word(fs.TimeAMString) || sc.word("AM"))
        baseHour = 0;
    else if (sc.word(fs.TimePMString) || sc.word("PM"))
        baseHour = 12;
    if (baseHour >= 0)
        sc.blanks();
    int hour, minute = 0, second = 0, msec = 0, length;
    if (!sc.number(hour, length))
        return false;
    if (sc.character(fs.TimeSeparator)) {
        if (!sc.number(minute, length))
            return false;
        if (sc.character(fs.TimeSeparator)) {
            if (!sc.number(second, length))
                return false;
            // The digits are a whole count of milliseconds: ".250" gives 250, and ".1234" gives
            // 1234, which TryEncodeTime refuses.
            if (sc.character(fs.DecimalSeparator) && !sc.number(msec, length))
                return false;
        }
    }
    if (baseHour < 0) {
        if (sc.word(fs.TimeAMString) || sc.word("AM"))
            baseHour = 0;
        else if (sc.word(fs.TimePMString) || sc.word("PM"))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12. Twelve is turned into 0 before baseHour is
        // added, so 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    sc.blanks();
    return TryEncodeTime(hour, minute, second, msec, time);
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    if (month < 1 || month > 12)
        return 0;
    return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

// Leaves `date` untouched when it returns false. Accepted years are 1 to 9999.
bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    const int* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
    int64_t days = day;
    for (int m = 0; m < month - 1; ++m)
        days += table[m];
    int64_t i = year - 1;
    // Days in the full years before, plus leap days, plus the day of the year. For 1899-12-30, i
    // is 1898: 692770 + 474 - 18 + 4 + 364 = 693594, and subtracting kDateDelta gives 0.
    date = double(i * 365 + i / 4 - i / 100 + i / 400 + days - kDateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        throw EConvertError("Invalid argument to date encode");
    return date;
}

// The result is a fraction of a day from 0 up to but not including 1, so 18:00 gives 0.75. `time`
// keeps its old value on failure.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        msec < 0 || msec >= 1000)
        return false;
    time = (int64_t(hour) * 3600000 + minute * 60000 + second * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, msec, time))
        throw EConvertError("Invalid argument to time encode");
    return time;
}

// Peels off cycles of 400, 100, 4 and 1 years from the day number. Values before 0001-01-01 give 0
// for all three fields, which callers must expect.
void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    int64_t t = toTimeStamp(value).date;
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    constexpr int64_t d1 = 365, d4 = d1 * 4 + 1, d100 = d4 * 25 - 1, d400 = d100 * 4 + 1;
    // Counting from zero makes the divisions below fall on cycle boundaries.
    --t;
    int64_t y = 1 + t / d400 * 400;
    t %= d400;
    int64_t i = t / d100, d = t % d100;
    // The last day of a 400-year cycle divides out as a fifth century. On 2000-12-31 the remainder
    // 146096 gives i = 4 and d = 0, which is put back to i = 3 and d = 36524. The check on 365-day
    // years below does the same for 31 December of a leap year.
    if (i == 4) {
        --i;
        d += d100;
    }
    y += i * 100;
    y += d / d4 * 4;
    d %= d4;
    i = d / d1;
    d %= d1;
    if (i == 4) {
        --i;
        d += d1;
    }
    y += i;
    const int* table = kMonthDays[IsLeapYear(int(y)) ? 1 : 0];
    int m = 0;
    while (m < 11 && d >= table[m])
        d -= table[m++];
    year = int(y);
    month = m + 1;
    day = int(d) + 1;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    int64_t t = toTimeStamp(value).time;
    hour = int(t / 3600000);
    minute = int(t / 60000 % 60);
    second = int(t / 1000 % 60);
    msec = int(t % 1000);
}

// Returns 1 for Sunday to 7 for Saturday; value 0 has day number 693594, remainder 6, hence 7. The
// second modulo keeps the result in range for negative day numbers.
int DayOfWeek(TDateTime value) {
    int64_t t = toTimeStamp(value).date;
    return int((t % 7 + 7) % 7) + 1;
}

TDateTime Now() {
    NowSource source;
    {
        std::lock_guard<std::mutex> lock(nowMutex());
        source = nowSource();
    }
    return source ? source() : systemNow();
}

TDateTime Date() {
    return std::floor(Now());
}

TDateTime Time() {
    // One reading serves both terms; calling Now twice could mix two different days.
    TDateTime now = Now();
    return now - std::floor(now);
}

// An empty source brings back the system clock, since Now tests it before calling.
void SetNowSource(NowSource source) {
    std::lock_guard<std::mutex> lock(nowMutex());
    nowSource() = std::move(source);
}

// An empty pattern means "C": the short date, followed by the long time unless it is midnight.
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
    DateTimeWriter writer{value, fs, {}};
    writer.append(format.empty() ? std::string_view("C") : format, 0);
    return std::move(writer.out);
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime("c", value, fs);
}

// The whole text must be a date; `value` is written only on success.
bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime date = 0;
    if (!scanDate(sc, date, fs) || !sc.atEnd())
        return false;
    value = date;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime time = 0;
    if (!scanTime(sc, time, fs) || !sc.atEnd())
        return false;
    value = time;
    return true;
}

// Tries a date with an optional time first, then starts again from the beginning for a time alone,
// which yields a value on day 0.
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime date = 0, time = 0;
    if (scanDate(sc, date, fs) && (sc.atEnd() || (scanTime(sc, time, fs) && sc.atEnd()))) {
        // Before day 0 the time is subtracted, because the fraction counts forward regardless of
        // the sign: 1899-12-29 06:00 is -1 - 0.25 = -1.25, which toTimeStamp reads back as 06:00.
        value = date >= 0 ? date + time : date - time;
        return true;
    }
    return TryStrToTime(text, value, fs);
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
    TDateTime value = 0;
    if (!TryStrToDate(text, value, fs))
        throw EConvertError("'" + std::string(text) + "' is not a valid date");
    return value;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& fs) {
    TDateTime value = 0;
    if (!TryStrToTime(text, value, fs))
        throw EConvertError("'" + std::string(text) + "' is not a valid time");
    return value;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value, fs))
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return value;
}

} // namespace classlib
