// The 28 further functions: report counters, lookups of components and data sets on the screen
// forms, date and time arithmetic, text padding, INI and registry reads. Unless a function
// ignores its arguments, a count or kind other than its own, and any exception while it
// computes, give an error without a message.
#include "classlib/component/component.h"
#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "classlib/format/number_format.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "report/core/builtin_functions.h"
#include "report/core/builtin_support.h"
#include "report/core/function_host.h"
#include "report/core/function_library.h"
#include "report/core/prop_access.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

namespace {

// Runs a computation; an exception in it makes the result a bare error.
template <class Body> void exceptionsAsBareError(TBkEvResult& result, Body&& body) {
    // Callers set result to an error before they come here, so a body that returns early or finds
    // nothing leaves that error standing. The handler covers the other case, a throw after result
    // was touched. Only exceptions derived from std::exception are caught.
    try {
        body();
    } catch (const std::exception&) {
        result = BkBareError();
    }
}

// Without a host the list is empty, so callers loop over it with no test of their own and simply
// find nothing. The pointers are borrowed; nobody here deletes a form.
std::vector<classlib::TComponent*> screenForms() {
    IBkFunctionHost* host = BkFunctionHost();
    return host ? host->ScreenForms() : std::vector<classlib::TComponent*>();
}

// The first data set of that name on the screen forms that has the field.
classlib::TField* screenField(std::string_view dataSetName, std::string_view fieldName) {
    // The search goes on past a form that has no such data set, and also past a data set that
    // lacks the field, so a later form with a data set of the same name can still answer.
    for (classlib::TComponent* form : screenForms()) {
        // The cast turns a component of that name which is no data set into null, and it is then
        // treated as not found.
        auto* ds =
            form ? dynamic_cast<classlib::TDataSet*>(form->FindComponent(dataSetName)) : nullptr;
        if (classlib::TField* field = ds ? ds->FindField(fieldName) : nullptr)
            return field;
    }
    return nullptr;
}

// Division that rounds down instead of towards zero, as carrying negative amounts needs. For -1
// and 12 the plain quotient is 0 with remainder -1; the signs differ, so the result becomes -1. An
// exact division such as -12 by 12 is left at -1. The divisor must not be 0; the callers pass the
// constants 12, 24 and 60.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// For a positive divisor the result lies in 0 to b - 1, also when a is negative: for -1 and 12 it
// is -1 - (-1 * 12) = 11. The plain remainder would be -1, which is no month, minute or hour.
int64_t floorMod(int64_t a, int64_t b) {
    return a - floorDiv(a, b) * b;
}

// PADLEFT and PADRIGHT: no more padding than the 255 characters a result holds.
std::string padding(std::string_view text, int32_t length) {
    // Both sides are widened first, so a very negative length cannot overflow the subtraction. For
    // "42" and length 5 this gives 3; for length 1 it gives -1, which the clamp turns into no
    // padding. The clamp has to come before the conversion to size_t, where -1 would become a huge
    // count.
    const int64_t missing = int64_t(length) - int64_t(text.size());
    return std::string(size_t(std::clamp<int64_t>(missing, 0, TBkShortString::MaxLength)), ' ');
}

} // namespace

// ---------------------------------------------------------------- report counters

void TBkEvPageCountFunction::Calculate(TBkEvResult& result) {
    IBkFunctionHost* host = BkFunctionHost();
    // The host is tested first, so a missing one is never called. Three cases end in the same
    // empty value and thus in an error: no host, an argument given, or a host that has no page
    // count to offer.
    const std::optional<int32_t> pages =
        host && ArgumentCount() == 0 ? host->LabelReportPageCount() : std::nullopt;
    result = pages ? TBkEvResult::Int(*pages) : BkBareError();
}

void TBkEvDetailCountFunction::Calculate(TBkEvResult& result) {
    // The error is set first and replaced only when the whole chain holds: a host, a report, a
    // data set in it, and that data set active.
    result = BkBareError();
    IBkFunctionHost* host = BkFunctionHost();
    const std::optional<TBkReportFacts> report = host ? host->FirstReport() : std::nullopt;
    // The order of the tests matters, since each one guards the pointer or optional that the next
    // one uses. The count itself is asked for inside the guard, because a data set may throw while
    // it counts.
    if (report && report->DataSet && report->DataSet->Active())
        exceptionsAsBareError(result,
                              [&] { result = TBkEvResult::Int(report->DataSet->RecordCount()); });
}

