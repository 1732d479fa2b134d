/*
 * Converts field values between their stored form and strings, numbers, dates and variants. TField
 * supplies the defaults, many of which refuse the conversion, and the typed classes override those
 * they support. Setters funnel towards one checked setter per class, which ends in writeInt,
 * writeFloat or writeBytes, so limits are tested just before storing. Text takes two routes:
 * SetAsString is for program values, while SetTypedText takes what a user typed and, for fields
 * that read typed numbers, applies the number rule; CheckTypedText runs that same route without
 * storing. Blank text clears a numeric field instead of storing zero.
 */
#include "classlib/data/field.h"

#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "platform/ansi_letters.h"
#include "platform/text_codec.h"

#include <QDateTime>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace classlib {

namespace {

// Strips blanks and tabs but not line breaks, so "12\n" is still refused by the parsers below. The
// result is a view into the caller's text and lives no longer than it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Succeeds only if the whole text is one number: " +42 " gives 42, while "12a" and a value beyond
// 64 bits fail. The plus is removed by hand because std::from_chars does not accept it.
bool parseInt(std::string_view s, int64_t& out) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// std::from_chars expects a decimal point whatever the locale. It also reads "inf" and "nan",
// which the isfinite test turns away.
bool parseFloat(std::string_view s, double& out) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// A number in a text the user reads: the class library's format settings, not the C library's
// locale (which Qt takes from LANG).
std::string floatToStr(double v) {
    return FloatToStrF(v, TFloatFormat::ffGeneral, 15, 0);
}

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 may be.
    for (char& c : r)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Day 0 of a TDateTime, from which both conversions below count.
const QDate kEpoch(1899, 12, 30);

} // namespace

// The switch has no default, so a compiler can warn when a new type lacks a name. ftUnknown and
// values outside the enum fall through to "Unknown".
const char* fieldTypeName(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
        return "String";
    case TFieldType::ftSmallint:
        return "Smallint";
    case TFieldType::ftInteger:
        return "Integer";
    case TFieldType::ftWord:
        return "Word";
    case TFieldType::ftBoolean:
        return "Boolean";
    case TFieldType::ftFloat:
        return "Float";
    case TFieldType::ftDateTime:
        return "DateTime";
    case TFieldType::ftBlob:
        return "Blob";
    case TFieldType::ftMemo:
        return "Memo";
    case TFieldType::ftWideString:
        return "WideString";
    case TFieldType::ftLargeint:
        return "Largeint";
    case TFieldType::ftCurrency:
        return "Currency";
    case TFieldType::ftBCD:
        return "BCD";
    case TFieldType::ftFMTBcd:
        return "FMTBcd";
    case TFieldType::ftDate:
        return "Date";
    case TFieldType::ftTime:
        return "Time";
    case TFieldType::ftTimeStamp:
        return "TimeStamp";
    case TFieldType::ftGraphic:
        return "Graphic";
    case TFieldType::ftFixedChar:
        return "FixedChar";
    case TFieldType::ftAutoInc:
        return "AutoInc";
    case TFieldType::ftBytes:
        return "Bytes";
    case TFieldType::ftVarBytes:
        return "VarBytes";
    case TFieldType::ftGuid:
        return "Guid";
    case TFieldType::ftFmtMemo:
        return "FmtMemo";
    case TFieldType::ftUnknown:
        break;
    }
    return "Unknown";
}

