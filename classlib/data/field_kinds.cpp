// Date-time, BCD and blob-stream kinds of fields; their texts go through the formatting module.
#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/format/number_format.h"
#include "platform/file_writer.h"
#include "platform/numbers.h"
#include "platform/text_codec.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace classlib {

namespace {

// A decimal kept with a point as the user edits it: the locale's decimal mark (which the number
// rule reads), all its digits.
std::string withDecimalMark(std::string text) {
    // Only the first point is replaced. A text without one comes back unchanged, such as a whole
    // number or a text already written with a comma.
    if (const size_t point = text.find('.'); point != std::string::npos)
        text[point] = FormatSettings().DecimalSeparator;
    return text;
}

// The result is a view into the caller's bytes and lives no longer than they do. A text of blanks
// alone becomes empty, which the SetAsString methods here take as a request to clear the field.
std::string_view trimmedValue(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Days from 0001-01-01 to 9999-12-31 around the 1899-12-30 epoch.
constexpr double kMinDateTime = -693593.0;
// One past day 2958465, which is 9999-12-31, so that the times of that last day still pass the
// range check.
constexpr double kMaxDateTime = 2958466.0;

// The whole text must match one of the patterns, tried in order: those with a date first, then the
// bare times. A bare time gives just a fraction of a day, so "12:00" reads as 0.5. Returns no
// value when nothing matches.
std::optional<TDateTime> parseIsoDateTime(std::string_view text) {
    const QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    for (const char* fmt : {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm",
                            "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(fmt));
        if (dt.isValid())
            return dateTimeFromQt(dt);
    }
    for (const char* fmt : {"hh:mm:ss.zzz", "hh:mm:ss", "hh:mm"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(fmt));
        if (tm.isValid())
            return tm.msecsSinceStartOfDay() / MSecsPerDay;
    }
    return std::nullopt;
}

// Decimal digits of a text: sign, digits and the position of the decimal point among them.
// Takes the locale's decimal separator or ".", and an optional exponent.
bool parseDecimal(std::string_view text, bool& negative, std::string& digits, int& pointAt) {
    // The value is the digits with the point set after the first pointAt of them: "-12.5e1" gives
    // negative, "125" and pointAt 3, that is -125. The outputs are overwritten from here on, so
    // they mean nothing when the result is false.
    text = trimmedValue(text);
    negative = false;
    digits.clear();
    pointAt = -1;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const char sep = FormatSettings().DecimalSeparator;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Bounds the work on very long texts: a text with more than 401 digits is refused.
            if (digits.size() > 400)
                return false;
            digits.push_back(c);
        } else if ((c == sep || c == '.') && pointAt < 0) {
            pointAt = static_cast<int>(digits.size());
        } else {
            break;
        }
    }
    // A lone sign or mark is no number, but ".5" is: digits "5" with pointAt 0.
    if (digits.empty())
        return false;
    if (pointAt < 0)
        pointAt = static_cast<int>(digits.size());
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return false;
        int exponent = 0;
        std::string_view e = text.substr(i + 1);
        bool expNegative = false;
        if (!e.empty() && (e.front() == '-' || e.front() == '+')) {
            expNegative = e.front() == '-';
            e.remove_prefix(1);
        }
        // Three exponent digits at most, so the int below stays under 1000 and cannot overflow.
        if (e.empty() || e.size() > 3)
            return false;
        for (char c : e) {
            if (c < '0' || c > '9')
                return false;
            exponent = exponent * 10 + (c - '0');
        }
        // The exponent just moves the point, which may land outside the digits: "5e-3" gives "5"
        // with pointAt -2, meaning 0.005. The limit below also bounds the zeros that callers must
        // fill in.
        pointAt += expNegative ? -exponent : exponent;
        if (pointAt < -400 || pointAt > 400)
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- date and time

TDateTimeField::TDateTimeField(std::string name, TFieldType type) : TField(type, std::move(name)) {}

std::string TDateTimeField::AsString() const {
    // Asks for the editing text, so DisplayFormat has no part in it, and calls GetText directly,
    // so OnGetText has none either. Null gives an empty text.
    return GetText(false);
}

void TDateTimeField::SetAsString(std::string_view value) {
    value = trimmedValue(value);
    if (value.empty())
        return Clear();
    TDateTime v = 0;
    bool ok = false;
    // The locale's reading comes first, by the kind of field. The ISO patterns are tried only
    // after it fails, so a text that both could read takes the locale's meaning.
    switch (DataType()) {
    case TFieldType::ftDate:
        ok = TryStrToDate(value, v);
        break;
    case TFieldType::ftTime:
        ok = TryStrToTime(value, v);
        break;
    default:
        ok = TryStrToDateTime(value, v);
        break;
    }
    if (!ok) {
        if (auto iso = parseIsoDateTime(value)) {
            v = *iso;
            ok = true;
        }
    }
    if (!ok) {
        const char* what = DataType() == TFieldType::ftDate   ? "date"
                           : DataType() == TFieldType::ftTime ? "time"
                                                              : "date and time";
        DatabaseError("'" + std::string(value) + "' is not a valid " + what);
    }
    // A virtual call: a date field drops the time that an ISO text brought along, and a time field
    // drops the date.
    SetAsDateTime(v);
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
    // NaN compares false with both limits and would slip through the range test, so finiteness is
    // tested first.
    if (!std::isfinite(value) || value < kMinDateTime || value > kMaxDateTime)
        DatabaseError("Invalid date and time for field '" + FieldName() + "'");
    writeFloat(value);
}

QVariant TDateTimeField::AsVariant() const {
    // Null becomes an invalid variant, which callers can tell from day 0, 1899-12-30.
    return IsNull() ? QVariant() : QVariant(dateTimeToQt(readFloat()));
}

std::string TDateTimeField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    const TDateTime v = readFloat();
    // The pattern serves display only; the editing text keeps to the locale's form.
    if (displayText && !DisplayFormat.empty())
        return FormatDateTime(DisplayFormat, v);
    switch (DataType()) {
    case TFieldType::ftDate:
        return DateToStr(v);
    case TFieldType::ftTime:
        return TimeToStr(v);
    default:
        return FormatDateTime("", v); // "c": the short date, and the long time unless midnight
    }
}

void TDateField::SetAsDateTime(TDateTime value) {
    if (!std::isfinite(value))
        DatabaseError("Invalid date for field '" + FieldName() + "'");
    // Cuts toward zero, not down: 45000.75 becomes 45000 and -1.75 becomes -1. The base method
    // then checks the range and stores.
    TDateTimeField::SetAsDateTime(std::trunc(value));
}

QVariant TDateField::AsVariant() const {
    return IsNull() ? QVariant() : QVariant(dateTimeToQt(readFloat()).date());
}

void TTimeField::SetAsDateTime(TDateTime value) {
    if (!std::isfinite(value))
        DatabaseError("Invalid time for field '" + FieldName() + "'");
    double days;
    // modf keeps the sign of the value, so fabs is needed for days before the epoch: -1.75 gives
    // 0.75. The result is at least 0 and below 1, which the base method's range check accepts.
    const double fraction = std::fabs(std::modf(value, &days));
    TDateTimeField::SetAsDateTime(fraction);
}

QVariant TTimeField::AsVariant() const {
    return IsNull() ? QVariant() : QVariant(dateTimeToQt(readFloat()).time());
}

// ---------------------------------------------------------------- BCD

TBCDField::TBCDField(std::string name, int size)
    : TField(TFieldType::ftBCD, std::move(name), std::clamp(size, 0, 4)) {}

void TBCDField::SetAsCurrency(int64_t value) {
    // Keep Size decimals: the rest is rounded half away from zero.
    int64_t step = 1;
    // One unit of the last kept decimal, counted in ten-thousandths: Size 2 gives 100, Size 4
    // gives 1 and skips the rounding.
    for (int i = Size(); i < 4; ++i)
        step *= 10;
    if (step > 1) {
        // The remainder has the sign of the value, hence the two tests below. With Size 2, 12350
        // has rest 50 and becomes 12400, while -12350 has rest -50 and becomes -12400.
        const int64_t rest = value % step;
        value -= rest;
        if (rest * 2 >= step)
            value += step;
        else if (rest * 2 <= -step)
            value -= step;
    }
    const double asFloat = double(value) / 10000.0;
    // Tested after rounding, so the limits apply to the value that would be stored. Both limits at
    // 0 mean that there is no range.
    if ((MinValue != 0 || MaxValue != 0) && (asFloat < MinValue || asFloat > MaxValue))
        rangeError(asFloat, MinValue, MaxValue);
    const int precision = Precision > 0 ? std::min(Precision, 18) : 18;
    // Precision counts all digits, so the whole part gets what Size leaves: Precision 5 and Size 2
    // give a limit of 1000. Rounding has already happened, so 999.996 has become 1000.00 and is
    // refused.
    const double limit = std::pow(10.0, precision - Size());
    if (std::fabs(asFloat) >= limit)
        DatabaseError("BCD overflow: " + FloatToStr(asFloat) + " does not fit field '" +
                      FieldName() + "'");
    writeInt(value);
}

void TBCDField::SetAsFloat(double value) {
    // Currency's range: about 9.2e14.
    if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.0)
        DatabaseError("BCD overflow: the value does not fit field '" + FieldName() + "'");
    // The bound above keeps the product within 64 bits; llround has no defined result for a value
    // outside them.
    SetAsCurrency(std::llround(value * 10000.0));
}

