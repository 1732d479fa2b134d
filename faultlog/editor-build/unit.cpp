// The library's start and stop in a shared library that carries it: while the library loads,
// and when it goes. A program starts and stops its copy around its main (program_start.cpp).
#include "faultlog/core/core_state.h"
#include "faultlog/core/installation.h"
#include "platform/process_info.h"

namespace {

// Only the module that holds this unit is looked up: this runs among the program's first
// constructors, and listing every module names each of them.
bool isMainProgram() {
    const auto own = platform::moduleOfAddress(reinterpret_cast<const void*>(&isMainProgram));
    return own && own->MainProgram;
}

struct TMishapCoreUnit {
    bool Started = false;
    TMishapCoreUnit() {
        if (isMainProgram())
            return;
        faultlog::Core().InInitialization = true;
        Started = faultlog::MishapCoreInit();
        faultlog::Core().InInitialization = false;
    }
    ~TMishapCoreUnit() {
        if (!Started)
            return;
        faultlog::Core().InFinalization = true;
        faultlog::MishapCoreDone();
    }
};

TMishapCoreUnit unit;

} // namespace
