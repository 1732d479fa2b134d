/*
 * Folds the kind and value of a result into one string, so that a single comparison checks both;
 * evaluate goes from expression text to that string in one call.
 */
#pragma once
// A result as one comparable text: "I:14", "D:2.5", "S:1a", "B:true", "E:Cannot divide by 0".
#include "classlib/format/number_format.h"
#include "report/core/evaluator.h"

#include <string>

namespace ev_doubles {

inline std::string describe(const report::TBkEvResult& r) {
    using namespace report;
    switch (r.Kind) {
    case resInt:
        return "I:" + std::to_string(r.IntValue);
    case resDouble:
        // Passing the English settings keeps the decimal separator independent of the settings in
        // force.
        return "D:" + classlib::FloatToStr(r.DoubleValue, classlib::EnglishFormatSettings());
    case resString:
        return "S:" + r.StringValue.str();
    case resBool:
        return r.BoolValue ? "B:true" : "B:false";
    case resError:
        return "E:" + r.StringValue.str();
    }
    return "?";
}

// The evaluator stays prepared with this expression afterwards.
inline std::string evaluate(report::TBkEvaluator& ev, const std::string& expression) {
    ev.Prepare(expression);
    report::TBkEvResult r;
    ev.Value(r);
    return describe(r);
}

} // namespace ev_doubles