void TBCDField::setTypedText(std::u16string_view text, bool check) {
    const bool ranged = MinValue != 0 || MaxValue != 0;
    // The whole digits its precision leaves beside its decimals, within a currency's range.
    const int precision = Precision > 0 ? std::min(Precision, 18) : 18;
    // A decimal mark is allowed only when the field has decimals, and a sign unless the range
    // starts at 0 or above. The whole digits stay between 1 and 14: Precision 18 with Size 0 would
    // leave 18 but is held to 14.
    const std::optional<TNumberReading> r = readTypedNumber(
        text, Size() > 0, !ranged || MinValue < 0, check, std::clamp(precision - Size(), 1, 14));
    // An empty text has no number to store; unless this is a check, readTypedNumber has already
    // cleared the field.
    if (!r)
        return;
    // Tested before anything is stored, so a check raises the same refusal as real typing, quoting
    // the text as typed.
    if (ranged && (r->value < MinValue || r->value > MaxValue))
        throw ENumberRefused(NumberRangeRefusal(text, MinValue, MaxValue), refusalName());
    if (!check)
        SetAsString(r->plain); // a point: the digits exactly
}

void TBCDField::SetAsString(std::string_view value) {
    value = trimmedValue(value);
    if (value.empty())
        return Clear();
    bool negative;
    std::string digits;
    int pointAt;
    if (!parseDecimal(value, negative, digits, pointAt))
        DatabaseError("'" + std::string(value) + "' is not a valid BCD value");
    // Exactly, in ten-thousandths: the digits down to the fourth decimal, the next one rounds.
    const int n = static_cast<int>(digits.size());
    __int128 scaled = 0;
    // For "12.34567" pointAt is 2, so six digits give 123456 and the next one, 7, rounds it to
    // 123457. Missing digits count as 0. The limit is tested at each step, which also keeps the
    // 128-bit product from overflowing.
    for (int i = 0; i <= pointAt + 3; ++i) {
        scaled = scaled * 10 + (i < n ? digits[static_cast<size_t>(i)] - '0' : 0);
        if (scaled > std::numeric_limits<int64_t>::max())
            DatabaseError("BCD overflow: " + std::string(value) + " does not fit field '" +
                          FieldName() + "'");
    }
    // May be negative for tiny values, which then stay 0. "5e-5" has pointAt -4: the loop takes no
    // digit, the 5 at index 0 rounds, and one ten-thousandth results.
    const int rounding = pointAt + 4;
    if (rounding >= 0 && rounding < n && digits[static_cast<size_t>(rounding)] >= '5')
        scaled += 1;
    SetAsCurrency(static_cast<int64_t>(negative ? -scaled : scaled));
}

