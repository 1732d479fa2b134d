/*
 * Turns the recorded facts about a signal into an exception object, without throwing it. Signals
 * sent by a process are split off first; for the others the signal number and then its code choose
 * the class. Whatever matches no special case becomes an external exception with the signal's name
 * and the instruction address.
 */
#include "platform/os_exceptions.h"

#include <csignal>
#include <cstdio>

namespace platform {
namespace {
// Pads to 16 digits, so 0x1A2B gives "0000000000001A2B"; the buffer holds these and the
// terminator.
std::string hex16(uintptr_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

// E is the exact class stored, so a rethrow can be caught as E or as one of its bases.
template <class E> std::exception_ptr make(const std::string& message, const TSignalFault& f) {
    return std::make_exception_ptr(E(message, f.Signal, f.Code, f.FaultAddress));
}
} // namespace

std::string SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal " + std::to_string(signal);
    }
}

std::exception_ptr MakeSignalException(const TSignalFault& f) {
    const std::string external =
        "External exception " + SignalName(f.Signal) + " at address " + hex16(f.InstructionAddress);
    // This test comes before the switch: a SIGSEGV sent with kill has no faulting access and must
    // not be reported as an access violation.
    if (IsSentSignal(f.Code)) {
        // No instruction faulted: the address is where the thread was when the signal came.
        std::string sender = "the program itself";
        // The test for 0 keeps two unset process numbers, which are equal, from naming the program
        // itself as the sender.
        if (f.SenderPid != f.ProcessId || f.SenderPid == 0) {
            sender = "process " + std::to_string(f.SenderPid);
            if (!f.SenderName.empty())
                sender += " (" + f.SenderName + ")";
        }
        return make<EExternalException>(external + ", sent by " + sender, f);
    }
    switch (f.Signal) {
    case SIGSEGV:
        // A hit on the guard area is a SIGSEGV too, so it is told apart before the general case.
        if (f.StackGuard)
            return make<EStackOverflow>("Stack overflow", f);
        return make<EAccessViolation>("Access violation at address " + hex16(f.InstructionAddress) +
                                          " in module '" + f.ModuleName + "'. " +
                                          (f.Write ? "Write" : "Read") + " of address " +
                                          hex16(f.FaultAddress),
                                      f);
    case SIGFPE:
        switch (f.Code) {
        case FPE_INTDIV: return make<EDivByZero>("Division by zero", f);
        case FPE_INTOVF: return make<EIntOverflow>("Integer overflow", f);
        case FPE_FLTDIV: return make<EZeroDivide>("Floating point division by zero", f);
        case FPE_FLTOVF: return make<EOverflow>("Floating point overflow", f);
        case FPE_FLTUND: return make<EUnderflow>("Floating point underflow", f);
        // Takes the remaining codes, such as an invalid operation or an inexact result.
        default: return make<EInvalidOp>("Invalid floating point operation", f);
        }
    case SIGILL:
        if (f.Code == ILL_PRVOPC || f.Code == ILL_PRVREG)
            return make<EPrivilege>("Privileged instruction", f);
        // Other illegal instructions leave the switch for the external exception below, as SIGBUS
        // does.
        break;
    default:
        break;
    }
    return make<EExternalException>(external, f);
}

} // namespace platform
