#pragma once
// Exceptions the library itself raises or reports.
#include <stdexcept>
#include <string>

namespace faultlog {

// The main thread stopped answering for the freeze time-out.
class EFrozenApplication : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The leak catcher's reports: the blocks still allocated when the program ended, a block whose
// end was written over, a block freed a second time.
class EMemoryLeak : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EMemoryOverrun : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EMultiFree : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An exception of another process, known by its class name and message only (the reporter
// process reports it).
class EReportedException : public std::runtime_error {
public:
    EReportedException(std::string className, const std::string& message)
        : std::runtime_error(message), ClassName(std::move(className)) {}
    std::string ClassName;
};

} // namespace faultlog
