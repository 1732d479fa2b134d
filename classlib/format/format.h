#pragma once
// Format, the class library's printf: "%" [index ":"] ["-"] [width] ["." precision] type, where
// type is d (decimal), u (unsigned), x (hexadecimal), e (scientific), f (fixed), g (general),
// n (number with thousand separators), m (money in the locale's currency format) or s (text);
// "*" takes a width or precision from the arguments and "%%" is a percent sign.
#include "classlib/format/errors.h"
#include "classlib/format/format_settings.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace classlib {

// One argument: an integer (32 or 64 bits), a floating-point number or a text.
class FormatArg {
public:
    enum class Kind { Int32, Int64, Float, Text };
    FormatArg(int value) : kind_(Kind::Int32), int_(value) {}
    FormatArg(int64_t value) : kind_(Kind::Int64), int_(value) {}
    FormatArg(double value) : kind_(Kind::Float), float_(value) {}
    FormatArg(long double value) : kind_(Kind::Float), float_(double(value)) {}
    FormatArg(const char* value) : kind_(Kind::Text), text_(value ? value : "") {}
    FormatArg(std::string_view value) : kind_(Kind::Text), text_(value) {}
    FormatArg(const std::string& value) : kind_(Kind::Text), text_(value) {}

    Kind kind() const { return kind_; }
    int64_t integer() const { return int_; }
    double number() const { return float_; }
    std::string_view text() const { return text_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    double float_ = 0;
    std::string_view text_;
};

// Raises EConvertError "Format '%s' invalid or incompatible with argument" for a bad
// specifier or an argument of the wrong kind, and "No argument for format '%s'" when the
// arguments run out.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const TFormatSettings& settings = FormatSettings());

} // namespace classlib
