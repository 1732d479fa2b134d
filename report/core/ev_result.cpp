/*
 * Builds tagged expression results and turns them into plain types. Each factory starts from a
 * default result and sets the kind and the field that goes with it. The conversions choose by that
 * kind and read the matching field, and a kind they do not take ends in a classlib::Exception. The
 * exception texts come from BkFormatText, which loads an engine text by id and fills in its
 * arguments.
 */
#include "report/core/ev_result.h"

#include "classlib/format/format.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"
#include "report/core/engine_texts.h"
#include "report/core/evaluator_texts.h"

#include <limits>

namespace report {

namespace {

// The second text must already be in upper case, because only the first one is folded. Folding
// covers a to z; other bytes must match exactly.
bool sameNoCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        if (c != upper[i])
            return false;
    }
    return true;
}

[[noreturn]] void notA(int kindText) {
    throw classlib::Exception(BkFormatText(SBkNotAValue, BkLoadStr(kindText)));
}

[[noreturn]] void errorInExpression(const TBkEvResult& result) {
    throw classlib::Exception(BkFormatText(SBkErrorInExpression, result.StringValue.view()));
}

} // namespace

TBkEvResult TBkEvResult::Int(int32_t value) {
    TBkEvResult r;
    r.Kind = resInt;
    r.IntValue = value;
    return r;
}

TBkEvResult TBkEvResult::Double(double value) {
    TBkEvResult r;
    r.Kind = resDouble;
    r.DoubleValue = value;
    return r;
}

TBkEvResult TBkEvResult::String(std::string_view text) {
    TBkEvResult r;
    r.Kind = resString;
    r.StringValue.Assign(text);
    return r;
}

TBkEvResult TBkEvResult::Bool(bool value) {
    TBkEvResult r;
    r.Kind = resBool;
    r.BoolValue = value;
    return r;
}

TBkEvResult TBkEvResult::Error(std::string_view message) {
    TBkEvResult r;
    r.Kind = resError;
    r.StringValue.Assign(message);
    return r;
}

std::string BkFormatText(int id, std::string_view argument) {
    std::string text = BkLoadStr(id);
    try {
        return classlib::Format(text, {argument});
    } catch (const classlib::EConvertError&) {
        return text;
    }
}

std::string BkFormatText(int id, std::string_view first, std::string_view second) {
    std::string text = BkLoadStr(id);
    try {
        return classlib::Format(text, {first, second});
    } catch (const classlib::EConvertError&) {
        return text;
    }
}

std::string BkEvResultToString(const TBkEvResult& result) {
    switch (result.Kind) {
    case resInt:
        return std::to_string(result.IntValue);
    case resDouble:
        return classlib::FloatToStr(result.DoubleValue);
    case resString:
        return result.StringValue.str();
    case resBool:
        return BkLoadStr(result.BoolValue ? SBkTrue : SBkFalse);
    case resError:
        break;
    }
    // Reached for resError, whose StringValue holds the message that goes into the exception; the
    // other kinds have returned above.
    errorInExpression(result);
}

int32_t BkEvResultToInt(const TBkEvResult& result) {
    if (result.Kind == resInt)
        return result.IntValue;
    // Strings are not parsed here: the text "5" raises just as a boolean does.
    if (result.Kind != resDouble)
        notA(SBkNumeric);
    int64_t rounded = 0;
    try {
        // Rounding goes to 64 bits first so that the range check sees the whole value:
        // 2147483647.5 becomes 2147483648 and is refused. At a tie the even neighbour wins, so 2.5
        // gives 2 and 3.5 gives 4.
        rounded = classlib::Round(result.DoubleValue);
    } catch (const classlib::EInvalidOp&) {
        notA(SBkInteger);
    }
    // Beyond 32 bits the value is no integer of ours, rather than a wrapped one.
    if (rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max())
        notA(SBkInteger);
    return int32_t(rounded);
}

double BkEvResultToFloat(const TBkEvResult& result) {
    if (result.Kind == resInt)
        return result.IntValue;
    if (result.Kind == resDouble)
        return result.DoubleValue;
    notA(SBkNumeric);
}

// Numbers are not read as truth values, so the integer 1 raises. A string must match the whole
// word; surrounding blanks make it fail.
bool BkEvResultToBoolean(const TBkEvResult& result) {
    if (result.Kind == resBool)
        return result.BoolValue;
    if (result.Kind == resString) {
        if (sameNoCase(result.StringValue.view(), "TRUE"))
            return true;
        if (sameNoCase(result.StringValue.view(), "FALSE"))
            return false;
    }
    notA(SBkBoolean);
}

QVariant BkEvResultToVariant(const TBkEvResult& result) {
    switch (result.Kind) {
    case resInt:
        return QVariant(result.IntValue);
    case resDouble:
        return QVariant(result.DoubleValue);
    case resString:
        return QVariant(platform::fromAnsi(result.StringValue.view()));
    case resBool:
        return QVariant(result.BoolValue);
    case resError:
        break;
    }
    errorInExpression(result);
}

} // namespace report
