// The 21 functions of the expression unit: logic, conversion, text, date, arithmetic and the
// five aggregates.
#include "report/core/builtin_functions.h"

#include "classlib/format/date_time.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"
#include "report/core/builtin_support.h"
#include "report/core/engine_texts.h"
#include "report/core/evaluator_texts.h"
#include "report/core/function_library.h"
#include "report/core/function_texts.h"

#include <QChar>
#include <cmath>
#include <limits>
#include <optional>

namespace report {

namespace {

// Who supplies the 21 functions of the unit, as the expression builder shows it.
constexpr const char* kEngineVendor = "Report engine";

TBkEvResult wrongArgumentsFor(std::string_view name) {
    return TBkEvResult::Error(BkFormatText(SBkWrongArguments, name));
}

// A whole number in 32 bits: an integer as it is, a double rounded (halves to even) when it
// fits.
std::optional<int32_t> roundedInt(const TBkEvResult& r) {
    if (r.Kind == resInt)
        return r.IntValue;
    if (r.Kind != resDouble || !std::isfinite(r.DoubleValue))
        return std::nullopt;
    // Turns away large values before Round makes an int64_t of them; 1e30, for one, would not fit.
    if (std::fabs(r.DoubleValue) > 3e9)
        return std::nullopt;
    const int64_t v = classlib::Round(r.DoubleValue);
    // Tested after rounding, since rounding can step over the edge: 2147483647.5 becomes
    // 2147483648 and is refused.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(v);
}

// The case functions: one text argument; an error argument passes its message on.
void caseFunction(size_t count, const TBkEvResult& argument, std::string_view name,
                  TBkEvResult& result, std::string (*convert)(std::string_view)) {
    // The count is tested first, so the argument's kind matters only when exactly one was given.
    if (count != 1)
        result = TBkEvResult::Error(BkFormatText(SBkMissingArgument, name));
    else if (argument.Kind == resString)
        result = TBkEvResult::String(convert(argument.StringValue.view()));
    else if (argument.Kind == resError)
        result = argument;
    else
        result = wrongArgumentsFor(name);
}

// This wrapper and the next fix the direction flag of BkAnsiCase, which gives them the
// one-argument form caseFunction takes as convert.
std::string upperText(std::string_view s) {
    return BkAnsiCase(s, true);
}
std::string lowerText(std::string_view s) {
    return BkAnsiCase(s, false);
}
// Raises the first character and lowers the rest: "hELLO" becomes "Hello". A double-byte first
// character goes through the conversion with both its bytes together.
std::string prettyText(std::string_view s) {
    // Byte 0 is read next, so empty text has to leave here.
    if (s.empty())
        return {};
    const size_t head = BkByteKindAt(s, 0) == TBkByteKind::Lead ? 2 : 1;
    return BkAnsiCase(s.substr(0, head), true) + BkAnsiCase(s.substr(head), false);
}

// Where a later value stands against the running one: below 0 less, above 0 greater; none when
// the two cannot be compared (numbers compare by value whatever their kinds).
std::optional<int> compareWithRunning(const TBkEvResult& later, const TBkEvResult& running) {
    if (BkIsNumber(later) && BkIsNumber(running)) {
        // Two integers are compared directly; a mixed pair goes through double, so 3 and 3.0 count
        // as equal.
        if (later.Kind == resInt && running.Kind == resInt)
            return later.IntValue < running.IntValue ? -1 : later.IntValue > running.IntValue;
        const double a = BkNumberOf(later), b = BkNumberOf(running);
        // If either side is NaN both tests are false and the result is 0, so extremeStep keeps the
        // running value.
        return a < b ? -1 : a > b;
    }
    if (later.Kind != running.Kind)
        return std::nullopt;
    switch (later.Kind) {
    case resString: {
        // Compares byte values, not language order, so "Z" stands below "a". The outcome is cut
        // down to -1, 0 or 1 because extremeStep looks for exactly 1 or -1.
        const int c = later.StringValue.view().compare(running.StringValue.view());
        return c < 0 ? -1 : c > 0;
    }
    case resBool:
        // False counts as 0 and true as 1, so the difference is already -1, 0 or 1.
        return int(later.BoolValue) - int(running.BoolValue);
    default:
        return std::nullopt;
    }
}

// MAX and MIN: the first value is taken as it is, a later one when `wanted` says so; a running
// error stays.
void extremeStep(TBkEvResult& running, bool& assigned, const TBkEvResult& value, int wanted) {
    // The first value is stored whatever its kind, an error included; its kind then decides which
    // later values can be compared with it.
    if (!assigned) {
        running = value;
        assigned = true;
        return;
    }
    if (running.Kind == resError)
        return;
    // For MAX over 3, 5.5 and "x", 5.5 replaces 3, while "x" gives no comparison and is passed
    // over. A tie also changes nothing, so the earlier value and its kind stay.
    const std::optional<int> c = compareWithRunning(value, running);
    if (c && *c == wanted)
        running = value;
}

} // namespace

// ---------------------------------------------------------------- logic and conversion

void TBkEvIfFunction::Calculate(TBkEvResult& result) {
    TBkEvResult condition;
    Argument(0, condition);
    // Only the chosen branch is fetched: argument 1 when the condition is true, argument 2 when it
    // is false. A condition that is a number is refused, not read as true or false.
    if (ArgumentCount() == 3 && condition.Kind == resBool)
        Argument(condition.BoolValue ? 1 : 2, result);
    else
        result = wrongArgumentsFor("IF");
}

void TBkEvStrFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a;
    Argument(0, a);
    // Text is refused like an error: STR converts numbers and Booleans only.
    if (ArgumentCount() != 1 || a.Kind == resString || a.Kind == resError)
        result = TBkEvResult::Error(BkLoadStr(SBkConversionError));
    else
        result = TBkEvResult::String(BkEvResultToString(a));
}

