/*
 * Converts numbers to text and back with the separators of a TFormatSettings. Floating-point
 * output usually goes through FloatToDecimal, which rounds the value to a record of sign,
 * significant digits and decimal exponent. FloatToStrF lays these digits out in a fixed style,
 * FormatFloat by a mask that is split into sections, scanned for placeholders and then filled in.
 * Reading rests on the Try functions, which report failure and leave the result alone; their
 * wrappers throw EConvertError or return a fallback. Round and Trunc throw EInvalidOp for values
 * that do not fit 64 bits.
 */
#include "classlib/format/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace classlib {

namespace {

// FloatToDecimal produces this many digits, and 10 to this power still fits an int64_t, which the
// whole-number path of FloatToStrF relies on.
constexpr int kMaxDigits = 18;
// 10 to the power of each precision, 0 to kMaxDigits.
constexpr double kPowersOfTen[kMaxDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                 1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                 1e14, 1e15, 1e16, 1e17, 1e18};

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Thousand separators between each group of three digits.
std::string grouped(const std::string& digits, char separator) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// Integer and fraction digits of a decimal record, without padding.
void splitDigits(const TFloatRec& rec, std::string& whole, std::string& fraction) {
    whole.clear();
    fraction.clear();
    if (rec.Digits.empty())
        return;
    // The record reads as 0.Digits times ten to the Exponent: "12" with 4 gives the whole part
    // "1200", "12345" with 3 gives "123" and "45", and "12" with -2 gives the fraction "0012".
    if (rec.Exponent > 0) {
        size_t n = size_t(rec.Exponent);
        whole = rec.Digits.substr(0, std::min(n, rec.Digits.size()));
        if (whole.size() < n)
            whole.append(n - whole.size(), '0');
        if (rec.Digits.size() > n)
            fraction = rec.Digits.substr(n);
    } else {
        fraction = std::string(size_t(-rec.Exponent), '0') + rec.Digits;
    }
}

// minDigits pads with zeros but never cuts: with a sign and two digits, 5 gives "+05" and 123
// gives "+123".
std::string exponentText(int exponent, bool alwaysSign, int minDigits) {
    std::string out;
    if (exponent < 0)
        out += '-';
    else if (alwaysSign)
        out += '+';
    std::string digits = std::to_string(std::abs(exponent));
    if (int(digits.size()) < minDigits)
        digits.insert(0, size_t(minDigits) - digits.size(), '0');
    return out + digits;
}

std::string specialText(double value) {
    // NaN compares false with everything, so it has to be tested before the sign.
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

std::string generalText(const TFloatRec& rec, int precision, int expDigits, char decimalSep) {
    if (rec.Digits.empty())
        return "0";
    std::string out = rec.Negative ? "-" : "";
    // Plain notation allows up to `precision` integer digits and three zeros after the decimal
    // mark: 0.00012 (Exponent -3) stays plain, 0.000012 (Exponent -4) becomes 1.2E-5.
    if (rec.Exponent > precision || rec.Exponent < -3) {
        out += rec.Digits[0];
        if (rec.Digits.size() > 1)
            out += decimalSep + rec.Digits.substr(1);
        return out + "E" + exponentText(rec.Exponent - 1, false, expDigits);
    }
    AppendPlainDigits(out, rec, decimalSep);
    return out;
}

// ---------------------------------------------------------------- FormatFloat

struct MaskSection {
    std::string_view text;
    // Placeholders ('0' and '#') are numbered from the left, straight across the decimal mark.
    // "#,##0.00" gives digitCount 6, decimalIndex 4, firstDigit 3 and lastDigit 6.
    int digitCount = 0;
    // Placeholders before the first '.'; negative only while scanning.
    int decimalIndex = -1;
    // Index of the first '0'. The large start value makes the minimum integer width 0 for a mask
    // without one.
    int firstDigit = 32767;
    // One past the last '0'; the fraction is padded with zeros up to here.
    int lastDigit = 0;
    bool thousands = false;
    bool scientific = false;
};

// Length of the quoted run starting at text[i] (a quote), closing quote included.
size_t quotedLength(std::string_view text, size_t i) {
    // An unclosed quote runs to the end of the text. Splitting, scanning and writing share this
    // rule, so they agree on what is literal.
    size_t close = text.find(text[i], i + 1);
    return close == std::string_view::npos ? text.size() - i : close - i + 1;
}

// Stops after two separators and then adds the rest, so there are one to three sections and
// sections[0] always exists. Semicolons inside quotes do not split.
std::vector<std::string_view> splitSections(std::string_view format) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (size_t i = 0; i < format.size() && sections.size() < 2;) {
        char c = format[i];
        if (c == '"' || c == '\'') {
            i += quotedLength(format, i);
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = ++i;
        } else {
            ++i;
        }
    }
    std::string_view last = format.substr(start);
    // A third ';' ends the zero section.
    for (size_t i = 0; i < last.size();) {
        char c = last[i];
        if (c == '"' || c == '\'') {
            i += quotedLength(last, i);
        } else if (c == ';') {
            last = last.substr(0, i);
            break;
        } else {
            ++i;
        }
    }
    sections.push_back(last);
    return sections;
}

// An E without a sign after it is ordinary text.
bool exponentAt(std::string_view text, size_t i) {
    return (text[i] == 'E' || text[i] == 'e') && i + 1 < text.size() &&
           (text[i + 1] == '+' || text[i + 1] == '-');
}

MaskSection scanSection(std::string_view text) {
    MaskSection s;
    s.text = text;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            i += quotedLength(text, i);
            continue;
        }
        if (exponentAt(text, i)) {
            s.scientific = true;
            i += 2;
            // These zeros set the width of the exponent and must not count as placeholders;
            // applySection consumes the same run of up to four.
            for (int n = 0; n < 4 && i < text.size() && text[i] == '0'; ++n)
                ++i;
            continue;
        }
        if (c == '0') {
            s.firstDigit = std::min(s.firstDigit, s.digitCount);
            ++s.digitCount;
            s.lastDigit = s.digitCount;
        } else if (c == '#') {
            ++s.digitCount;
        } else if (c == '.') {
            if (s.decimalIndex < 0)
                s.decimalIndex = s.digitCount;
        } else if (c == ',') {
            s.thousands = true;
        }
        ++i;
    }
    // Without a point, all placeholders are integer places.
    if (s.decimalIndex < 0)
        s.decimalIndex = s.digitCount;
    return s;
}

