#pragma once
// The leak catcher's start and report: the switches come from the program's module data; the
// report at the end of the program hands each leak to the procedures the library installed.
#include "faultlog/core/leak_procedures.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace faultlog {

// Leaks beyond this many (in the order of allocation) are not reported.
constexpr size_t kMaxReportedLeaks = 1025;

struct TLeakReportSettings {
    uint8_t Switches = 0;
    TLeakProcedures Procedures;
};

} // namespace faultlog
