// The library's start and stop in a shared library that carries it: while the library loads,
// and when it goes. A program starts and stops its copy around its main (program_start.cpp).
#include "faultlog/core/core_state.h"
#include "faultlog/core/installation.h"
#include "platform/process_info.h"

namespace {

bool isMainProgram() {
    for (const auto& m : platform::loadedModules())
        if (m.MainProgram)
            return m.Base == platform::ownModuleBase();
    return false;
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