void TBkEvTrue::Calculate(TBkEvResult& result) {
    result = ArgumentCount() == 0 ? TBkEvResult::Bool(true)
                                  : TBkEvResult::Error(BkLoadStr(SBkTooManyArguments));
}

void TBkEvFalse::Calculate(TBkEvResult& result) {
    result = ArgumentCount() == 0 ? TBkEvResult::Bool(false)
                                  : TBkEvResult::Error(BkLoadStr(SBkTooManyArguments));
}

void TBkEvTypeOfFunction::Calculate(TBkEvResult& result) {
    // Indexed by the argument's Kind, so the order must follow that of the kind enumeration. An
    // error argument is not passed on here but reported as the text "ERROR".
    static const char* const names[] = {"INTEGER", "FLOAT", "STRING", "BOOLEAN", "ERROR"};
    TBkEvResult a;
    Argument(0, a);
    if (ArgumentCount() == 1)
        result = TBkEvResult::String(names[a.Kind]);
    else
        result = wrongArgumentsFor("TypeOf");
}

void TBkEvFormatNumericFunction::Calculate(TBkEvResult& result) {
    TBkEvResult mask, value;
    Argument(0, mask);
    Argument(1, value);
    if (ArgumentCount() != 2 || mask.Kind != resString || !BkIsNumber(value)) {
        result = BkBareError();
        return;
    }
    // A mask the formatter rejects by throwing becomes an error result, so the exception does not
    // leave the evaluation.
    try {
        result =
            TBkEvResult::String(classlib::FormatFloat(mask.StringValue.view(), BkNumberOf(value)));
    } catch (const std::exception&) {
        result = TBkEvResult::Error(BkLoadStr(SBkInvalidFormat));
    }
}

// ---------------------------------------------------------------- text

void TBkEvUpperFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a;
    Argument(0, a);
    caseFunction(ArgumentCount(), a, "UPPER", result, upperText);
}

void TBkEvLowerFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a;
    Argument(0, a);
    caseFunction(ArgumentCount(), a, "LOWER", result, lowerText);
}

void TBkEvPrettyFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a;
    Argument(0, a);
    caseFunction(ArgumentCount(), a, "PRETTY", result, prettyText);
}

