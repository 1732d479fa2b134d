/*
 * Builds formatting settings from a Qt locale and holds the one copy that the whole process
 * shares. FormatSettingsFromLocale starts from the US defaults of TFormatSettings and overwrites
 * them field by field, turning Qt's patterns into the class library's letters and finding the
 * currency layout by comparing sample output with tables of patterns. FormatSettings creates the
 * shared copy from the system locale on first use, unless SetFormatSettings has filled it before.
 * ScopedFormatSettings swaps that copy for a while and puts the old values back. PlaceCurrency
 * uses the same pattern tables in the other direction, to lay out an amount.
 */
#include "classlib/format/format_settings.h"

#include "platform/text_codec.h"

#include <QLocale>
#include <QStringList>
#include <cctype>
#include <memory>

namespace classlib {

namespace {

// '$' stands for the symbol, '1' for the amount.
constexpr const char* kPositiveCurrency[4] = {"$1", "1$", "$ 1", "1 $"};
// The index is the CurrencyFormat or NegCurrFormat number itself, so the order of both tables is
// fixed.
constexpr const char* kNegativeCurrency[16] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                               "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                               "$ -1", "1- $", "($ 1)", "(1 $)"};

// Walks the pattern once and copies symbol and amount whole, so a '$' or '1' inside them is not
// replaced again: "-$1" with "$" and "5.00" gives "-$5.00".
std::string expand(const char* pattern, const std::string& symbol, const std::string& amount) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '$')
            out += symbol;
        else if (*p == '1')
            out += amount;
        else
            out += *p;
    }
    return out;
}

// Null until the first read or replacement. A local static is built when first needed, whatever
// the initialization order of other source files.
std::unique_ptr<TFormatSettings>& current() {
    static std::unique_ptr<TFormatSettings> settings;
    return settings;
}

// The settings hold a separator as one char, so a text that is empty or takes several bytes in the
// ANSI code page gives the fallback.
char firstChar(const QString& s, char fallback) {
    std::string a = platform::toAnsi(s);
    return a.size() == 1 ? a[0] : fallback;
}

// Qt's pattern letters into ours: M month, m minute, H hour, AP am/pm; quoted text stays
// literal.
std::string fromQtPattern(const QString& qt) {
    std::string in = platform::toAnsi(qt);
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '\'') {
            std::string literal;
            size_t j = i + 1;
            for (; j < in.size(); ++j) {
                if (in[j] == '\'') {
                    // Two quotes inside a literal stand for one quote and do not end it.
                    if (j + 1 < in.size() && in[j + 1] == '\'') {
                        literal += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                literal += in[j];
            }
            if (j == i + 1 && j < in.size()) // '' outside a literal is one quote
                literal.assign(1, '\'');
            out += '"' + literal + '"';
            // j is on the closing quote, or at the end if the quote is never closed; the loop's
            // ++i then steps past it.
            i = j;
            continue;
        }
        switch (c) {
        case 'M':
            out += 'm';
            break;
        case 'm':
            // 'm' is already taken by the month, so "HH:mm" turns into "hh:nn".
            out += 'n';
            break;
        case 'H':
            out += 'h';
            break;
        case 'A':
        case 'a':
            out += "AMPM";
            // AP is one marker, so its P is consumed with the A; a lone A gives the same AMPM.
            if (i + 1 < in.size() && (in[i + 1] == 'P' || in[i + 1] == 'p'))
                ++i;
            break;
        case 't':
            break; // time zone: not shown
        default:
            out += c;
        }
    }
    // Dropping the time zone leaves the blank before it: "HH:mm:ss t" would otherwise end as
    // "hh:nn:ss ".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Takes the first character outside quotes that is neither a blank nor a letter: "dd.mm.yyyy"
// gives '.'.
char separatorOf(const std::string& pattern, char fallback) {
    bool quoted = false;
    for (char c : pattern) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c != ' ' && !std::isalpha(static_cast<unsigned char>(c)))
            return c;
    }
    return fallback;
}

