// The exception objects of faults, as the reporter makes them from a signal's facts.
#include "faultlog/core/class_tests.h"
#include "faultlog/core/library_errors.h"
#include "platform/os_exceptions.h"

#include <csignal>
#include <gtest/gtest.h>

namespace os_exceptions_test {

using namespace faultlog;

// Turns the facts of twelve signals into exception objects and checks the class and the exact text
// of each. Every row of the table fills one TSignalFault for MakeSignalException; the result is
// viewed through ExceptionObjectRef for the class checks, while ExceptionMessageOf reads the text
// from the exception itself. Rows differ in signal, code and the two flags, and the other facts
// are fixed apart from the sender's id, which follows from the code.
TEST(OsExceptions, EachFaultHasItsClassAndMessage) {
    struct Case {
        int signal, code;
        bool write, guard;
        const char* className;
        const char* message;
    };
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, false, "EAccessViolation",
         "Access violation at address 0000000000401000 in module 'demo'. Read of address "
         "0000000000000010"},
        {SIGSEGV, SEGV_ACCERR, true, false, "EAccessViolation",
         "Access violation at address 0000000000401000 in module 'demo'. Write of address "
         "0000000000000010"},
        {SIGSEGV, SEGV_MAPERR, true, true, "EStackOverflow", "Stack overflow"},
        {SIGFPE, FPE_INTDIV, false, false, "EDivByZero", "Division by zero"},
        {SIGFPE, FPE_INTOVF, false, false, "EIntOverflow", "Integer overflow"},
        {SIGFPE, FPE_FLTDIV, false, false, "EZeroDivide", "Floating point division by zero"},
        {SIGFPE, FPE_FLTINV, false, false, "EInvalidOp", "Invalid floating point operation"},
        {SIGILL, ILL_PRVOPC, false, false, "EPrivilege", "Privileged instruction"},
        {SIGILL, ILL_ILLOPC, false, false, "EExternalException",
         "External exception SIGILL at address 0000000000401000"},
        // Sent, not raised by an instruction: by whom, never "of address".
        {SIGABRT, SI_TKILL, false, false, "EExternalException",
         "External exception SIGABRT at address 0000000000401000, sent by the program itself"},
        {SIGSEGV, SI_USER, false, false, "EExternalException",
         "External exception SIGSEGV at address 0000000000401000, sent by process 28571 (kill)"},
        {SIGFPE, SI_QUEUE, false, false, "EExternalException",
         "External exception SIGFPE at address 0000000000401000, sent by process 28571 (kill)"},
    };
    for (const Case& c : cases) {
        platform::TSignalFault fault;
        fault.Signal = c.signal;
        fault.Code = c.code;
        // The data address and the instruction address differ, so a message that swapped them
        // would fail the exact comparison.
        fault.FaultAddress = 0x10;
        fault.InstructionAddress = 0x401000;
        fault.Write = c.write;
        fault.StackGuard = c.guard;
        fault.ModuleName = "demo";
        fault.ProcessId = 4242;
        // Every row has a sender, even a real fault whose text must not mention one, so the code
        // has to decide. With SI_TKILL the sender equals ProcessId, 4242, and the text says "the
        // program itself"; SI_USER and SI_QUEUE name process 28571.
        fault.SenderPid = c.code == SI_TKILL ? 4242 : 28571;
        fault.SenderName = "kill";
        const auto e = platform::MakeSignalException(fault);
        const TObjectRef object = ExceptionObjectRef(e);
        EXPECT_TRUE(IsAParentStr(object, c.className)) << c.className;
        EXPECT_TRUE(IsAParentStr(object, "EExternal")) << c.className;
        EXPECT_FALSE(IsLanguageException(object)) << c.className;
        EXPECT_EQ(ExceptionMessageOf(e), c.message);
    }
}

} // namespace os_exceptions_test