std::string TBCDField::AsString() const {
    if (IsNull())
        return {};
    // Exactly from the ten-thousandths: the integer part, then the decimals without trailing
    // zeros.
    const int64_t v = readInt();
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in int64_t.
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    // The sign is written apart from the quotient, which would lose it for values between -1 and
    // 0: -5000 has quotient 0 and must give "-0" before its decimals.
    std::string text = (v < 0 ? "-" : "") + std::to_string(magnitude / 10000);
    // Adding 10000 keeps the leading zeros of the decimals: 120500 leaves 500, then "10500",
    // "0500" and, once trimmed, "05", for 12.05.
    std::string decimals = std::to_string(10000 + magnitude % 10000).substr(1);
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    if (!decimals.empty())
        text += FormatSettings().DecimalSeparator + decimals;
    return text;
}

int32_t TBCDField::AsInteger() const {
    const int64_t v = AsLargeInt();
    // Tested after rounding to a whole number, so the cast below cannot change the value.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        rangeError(double(v), std::numeric_limits<int32_t>::min(),
                   std::numeric_limits<int32_t>::max());
    return int32_t(v);
}

int64_t TBCDField::AsLargeInt() const {
    return Round(AsFloat());
}

void TBCDField::SetAsLargeInt(int64_t value) {
    // The largest whole number whose product with 10000 still fits in 64 bits.
    if (value > 922337203685477 || value < -922337203685477)
        DatabaseError("BCD overflow: " + std::to_string(value) + " does not fit field '" +
                      FieldName() + "'");
    SetAsCurrency(value * 10000);
}