// The whole part counts days from kEpoch and the fraction is the time of day: 2.75 is 1 January
// 1900, 18:00. Adding milliseconds to midnight lets a fraction that rounds up to 86400000 roll
// into the next day, which a QTime could not hold.
QDateTime dateTimeToQt(TDateTime value) {
    double days = std::floor(value);
    auto ms = qint64(std::llround((value - days) * 86400000.0));
    return QDateTime(kEpoch.addDays(qint64(days)), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

TDateTime dateTimeFromQt(const QDateTime& value) {
    // The date and clock time are relabelled as UTC, not converted, so noon gives .5 in any time
    // zone and daylight saving cannot stretch or shorten a day.
    QDateTime utc(value.date(), value.time(), Qt::UTC);
    QDateTime start(kEpoch, QTime(0, 0), Qt::UTC);
    return double(start.msecsTo(utc)) / 86400000.0;
}

// ---------------------------------------------------------------- TField

TField::TField(TFieldType type, std::string name, int size)
    : type_(type), name_(std::move(name)), size_(size) {}

// Derived parts are already destroyed when the handlers run, so they may use the field's address
// but not expect typed values from it: virtual calls now reach TField's own versions.
TField::~TField() {
    // A handler may remove other entries: work on a copy.
    const auto notifications = std::move(freeNotifications_);
    freeNotifications_.clear();
    for (const auto& [key, handler] : notifications) {
        if (handler)
            handler(this);
    }
}

// A key holds one handler: registering it again replaces the old handler in place, so one
// RemoveFreeNotification is enough to undo it.
void TField::FreeNotification(const void* key, FreeNotifyEvent handler) {
    for (auto& entry : freeNotifications_) {
        if (entry.first == key) {
            entry.second = std::move(handler);
            return;
        }
    }
    freeNotifications_.emplace_back(key, std::move(handler));
}

void TField::RemoveFreeNotification(const void* key) {
    std::erase_if(freeNotifications_, [key](const auto& entry) { return entry.first == key; });
}

int TField::Alignment() const {
    switch (type_) {
    case TFieldType::ftAutoInc:
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Must not return: AsInteger, AsFloat and other defaults end with this call and have no value to
// give back.
void TField::conversionError(const char* typeName) const {
    DatabaseError("Cannot access field '" + name_ + "' as type " + typeName);
}

void TField::rangeError(double value, double min, double max) const {
    DatabaseError(floatToStr(value) + " is not a valid value for field '" + name_ +
                  "'. The allowed range is " + floatToStr(min) + " to " + floatToStr(max));
}

// Unlike the other default getters, this answers with empty text instead of raising an error.
std::string TField::AsString() const {
    return {};
}
void TField::SetAsString(std::string_view) {
    conversionError("String");
}
int32_t TField::AsInteger() const {
    conversionError("Integer");
}
void TField::SetAsInteger(int32_t) {
    conversionError("Integer");
}
// Passes through 32 bits, so a type that holds larger values has to override it.
int64_t TField::AsLargeInt() const {
    return AsInteger();
}
void TField::SetAsLargeInt(int64_t value) {
    // Tested before narrowing: without this, 2147483648 would become -2147483648 in the cast
    // below.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        rangeError(double(value), std::numeric_limits<int32_t>::min(),
                   std::numeric_limits<int32_t>::max());
    SetAsInteger(int32_t(value));
}
bool TField::AsBoolean() const {
    conversionError("Boolean");
}
void TField::SetAsBoolean(bool) {
    conversionError("Boolean");
}
double TField::AsFloat() const {
    conversionError("Float");
}
void TField::SetAsFloat(double) {
    conversionError("Float");
}
TDateTime TField::AsDateTime() const {
    conversionError("DateTime");
}
void TField::SetAsDateTime(TDateTime) {
    conversionError("DateTime");
}
// By default wide text is converted to and from ANSI. TWideStringField overrides both directions
// to keep its UTF-16 intact.
std::u16string TField::AsWideString() const {
    return platform::ansiToWide(AsString());
}
void TField::SetAsWideString(std::u16string_view value) {
    SetAsString(platform::wideToAnsi(value));
}
// Null becomes an invalid variant, which SetAsVariant turns back into Clear, so null survives the
// round trip.
QVariant TField::AsVariant() const {
    if (IsNull())
        return {};
    return QVariant(QByteArray::fromStdString(AsString()));
}

void TField::SetAsVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return Clear();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return SetAsBoolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // All these integer kinds take the 64-bit setter, which leaves the range test to the
        // field's own type.
        return SetAsLargeInt(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return SetAsFloat(value.toDouble());
    case QMetaType::QDateTime:
        return SetAsDateTime(dateTimeFromQt(value.toDateTime()));
    case QMetaType::QDate:
        // Midnight in UTC has no time part, so the stored value is a whole number of days.
        return SetAsDateTime(dateTimeFromQt(value.toDate().startOfDay(Qt::UTC)));
    case QMetaType::QByteArray:
        return SetAsString(value.toByteArray().toStdString());
    default:
        // Hands UTF-16 over directly; the ANSI route below could lose letters outside the code
        // page.
        if (type_ == TFieldType::ftWideString)
            return SetAsWideString(value.toString().toStdU16String());
        return SetAsString(platform::toAnsi(value.toString()));
    }
}

// A handler replaces GetText entirely and starts from empty text, so whatever it leaves there is
// the answer. The cast is needed because handlers take a field they may change.
std::string TField::textOf(bool displayText) const {
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField*>(this), text, displayText);
        return text;
    }
    return GetText(displayText);
}