// Writes the section with the digits of the value. `whole` has no leading zeros, `fraction`
// no trailing ones; the mask decides which zeros are added.
std::string applySection(const MaskSection& s, std::string whole, std::string fraction,
                         int exponent, bool minus, const TFormatSettings& fs) {
    // For "#,##0.00" these are 4 - 3 = 1 integer digit and 6 - 4 = 2 decimals, so 0.5 is written
    // as "0.50".
    int minWhole = std::max(0, s.decimalIndex - s.firstDigit);
    int minFraction = std::max(0, s.lastDigit - s.decimalIndex);
    if (int(whole.size()) < minWhole)
        whole.insert(0, size_t(minWhole - int(whole.size())), '0');
    if (int(fraction.size()) < minFraction)
        fraction.append(size_t(minFraction - int(fraction.size())), '0');
    const bool thousands = s.thousands && !s.scientific;
    const int wholeCount = int(whole.size());

    // The sign goes before the whole section, literals included: "$0" shows -5 as "-$5".
    std::string out = minus ? "-" : "";
    bool pointWritten = false;
    int placeholder = 0;
    auto putWholeDigit = [&](int place) { // place: 1 for units, counted from the right
        out += whole[size_t(wholeCount - place)];
        if (thousands && place > 1 && (place - 1) % 3 == 0)
            out += fs.ThousandSeparator;
    };
    std::string_view text = s.text;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            size_t n = quotedLength(text, i);
            // A closed run loses both quotes, an unclosed one just the opening quote.
            size_t inner = n >= 2 && i + n <= text.size() && text[i + n - 1] == c ? n - 2 : n - 1;
            out.append(text.substr(i + 1, inner));
            i += n;
            continue;
        }
        if (exponentAt(text, i)) {
            out += c;
            bool alwaysSign = text[i + 1] == '+';
            i += 2;
            int zeros = 0;
            while (zeros < 4 && i < text.size() && text[i] == '0') {
                ++zeros;
                ++i;
            }
            out += exponentText(exponent, alwaysSign, zeros);
            continue;
        }
        if (c == '0' || c == '#') {
            // The mask "0" has one integer place, so for 1234 the digits 1, 2 and 3 are written
            // here before the 4 takes the placeholder. The integer part is never cut.
            if (placeholder == 0) // digits beyond the mask's integer places come first
                for (int place = wholeCount; place > s.decimalIndex; --place)
                    putWholeDigit(place);
            if (placeholder < s.decimalIndex) {
                int place = s.decimalIndex - placeholder;
                // A place the value does not reach writes nothing; the zeros that the mask demands
                // were padded in above.
                if (place <= wholeCount)
                    putWholeDigit(place);
            } else {
                size_t f = size_t(placeholder - s.decimalIndex);
                if (f < fraction.size()) {
                    // The decimal mark comes with the first fraction digit and not with the '.' of
                    // the mask, so "0.##" shows 5 as "5" without a trailing mark.
                    if (!pointWritten) {
                        out += fs.DecimalSeparator;
                        pointWritten = true;
                    }
                    out += fraction[f];
                }
            }
            ++placeholder;
        } else if (c != '.' && c != ',') {
            out += c;
        }
        ++i;
    }
    return out;
}