QVariant TBCDField::AsVariant() const {
    return IsNull() ? QVariant() : QVariant(AsFloat());
}

std::string TBCDField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    // Editing falls back to DisplayFormat when there is no EditFormat. Either mask goes before
    // Currency, and both of those ways format the value as a double; the plain text at the end is
    // built from the stored count.
    const std::string& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
    if (!fmt.empty())
        return FormatFloat(fmt, AsFloat());
    if (Currency)
        return FloatToStrF(AsFloat(),
                           displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed, 18,
                           FormatSettings().CurrencyDecimals);
    return displayText ? AsString() : withDecimalMark(AsString());
}

// ---------------------------------------------------------------- FMT BCD

TFMTBCDField::TFMTBCDField(std::string name, int size)
    : TField(TFieldType::ftFMTBcd, std::move(name), std::clamp(size, 0, 32)) {}

void TFMTBCDField::setDecimal(bool negative, std::string digits, int pointAt,
                              std::string_view original) {
    // Bring the point inside the digits and round to Size decimals (half away from zero).
    while (pointAt <= 0) {
        digits.insert(digits.begin(), '0');
        ++pointAt;
    }
    // A point beyond the digits means a large whole number: "12e3" has pointAt 5 and becomes
    // "12000".
    while (static_cast<int>(digits.size()) < pointAt)
        digits.push_back('0');
    const size_t keep = static_cast<size_t>(pointAt + Size());
    if (digits.size() > keep) {
        // The first dropped digit alone decides the rounding, and it must be read before resize
        // removes it.
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            // Carries the one leftwards through the nines. With Size 2, 9.996 keeps "999", which
            // turns to "000"; a 1 is put in front and the point moves along, giving 10.00.
            size_t i = digits.size();
            while (i > 0) {
                --i;
                if (digits[i] == '9') {
                    digits[i] = '0';
                } else {
                    ++digits[i];
                    break;
                }
                if (i == 0) {
                    digits.insert(digits.begin(), '1');
                    ++pointAt;
                }
            }
        }
    }
    while (static_cast<int>(digits.size()) < pointAt + Size())
        digits.push_back('0');
    // Leading zeros of the integer part do not count.
    size_t first = 0;
    // Stops before the last whole digit, so that 0.5 keeps its zero.
    while (first + 1 < static_cast<size_t>(pointAt) && digits[first] == '0')
        ++first;
    digits.erase(0, first);
    pointAt -= static_cast<int>(first);
    // A lone zero before the point uses up no precision: with Precision 4 and Size 4, 0.1234 still
    // fits.
    const int integerDigits = (pointAt == 1 && digits[0] == '0') ? 0 : pointAt;
    if (integerDigits + Size() > std::clamp(Precision, 1, 32))
        DatabaseError("BCD overflow: " + std::string(original) + " does not fit field '" +
                      FieldName() + "'");
    std::string text;
    // A negative value that rounds to nothing is stored without its sign.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (negative && !zero)
        text.push_back('-');
    // The stored text has exactly Size decimals, whatever was given: with Size 4, 12.5 is kept as
    // "12.5000". AsBCDText takes the trailing zeros off again.
    text.append(digits, 0, static_cast<size_t>(pointAt));
    if (Size() > 0) {
        text.push_back('.');
        text.append(digits, static_cast<size_t>(pointAt), std::string::npos);
    }
    writeBytes(text);
}

void TFMTBCDField::setTypedText(std::u16string_view text, bool check) {
    // The whole digits its precision leaves beside its decimals.
    const std::optional<TNumberReading> r = readTypedNumber(
        text, Size() > 0, true, check, std::max(1, std::clamp(Precision, 1, 32) - Size()));
    // SetAsString takes a point under any locale, and passing text keeps digits that a double
    // would lose.
    if (r && !check)
        SetAsString(r->plain); // a point: the digits exactly
}

void TFMTBCDField::SetAsString(std::string_view value) {
    value = trimmedValue(value);
    if (value.empty())
        return Clear();
    bool negative;
    std::string digits;
    int pointAt;
    if (!parseDecimal(value, negative, digits, pointAt))
        DatabaseError("'" + std::string(value) + "' is not a valid BCD value");
    setDecimal(negative, std::move(digits), pointAt, value);
}