void TBkEvDetailNoFunction::Calculate(TBkEvResult& result) {
    IBkFunctionHost* host = BkFunctionHost();
    const std::optional<TBkReportFacts> report = host ? host->FirstReport() : std::nullopt;
    // The number comes ready from the host's report facts; no data set is touched, so unlike
    // DETAILCOUNT this also answers when the report has none or a closed one.
    result = report ? TBkEvResult::Int(report->RecordNumber) : BkBareError();
}

void TBkEvColumnNoFunction::Calculate(TBkEvResult& result) {
    IBkFunctionHost* host = BkFunctionHost();
    const std::optional<TBkReportFacts> report = host ? host->FirstReport() : std::nullopt;
    // Works as DETAILNO does, with the column taken from the same facts; without a host or a
    // report the result is an error.
    result = report ? TBkEvResult::Int(report->CurrentColumn) : BkBareError();
}

void TBkEvCurrencyFunction::Calculate(TBkEvResult& result) {
    // Read at each call and not stored here, so the result follows the format settings in force
    // when the expression is evaluated.
    result = TBkEvResult::String(classlib::FormatSettings().CurrencyString);
}

// ---------------------------------------------------------------- components and data sets

void TBkEvQueryParamFunction::Calculate(TBkEvResult& result) {
    // Only queries of a database engine have parameters; the class library here has none, so
    // no component of the screen forms is one.
    result = BkBareError();
}

void TBkEvGetCaptionFunction::Calculate(TBkEvResult& result) {
    TBkEvResult name;
    Argument(0, name);
    // Stays the answer when the argument is wrong, when no form has the component, or when no
    // component found has a caption.
    result = BkBareError();
    if (ArgumentCount() != 1 || name.Kind != resString)
        return;
    // May be null, yet the loop below uses it unchecked: screenForms() is empty without a host, so
    // the body then never runs. Filling that list from another source would call for a test here.
    IBkFunctionHost* host = BkFunctionHost();
    exceptionsAsBareError(result, [&] {
        for (classlib::TComponent* form : screenForms()) {
            classlib::TComponent* c = form ? form->FindComponent(name.StringValue.view()) : nullptr;
            if (!c)
                continue;
            // The host is asked first, so a caption it supplies wins over the plain property of
            // the component.
            if (std::optional<std::string> caption = host->ExpressionCaption(c)) {
                result = TBkEvResult::String(*caption);
                return;
            }
            // The property is looked up before it is read. A component without one does not end
            // the search: the loop moves on to the next form, which may hold another component of
            // that name.
            if (PropertyExists(c, "Caption")) {
                result = TBkEvResult::String(GetStringProperty(c, "Caption"));
                return;
            }
        }
    });
}

void TBkEvRecordCountFunction::Calculate(TBkEvResult& result) {
    // Record counts come only from tables and queries of a database engine; no data set of the
    // class library here is one.
    result = BkBareError();
}

void TBkEvIsNullFunction::Calculate(TBkEvResult& result) {
    TBkEvResult table, field;
    Argument(0, table);
    Argument(1, field);
    result = BkBareError();
    if (ArgumentCount() != 2 || table.Kind != resString || field.Kind != resString)
        return;
    // A table or field that is not found keeps the error set above; it does not count as null. An
    // expression can therefore tell a misspelt field from one that has no data.
    exceptionsAsBareError(result, [&] {
        if (classlib::TField* f = screenField(table.StringValue.view(), field.StringValue.view()))
            result = TBkEvResult::Bool(f->IsNull());
    });
}

void TBkEvFieldLenFunction::Calculate(TBkEvResult& result) {
    TBkEvResult table, field;
    Argument(0, table);
    Argument(1, field);
    result = BkBareError();
    if (ArgumentCount() != 2 || table.Kind != resString || field.Kind != resString)
        return;
    // Found by the same search as in ISNULL. The number is what the field reports as its size; the
    // current value is not read, so it does not vary with the length of the data.
    exceptionsAsBareError(result, [&] {
        if (classlib::TField* f = screenField(table.StringValue.view(), field.StringValue.view()))
            result = TBkEvResult::Int(f->Size());
    });
}

