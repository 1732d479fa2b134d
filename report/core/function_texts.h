#pragma once
// Identifiers of the engine texts that the function library, the environments and the built-in
// functions show.
namespace report {

constexpr int SBkMissingArgument = 65200;  // "Missing argument for %s"
constexpr int SBkConversionError = 65201;  // "Conversion error"
constexpr int SBkDivisionByZero = 65202;   // "Division by Zero"
constexpr int SBkInvalidFormat = 65204;    // "Invalid format or value specified"
constexpr int SBkInvalidSqrt = 65205;      // "Invalid argument to SQRT function"
constexpr int SBkRecursiveCall = 65258;    // "Recursive calls not allowed"
constexpr int SBkTooManyArguments = 65259; // "Too many arguments"
constexpr int SBkWrongArguments = 65261;   // "Wrong arguments for %s"

// Explanations of the built-in functions.
constexpr int SBkExplainFormatNumeric = 65267;
constexpr int SBkExplainBoolean = 65287;
constexpr int SBkExplainInt = 65288;
constexpr int SBkExplainFrac = 65289;
constexpr int SBkExplainSqrt = 65290;
constexpr int SBkExplainTypeOf = 65291;
constexpr int SBkExplainUpper = 65293;
constexpr int SBkExplainLower = 65294;
constexpr int SBkExplainPretty = 65295;
constexpr int SBkExplainIf = 65333;
constexpr int SBkExplainStr = 65334;
constexpr int SBkExplainTime = 65335;
constexpr int SBkExplainDate = 65336;
constexpr int SBkExplainSum = 65337;
constexpr int SBkExplainCopy = 65338;
constexpr int SBkExplainDiv = 65339;
constexpr int SBkExplainCount = 65340;
constexpr int SBkExplainMax = 65341;
constexpr int SBkExplainMin = 65342;
constexpr int SBkExplainAverage = 65343;

} // namespace report