void TFMTBCDField::SetAsFloat(double value) {
    if (!std::isfinite(value))
        DatabaseError("Invalid BCD value for field '" + FieldName() + "'");
    const std::string exact = platform::exponentText(value, 17);
    bool negative;
    std::string digits;
    int pointAt;
    // The result is not looked at, so exponentText must give a form that parseDecimal reads, with
    // an exponent of at most three digits. FloatToStr below serves only the overflow message.
    parseDecimal(exact, negative, digits, pointAt);
    setDecimal(negative, std::move(digits), pointAt, FloatToStr(value));
}

void TFMTBCDField::SetAsLargeInt(int64_t value) {
    const std::string text = std::to_string(value);
    const bool negative = value < 0;
    // The sign is cut from the text instead of negating the number, which would overflow for the
    // lowest 64-bit value.
    std::string digits = negative ? text.substr(1) : text;
    const int pointAt = static_cast<int>(digits.size());
    setDecimal(negative, std::move(digits), pointAt, text);
}

std::string TFMTBCDField::AsBCDText() const {
    std::string text(readBytes());
    // Zeros are taken off only behind a point: "3.0000" becomes "3", but "100" in a field without
    // decimals must stay as it is.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::string TFMTBCDField::AsString() const {
    if (IsNull())
        return {};
    std::string text = AsBCDText();
    const char sep = FormatSettings().DecimalSeparator;
    for (char& c : text)
        if (c == '.')
            c = sep;
    return text;
}

double TFMTBCDField::AsFloat() const {
    if (IsNull())
        return 0;
    // Stored with a point (AsBCDText), read the same under any locale.
    return platform::readReal(readBytes()).value_or(0);
}

int64_t TFMTBCDField::AsLargeInt() const {
    const double v = AsFloat();
    // A little under the 64-bit limit of about 9.223e18, so that the rounded result fits. Values
    // between the two are refused as well.
    if (std::fabs(v) >= 9.2e18)
        rangeError(v, -9.2e18, 9.2e18);
    return Round(v);
}

int32_t TFMTBCDField::AsInteger() const {
    const int64_t v = AsLargeInt();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        rangeError(double(v), std::numeric_limits<int32_t>::min(),
                   std::numeric_limits<int32_t>::max());
    return int32_t(v);
}

QVariant TFMTBCDField::AsVariant() const {
    // The variant carries a double, so a long decimal can lose digits here that AsBCDText keeps.
    return IsNull() ? QVariant() : QVariant(AsFloat());
}

std::string TFMTBCDField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    // Chosen as in the BCD field. A mask or Currency formats the value as a double; without them
    // the text comes from the stored digits.
    const std::string& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
    if (!fmt.empty())
        return FormatFloat(fmt, AsFloat());
    if (Currency)
        return FloatToStrF(AsFloat(),
                           displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed, 18,
                           FormatSettings().CurrencyDecimals);
    return displayText ? AsString() : withDecimalMark(AsString());
}

// ---------------------------------------------------------------- blob streams

void TBytesField::SetAsString(std::string_view value) {
    // The fixed kind is cut to Size bytes, and a shorter value is not padded; the varying kind is
    // stored whole.
    writeBytes(DataType() == TFieldType::ftBytes ? value.substr(0, size_t(Size())) : value);
}

QVariant TBytesField::AsVariant() const {
    if (IsNull())
        return {};
    return QVariant(QByteArray::fromStdString(AsString()));
}

std::vector<uint8_t> TBytesField::AsBytes() const {
    const std::string_view b = readBytes();
    return {b.begin(), b.end()};
}

void TBytesField::SetAsBytes(std::span<const uint8_t> bytes) {
    // Goes through SetAsString so that the cut for the fixed kind applies to bytes too.
    SetAsString({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::vector<uint8_t> TBlobField::AsBytes() const {
    const std::string_view b = readBytes();
    return std::vector<uint8_t>(b.begin(), b.end());
}

void TBlobField::SetAsBytes(std::span<const uint8_t> bytes) {
    // Stored at any length: a blob has no Size to cut it to.
    writeBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TBlobField::LoadFromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        DatabaseError("Cannot open file " + path.toStdString());
    const QByteArray data = f.readAll();
    // readAll returns what it got even when reading fails, so the error state must be asked before
    // storing; after a failure the field keeps its old value.
    if (f.error() != QFileDevice::NoError)
        DatabaseError("Cannot read file " + path.toStdString());
    SetAsString(std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

void TBlobField::SaveToFile(const QString& path) const {
    const std::string_view b = readBytes();
    // A write failure is passed on as a database error, so callers handle the same kind as for the
    // other failures of this field.
    try {
        platform::writeFileAtomically(path.toStdString(), b);
    } catch (const platform::EFileWriteError& e) {
        DatabaseError(e.what());
    }
}

} // namespace classlib