// ---------------------------------------------------------------- conversions

void TBkEvStrToIntFunction::Calculate(TBkEvResult& result) {
    TBkEvResult text;
    Argument(0, text);
    int32_t value = 0;
    // Count and kind are tested before the text is parsed, and text that does not parse makes the
    // call return false. All three failures share the error branch, so the starting 0 of value
    // never reaches the result.
    if (ArgumentCount() == 1 && text.Kind == resString &&
        classlib::TryStrToInt(text.StringValue.view(), value))
        result = TBkEvResult::Int(value);
    else
        result = BkBareError();
}

void TBkEvStrToNumFunction::Calculate(TBkEvResult& result) {
    TBkEvResult text;
    Argument(0, text);
    double value = 0;
    // The result is a double even for a whole number: "12" gives 12 as a double, where STRTOINT
    // gives an integer. That matters to functions such as CHR and DAYSTRING, which accept the
    // integer kind only.
    if (ArgumentCount() == 1 && text.Kind == resString &&
        classlib::TryStrToFloat(text.StringValue.view(), value))
        result = TBkEvResult::Double(value);
    else
        result = BkBareError();
}

void TBkEvChrFunction::Calculate(TBkEvResult& result) {
    TBkEvResult code;
    Argument(0, code);
    // Only the low eight bits count, so a code outside 0 to 255 wraps instead of failing: 321 is
    // 256 + 65 and gives the character 65, "A". A double is refused, even one with a whole value.
    if (ArgumentCount() == 1 && code.Kind == resInt)
        result = TBkEvResult::String(std::string(1, char(code.IntValue & 0xFF)));
    else
        result = BkBareError();
}

void TBkEvAbsFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a;
    Argument(0, a);
    // Past this test the value is a number, and the branches split by kind. The integer is negated
    // in unsigned arithmetic because negating the most negative int32_t as a signed value is
    // undefined behaviour; for -7 the unsigned difference is simply 7.
    if (ArgumentCount() != 1 || !BkIsNumber(a))
        result = BkBareError();
    else if (a.Kind == resDouble)
        result = TBkEvResult::Double(std::fabs(a.DoubleValue));
    else // the most negative integer has no positive counterpart and stays itself
        result = TBkEvResult::Int(a.IntValue < 0 ? int32_t(0u - uint32_t(a.IntValue)) : a.IntValue);
}

// ---------------------------------------------------------------- text

void TBkEvTrimFunction::Calculate(TBkEvResult& result) {
    TBkEvResult text;
    Argument(0, text);
    if (ArgumentCount() != 1 || text.Kind != resString) {
        result = BkBareError();
        return;
    }
    // A view into the local text, which outlives it; only the ends of the view move, and nothing
    // is copied until the result is made.
    std::string_view s = text.StringValue.view();
    // The test for empty must come first, since back() on an empty view is undefined. A text made
    // of blanks alone is used up by this loop, and the next one then has nothing to do.
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    result = TBkEvResult::String(s);
}

void TBkEvPadLeftFunction::Calculate(TBkEvResult& result) {
    TBkEvResult text, length;
    Argument(0, text);
    Argument(1, length);
    // The length must be of the integer kind. Blanks go in front, which lines numbers up on the
    // right: "42" with length 5 becomes three blanks and "42". A zero or negative length is no
    // error and returns the text as it is.
    if (ArgumentCount() == 2 && text.Kind == resString && length.Kind == resInt)
        result = TBkEvResult::String(padding(text.StringValue.view(), length.IntValue) +
                                     text.StringValue.str());
    else
        result = BkBareError();
}

void TBkEvPadRightFunction::Calculate(TBkEvResult& result) {
    TBkEvResult text, length;
    Argument(0, text);
    Argument(1, length);
    // The mirror of PADLEFT, with the same checks and the same padding but with the blanks after
    // the text, so "42" with length 5 ends in three blanks.
    if (ArgumentCount() == 2 && text.Kind == resString && length.Kind == resInt)
        result = TBkEvResult::String(text.StringValue.str() +
                                     padding(text.StringValue.view(), length.IntValue));
    else
        result = BkBareError();
}