std::string formatWithSection(const MaskSection& s, double value, bool minus,
                              const TFormatSettings& fs, bool& roundedToZero) {
    roundedToZero = false;
    if (s.scientific) {
        // "0.00E+00" with 1234.5 gives the three digits "123" and Exponent 4. One digit stands
        // before the mark, so the exponent shown is 4 - 1 = 3 and the text "1.23E+03".
        TFloatRec rec = FloatToDecimal(value, std::max(1, s.digitCount), 9999);
        std::string digits = rec.Digits;
        int exponent = digits.empty() ? 0 : rec.Exponent - s.decimalIndex;
        if (int(digits.size()) < s.decimalIndex)
            digits.append(size_t(s.decimalIndex - int(digits.size())), '0');
        std::string whole = digits.substr(0, size_t(s.decimalIndex));
        std::string fraction = digits.substr(size_t(s.decimalIndex));
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        return applySection(s, whole, fraction, exponent, minus && !rec.Digits.empty(), fs);
    }
    TFloatRec rec = FloatToDecimal(value, kMaxDigits, s.digitCount - s.decimalIndex);
    // The value has more integer digits than the record can hold, so the mask is given up for the
    // general form.
    if (rec.Exponent > kMaxDigits)
        return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
    // The section depends on the rounded value, so the caller is told to choose again instead of
    // getting a text.
    if (rec.Digits.empty() && value != 0) {
        roundedToZero = true;
        return {};
    }
    std::string whole, fraction;
    splitDigits(rec, whole, fraction);
    return applySection(s, whole, fraction, 0, minus, fs);
}

} // namespace

