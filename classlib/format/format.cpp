/*
 * Expands a format string against a list of typed arguments. Format copies plain text through and,
 * at each "%", reads an optional argument index, "-", width and precision, then the type letter,
 * which decides how the argument becomes text before padding. The position in the format and the
 * next argument are shared with the small lambdas that read numbers and take arguments, so the
 * order of those calls decides which argument goes where. A specifier that does not fit its
 * argument, or finds none, raises EConvertError and no partial result is returned.
 */
#include "classlib/format/format.h"

#include "classlib/format/number_format.h"

#include <algorithm>
#include <vector>

namespace classlib {

namespace {

// The message quotes the whole format string, not just the failing specifier. It never returns, so
// callers go on as if their check had passed.
[[noreturn]] void invalid(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) +
                        "' invalid or incompatible with argument");
}

[[noreturn]] void missing(std::string_view format) {
    throw EConvertError("No argument for format '" + std::string(format) + "'");
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> argList,
                   const TFormatSettings& fs) {
    // Copied to a vector because arguments are reached by index, which an initializer_list does
    // not offer.
    std::vector<FormatArg> args(argList);
    std::string out;
    size_t next = 0; // next argument
    size_t i = 0;
    auto take = [&]() -> const FormatArg& {
        if (next >= args.size())
            missing(format);
        return args[next++];
    };
    // A number of the specifier, or "*" taken from the arguments; -1 when absent.
    auto number = [&](bool& present) -> int {
        // Callers have to look at present: without digits the result is 0, the same as for a
        // written "0".
        present = false;
        if (i < format.size() && format[i] == '*') {
            ++i;
            present = true;
            const FormatArg& a = take();
            if (a.kind() != FormatArg::Kind::Int32 && a.kind() != FormatArg::Kind::Int64)
                invalid(format);
            return int(std::clamp<int64_t>(a.integer(), -1000000, 1000000));
        }
        int n = 0;
        while (i < format.size() && isDigit(format[i])) {
            present = true;
            // The cap is applied at every digit, so n * 10 + 9 stays near ten million and a long
            // run of digits cannot overflow int.
            n = std::min(n * 10 + (format[i++] - '0'), 1000000);
        }
        return n;
    };
    while (i < format.size()) {
        char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i >= format.size())
            invalid(format);
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool present = false;
        // This number may be an index or a width; only a following ":" tells. In "%1:8d" the 1 is
        // the index and 8 is read later as the width, while in "%8d" the 8 is kept in first.
        int first = number(present);
        if (present && i < format.size() && format[i] == ':') { // argument index
            ++i;
            // The index moves the shared counter, so later specifiers go on from there: "%1:s %s"
            // uses arguments 1 and 2, counted from 0. A negative "*" index becomes 0, and one past
            // the end fails in take().
            next = size_t(std::max(first, 0));
            present = false;
            first = -1;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1;
        if (first >= 0 && present) {
            width = first;
        } else {
            int w = number(present);
            if (present)
                width = w;
        }
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            int p = number(present);
            // A "." without digits means precision 0, not the default. A negative "*" precision
            // stays negative and acts like an absent one below.
            precision = present ? p : 0;
        }
        if (i >= format.size())
            invalid(format);
        // Setting bit 0x20 folds upper-case letters to lower case, so "%D" equals "%d".
        char type = char(format[i++] | 0x20);
        // The value is taken after any "*" numbers, so "%*.*f" consumes width, precision and value
        // in that order.
        const FormatArg& a = take();
        bool isInt = a.kind() == FormatArg::Kind::Int32 || a.kind() == FormatArg::Kind::Int64;
        std::string text;
        switch (type) {
        case 'd':
        case 'u': {
            if (!isInt)
                invalid(format);
            int64_t v = a.integer();
            // A 32-bit value is reread as unsigned before widening: -1 becomes 4294967295.
            if (type == 'u' && a.kind() == FormatArg::Kind::Int32)
                v = int64_t(uint32_t(v));
            bool neg = v < 0;
            // The sign is cut from the text instead of negating v, because the lowest int64_t has
            // no positive counterpart.
            std::string digits = neg ? std::to_string(v).substr(1) : std::to_string(v);
            // Precision is the minimum number of digits and leaves the sign out: "%.5d" with -42
            // gives "-00042".
            if (precision > int(digits.size()))
                digits.insert(0, size_t(precision) - digits.size(), '0');
            text = (neg ? "-" : "") + digits;
            break;
        }
        case 'x': {
            if (!isInt)
                invalid(format);
            int64_t v = a.integer();
            // Drops the sign extension, so a 32-bit -1 is passed on as FFFFFFFF and not as sixteen
            // F digits.
            if (a.kind() == FormatArg::Kind::Int32)
                v = int64_t(uint32_t(v));
            text = IntToHex(v, std::max(precision, 0));
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            // Integers are not converted: "%f" with an integer argument raises the error.
            if (a.kind() != FormatArg::Kind::Float)
                invalid(format);
            double v = a.number();
            // For "e" and "g" the precision replaces the default 15 in the third argument; for the
            // others it goes into the fourth, the decimals, where the default is 2 or, for "m",
            // CurrencyDecimals.
            if (type == 'e')
                text =
                    FloatToStrF(v, TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3, fs);
            else if (type == 'g')
                text =
                    FloatToStrF(v, TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 3, fs);
            else if (type == 'f')
                text = FloatToStrF(v, TFloatFormat::ffFixed, 18, precision < 0 ? 2 : precision, fs);
            else if (type == 'n')
                text =
                    FloatToStrF(v, TFloatFormat::ffNumber, 18, precision < 0 ? 2 : precision, fs);
            else
                text = FloatToStrF(v, TFloatFormat::ffCurrency, 18,
                                   precision < 0 ? fs.CurrencyDecimals : precision, fs);
            break;
        }
        case 's': {
            if (a.kind() != FormatArg::Kind::Text)
                invalid(format);
            std::string_view t = a.text();
            // Precision is an upper limit counted in bytes; a shorter text is left as it is.
            if (precision >= 0 && size_t(precision) < t.size())
                t = t.substr(0, size_t(precision));
            text = std::string(t);
            break;
        }
        default:
            invalid(format);
        }
        // Width is a minimum, so longer text is never cut. An absent or negative width fails this
        // test, which also keeps the subtraction below from wrapping. Width 5 turns "42" into
        // three spaces and "42", or the reverse with "-".
        if (width > int(text.size())) {
            std::string pad(size_t(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

} // namespace classlib