// ---------------------------------------------------------------- INI and registry

void TBkEvReadINIFunction::Calculate(TBkEvResult& result) {
    TBkEvResult file, section, key;
    Argument(0, file);
    Argument(1, section);
    Argument(2, key);
    // The error holds only for a wrong count or kind, or for an exception while reading; a missing
    // entry is not one of these.
    result = BkBareError();
    if (ArgumentCount() != 3 || file.Kind != resString || section.Kind != resString ||
        key.Kind != resString)
        return;
    exceptionsAsBareError(result, [&] {
        // Opened anew at each call and released at the end of the body, so a later evaluation sees
        // changes made to the file in between.
        const platform::TIniFile ini(file.StringValue.str());
        // The empty string is the default handed to ReadString, returned when the section or the
        // key is absent.
        result = TBkEvResult::String(
            ini.ReadString(section.StringValue.str(), key.StringValue.str(), std::string()));
    });
}

void TBkEvReadRegistryFunction::Calculate(TBkEvResult& result) {
    TBkEvResult key, section, value;
    Argument(0, key);
    Argument(1, section);
    Argument(2, value);
    result = BkBareError();
    if (ArgumentCount() != 3 || key.Kind != resString || section.Kind != resString ||
        value.Kind != resString)
        return;
    exceptionsAsBareError(result, [&] {
        // Read only: a key that is missing reads as "" and is not made.
        std::string path = key.StringValue.str();
        // Puts exactly one separator between the two parts: "Software" and "App" give
        // "Software\App", and so does a key that already ends in a backslash. An empty key adds
        // none, so the path is then the section alone and does not start with a backslash.
        if (!path.empty() && path.back() != '\\')
            path += '\\';
        path += section.StringValue.str();
        // The root is fixed, so an expression can read only below the current user's part of the
        // registry and the key argument must not name a root.
        platform::TRegistry registry(platform::RootKey::HKEY_CURRENT_USER);
        std::string text;
        // The value is looked for only once the key is open, and read only once it is known to
        // exist. When either test fails, text stays empty and is returned as a normal result, not
        // as an error.
        if (registry.OpenKeyReadOnly(path) && registry.ValueExists(value.StringValue.str()))
            text = registry.ReadString(value.StringValue.str());
        result = TBkEvResult::String(text);
    });
}

// ---------------------------------------------------------------- dates and times

void TBkEvReformatDateFunction::Calculate(TBkEvResult& result) {
    TBkEvResult date, format;
    Argument(0, date);
    Argument(1, format);
    result = BkBareError();
    if (ArgumentCount() != 2 || date.Kind != resString || format.Kind != resString)
        return;
    exceptionsAsBareError(result, [&] {
        // Reads a date with or without a time, so the format may ask for both. Text that cannot be
        // read throws, and the guard turns that into the error.
        const classlib::TDateTime value = classlib::StrToDateTime(date.StringValue.view());
        result = TBkEvResult::String(classlib::FormatDateTime(format.StringValue.view(), value));
    });
}