// OnSetText comes first and replaces the storing: with a handler set, nothing is written unless
// the handler does it.
void TField::SetText(std::string_view text) {
    if (OnSetText)
        OnSetText(this, std::string(text));
    else if (readsNumbers())
        setTypedText(platform::ansiToWide(text), false);
    else
        SetAsString(text);
}

// Number text stays wide up to the number rule. Other text goes through SetText, where OnSetText
// has its turn.
void TField::SetTypedText(std::u16string_view text) {
    if (ReadsTypedNumbers())
        setTypedText(text, false);
    else
        SetText(platform::wideToAnsi(text));
}

void TField::CheckTypedText(std::u16string_view text) const {
    // The cast is sound as long as setTypedText changes nothing when check is true; an override
    // has to keep to that. Fields that read no typed numbers accept any text here.
    if (ReadsTypedNumbers())
        const_cast<TField*>(this)->setTypedText(text, true);
}

void TField::setTypedText(std::u16string_view text, bool check) {
    if (!check)
        SetAsString(platform::wideToAnsi(text));
}

// Refusals use the label, while the database errors above use the field's name.
QString TField::refusalName() const {
    return platform::fromAnsi(DisplayLabel());
}

// An empty result means that the text was empty and has been dealt with: the field is cleared, or
// left alone on a check. A refusal throws, so a caller that gets a reading holds an accepted
// number.
std::optional<TNumberReading> TField::readTypedNumber(std::u16string_view typed, bool allowFloat,
                                                      bool allowSigns, bool check,
                                                      int wholeDigits) {
    TNumberReading r = ReadTypedNumber(typed, allowFloat, allowSigns, false, wholeDigits);
    if (r.empty) {
        if (!check)
            Clear();
        return std::nullopt;
    }
    if (r.refusal)
        throw ENumberRefused(r.refusal, refusalName());
    return r;
}

