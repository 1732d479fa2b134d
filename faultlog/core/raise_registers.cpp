#include "faultlog/core/raise_registers.h"

#include <unwind.h>

namespace faultlog {
namespace {

struct TRaiseUnwind {
    uintptr_t Target = 0;
    platform::TRegisters* Out = nullptr;
    bool Found = false;
    int Frames = 0;
};

// DWARF numbers of the registers a call preserves on x86-64; only these have a known place in
// every unwound frame.
_Unwind_Reason_Code raiseFrame(_Unwind_Context* context, void* argument) {
    auto* s = static_cast<TRaiseUnwind*>(argument);
    if (_Unwind_GetIP(context) == s->Target) {
        s->Out->Rbx = _Unwind_GetGR(context, 3);
        s->Out->Rbp = _Unwind_GetGR(context, 6);
        s->Out->R12 = _Unwind_GetGR(context, 12);
        s->Out->R13 = _Unwind_GetGR(context, 13);
        s->Out->R14 = _Unwind_GetGR(context, 14);
        s->Out->R15 = _Unwind_GetGR(context, 15);
        s->Found = true;
        return _URC_END_OF_STACK;
    }
    return ++s->Frames > 16 ? _URC_END_OF_STACK : _URC_NO_REASON;
}

} // namespace

bool CaptureRaiseRegisters(uintptr_t returnAddress, uintptr_t callAddress, uintptr_t stackPosition,
                           const void* object, const void* type, platform::TRegisters& out) {
    out = {};
    TRaiseUnwind s;
    s.Target = returnAddress;
    s.Out = &out;
    _Unwind_Backtrace(raiseFrame, &s);
    if (!s.Found) {
        out = {};
        return false;
    }
    out.Rip = callAddress;
    out.Rsp = stackPosition;
    // The throw's own arguments, in the registers of the call.
    out.Rdi = reinterpret_cast<uintptr_t>(object);
    out.Rsi = reinterpret_cast<uintptr_t>(type);
    return true;
}

} // namespace faultlog