void TBkEvCalcDateFunction::Calculate(TBkEvResult& result) {
    TBkEvResult date, days, months, years;
    Argument(0, date);
    Argument(1, days);
    Argument(2, months);
    Argument(3, years);
    result = BkBareError();
    // The amounts follow the date as days, months, years, and each must be an integer; 0 leaves
    // that part alone.
    if (ArgumentCount() != 4 || date.Kind != resString || days.Kind != resInt ||
        months.Kind != resInt || years.Kind != resInt)
        return;
    exceptionsAsBareError(result, [&] {
        int year = 0, month = 0, day = 0;
        // Only year, month and day are taken over, so a time of day in the argument is dropped
        // from the result.
        classlib::DecodeDate(classlib::StrToDateTime(date.StringValue.view()), year, month, day);
        // Months are counted from 0 here so that the division by 12 yields the carry into the
        // year. November and 3 months: 11 + 3 - 1 = 13, carry 1, rest 1, so February of the next
        // year. January and -1 month: 1 - 1 - 1 = -1, carry -1, rest 11, so December of the year
        // before. The sums are 64 bits wide because the arguments may lie near the limits of
        // int32_t.
        const int64_t m0 = int64_t(month) + months.IntValue - 1;
        const int64_t newYear = int64_t(year) + years.IntValue + floorDiv(m0, 12);
        const int newMonth = int(floorMod(m0, 12)) + 1;
        // Tested while the year is still 64 bits wide; narrowing it to int first could bring an
        // absurd year back into range. Returning leaves the error in place.
        if (newYear < 1 || newYear > 9999)
            return;
        // The day is kept and runs on into the next month when the month is shorter (31 January
        // and one month is 3 March in 2021). Whole days of the calendar: no end in 2079, and
        // 2100 is no leap year.
        const classlib::TDateTime moved =
            classlib::EncodeDate(int(newYear), newMonth, 1) + (day - 1) + double(days.IntValue);
        // The range is tested again because the days are added after months and years and can
        // leave it by themselves, as 31 December 9999 and one day does.
        int y = 0, m = 0, d = 0;
        classlib::DecodeDate(moved, y, m, d);
        if (y < 1 || y > 9999)
            return;
        result = TBkEvResult::String(classlib::DateToStr(moved));
    });
}

void TBkEvCalcTimeFunction::Calculate(TBkEvResult& result) {
    TBkEvResult time, hours, minutes, seconds;
    Argument(0, time);
    Argument(1, hours);
    Argument(2, minutes);
    Argument(3, seconds);
    result = BkBareError();
    if (ArgumentCount() != 4 || time.Kind != resString || hours.Kind != resInt ||
        minutes.Kind != resInt || seconds.Kind != resInt)
        return;
    exceptionsAsBareError(result, [&] {
        // The milliseconds take no part in the sums and go into the new time as they were read.
        int h = 0, m = 0, s = 0, ms = 0;
        classlib::DecodeTime(classlib::StrToTime(time.StringValue.view()), h, m, s, ms);
        // Seconds carry into minutes, minutes into hours, whatever their size; the hours wrap
        // at midnight without a day.
        int64_t sec = int64_t(s) + seconds.IntValue;
        // Rounding down makes negative amounts borrow: 10:00:00 and -1 second gives sec = -1, a
        // carry of -1 into min, and from there -1 into hour, so 9:59:59. The carries must run in
        // this order, since each uses the finished sum of the smaller unit.
        int64_t min = int64_t(m) + minutes.IntValue + floorDiv(sec, 60);
        // For 23:30 and 45 minutes, min is 75, the carry is 1 and hour becomes 24, which wraps to
        // 0 below and gives 0:15. Each value is reduced to its range before it is narrowed to int.
        int64_t hour = int64_t(h) + hours.IntValue + floorDiv(min, 60);
        const classlib::TDateTime moved = classlib::EncodeTime(
            int(floorMod(hour, 24)), int(floorMod(min, 60)), int(floorMod(sec, 60)), ms);
        result = TBkEvResult::String(classlib::TimeToStr(moved));
    });
}

void TBkEvExtractDayFunction::Calculate(TBkEvResult& result) {
    TBkEvResult date;
    Argument(0, date);
    result = BkBareError();
    if (ArgumentCount() != 1 || date.Kind != resString)
        return;
    exceptionsAsBareError(result, [&] {
        int y = 0, m = 0, d = 0;
        // Parsed with StrToDate, as in the other two extracting functions and DAYOFWEEK, while
        // CALCDATE and REFORMATDATE use StrToDateTime. The two groups need not accept the same
        // texts.
        classlib::DecodeDate(classlib::StrToDate(date.StringValue.view()), y, m, d);
        result = TBkEvResult::Int(d);
    });
}

void TBkEvExtractMonthFunction::Calculate(TBkEvResult& result) {
    TBkEvResult date;
    Argument(0, date);
    result = BkBareError();
    if (ArgumentCount() != 1 || date.Kind != resString)
        return;
    exceptionsAsBareError(result, [&] {
        int y = 0, m = 0, d = 0;
        classlib::DecodeDate(classlib::StrToDate(date.StringValue.view()), y, m, d);
        // The month as 1 to 12, which fits the argument of MONTHSTRING.
        result = TBkEvResult::Int(m);
    });
}

