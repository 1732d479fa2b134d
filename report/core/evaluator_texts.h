#pragma once
// Identifiers of the engine texts that the expression evaluator shows (besides
// SBkErrorInExpression and SBkUnknownFunction of the engine-text header).
namespace report {

constexpr int SBkInvalidUseOfNot = 65206;       // "Invalid use of NOT"
constexpr int SBkTrue = 65232;                  // "True"
constexpr int SBkFalse = 65233;                 // "False"
constexpr int SBkEvaluatorNotPrepared = 65234;  // "Evaluator not prepared"
constexpr int SBkInteger = 65248;               // "integer"
constexpr int SBkNotAValue = 65249;             // "Not a %s value"
constexpr int SBkDivideByZero = 65250;          // "Cannot divide by 0"
constexpr int SBkOperatorNotCompatible = 65251; // "Operator %s is not compatible with %s ..."
constexpr int SBkFieldUnknownType = 65252;      // "Field %s is of unknown type"
constexpr int SBkIllegalNumeric = 65253;        // "Illegal character in numeric contant ..."
constexpr int SBkMissing = 65254;               // "Missing %s"
constexpr int SBkCannot = 65272;                // "Cannot %s %s expressions"
constexpr int SBkAdd = 65273;                   // "add"
constexpr int SBkSubtract = 65274;              // "subtract"
constexpr int SBkMultiply = 65275;              // "multiply"
constexpr int SBkDivide = 65276;                // "divide"
constexpr int SBkBoolean = 65277;               // "boolean"
constexpr int SBkString = 65278;                // "string"
constexpr int SBkNumeric = 65279;               // "numeric"

} // namespace report