// Dates are read back as numbers only, so a short pattern that spells the month (the C locale's
// "d MMM yyyy") would write dates nobody can read back: keep its order, in numbers.
std::string numericShortDate(const std::string& pattern) {
    std::string order;
    bool quoted = false;
    bool spelled = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = char(std::tolower(static_cast<unsigned char>(pattern[i])));
        if (pattern[i] == '"')
            quoted = !quoted;
        else if (!quoted && (c == 'd' || c == 'm' || c == 'y')) {
            // Only the first occurrence of a letter counts: "d mmm yyyy" gives the order "dmy" and
            // in the end "dd/mm/yyyy".
            if (order.find(c) == std::string::npos)
                order += c;
            if (c == 'm' && pattern.compare(i, 3, "mmm") == 0)
                spelled = true;
        }
    }
    // A pattern that is already numeric, or lacks the day, month or year, is returned as it is.
    if (!spelled || order.size() != 3)
        return pattern;
    std::string out;
    for (char c : order) {
        if (!out.empty())
            out += '/';
        out += c == 'y' ? "yyyy" : std::string(2, c);
    }
    return out;
}

// The currency patterns are written with plain blanks, so Qt's no-break spaces must become blanks
// before the two can be compared.
std::string normalizedSpaces(const QString& s) {
    QString t = s;
    t.replace(QChar(0x00A0), QChar(' ')).replace(QChar(0x202F), QChar(' '));
    return platform::toAnsi(t);
}

} // namespace

TFormatSettings EnglishFormatSettings() {
    return TFormatSettings();
}