void TBkEvExtractYearFunction::Calculate(TBkEvResult& result) {
    TBkEvResult date;
    Argument(0, date);
    result = BkBareError();
    if (ArgumentCount() != 1 || date.Kind != resString)
        return;
    exceptionsAsBareError(result, [&] {
        int y = 0, m = 0, d = 0;
        classlib::DecodeDate(classlib::StrToDate(date.StringValue.view()), y, m, d);
        // The full year as decoded; how a year of two digits in the text is understood is settled
        // by StrToDate, not here.
        result = TBkEvResult::Int(y);
    });
}

void TBkEvDayOfWeekFunction::Calculate(TBkEvResult& result) {
    TBkEvResult date;
    Argument(0, date);
    result = BkBareError();
    if (ArgumentCount() != 1 || date.Kind != resString)
        return;
    // Unlike the extracting functions, this needs no DecodeDate: the weekday is derived from the
    // date value as a whole.
    exceptionsAsBareError(result, [&] {
        result =
            TBkEvResult::Int(classlib::DayOfWeek(classlib::StrToDate(date.StringValue.view())));
    });
}

void TBkEvDayStringFunction::Calculate(TBkEvResult& result) {
    TBkEvResult day;
    Argument(0, day);
    // The range test guards the array access below: day 1 reads entry 0 and day 7 entry 6, while 0
    // or 8 is an error. The names come from the format settings, so their language does too.
    if (ArgumentCount() == 1 && day.Kind == resInt && day.IntValue >= 1 && day.IntValue <= 7)
        result =
            TBkEvResult::String(classlib::FormatSettings().LongDayNames[size_t(day.IntValue - 1)]);
    else
        result = BkBareError();
}

void TBkEvMonthStringFunction::Calculate(TBkEvResult& result) {
    TBkEvResult month;
    Argument(0, month);
    // Same scheme as DAYSTRING: month 12 reads entry 11, and anything outside 1 to 12 never
    // reaches the array.
    if (ArgumentCount() == 1 && month.Kind == resInt && month.IntValue >= 1 && month.IntValue <= 12)
        result = TBkEvResult::String(
            classlib::FormatSettings().LongMonthNames[size_t(month.IntValue - 1)]);
    else
        result = BkBareError();
}

// ---------------------------------------------------------------- registration