// Positions count bytes from 1, as in COPY("HELLO", 2, 3), which gives "ELL". Start and length
// must be integers; a double is refused even when it is whole.
void TBkEvCopyFunction::Calculate(TBkEvResult& result) {
    TBkEvResult text, start, length;
    Argument(0, text);
    Argument(1, start);
    Argument(2, length);
    if (ArgumentCount() != 3 || text.Kind != resString || start.Kind != resInt ||
        length.Kind != resInt) {
        result = BkBareError();
        return;
    }
    const std::string_view s = text.StringValue.view();
    // A start of 0 is read as 1. The 64-bit copies keep st + len from overflowing when both
    // arguments are near the 32-bit limit.
    int64_t st = start.IntValue == 0 ? 1 : start.IntValue;
    int64_t len = length.IntValue;
    // No double-byte character is cut in half.
    if (len > 0 && BkByteKindAt(s, st - 1) == TBkByteKind::Trail) {
        ++st;
        --len;
    }
    // Index st + len - 2 is the last byte copied, counted from 0. A first byte there would lose
    // its partner, so it is dropped; in the example above the length falls to 0 and the result is
    // empty text.
    if (len > 0 && BkByteKindAt(s, st + len - 2) == TBkByteKind::Lead)
        --len;
    // Only a negative start is still below 1 here; it moves to the first byte without shortening
    // the length.
    if (st < 1)
        st = 1;
    const int64_t size = int64_t(s.size());
    if (st > size || len < 1) {
        result = TBkEvResult::String({});
        return;
    }
    // The length is cut to what is left: COPY("HELLO", 4, 10) takes min(10, 2) bytes and gives
    // "LO".
    result = TBkEvResult::String(s.substr(size_t(st - 1), size_t(std::min(len, size - st + 1))));
}

// ---------------------------------------------------------------- date and time

void TBkEvTimeFunction::Calculate(TBkEvResult& result) {
    // The clock is read at each calculation, so two evaluations in one report can differ. The
    // result is text, which SUM, for one, does not accept as a number.
    result = ArgumentCount() == 0 ? TBkEvResult::String(classlib::TimeToStr(classlib::Now()))
                                  : BkBareError();
}

void TBkEvDateFunction::Calculate(TBkEvResult& result) {
    result = ArgumentCount() == 0 ? TBkEvResult::String(classlib::DateToStr(classlib::Date()))
                                  : BkBareError();
}

// ---------------------------------------------------------------- arithmetic

void TBkEvIntFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a;
    Argument(0, a);
    // An integer passes through unchanged; a double is cut toward zero, so -2.7 gives -2. The
    // range is tested on the cut value, which lets 2147483647.9 through as 2147483647.
    if (ArgumentCount() == 1 && a.Kind == resInt) {
        result = a;
    } else if (ArgumentCount() == 1 && a.Kind == resDouble && std::isfinite(a.DoubleValue) &&
               std::trunc(a.DoubleValue) >= std::numeric_limits<int32_t>::min() &&
               std::trunc(a.DoubleValue) <= std::numeric_limits<int32_t>::max()) {
        result = TBkEvResult::Int(int32_t(std::trunc(a.DoubleValue)));
    } else {
        result = wrongArgumentsFor("INT");
    }
}

void TBkEvFracFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a;
    Argument(0, a);
    // The result is a double even for an integer argument, and it keeps the sign: -2.75 gives
    // -0.75.
    if (ArgumentCount() != 1 || !BkIsNumber(a))
        result = BkBareError();
    else if (a.Kind == resInt)
        result = TBkEvResult::Double(0);
    else
        result = TBkEvResult::Double(a.DoubleValue - std::trunc(a.DoubleValue));
}

void TBkEvSQRTFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a;
    Argument(0, a);
    // NaN fails the >= 0 test as well, so it gets the same error as a negative number, a wrong
    // kind or a wrong count.
    if (ArgumentCount() == 1 && BkIsNumber(a) && BkNumberOf(a) >= 0)
        result = TBkEvResult::Double(std::sqrt(BkNumberOf(a)));
    else
        result = TBkEvResult::Error(BkLoadStr(SBkInvalidSqrt));
}

void TBkEvDivFunction::Calculate(TBkEvResult& result) {
    TBkEvResult a, b;
    Argument(0, a);
    Argument(1, b);
    // Both operands are rounded before dividing, so DIV(7.5, 2) computes 8 / 2 and gives 4.
    const std::optional<int32_t> x = roundedInt(a), y = roundedInt(b);
    if (ArgumentCount() != 2 || !x || !y) {
        result = wrongArgumentsFor("DIV");
    } else if (*y == 0) {
        // The test sees the rounded divisor, so 0.4 also counts as zero.
        result = TBkEvResult::Error(BkLoadStr(SBkDivisionByZero));
    } else if (*y == -1) {
        // The one quotient beyond 32 bits wraps, as the integer operators do.
        result = TBkEvResult::Int(int32_t(0u - uint32_t(*x)));
    } else {
        // Integer division drops the fraction toward zero: -7 by 2 gives -3.
        result = TBkEvResult::Int(*x / *y);
    }
}

// ---------------------------------------------------------------- aggregates

TBkEvSumFunction::TBkEvSumFunction() {
    IsAggreg = true;
}

