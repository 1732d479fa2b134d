#pragma once
// The value of a report expression: an integer, a double, a short string, a boolean or an error
// with its message, and the conversions the report controls apply to it.
#include <QVariant>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace report {

// At most 255 single-byte characters; longer texts are cut. Copies move only the used bytes.
class TBkShortString {
public:
    static constexpr size_t MaxLength = 255;

    TBkShortString() {} // the characters stay unset: only the length counts
    TBkShortString(std::string_view text) { Assign(text); }
    TBkShortString(const TBkShortString& other) : length_(other.length_) {
        std::memcpy(data_, other.data_, length_);
    }
    TBkShortString& operator=(const TBkShortString& other) {
        length_ = other.length_;
        std::memmove(data_, other.data_, length_);
        return *this;
    }

    void Assign(std::string_view text) {
        length_ = uint8_t(text.size() < MaxLength ? text.size() : MaxLength);
        if (length_ > 0)
            std::memmove(data_, text.data(), length_);
    }
    // Appends what still fits.
    void Append(std::string_view text) {
        size_t n = text.size() < MaxLength - length_ ? text.size() : MaxLength - length_;
        if (n > 0)
            std::memmove(data_ + length_, text.data(), n);
        length_ = uint8_t(length_ + n);
    }
    size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    std::string_view view() const { return {data_, length_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }

private:
    uint8_t length_ = 0;
    char data_[MaxLength];
};

enum TBkEvResultType : uint8_t { resInt, resDouble, resString, resBool, resError };

// Only the field of the current kind is meaningful; an error carries its message in StringValue.
struct TBkEvResult {
    TBkEvResultType Kind = resInt;
    int32_t IntValue = 0;
    double DoubleValue = 0;
    TBkShortString StringValue;
    bool BoolValue = false;

    static TBkEvResult Int(int32_t value);
    static TBkEvResult Double(double value);
    static TBkEvResult String(std::string_view text);
    static TBkEvResult Bool(bool value);
    static TBkEvResult Error(std::string_view message);
};

// One result held by an object: a function's evaluated argument.
class TBkEvResultClass {
public:
    TBkEvResult EvResult;
};

// Conversions of a result. To string: integers in decimal, doubles with 15 significant digits and
// the locale's decimal separator, booleans as the engine's "True"/"False". To integer: doubles
// rounded half to even. Errors and unfit kinds raise classlib::Exception ("Error in
// expression : %s", "Not a %s value").
std::string BkEvResultToString(const TBkEvResult& result);
int32_t BkEvResultToInt(const TBkEvResult& result);
double BkEvResultToFloat(const TBkEvResult& result);
// Booleans, and strings reading "TRUE" or "FALSE" in any case.
bool BkEvResultToBoolean(const TBkEvResult& result);
// Strings become text variants (ANSI decoded).
QVariant BkEvResultToVariant(const TBkEvResult& result);

// An engine text with its one "%s" filled in; the text alone when a translated text does not take
// the argument.
std::string BkFormatText(int id, std::string_view argument);
std::string BkFormatText(int id, std::string_view first, std::string_view second);

} // namespace report
