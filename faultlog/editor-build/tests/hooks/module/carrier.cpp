// A shared library that carries its own copy of the exception library, for the tests of the
// copies' talk: it raises an exception that its copy hands to the main program's, and keeps
// its own notify handler.
#include "faultlog/core/dispatch.h"
#include "faultlog/core/events.h"
#include "faultlog/core/installation.h"

#include <stdexcept>

namespace {
void (*notifyCallback)(const char* who, bool* handled) = nullptr;

void onNotify(faultlog::TMishapExceptionRecord&, bool& handled) {
    if (notifyCallback)
        notifyCallback("carrier", &handled);
}
} // namespace

extern "C" bool carrier_installed() {
    return faultlog::IsMishapLogInstalled();
}

extern "C" bool carrier_forwards() {
    return faultlog::ForwardingTarget() != 0;
}

extern "C" void carrier_set_notify(void (*callback)(const char* who, bool* handled)) {
    notifyCallback = callback;
    faultlog::MishapLogProcedures().ExceptionNotify = callback ? onNotify : nullptr;
}

// An exception raised and caught here, then handed to this copy's front door.
extern "C" bool carrier_raise(const char* message) {
    try {
        throw std::runtime_error(message);
    } catch (...) {
        return faultlog::ExceptionManager(std::current_exception(), 0, faultlog::ekAutomatic);
    }
}
