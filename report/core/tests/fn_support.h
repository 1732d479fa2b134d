#pragma once
// Shared by the tests of the function library, the environments and the built-in functions:
// the two fixed locales, a component that carries an environment as a report does, and the
// evaluation of one expression against the installed library.
#include "classlib/component/component.h"
#include "classlib/format/format_settings.h"
#include "report/core/environment.h"

#include "ev_describe.h"

#include <string>

namespace fn_support {

// US English, decimal point.
inline classlib::TFormatSettings English() {
    return classlib::EnglishFormatSettings();
}

// A German-style locale: decimal comma, day.month.year, 24-hour clock, the euro sign.
inline classlib::TFormatSettings DecimalComma() {
    classlib::TFormatSettings fs;
    fs.CurrencyString = "\x80"; // the euro sign in Windows-1252
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    fs.ThousandSeparator = '.';
    fs.DecimalSeparator = ',';
    fs.DateSeparator = '.';
    fs.TimeSeparator = ':';
    fs.ListSeparator = ';';
    fs.ShortDateFormat = "dd/MM/yyyy";
    fs.LongDateFormat = "dddd, d. MMMM yyyy";
    fs.ShortTimeFormat = "hh:nn";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.TimeAMString = "";
    fs.TimePMString = "";
    fs.LongMonthNames = {"Januar", "Februar", "M\xe4rz",   "April",   "Mai",      "Juni",
                         "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    fs.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                       "Donnerstag", "Freitag", "Samstag"};
    return fs;
}

// A component with an environment, streamed as a report streams its Functions.
class TEnvironmentHolder : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(report::TBkEvEnvironment* Functions READ Functions)
public:
    explicit TEnvironmentHolder(classlib::TComponent* owner = nullptr) : ComponentObject(owner) {
        functions_.AddFunction("PAGENUMBER", "0");
        functions_.AddFunction("COLUMNNUMBER", "0");
        functions_.AddFunction("REPORTTITLE", "''");
    }
    report::TBkEvEnvironment* Functions() { return &functions_; }

private:
    report::TBkEvEnvironment functions_;
};

// A component with a published caption, as labels have.
class TCaptionedThing : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(std::string Caption READ Caption WRITE SetCaption)
public:
    using ComponentObject::ComponentObject;
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& value) { caption_ = value; }

private:
    std::string caption_;
};

// The value of an expression in the kind-prefixed form of ev_describe.h ("I:14", "E:...").
inline std::string eval(const std::string& expression,
                        report::TBkEvEnvironment* environment = nullptr) {
    report::TBkEvaluator ev;
    ev.SetEnvironment(environment);
    return ev_doubles::evaluate(ev, expression);
}

} // namespace fn_support
