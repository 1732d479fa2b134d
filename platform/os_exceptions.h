#pragma once
// Faults that the processor or the kernel raises in the program (signals), as exception objects
// of one family. A signal handler can build none of these; the process that reports the fault
// makes the object from the facts the handler wrote down.
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

class EExternal : public std::runtime_error {
public:
    EExternal(const std::string& message, int signal, int code, uintptr_t faultAddress)
        : std::runtime_error(message), Signal(signal), Code(code), FaultAddress(faultAddress) {}
    int Signal;
    int Code; // the signal's si_code
    uintptr_t FaultAddress;
};

#define KX_OS_EXCEPTION(Name, Base)                                                                \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    };
KX_OS_EXCEPTION(EAccessViolation, EExternal)
KX_OS_EXCEPTION(EStackOverflow, EExternal)
KX_OS_EXCEPTION(EIntError, EExternal)
KX_OS_EXCEPTION(EDivByZero, EIntError)
KX_OS_EXCEPTION(EIntOverflow, EIntError)
KX_OS_EXCEPTION(EMathError, EExternal)
KX_OS_EXCEPTION(EZeroDivide, EMathError)
KX_OS_EXCEPTION(EOverflow, EMathError)
KX_OS_EXCEPTION(EUnderflow, EMathError)
KX_OS_EXCEPTION(EInvalidOp, EMathError)
KX_OS_EXCEPTION(EPrivilege, EExternal)
KX_OS_EXCEPTION(EExternalException, EExternal)
#undef KX_OS_EXCEPTION

// What a fault handler learned about a signal.
struct TSignalFault {
    int Signal = 0;
    int Code = 0;
    uintptr_t FaultAddress = 0;       // si_addr
    uintptr_t InstructionAddress = 0; // the instruction pointer
    bool Write = false;               // a page fault on a write
    bool StackGuard = false;          // the fault lies in a stack's guard area
    std::string ModuleName;           // file name of the module that holds the instruction
    // A signal sent by a process (Code <= 0: kill, sigqueue, tgkill) rather than raised by an
    // instruction: its sender, and the process that received it.
    int SenderPid = 0;
    std::string SenderName;
    int ProcessId = 0;
};

inline bool IsSentSignal(int code) {
    return code <= 0;
}

// The exception object for the fault: an access violation, stack overflow, integer or
// floating-point error, privileged instruction, or an external exception for the rest and for
// every signal that was sent (which says by which process).
std::exception_ptr MakeSignalException(const TSignalFault& fault);
// "SIGSEGV", "SIGBUS"...; "signal N" for others.
std::string SignalName(int signal);

} // namespace platform
