#pragma once
// The registers of the code that raised, taken in the raise notification by unwinding to the
// raising frame: the registers a call preserves as they stood there, the arguments of the throw,
// the call's address and the stack position before it. The rest stay 0.
#include "platform/thread_capture.h"

#include <cstdint>

namespace faultlog {

// `returnAddress`: where the throw returns to in the raising code; `callAddress`: the start of
// that call; `stackPosition`: the raising code's stack position before the call. False when the
// raising frame is not found within a few frames.
bool CaptureRaiseRegisters(uintptr_t returnAddress, uintptr_t callAddress, uintptr_t stackPosition,
                           const void* object, const void* type, platform::TRegisters& out);

} // namespace faultlog
