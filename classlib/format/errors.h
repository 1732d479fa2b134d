#pragma once
// Exceptions of the formatting and conversion routines: the class library's base exception and
// the errors its conversions raise.
#include <stdexcept>
#include <string>

namespace classlib {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not a number or date, a format that does not fit its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failed assertion of the program's own: "Assertion failure" with what failed and where.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// A floating-point value that has no integer or no representation (NaN, out of range).
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};

} // namespace classlib
