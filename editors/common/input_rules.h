#pragma once
// Input rules the device editors share: what typing and leaving a control does to its text, and
// the class library's string-to-integer conversion that building an image relies on.
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace editors::common {

// Keeps only 0..9 (digits) or 0..9 and A..F (hex), in their order.
QString DigitsOnly(const QString& text);
QString HexOnly(const QString& text);

// Rules applied when the user leaves a control. Numbers have none: they are read by the number
// rule, which refuses one out of its range (form_parts.h, numberWhileTyping).
QString AccountExit(const QString& text);   // length other than 4: "0000"
QString TelephoneExit(const QString& text); // empty: "0"
QString PasswordExit(const QString& text);  // length other than 6: "480317"

// The ranges of the numbers the panels keep, and what an emptied edit gets.
struct NumberRange {
    int64_t low;
    int64_t high;
    const char* whenEmpty;
};
inline constexpr NumberRange kByteRange{0, 255, "0"};
inline constexpr NumberRange kPortRange{0, 65535, "0"};
inline constexpr NumberRange kPingTimeRange{30, 2000, "30"};

// A Contact ID code set as text: exactly 3 characters are kept, anything else gives "000".
QString CodeSetText(const QString& text);

// The class library's failed string-to-integer conversion: "'x' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& text);
};

// The class library's string-to-integer conversion: leading blanks, a sign, decimal digits or
// "$"/"0x" hexadecimal; anything else (an empty text among them) throws EConvertError.
int32_t StrToInt(const QString& text);

} // namespace editors::common