// Demands edit or insert state as well, so it is false while browsing. TFieldDataLink::CanModify
// does not look at the state and can be true then.
bool TField::CanModify() const {
    if (ReadOnly || FieldKind != TFieldKind::fkData || !dataSet_ || !dataSet_->CanModify())
        return false;
    auto s = dataSet_->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

void TField::FocusControl() {
    if (dataSet_) {
        // Links receive the address of this local pointer and set it to null to claim the focus.
        // It is valid only during the call, so the event must not be kept for later.
        TField* self = this;
        dataSet_->DataEvent(TDataEvent::deFocusControl, reinterpret_cast<intptr_t>(&self));
    }
}

// ---------------------------------------------------------------- integers

TIntegerField::TIntegerField(std::string name, TFieldType type) : TField(type, std::move(name)) {}

void TIntegerField::range(int64_t& lo, int64_t& hi) const {
    switch (DataType()) {
    case TFieldType::ftSmallint:
        lo = -32768;
        hi = 32767;
        break;
    case TFieldType::ftWord:
        lo = 0;
        hi = 65535;
        break;
    case TFieldType::ftLargeint:
        lo = std::numeric_limits<int64_t>::min();
        hi = std::numeric_limits<int64_t>::max();
        break;
    default:
        lo = std::numeric_limits<int32_t>::min();
        hi = std::numeric_limits<int32_t>::max();
        break;
    }
    // Both limits at 0 mean no limit. Otherwise both count: MinValue -10 with MaxValue left at 0
    // allows -10 to 0. They can narrow the type's range but not widen it: ftWord with 0 to 100000
    // still ends at 65535.
    if (MinValue != 0 || MaxValue != 0) {
        lo = std::max(lo, MinValue);
        hi = std::min(hi, MaxValue);
    }
}

// Numbers from SetAsFloat, SetAsString and setTypedText all come through here, so the range is
// tested whichever way they arrive.
void TIntegerField::SetAsLargeInt(int64_t value) {
    int64_t lo, hi;
    range(lo, hi);
    if (value < lo || value > hi)
        rangeError(double(value), double(lo), double(hi));
    writeInt(value);
}

void TIntegerField::SetAsFloat(double value) {
    // The bound lies just below 2^63, about 9.223e18, so llround cannot overflow. It rounds halves
    // away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(value) || std::fabs(value) > 9.2e18)
        rangeError(value, -9.2e18, 9.2e18);
    SetAsLargeInt(std::llround(value));
}

std::string TIntegerField::AsString() const {
    return IsNull() ? std::string() : std::to_string(readInt());
}

void TIntegerField::SetAsString(std::string_view value) {
    // Blank text means null, not 0. Overflowing text already fails in parseInt and is reported as
    // an invalid integer, not as a range error.
    if (trimmed(value).empty())
        return Clear();
    int64_t v = 0;
    if (!parseInt(value, v))
        DatabaseError("'" + std::string(value) + "' is not a valid integer value");
    SetAsLargeInt(v);
}

void TIntegerField::setTypedText(std::u16string_view typed, bool check) {
    // A number the user typed is read by the number rule, in the user's locale; whole, and
    // signed where the range goes below nought.
    int64_t lo, hi;
    range(lo, hi);
    // Its digits are read as they stand, whatever their number: the range says what it holds.
    const std::optional<TNumberReading> r = readTypedNumber(typed, false, lo < 0, check, 0);
    if (!r)
        return;
    int64_t v = 0;
    const std::string& plain = r->plain;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // Digits too many for 64 bits end in the same refusal as a number outside the range, such as
    // 40000 for ftSmallint. It is thrown before the check test, so CheckTypedText reports exactly
    // what storing would.
    if (ec != std::errc() || end != plain.data() + plain.size() || v < lo || v > hi)
        throw ENumberRefused(WholeRangeRefusal(typed, lo, hi), refusalName());
    if (!check)
        SetAsLargeInt(v);
}

QVariant TIntegerField::AsVariant() const {
    if (IsNull())
        return {};
    if (DataType() == TFieldType::ftLargeint)
        return QVariant(qlonglong(readInt()));
    // The other integer types fit in an int, the 65535 of ftWord included.
    return QVariant(int(readInt()));
}

std::string TIntegerField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    // Editing falls back to DisplayFormat when EditFormat is empty, but display never uses
    // EditFormat. With neither set, the plain digits are written.
    const std::string& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
    if (fmt.empty())
        return std::to_string(readInt());
    return FormatFloat(fmt, double(readInt()));
}

// ---------------------------------------------------------------- boolean

TBooleanField::TBooleanField(std::string name) : TField(TFieldType::ftBoolean, std::move(name)) {
    SetDisplayValues("True;False");
}

// The first semicolon splits the texts: "Yes;No" gives "Yes" for true and "No" for false. Without
// one, the whole string is the true text and the false text is empty.
void TBooleanField::SetDisplayValues(std::string values) {
    displayValues_ = std::move(values);
    size_t semi = displayValues_.find(';');
    trueText_ = displayValues_.substr(0, semi);
    falseText_ = semi == std::string::npos ? std::string() : displayValues_.substr(semi + 1);
}