// Takes one value into the running sum. After the first value Running is either a number or an
// error, and an error stays until Reset.
void TBkEvSumFunction::SumStep(const TBkEvResult& value) {
    if (!Assigned) {
        Running = BkIsNumber(value) ? value : BkBareError();
        Assigned = true;
        return;
    }
    if (Running.Kind == resError)
        return;
    if (value.Kind == resString) {
        Running = BkBareError();
    } else if (Running.Kind == resInt && value.Kind == resInt) {
        // Added as unsigned because signed overflow is undefined in C++; 2147483647 + 1 wraps to
        // -2147483648.
        Running.IntValue = int32_t(uint32_t(Running.IntValue) + uint32_t(value.IntValue));
    } else if (BkIsNumber(value)) {
        // Mixed kinds add by value.
        Running = TBkEvResult::Double(BkNumberOf(Running) + BkNumberOf(value));
    }
}

// Only this step changes the sum; Calculate just reports it, so reading the result repeatedly adds
// nothing. With a wrong argument count nothing is added and Calculate returns the error.
void TBkEvSumFunction::Aggregate() {
    if (ArgumentCount() != 1)
        return;
    TBkEvResult a;
    Argument(0, a);
    SumStep(a);
}

void TBkEvSumFunction::Calculate(TBkEvResult& result) {
    if (ArgumentCount() != 1)
        result = BkBareError();
    else
        result = Assigned ? Running : TBkEvResult::Int(0);
}

// Clearing Assigned is what makes the next value start a new sum; it also ends a lasting error.
void TBkEvSumFunction::Reset() {
    Running = TBkEvResult();
    Assigned = false;
}

// The average starts as 0, so a result asked for before any value is the double 0. The aggregate
// flag is set by the base constructor.
TBkEvAverageFunction::TBkEvAverageFunction() : Average(TBkEvResult::Double(0)) {}

void TBkEvAverageFunction::Aggregate() {
    // The base method makes the same check, but without this one Count would still go up when no
    // value was added.
    if (ArgumentCount() != 1)
        return;
    TBkEvSumFunction::Aggregate();
    ++Count;
    // Recomputed after each value from the inherited sum: 2 and then 3 leave Running 5 and Count
    // 2, so the average is 2.5. An error in the sum becomes an error here.
    Average =
        BkIsNumber(Running) ? TBkEvResult::Double(BkNumberOf(Running) / Count) : BkBareError();
}

void TBkEvAverageFunction::Calculate(TBkEvResult& result) {
    result = ArgumentCount() == 1 ? Average : BkBareError();
}

void TBkEvAverageFunction::Reset() {
    TBkEvSumFunction::Reset();
    Count = 0;
    Average = TBkEvResult::Double(0);
}

TBkEvCountFunction::TBkEvCountFunction() {
    IsAggreg = true;
}

// COUNT has no argument to gather, so it overrides Value itself and does counting and reporting in
// one place. GetArguments and FreeArguments must stay paired, which is why both branches run on to
// the end.
void TBkEvCountFunction::Value(TBkFiFo& list, TBkEvResult& result) {
    GetArguments(list);
    if (ArgumentCount() > 0) {
        result = TBkEvResult::Error("COUNT - " + BkLoadStr(SBkTooManyArguments));
    } else {
        // Counts only when the list is evaluated for aggregation; any other evaluation returns the
        // present count unchanged.
        if (list.Aggregate)
            ++Count;
        result = TBkEvResult::Int(Count);
    }
    FreeArguments();
}

void TBkEvCountFunction::Reset() {
    Count = 0;
}

TBkEvMaxFunction::TBkEvMaxFunction() {
    IsAggreg = true;
}

void TBkEvMaxFunction::Aggregate() {
    if (ArgumentCount() != 1)
        return;
    TBkEvResult a;
    Argument(0, a);
    // The 1 asks for values above the running one; MIN passes -1 for values below it.
    extremeStep(Running, Assigned, a, 1);
}

void TBkEvMaxFunction::Calculate(TBkEvResult& result) {
    if (ArgumentCount() != 1)
        result = BkBareError();
    else
        result = Assigned ? Running : TBkEvResult::Int(0);
}

// Without clearing Assigned an old maximum would carry over: after a 90, a new run of 10 and 20
// would still give 90.
void TBkEvMaxFunction::Reset() {
    Running = TBkEvResult();
    Assigned = false;
}

