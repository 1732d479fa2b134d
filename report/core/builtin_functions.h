/*
 * Declares a class for each function that a report expression can call by name, and the two calls
 * that enter these classes in a TBkLibrary. A plain function overrides Calculate alone and leaves
 * its answer in the result it is handed. SUM, MAX, MIN and AVERAGE split the work: Aggregate takes
 * in a value, Calculate answers and Reset starts over, so one object carries state from call to
 * call. AVERAGE builds on SUM, while the other classes derive straight from the common base. A
 * missed Reset lets values of earlier rows leak into the next total.
 */
#pragma once
// The built-in functions of the expression language. Each computes every argument before it
// looks at them, checks their count and kinds itself and answers errors as results, never as
// exceptions. Aggregates keep a running state that only DoAggregate advances and Reset clears.
#include "report/core/evaluator.h"

namespace report {

// A forward declaration is enough because the library is only passed by reference here; a source
// file that calls into it includes function_library.h.
class TBkLibrary;

// The 21 functions of the expression unit, in registration order.
void RegisterBkExprFunctions(TBkLibrary& library);
// The 28 further functions; a name already in the library is skipped.
void RegisterBkPExprFunctions(TBkLibrary& library);

class TBkEvIfFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvStrFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvUpperFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvLowerFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvPrettyFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvTimeFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvDateFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvCopyFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// SUM(x): the running total of numbers; a text makes it an error.
class TBkEvSumFunction : public TBkEvElementFunction {
public:
    TBkEvSumFunction();
    void Aggregate() override;
    void Calculate(TBkEvResult& result) override;
    void Reset() override;

protected:
    // One value into the running result.
    void SumStep(const TBkEvResult& value);

    // Protected rather than private, as is Assigned, so that TBkEvAverageFunction can reach the
    // total it inherits.
    TBkEvResult Running;
    bool Assigned = false;
};

// COUNT: the number of aggregations (it takes no arguments).
class TBkEvCountFunction : public TBkEvElementFunction {
public:
    TBkEvCountFunction();
    // Unlike the other aggregates, this one overrides Value and neither Aggregate nor Calculate,
    // so a change to the signature of Value in the base has to be followed here.
    void Value(TBkFiFo& list, TBkEvResult& result) override;
    void Reset() override;

private:
    int32_t Count = 0;
};

// MAX(x) and MIN(x): the greatest (least) value so far, compared in the kind of the first.
class TBkEvMaxFunction : public TBkEvElementFunction {
public:
    TBkEvMaxFunction();
    void Aggregate() override;
    void Calculate(TBkEvResult& result) override;
    void Reset() override;

private:
    TBkEvResult Running;
    bool Assigned = false;
};

// Keeps its own Running and Assigned instead of sharing a base with TBkEvMaxFunction, so a change
// to the way one of them holds its state has to be repeated in the other.
class TBkEvMinFunction : public TBkEvElementFunction {
public:
    TBkEvMinFunction();
    void Aggregate() override;
    void Calculate(TBkEvResult& result) override;
    void Reset() override;

private:
    TBkEvResult Running;
    bool Assigned = false;
};

// AVERAGE(x): the running total over the number of aggregations, as a double.
class TBkEvAverageFunction : public TBkEvSumFunction {
public:
    TBkEvAverageFunction();
    void Aggregate() override;
    void Calculate(TBkEvResult& result) override;
    // State lives on two levels, the total inherited from SUM and the Count and Average held here.
    // Clearing only one level would divide a total by a count that belongs to other rows.
    void Reset() override;

private:
    // The divisor of the average; it must advance in step with the inherited total.
    int32_t Count = 0;
    TBkEvResult Average;
};

class TBkEvTrue : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvFalse : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvIntFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvFracFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvSQRTFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvDivFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvTypeOfFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvFormatNumericFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// The further functions.
class TBkEvPageCountFunction : public TBkEvElementFunction {
public:
    // The only one of the four report counters that insists on an empty argument list.
    void Calculate(TBkEvResult& result) override;
};

// Answers only while the data set of the host's first report is active; otherwise the result is an
// error, not 0.
class TBkEvDetailCountFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvDetailNoFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvColumnNoFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// Takes the text from the format settings of the class library and cannot fail for want of a host.
class TBkEvCurrencyFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvQueryParamFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// Text that does not parse is an error, not 0.
class TBkEvStrToIntFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvStrToNumFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvGetCaptionFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvRecordCountFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// An entry that is absent reads as an empty text, so a report cannot tell it from an entry that is
// empty.
class TBkEvReadINIFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvReadRegistryFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// Takes the date as text and the format as text, in that order, and returns text.
class TBkEvReformatDateFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvCalcDateFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvExtractDayFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvExtractMonthFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvExtractYearFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// Shares its numbering, 1 to 7, with the argument of DAYSTRING, so the two can be nested.
class TBkEvDayOfWeekFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvDayStringFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvMonthStringFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvCalcTimeFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// Strips blanks only; tabs and line ends stay.
class TBkEvTrimFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvChrFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvIsNullFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// Keeps the kind of its argument: an integer stays an integer and a double stays a double.
class TBkEvAbsFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvFieldLenFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

// Never shortens: a text already as long as the wanted length comes back without padding.
class TBkEvPadLeftFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

class TBkEvPadRightFunction : public TBkEvElementFunction {
public:
    void Calculate(TBkEvResult& result) override;
};

} // namespace report