// Keeps at most `precision` significant digits and at most `decimals` places after the decimal
// mark, whichever cuts first. Trailing zeros are removed. For a finite value, empty Digits mean
// zero, whether it was zero or rounded to it.
TFloatRec FloatToDecimal(double value, int precision, int decimals) {
    TFloatRec rec;
    if (std::isnan(value)) {
        rec.Exponent = TFloatRec::kNaN;
        return rec;
    }
    // This is also set for -0.0 and for negative values that round to zero, so callers look at
    // Digits before they write a minus.
    rec.Negative = std::signbit(value);
    if (std::isinf(value)) {
        rec.Exponent = TFloatRec::kInfinite;
        return rec;
    }
    if (value == 0)
        return rec;
    // 18 significant digits, correctly rounded as printf's "%.17e" gives them, several times
    // faster (a grid's export formats every number it writes).
    char buf[64];
    // The last byte is held back for the terminator that std::atoi needs.
    const auto written = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value),
                                       std::chars_format::scientific, 17);
    *written.ptr = '\0';
    char* e = std::find(buf, written.ptr, 'e');
    std::string digits;
    digits.reserve(20);
    digits += buf[0];
    digits.append(buf + 2, e);
    // The text has its point after the first digit, the record before it: 123.45 is written as
    // 1.2345e+02 and gets Exponent 3.
    int exponent = std::atoi(e + 1) + 1;
    precision = std::clamp(precision, 1, kMaxDigits);
    // 123.45 with one decimal keeps 3 + 1 = 4 digits. A negative count means that the value is
    // below a tenth of the last decimal place, which is zero.
    long keep = std::min<long>(precision, long(exponent) + decimals);
    if (keep < 0)
        return rec;
    bool roundUp = size_t(keep) < digits.size() && digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (roundUp) {
        // A carry through all digits adds a leading 1: 9.999 with two decimals keeps "999" and
        // becomes "1000" with Exponent 2, which is 10. With no digit kept, the same path turns
        // 0.006 into "1" with Exponent -1, which is 0.01.
        long i = keep - 1;
        while (i >= 0 && digits[size_t(i)] == '9')
            digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++digits[size_t(i)];
        } else {
            digits.insert(digits.begin(), '1');
            ++exponent;
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    if (!digits.empty()) {
        rec.Digits = std::move(digits);
        rec.Exponent = exponent;
    }
    return rec;
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
    if (!std::isfinite(value))
        return specialText(value);
    // The clamp also keeps the index into kPowersOfTen in range.
    precision = std::clamp(precision, 1, kMaxDigits);
    switch (format) {
    case TFloatFormat::ffGeneral:
        // A whole number of no more digits than the precision shows them all and nothing else.
        if (std::fabs(value) < kPowersOfTen[precision] && value == std::trunc(value)) {
            char buf[24];
            const auto written = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value));
            return std::string(buf, written.ptr);
        }
        // So many decimals are beyond the smallest double, so that the precision alone limits the
        // digits.
        return generalText(FloatToDecimal(value, precision, 9999), precision,
                           std::clamp(digits, 0, 4), fs.DecimalSeparator);
    case TFloatFormat::ffExponent: {
        TFloatRec rec = FloatToDecimal(value, precision, 9999);
        std::string mantissa = rec.Digits;
        // The record has no trailing zeros, so they are put back: 1200 with precision 4 and two
        // exponent digits gives "1.200E+03". Zero gets a mantissa of zeros.
        mantissa.resize(size_t(precision), '0');
        std::string out = rec.Negative && !rec.Digits.empty() ? "-" : "";
        out += mantissa[0];
        if (precision > 1)
            out += fs.DecimalSeparator + mantissa.substr(1);
        int exponent = rec.Digits.empty() ? 0 : rec.Exponent - 1;
        return out + "E" + exponentText(exponent, true, std::clamp(digits, 0, 4));
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
        digits = std::clamp(digits, 0, kMaxDigits);
        TFloatRec rec = FloatToDecimal(value, precision, digits);
        // With more integer digits than the precision, the zeros filled in would look like real
        // digits, so the scientific form is used.
        if (rec.Exponent > precision)
            return generalText(rec, precision, 0, fs.DecimalSeparator);
        std::string whole, fraction;
        splitDigits(rec, whole, fraction);
        if (whole.empty())
            whole = "0";
        if (format != TFloatFormat::ffFixed)
            whole = grouped(whole, fs.ThousandSeparator);
        // FloatToDecimal was limited to the same number of decimals, so this only pads.
        fraction.resize(size_t(digits), '0');
        std::string amount = digits > 0 ? whole + fs.DecimalSeparator + fraction : whole;
        // -0.001 with two decimals is shown as "0.00", without a sign.
        bool minus = rec.Negative && !rec.Digits.empty();
        if (format == TFloatFormat::ffCurrency)
            return PlaceCurrency(amount, minus, fs);
        return minus ? "-" + amount : amount;
    }
    }
    return {};
}

// Fifteen digits hide the binary rounding of a double: 0.1 + 0.2 is written as 0.3.
std::string FloatToStr(double value, const TFormatSettings& fs) {
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
    std::vector<std::string_view> sections = splitSections(format);
    if (sections[0].empty() || !std::isfinite(value))
        return FloatToStr(value, fs);
    // A section that is absent or empty is replaced by the first.
    auto pick = [&](size_t index) {
        return index < sections.size() && !sections[index].empty() ? index : size_t(0);
    };
    size_t index = pick(value > 0 ? 0 : value < 0 ? 1 : 2);
    bool roundedToZero = false;
    // A negative section shows the sign in its own way, with parentheses for example, so a minus
    // is added only when the first section has to serve a negative value.
    std::string out = formatWithSection(scanSection(sections[index]), value,
                                        value < 0 && index == 0, fs, roundedToZero);
    // With "0.00;(0.00);none", -0.001 starts in the second section, rounds to zero and ends as
    // "none". The second pass gets 0.0 and so cannot report rounding again.
    if (roundedToZero) // shown as zero: the zero section, no sign
        out = formatWithSection(scanSection(sections[pick(2)]), 0.0, false, fs, roundedToZero);
    return out;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(int64_t value, int digits) {
    // Negative values appear as 64-bit two's complement, so -1 gives sixteen F. digits is a
    // minimum: 255 with 4 gives "00FF".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    std::string out(buf);
    if (int(out.size()) < digits)
        out.insert(0, size_t(digits) - out.size(), '0');
    return out;
}

// Accepts leading blanks, one sign and a hexadecimal prefix of $, x or 0x. Whatever else follows
// the digits makes it fail, a trailing blank included.
bool TryStrToInt(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or a prefix alone is not a number.
    if (i >= text.size())
        return false;
    uint64_t n = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d;
        if (isAsciiDigit(c))
            d = c - '0';
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        n = n * (hex ? 16 : 10) + uint64_t(d);
        // Checked after each digit, so n cannot overflow its 64 bits however long the text is.
        if (n > 0xFFFFFFFFull)
            return false;
    }
    if (hex) { // eight hex digits fill all 32 bits, sign bit included
        // "$FFFFFFFF" reads as -1, and "-$1" gives the same bits.
        uint32_t bits = negative ? uint32_t(0u - uint32_t(n)) : uint32_t(n);
        value = int32_t(bits);
        return true;
    }
    // The negative range reaches one further, to -2147483648. Its magnitude does not fit an
    // int32_t, so the negation below is done in 64 bits.
    if (negative ? n > 0x80000000ull : n > 0x7FFFFFFFull)
        return false;
    value = negative ? int32_t(-int64_t(n)) : int32_t(n);
    return true;
}

