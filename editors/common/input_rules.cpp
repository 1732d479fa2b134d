/*
 * Holds the rules that turn the text of a control into the text it may keep, and the strict
 * conversion of such texts to numbers. The rules are plain functions from text to text without
 * state, and an unfit text gives a fixed default or loses characters. StrToInt gives no default:
 * it throws EConvertError with the whole text it was given.
 */
#include "editors/common/input_rules.h"

namespace editors::common {

namespace {

QString keep(const QString& text, bool hex) {
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (hex && u >= 'A' && u <= 'F'))
            out += c;
    }
    return out;
}

} // namespace

QString DigitsOnly(const QString& text) {
    return keep(text, false);
}

QString HexOnly(const QString& text) {
    return keep(text, true);
}

QString AccountExit(const QString& text) {
    return text.size() == 4 ? text : QStringLiteral("0000");
}

QString TelephoneExit(const QString& text) {
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QString PasswordExit(const QString& text) {
    return text.size() == 6 ? text : QStringLiteral("480317");
}

QString CodeSetText(const QString& text) {
    return text.size() == 3 ? text : QStringLiteral("000");
}

EConvertError::EConvertError(const QString& text)
    : std::runtime_error(("'" + text + "' is not a valid integer value").toStdString()) {}

int32_t StrToInt(const QString& text) {
    int i = 0;
    const int n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        // The "0x" test needs a second character, so a lone "0" stays a decimal number.
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    // Refuses a sign or prefix with no digit after it, such as "-" or "$", as well as an empty
    // text.
    if (i >= n)
        throw EConvertError(text);
    int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw EConvertError(text);
        value = value * base + digit;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // The decimal limit lets 2147483648 pass here because it is valid with a minus; without
        // one it is refused below.
        if (value > (base == 16 ? int64_t{0xFFFFFFFF} : int64_t{0x80000000}))
            throw EConvertError(text);
    }
    // Hexadecimal covers all 32 bits and wraps into the sign: "$FFFFFFFF" gives -1, and so does
    // "-$1".
    if (base == 16)
        return static_cast<int32_t>(static_cast<uint32_t>(negative ? 0u - value : value));
    if (negative)
        return static_cast<int32_t>(-value);
    if (value > 0x7FFFFFFF)
        throw EConvertError(text);
    return static_cast<int32_t>(value);
}

} // namespace editors::common
