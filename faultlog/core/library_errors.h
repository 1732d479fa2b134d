#pragma once
// The library's handling of its own failures: the last error code and text that other modules
// may ask for, warnings on the debugger output, the guard around unit start and stop routines,
// and the internal-error report written when the library itself fails under a debugger.
#include "faultlog/core/class_tests.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace faultlog {

enum TMishapLogErrorCode : uint8_t {
    eeNone,
    eeShowError,
    eeLogError,
    eeEmailMAPIError,
    eeEmailShellError,
    eeEmailSMTPError,
    eeWebHTTPError,
    eeWebHTTPSError,
    eeWebFTPError,
    eeWebTrakerError,
};

const char* ErrorCodeName(TMishapLogErrorCode code);

TMishapLogErrorCode GetLastMishapLogErrorCode();
std::string GetLastMishapLogErrorMsg();
void SetLastMishapLogError(TMishapLogErrorCode code, const std::string& message);
void ClearLastMishapLogError();

// While the handler wants its sending failures seen, warnings of the sending channels also show
// a message box.
void SetVisibleSendErrors(bool visible);

// Stores the error and writes "[WARNING] - Code: ..." to the debugger output.
void Warning(TMishapLogErrorCode code, const std::string& message, uintptr_t address = 0);
// "[text] message of the exception".
void WarningFromException(TMishapLogErrorCode code, const std::string& text,
                          std::exception_ptr error);
// "General 'text' error."
void GeneralWarning(TMishapLogErrorCode code, const std::string& text);

// The thrown object behind an exception pointer, with its type.
TObjectRef ExceptionObjectRef(const std::exception_ptr& error);
// The exception's message; "General internal error." for an object that is no std::exception.
std::string ExceptionMessageOf(const std::exception_ptr& error);

// The handler that receives the library's internal errors (set at installation); it is given
// the section text.
using TInternalErrorHandler = void (*)(const std::string& section);
void SetInternalErrorHandler(TInternalErrorHandler handler);
TInternalErrorHandler GetInternalErrorHandler();

// Runs a unit's start or stop routine. When it throws: with a handler installed the handler
// gets "<marker> (Address: <routine>)" and the failure ends there; without one a
// classlib::Exception "Critical error at: ..." is thrown.
void CriticalError(void (*routine)(), const std::string& marker);

// Where the pieces of the internal-error report come from. Until the library knows more, the
// system is what uname says, a location is the module and symbol that hold the address, and
// there is no call stack.
struct TInternalErrorSources {
    std::function<std::string()> System;
    std::function<std::string(uintptr_t address)> Location;
    std::function<std::string()> CallStack;
    std::function<std::string()> LastExceptionClass;
    // Hands the report file to the user's mail program; false when it cannot be reached.
    std::function<bool(const std::string& to, const std::string& subject, const std::string& file)>
        MailClient;
};
void SetInternalErrorSources(TInternalErrorSources sources);

// Handles the exception being handled now (call it from a catch block) as an internal error of
// `section`. Nothing happens for EAbort or a socket error, nor unless a debugger is present:
// then a line goes to the debugger output, the report is saved as "<program>.log" in the
// program folder and the user is asked whether to mail it to the library's support.
void InternalError(const std::string& section, uintptr_t address = 0);
void InternalError(const std::string& section, std::exception_ptr error, uintptr_t address);

// The report itself, for the given exception (exposed for the reporter process).
std::string InternalErrorReport(const std::string& section, std::exception_ptr error,
                                uintptr_t address);

} // namespace faultlog
