#pragma once
// Errors of the data-set layer, and the silent exception with which an event handler cancels the
// operation that called it (a BeforePost that refuses the record, for example).
#include <stdexcept>
#include <string>

namespace classlib {

class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cancels the current operation without a message.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() {
    throw EAbort();
}
[[noreturn]] inline void DatabaseError(const std::string& message) {
    throw EDatabaseError(message);
}

} // namespace classlib