std::string TBooleanField::AsString() const {
    if (IsNull())
        return {};
    return AsBoolean() ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(std::string_view value) {
    if (value.empty())
        return Clear();
    // A leading part of either text is enough ("T", "fal"); false is tried first.
    std::string v = lower(value);
    // Compares as many letters as were given, so "f" matches "False" but "falsey" does not. With
    // "On;Off" a lone "o" becomes false. An empty false text matches nothing, since the value is
    // not empty here.
    if (lower(falseText_).compare(0, v.size(), v) == 0)
        return SetAsBoolean(false);
    if (lower(trueText_).compare(0, v.size(), v) == 0)
        return SetAsBoolean(true);
    DatabaseError("'" + std::string(value) + "' is not a valid boolean value for field '" +
                  FieldName() + "'");
}

void TBooleanField::SetAsBoolean(bool value) {
    writeInt(value ? 1 : 0);
}

QVariant TBooleanField::AsVariant() const {
    return IsNull() ? QVariant() : QVariant(AsBoolean());
}

// ---------------------------------------------------------------- float

TFloatField::TFloatField(std::string name, TFieldType type) : TField(type, std::move(name)) {}

std::string TFloatField::AsString() const {
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads as 0.3.
    return IsNull() ? std::string() : FloatToStrF(readFloat(), TFloatFormat::ffGeneral, 15, 0);
}

void TFloatField::SetAsString(std::string_view value) {
    if (trimmed(value).empty())
        return Clear();
    double v = 0;
    // The format settings' notation is tried first, then the form with a decimal point, so text
    // written with a point is still read where the settings use a comma.
    if (!TryStrToFloat(value, v) && !parseFloat(value, v))
        DatabaseError("'" + std::string(value) + "' is not a valid floating point value");
    SetAsFloat(v);
}

void TFloatField::setTypedText(std::u16string_view typed, bool check) {
    const bool ranged = MinValue != 0 || MaxValue != 0;
    const std::optional<TNumberReading> r =
        readTypedNumber(typed, true, !ranged || MinValue < 0, check);
    if (!r)
        return;
    if (ranged && (r->value < MinValue || r->value > MaxValue))
        throw ENumberRefused(NumberRangeRefusal(typed, MinValue, MaxValue), refusalName());
    if (!check)
        SetAsFloat(r->value);
}

void TFloatField::SetAsFloat(double value) {
    // NaN has to be caught here, because it compares false with both limits and would pass the
    // range test below.
    if (!std::isfinite(value))
        DatabaseError("Invalid floating point value for field '" + FieldName() + "'");
    if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue))
        rangeError(value, MinValue, MaxValue);
    writeFloat(value);
}