int32_t StrToInt(std::string_view text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

int32_t StrToIntDef(std::string_view text, int32_t fallback) {
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

// The text is checked and copied piece by piece, so that from_chars sees only digits, signs, a '.'
// and an 'e'. Thousand separators are not skipped, and words such as "INF" are refused.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
    size_t i = 0, end = text.size();
    while (i < end && text[i] == ' ')
        ++i;
    while (end > i && text[end - 1] == ' ')
        --end;
    std::string plain; // in the form from_chars reads
    // from_chars takes no leading '+', so that sign is dropped.
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            plain += '-';
        ++i;
    }
    size_t mantissaDigits = 0;
    while (i < end && isAsciiDigit(text[i])) {
        plain += text[i++];
        ++mantissaDigits;
    }
    if (i < end && text[i] == fs.DecimalSeparator) {
        plain += '.';
        ++i;
        while (i < end && isAsciiDigit(text[i])) {
            plain += text[i++];
            ++mantissaDigits;
        }
    }
    // Digits on one side of the decimal mark are enough; a lone "." or "-" fails here.
    if (mantissaDigits == 0)
        return false;
    bool negativeExponent = false;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        plain += 'e';
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            plain += text[i++];
        }
        size_t expDigits = 0;
        while (i < end && isAsciiDigit(text[i])) {
            plain += text[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != end)
        return false;
    double v = 0;
    auto [p, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // "1e-400" reads as 0, while "1e400" is refused.
    if (ec == std::errc::result_out_of_range && negativeExponent)
        v = 0; // below the smallest double
    else if (ec != std::errc() || p != plain.data() + plain.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    double value = 0;
    if (!TryStrToFloat(text, value, fs))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

namespace {
constexpr double kTwo63 = 9223372036854775808.0;
int64_t toInt64(double v) {
    // 2 to the power of 63 is exact as a double but the largest int64_t is not, so the upper bound
    // is exclusive. Converting a double outside the range would be undefined behaviour.
    if (!(v >= -kTwo63 && v < kTwo63))
        throw EInvalidOp();
    return int64_t(v);
}
} // namespace

int64_t Round(double value) {
    if (!std::isfinite(value))
        throw EInvalidOp();
    double f = std::floor(value);
    double rest = value - f;
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(f, 2.0) != 0))
        f += 1;
    return toInt64(f);
}

int64_t Trunc(double value) {
    if (!std::isfinite(value))
        throw EInvalidOp();
    return toInt64(std::trunc(value));
}

// Writes no sign and needs a record with digits, since an empty one would end in a bare decimal
// mark; generalText returns earlier for it. "12345" with Exponent 3 gives "123.45", "12" with 4
// gives "1200" and "5" with -1 gives "0.05".
void AppendPlainDigits(std::string& out, const TFloatRec& rec, char decimalSep) {
    // Built in one string: a grid formats every number it shows or exports this way.
    const size_t n = rec.Digits.size();
    if (rec.Exponent > 0) {
        const size_t whole = size_t(rec.Exponent);
        out.append(rec.Digits, 0, std::min(whole, n));
        if (n < whole)
            out.append(whole - n, '0');
        if (n > whole) {
            out += decimalSep;
            out.append(rec.Digits, whole, std::string::npos);
        }
    } else {
        out += '0';
        out += decimalSep;
        out.append(size_t(-rec.Exponent), '0');
        out += rec.Digits;
    }
}

} // namespace classlib
