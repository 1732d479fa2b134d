/*
 * Writes and reads doubles with std::to_chars and std::from_chars, which take no notice of the C
 * library's locale. The three writers differ only in the format they pass to one shared helper.
 * The reader strips the text first and then requires the parser to use up all that is left.
 */
#include "platform/numbers.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace platform {

namespace {

std::string withFormat(double value, std::chars_format format, int precision) {
    if (precision < 0)
        precision = 6; // as printf takes a negative precision
    // The longest fixed text of a double: 309 integer digits, sign, point and the decimals.
    std::string out(340 + static_cast<size_t>(precision), '\0');
    const auto r = std::to_chars(out.data(), out.data() + out.size(), value, format, precision);
    // to_chars writes no terminator; r.ptr marks the end of the text. A failed conversion gives an
    // empty string.
    out.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - out.data()) : 0);
    return out;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string fixedText(double value, int decimals) {
    return withFormat(value, std::chars_format::fixed, decimals);
}

std::string exponentText(double value, int decimals) {
    return withFormat(value, std::chars_format::scientific, decimals);
}

std::string generalText(double value, int precision) {
    // printf's "%g" counts significant digits and takes a precision of 0 as 1.
    return withFormat(value, std::chars_format::general, precision == 0 ? 1 : precision);
}

std::optional<double> readReal(std::string_view text) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars does not accept a leading '+'. It stays in front of a '-', so that "+-3" is
    // refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // A parse that stops early, as in "12.5kg", is no number.
    if (text.empty() || r.ptr != text.data() + text.size())
        return std::nullopt;
    // The same error stands for too large and too small: strtod turns "1e400" into infinity, which
    // is refused below, and "1e-400" into 0.
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars gives nothing below the normal range; strtod in the C locale reads it.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // strtod_l needs a terminated string, which a string_view does not promise.
        const std::string copy(text);
        value = strtod_l(copy.c_str(), nullptr, c);
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    // This also refuses "inf" and "nan", which from_chars reads as values.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace platform
