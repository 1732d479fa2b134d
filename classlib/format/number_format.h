#pragma once
// Number texts as the class library writes and reads them: FormatFloat masks, FloatToStr with 15
// significant digits, FloatToStrF, StrToInt with "$" hexadecimal, StrToFloat with the locale's
// decimal separator, and Round with halves to even.
#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace classlib {

// A value as decimal digits: 0.Digits x 10^Exponent, no trailing zeros, empty Digits for zero.
struct TFloatRec {
    static constexpr int kInfinite = 32767;
    static constexpr int kNaN = -32768;
    int Exponent = 0;
    bool Negative = false;
    std::string Digits;
};

// At most `precision` (1..18) significant digits and at most `decimals` digits after the point;
// the value is first taken to 18 digits, then rounded half away from zero.
TFloatRec FloatToDecimal(double value, int precision, int decimals);
// The digits of `rec` with `decimalSep` in place, never an exponent; the sign is the caller's.
void AppendPlainDigits(std::string& out, const TFloatRec& rec, char decimalSep);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// ffGeneral: `precision` significant digits, trailing zeros dropped, scientific below 0.0001 or
// beyond `precision` integer digits, `digits` the least exponent digits. ffExponent: `precision`
// digits and an exponent of at least `digits` digits with its sign. ffFixed, ffNumber (thousand
// separators) and ffCurrency (symbol and sign placed by the locale): `digits` decimals.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings = FormatSettings());
// The general format with 15 significant digits.
std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());

// Formats with a mask of up to three sections (positive;negative;zero): '0' and '#' digit
// placeholders, '.' decimal point, ',' thousand separators, "E+00"/"e-0" exponents, quoted
// literal text. An empty mask (or positive section) gives FloatToStr.
std::string FormatFloat(std::string_view format, double value,
                        const TFormatSettings& settings = FormatSettings());

std::string IntToStr(int64_t value);
// Upper-case hexadecimal of at least `digits` digits.
std::string IntToHex(int64_t value, int digits);

// Decimal, or hexadecimal after "$", "0x" or "x"; leading blanks and a sign are allowed. Raises
// EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, int32_t& value);
int32_t StrToIntDef(std::string_view text, int32_t fallback);

// Digits with the locale's decimal separator and an optional exponent, blanks around. Raises
// EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text, const TFormatSettings& settings = FormatSettings());
bool TryStrToFloat(std::string_view text, double& value,
                   const TFormatSettings& settings = FormatSettings());

// Nearest integer, halves to the even one; EInvalidOp for NaN and values beyond 64 bits.
int64_t Round(double value);
// Toward zero; EInvalidOp as Round.
int64_t Trunc(double value);

} // namespace classlib