void RegisterBkPExprFunctions(TBkLibrary& library) {
    struct Row {
        TBkEvElementFunctionClass elementClass;
        const char* name;
        // Only passed on to the library. The Calculate methods in this unit do not consult it and
        // check their arguments themselves, so changing a code here does not change what a
        // function accepts.
        const char* code;
        // The part before the bar shows how the function is called, the part after it says what it
        // does; a new row should keep that form.
        const char* description;
    };
    // Built once and holding only pointers to literals. Functions are added in the order of the
    // rows.
    static const Row rows[] = {
        {BkFunctionClass<TBkEvPageCountFunction>, "PAGECOUNT", "7",
         "PAGENUMBER|Returns the total number of pages"},
        {BkFunctionClass<TBkEvDetailCountFunction>, "DETAILCOUNT", "4",
         "DETAILCOUNT|Returns the number of detail records"},
        {BkFunctionClass<TBkEvDetailNoFunction>, "DETAILNO", "4",
         "DETAILNO|Returns the current record number"},
        {BkFunctionClass<TBkEvColumnNoFunction>, "COLUMNNO", "4",
         "COLUMNNO|Returns the current column number"},
        {BkFunctionClass<TBkEvCurrencyFunction>, "CURRENCY", "7",
         "CURRENCY|Returns Windows' default currency "},
        {BkFunctionClass<TBkEvQueryParamFunction>, "QUERYPARAM", "7SS",
         "QUERYPARAM(<Q>,<P>)|Gets parameter value from a query"},
        {BkFunctionClass<TBkEvStrToIntFunction>, "STRTOINT", "7S",
         "STRTOINT(<X>)|Converts String to Integer"},
        {BkFunctionClass<TBkEvStrToNumFunction>, "STRTONUM", "7S",
         "STRTONUM(<X>)|Converts String to number"},
        {BkFunctionClass<TBkEvGetCaptionFunction>, "GETCAPTION", "7S",
         "GETCAPTION(<S>)|Returns a component's caption"},
        {BkFunctionClass<TBkEvRecordCountFunction>, "RECORDCOUNT", "7S",
         "RECORDCOUNT(<DS>)|Returns a dataset's record count"},
        {BkFunctionClass<TBkEvReadINIFunction>, "READINI", "7SSS",
         "READINI(<S1>,<S2>,<S3>)|Reads entry S3 in section S2 from INI file S1"},
        {BkFunctionClass<TBkEvReadRegistryFunction>, "READREGISTRY", "7SSS",
         "READREGISTRY(S1,S2,S3)|Reads entry S3 in section S2 from registry key S1"},
        {BkFunctionClass<TBkEvReformatDateFunction>, "REFORMATDATE", "7SS",
         "REFORMATDATE(<D>,<F>)|Formats a date (and time)"},
        {BkFunctionClass<TBkEvCalcDateFunction>, "CALCDATE", "1SNNN",
         "CALCDATE( DT, D, M, Y )|Adds D days, M months and Y years to a given date DT"},
        {BkFunctionClass<TBkEvExtractDayFunction>, "EXTRACTDAY", "1S",
         "EXTRACTDAY(<DATE>)|Gets only the day from a given date."},
        {BkFunctionClass<TBkEvExtractMonthFunction>, "EXTRACTMONTH", "1S",
         "EXTRACTMONTH(<DATE>)|Gets only the month from a given date."},
        {BkFunctionClass<TBkEvExtractYearFunction>, "EXTRACTYEAR", "1S",
         "EXTRACTYEAR(<DATE>)|Gets only the year from a given date."},
        {BkFunctionClass<TBkEvDayOfWeekFunction>, "DAYOFWEEK", "1S",
         "DAYOFWEEK(<DATE>)|Returns the day of the week (1..7) for a given date."},
        {BkFunctionClass<TBkEvDayStringFunction>, "DAYSTRING", "1N",
         "DAYSTRING(<D>)|Returns the day name for the given day (1=Sunday,2=...)."},
        {BkFunctionClass<TBkEvMonthStringFunction>, "MONTHSTRING", "1N",
         "MONTHSTRING(<M>)|Returns the month name for the given month (1..12)."},
        {BkFunctionClass<TBkEvCalcTimeFunction>, "CALCTIME", "1SNNN",
         "CALCTIME( T, H, M, S )|Adds H hours, M minutes and S seconds to a given time T"},
        {BkFunctionClass<TBkEvTrimFunction>, "TRIM", "7S",
         "TRIM(<S>)|Removes leading and trailing blanks from a string"},
        {BkFunctionClass<TBkEvChrFunction>, "CHR", "7N",
         "CHR(<I>)|Converts the ordinal ASCII value to a character"},
        {BkFunctionClass<TBkEvIsNullFunction>, "ISNULL", "4SS",
         "ISNULL(TABLE,FIELD)|Checks if a table's field contains no data."},
        {BkFunctionClass<TBkEvAbsFunction>, "ABS", "2N",
         "ABS(<I>)|Returns the absolute value of I."},
        {BkFunctionClass<TBkEvFieldLenFunction>, "FIELDLEN", "4SS",
         "FIELDLEN(TABLE,FIELD)|Returns the data field size in characters."},
        {BkFunctionClass<TBkEvPadLeftFunction>, "PADLEFT", "7SN",
         "PADLEFT(<S>,<Len>)|Fills up the string S to Len characters."},
        {BkFunctionClass<TBkEvPadRightFunction>, "PADRIGHT", "7SN",
         "PADRIGHT(<S>,<Len>)|Fills up the string S to Len characters"},
    };
    // A negative index means the name is still free. A function registered earlier under the same
    // name therefore stays, and a second call for the same library adds nothing. Add takes the
    // description before the code, the reverse of their order in Row; both are plain character
    // pointers, so the compiler would not notice a swap.
    for (const Row& r : rows)
        if (library.IndexOf(r.name) < 0)
            library.Add(r.elementClass, r.name, r.description, "Report engine", r.code);
}

} // namespace report