TBkEvMinFunction::TBkEvMinFunction() {
    IsAggreg = true;
}

void TBkEvMinFunction::Aggregate() {
    if (ArgumentCount() != 1)
        return;
    TBkEvResult a;
    Argument(0, a);
    extremeStep(Running, Assigned, a, -1);
}

// As with MAX, no value yet gives the integer 0, so a 0 can also mean that nothing was aggregated.
void TBkEvMinFunction::Calculate(TBkEvResult& result) {
    if (ArgumentCount() != 1)
        result = BkBareError();
    else
        result = Assigned ? Running : TBkEvResult::Int(0);
}

void TBkEvMinFunction::Reset() {
    Running = TBkEvResult();
    Assigned = false;
}

// ---------------------------------------------------------------- registration

void RegisterBkExprFunctions(TBkLibrary& library) {
    // One registration entry: the class that does the work, the name, the code string handed to
    // the library, the syntax shown to the user and the id of the explanation text.
    struct Row {
        TBkEvElementFunctionClass elementClass;
        const char* name;
        const char* code;
        const char* syntax;
        int explanation;
    };
    const Row rows[] = {
        {BkFunctionClass<TBkEvIfFunction>, "IF", "5BVV", "IF(<Exp>, <X>, <Y>)", SBkExplainIf},
        {BkFunctionClass<TBkEvStrFunction>, "STR", "7N", "STR(<X>)", SBkExplainStr},
        {BkFunctionClass<TBkEvUpperFunction>, "UPPER", "7S", "UPPER(<X>)", SBkExplainUpper},
        {BkFunctionClass<TBkEvLowerFunction>, "LOWER", "7S", "LOWER(<X>)", SBkExplainLower},
        {BkFunctionClass<TBkEvPrettyFunction>, "PRETTY", "7S", "PRETTY(<X>)", SBkExplainPretty},
        {BkFunctionClass<TBkEvTimeFunction>, "TIME", "1", "TIME", SBkExplainTime},
        {BkFunctionClass<TBkEvDateFunction>, "DATE", "1", "DATE", SBkExplainDate},
        {BkFunctionClass<TBkEvCopyFunction>, "COPY", "7SNN", "COPY(<X>, <St>,<Len>)",
         SBkExplainCopy},
        {BkFunctionClass<TBkEvSumFunction>, "SUM", "3N", "SUM(<X>)", SBkExplainSum},
        {BkFunctionClass<TBkEvCountFunction>, "COUNT", "3", "COUNT", SBkExplainCount},
        {BkFunctionClass<TBkEvMaxFunction>, "MAX", "3V", "MAX(<X>)", SBkExplainMax},
        {BkFunctionClass<TBkEvMinFunction>, "MIN", "3V", "MIN(<X>)", SBkExplainMin},
        {BkFunctionClass<TBkEvAverageFunction>, "AVERAGE", "3N", "AVERAGE(<X>)", SBkExplainAverage},
        {BkFunctionClass<TBkEvTrue>, "TRUE", "5", "TRUE", SBkExplainBoolean},
        {BkFunctionClass<TBkEvFalse>, "FALSE", "5", "FALSE", SBkExplainBoolean},
        {BkFunctionClass<TBkEvIntFunction>, "INT", "2N", "INT(<X>)", SBkExplainInt},
        {BkFunctionClass<TBkEvFracFunction>, "FRAC", "2N", "FRAC(<X>)", SBkExplainFrac},
        {BkFunctionClass<TBkEvSQRTFunction>, "SQRT", "2N", "SQRT(<X>)", SBkExplainSqrt},
        {BkFunctionClass<TBkEvDivFunction>, "DIV", "2NN", "DIV(<X>, <Y>) ", SBkExplainDiv},
        {BkFunctionClass<TBkEvTypeOfFunction>, "TYPEOF", "6N", "TYPEOF(<Exp>)", SBkExplainTypeOf},
        {BkFunctionClass<TBkEvFormatNumericFunction>, "FORMATNUMERIC", "7SN",
         "FORMATNUMERIC(<F>,<N>)", SBkExplainFormatNumeric},
    };
    // Syntax and explanation travel as one string split by "|", so neither should contain that
    // character itself. The explanation is loaded now, so the library gets the text as it stands
    // at registration.
    for (const Row& r : rows)
        library.Add(r.elementClass, r.name, std::string(r.syntax) + "|" + BkLoadStr(r.explanation),
                    kEngineVendor, r.code);
}

} // namespace report
