/*
 * Builds stream values from plain C++ values and converts between long double and the 10-byte
 * extended format. Each factory picks a type tag and fills the payload field that goes with it,
 * leaving the other fields at their defaults. The two float conversions work arithmetically on
 * sign, exponent and mantissa, so they do not depend on how the host lays out long double.
 */
#include "classlib/component/stream_value.h"

#include <cmath>
#include <cstring>

namespace classlib {

StreamValue StreamValue::Of(TValueType type) {
    StreamValue v;
    v.Type = type;
    return v;
}

// Int holds the full value whatever tag is chosen: 127 gets vaInt8, 128 and -129 get vaInt16,
// 40000 gets vaInt32.
StreamValue StreamValue::Integer(int64_t value) {
    StreamValue v;
    v.Int = value;
    if (value >= -128 && value <= 127)
        v.Type = TValueType::vaInt8;
    else if (value >= -32768 && value <= 32767)
        v.Type = TValueType::vaInt16;
    else if (value >= INT32_MIN && value <= INT32_MAX)
        v.Type = TValueType::vaInt32;
    else
        v.Type = TValueType::vaInt64;
    return v;
}

StreamValue StreamValue::Float(long double value) {
    StreamValue v = Of(TValueType::vaExtended);
    v.Extended = LongDoubleToExtended(value);
    return v;
}

StreamValue StreamValue::AnsiString(std::string value) {
    // The size has to be read before the next line moves the string away.
    StreamValue v = Of(value.size() <= 255 ? TValueType::vaString : TValueType::vaLString);
    v.Bytes = std::move(value);
    return v;
}

StreamValue StreamValue::WideString(std::u16string value) {
    StreamValue v = Of(TValueType::vaWString);
    v.Wide = std::move(value);
    return v;
}

StreamValue StreamValue::Ident(std::string value) {
    // Folds ASCII letters only, so the locale plays no part. A keyword keeps just its tag: "TRUE"
    // becomes vaTrue with empty Bytes.
    auto same = [&](const char* s) {
        if (value.size() != std::strlen(s))
            return false;
        for (size_t i = 0; i < value.size(); ++i) {
            char a = value[i], b = s[i];
            if (a >= 'A' && a <= 'Z')
                a = char(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = char(b - 'A' + 'a');
            if (a != b)
                return false;
        }
        return true;
    };
    if (same("False"))
        return Of(TValueType::vaFalse);
    if (same("True"))
        return Of(TValueType::vaTrue);
    if (same("nil"))
        return Of(TValueType::vaNil);
    if (same("Null"))
        return Of(TValueType::vaNull);
    StreamValue v = Of(TValueType::vaIdent);
    v.Bytes = std::move(value);
    return v;
}

long double ExtendedToLongDouble(const Extended80& e) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | e[static_cast<size_t>(i)];
    const int exponent = ((e[9] & 0x7F) << 8) | e[8];
    const bool negative = e[9] & 0x80;
    long double v;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit integer bit; the fraction left over is zero for infinity
        // and nonzero for NaN.
        const bool nan = (mantissa << 1) != 0;
        v = nan ? std::numeric_limits<long double>::quiet_NaN()
                : std::numeric_limits<long double>::infinity();
    } else {
        // Denormals have exponent 0 but scale as exponent 1.
        const int e2 = (exponent == 0 ? 1 : exponent) - 16383 - 63;
        // The binary point sits after the mantissa's top bit, hence the 63 in e2: for 1.0,
        // exponent 16383 and mantissa 2^63 give e2 = -63.
        v = std::ldexp(static_cast<long double>(mantissa), e2);
    }
    return negative ? -v : v;
}

Extended80 LongDoubleToExtended(long double v) {
    Extended80 out{};
    // signbit also catches negative zero, which a comparison with 0 would miss.
    const bool negative = std::signbit(v);
    if (negative)
        v = -v;
    uint64_t mantissa = 0;
    int exponent = 0;
    if (std::isnan(v)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(v)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (v != 0) {
        int e2 = 0;
        const long double frac = std::frexp(v, &e2); // v = frac * 2^e2, frac in [0.5, 1)
        // frexp returns a fraction below 1 where the format wants 1.x, hence the -1: 1.0 gives
        // frac 0.5 and e2 1, so exponent 16383.
        exponent = e2 - 1 + 16383;
        if (exponent >= 0x7FFF) { // beyond the 80-bit range (only where long double is wider)
            exponent = 0x7FFF;
            mantissa = 0x8000000000000000ull;
        } else if (exponent <= 0) {
            // Too small for a normal number: the mantissa is scaled down by 1 - exponent further
            // bits to suit the stored exponent 0, and bits below its last place are cut off.
            mantissa = static_cast<uint64_t>(std::ldexp(frac, 64 + exponent - 1));
            exponent = 0;
        } else {
            mantissa = static_cast<uint64_t>(std::ldexp(frac, 64));
        }
    }
    for (size_t i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    out[8] = static_cast<uint8_t>(exponent & 0xFF);
    out[9] = static_cast<uint8_t>(((exponent >> 8) & 0x7F) | (negative ? 0x80 : 0));
    return out;
}

const char* ValueTypeName(TValueType type) {
    // Indexed by the enum's numeric value, so the order must follow TValueType; a value past the
    // end gives "unknown".
    static const char* const names[] = {
        "Null",       "List",   "Int8",     "Int16",  "Int32",   "Extended", "String",
        "Ident",      "False",  "True",     "Binary", "Set",     "LString",  "Nil",
        "Collection", "Single", "Currency", "Date",   "WString", "Int64",    "UTF8String"};
    const auto i = static_cast<size_t>(type);
    return i < sizeof names / sizeof names[0] ? names[i] : "unknown";
}

} // namespace classlib