TFormatSettings FormatSettingsFromLocale(const QLocale& locale) {
    TFormatSettings fs;
    fs.DecimalSeparator = firstChar(locale.decimalPoint(), '.');
    // A no-break space of either width groups as a space: the narrow one (French) is in no ANSI
    // code page, and would become a question mark.
    QString group = locale.groupSeparator();
    group.replace(QChar(0x00A0), QChar(' ')).replace(QChar(0x202F), QChar(' '));
    // The fallback differs from the decimal separator: '.' beside a decimal comma, ',' otherwise.
    fs.ThousandSeparator = firstChar(group, fs.DecimalSeparator == ',' ? '.' : ',');
    // The group sizes as the locale writes a large number (some locales leave the separator out
    // unless asked).
    QLocale grouping(locale);
    grouping.setNumberOptions(QLocale::DefaultNumberOptions);
    const QStringList groups =
        grouping.toString(qlonglong(1234567890)).split(grouping.groupSeparator());
    if (groups.size() >= 2 && !grouping.groupSeparator().isEmpty()) {
        // For 1,23,45,67,890 the last group gives 3 and the one before it 2. With only two groups
        // the first may be incomplete, so its size is not used.
        fs.GroupSize = int(groups.back().size());
        fs.GroupSizeHigher = int(groups[groups.size() - 2].size());
        if (groups.size() == 2)
            fs.GroupSizeHigher = fs.GroupSize;
    }
    // A comma cannot separate list items and decimals at once, so a decimal comma brings a
    // semicolon.
    fs.ListSeparator = fs.DecimalSeparator == ',' ? ';' : ',';
    fs.ShortDateFormat = numericShortDate(fromQtPattern(locale.dateFormat(QLocale::ShortFormat)));
    fs.LongDateFormat = fromQtPattern(locale.dateFormat(QLocale::LongFormat));
    fs.ShortTimeFormat = fromQtPattern(locale.timeFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = fromQtPattern(locale.timeFormat(QLocale::LongFormat));
    // Both separators are read from the converted patterns, so those must be set first.
    fs.DateSeparator = separatorOf(fs.ShortDateFormat, '/');
    fs.TimeSeparator = separatorOf(fs.LongTimeFormat, ':');
    fs.TimeAMString = platform::toAnsi(locale.amText());
    fs.TimePMString = platform::toAnsi(locale.pmText());
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames[size_t(m - 1)] =
            platform::toAnsi(locale.monthName(m, QLocale::ShortFormat));
        fs.LongMonthNames[size_t(m - 1)] =
            platform::toAnsi(locale.monthName(m, QLocale::LongFormat));
    }
    for (int d = 0; d < 7; ++d) {
        int qtDay = d == 0 ? 7 : d; // Qt counts Monday 1 .. Sunday 7
        fs.ShortDayNames[size_t(d)] = platform::toAnsi(locale.dayName(qtDay, QLocale::ShortFormat));
        fs.LongDayNames[size_t(d)] = platform::toAnsi(locale.dayName(qtDay, QLocale::LongFormat));
    }
    fs.FirstDayOfWeek = static_cast<int>(locale.firstDayOfWeek()) - 1; // Qt: Monday 1 .. Sunday 7
    QString symbol = locale.currencySymbol();
    // A locale without a currency symbol keeps the default currency fields.
    if (!symbol.isEmpty()) {
        fs.CurrencyString = platform::toAnsi(symbol);
        // One unit without decimals is formatted and compared with each expanded pattern: "1 kr"
        // matches number 3. A layout that matches none leaves the default 0.
        std::string positive = normalizedSpaces(locale.toCurrencyString(1.0, symbol, 0));
        std::string negative = normalizedSpaces(locale.toCurrencyString(-1.0, symbol, 0));
        for (int i = 0; i < 4; ++i)
            if (expand(kPositiveCurrency[i], fs.CurrencyString, "1") == positive)
                fs.CurrencyFormat = i;
        for (int i = 0; i < 16; ++i)
            if (expand(kNegativeCurrency[i], fs.CurrencyString, "1") == negative)
                fs.NegCurrFormat = i;
        // Without a precision argument Qt uses the currency's own decimals: "$1.00" gives 2, and a
        // sample without a decimal mark gives 0.
        std::string sample = normalizedSpaces(locale.toCurrencyString(1.0, symbol));
        size_t point = sample.find(fs.DecimalSeparator);
        int decimals = 0;
        if (point != std::string::npos)
            while (point + 1 + size_t(decimals) < sample.size() &&
                   std::isdigit(static_cast<unsigned char>(sample[point + 1 + size_t(decimals)])))
                ++decimals;
        fs.CurrencyDecimals = decimals;
    }
    return fs;
}

const TFormatSettings& FormatSettings() {
    auto& settings = current();
    if (!settings)
        settings = std::make_unique<TFormatSettings>(FormatSettingsFromLocale(QLocale::system()));
    return *settings;
}

void SetFormatSettings(const TFormatSettings& settings) {
    // In place, so that references handed out stay valid.
    auto& slot = current();
    if (slot)
        *slot = settings;
    else
        slot = std::make_unique<TFormatSettings>(settings);
}

// saved_ is a full copy, taken before the replacement. Nested scopes must end in reverse order for
// the outer values to return.
ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& settings)
    : saved_(FormatSettings()) {
    SetFormatSettings(settings);
}

ScopedFormatSettings::~ScopedFormatSettings() {
    SetFormatSettings(saved_);
}

// A format number outside its table counts as 0. With the default settings "1,234.50" becomes
// "($1,234.50)" when negative and "$1,234.50" otherwise.
std::string PlaceCurrency(const std::string& amount, bool negative,
                          const TFormatSettings& settings) {
    if (negative) {
        int f =
            settings.NegCurrFormat >= 0 && settings.NegCurrFormat < 16 ? settings.NegCurrFormat : 0;
        return expand(kNegativeCurrency[f], settings.CurrencyString, amount);
    }
    int f =
        settings.CurrencyFormat >= 0 && settings.CurrencyFormat < 4 ? settings.CurrencyFormat : 0;
    return expand(kPositiveCurrency[f], settings.CurrencyString, amount);
}

} // namespace classlib