int32_t TFloatField::AsInteger() const {
    // Rounded before the test and tested before the cast, which is undefined for a value that does
    // not fit: 2147483647.4 is accepted, 2147483647.5 is refused.
    double v = std::round(readFloat());
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        rangeError(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return int32_t(v);
}

QVariant TFloatField::AsVariant() const {
    return IsNull() ? QVariant() : QVariant(readFloat());
}

std::string TFloatField::GetText(bool displayText) const {
    if (IsNull())
        return {};
    const std::string& fmt = displayText || EditFormat.empty() ? DisplayFormat : EditFormat;
    if (!fmt.empty())
        return FormatFloat(fmt, readFloat());
    // A format string takes precedence over Currency. For editing, ffFixed leaves out the currency
    // symbol, which the user would otherwise have to type around.
    if (Currency)
        return FloatToStrF(readFloat(),
                           displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed,
                           Precision, FormatSettings().CurrencyDecimals);
    // The text the user edits is one the number rule reads back: no exponent.
    if (!displayText)
        return NumberEditText(readFloat(), Precision);
    return FloatToStrF(readFloat(), TFloatFormat::ffGeneral, Precision, 0);
}

// ---------------------------------------------------------------- date-time

// ---------------------------------------------------------------- strings

TStringField::TStringField(std::string name, int size, TFieldType type)
    : TField(type, std::move(name), size < 1 ? 20 : size) {}

void TStringField::SetAsString(std::string_view value) {
    // Text that is too long is shortened without an error. letterCut chooses the place, with
    // Size() as the limit, instead of a blunt cut at that byte.
    writeBytes(value.substr(0, platform::letterCut(value, size_t(Size()))));
}

int32_t TStringField::AsInteger() const {
    int64_t v = 0;
    std::string s = AsString();
    // Null and empty text count as 0, while other text that is no 32-bit integer raises an error.
    if (s.empty())
        return 0;
    if (!parseInt(s, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        DatabaseError("'" + s + "' is not a valid integer value");
    return int32_t(v);
}

// Looks at the first letter alone: "Yes" and "t" are true, while "1", " true" and empty text are
// false. It never reports bad text.
bool TStringField::AsBoolean() const {
    std::string s = AsString();
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

double TStringField::AsFloat() const {
    double v = 0;
    std::string s = AsString();
    if (s.empty())
        return 0;
    // As SetAsFloat writes it, or with a point.
    if (!TryStrToFloat(s, v) && !parseFloat(s, v))
        DatabaseError("'" + s + "' is not a valid floating point value");
    return v;
}

void TStringField::SetAsFloat(double value) {
    // Written in the format settings' notation, which AsFloat tries first when it reads the text
    // back.
    SetAsString(floatToStr(value));
}

QVariant TStringField::AsVariant() const {
    return IsNull() ? QVariant() : QVariant(platform::fromAnsi(AsString()));
}

TWideStringField::TWideStringField(std::string name, int size)
    : TField(TFieldType::ftWideString, std::move(name), size < 1 ? 20 : size) {}

std::string TWideStringField::AsString() const {
    return platform::wideToAnsi(AsWideString());
}
void TWideStringField::SetAsString(std::string_view value) {
    SetAsWideString(platform::ansiToWide(value));
}

std::u16string TWideStringField::AsWideString() const {
    std::string_view bytes = readBytes();
    // The bytes are UTF-16 units in the machine's own order, so 4 bytes make 2 units and an odd
    // last byte is dropped. They are copied because the stored bytes need not be aligned for
    // char16_t.
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

void TWideStringField::SetAsWideString(std::u16string_view value) {
    // Size counts UTF-16 units here, not bytes: a size of 20 stores up to 40 bytes. Longer text is
    // cut without an error.
    value = value.substr(0, size_t(Size()));
    writeBytes(std::string_view(reinterpret_cast<const char*>(value.data()), value.size() * 2));
}

QVariant TWideStringField::AsVariant() const {
    return IsNull() ? QVariant() : QVariant(QString::fromStdU16String(AsWideString()));
}

// ---------------------------------------------------------------- blobs

TBlobField::TBlobField(std::string name, TFieldType type) : TField(type, std::move(name)) {}

QVariant TBlobField::AsVariant() const {
    if (IsNull())
        return {};
    // Memos are text and become a string; other blobs keep their raw bytes.
    if (DataType() == TFieldType::ftMemo || DataType() == TFieldType::ftFmtMemo)
        return QVariant(platform::fromAnsi(AsString()));
    return QVariant(QByteArray::fromStdString(AsString()));
}

// Names the kind of blob instead of showing its contents, and the case tells whether there are
// any: "(GRAPHIC)" holds data, "(Graphic)" is null.
std::string TBlobField::GetText(bool) const {
    const char* kind = DataType() == TFieldType::ftMemo || DataType() == TFieldType::ftFmtMemo
                           ? "MEMO"
                       : DataType() == TFieldType::ftGraphic ? "GRAPHIC"
                                                             : "BLOB";
    std::string text = std::string("(") + kind + ")";
    if (IsNull()) // "(Memo)": the kind with only its first letter in capitals
        for (size_t i = 2; i + 1 < text.size(); ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

} // namespace classlib
