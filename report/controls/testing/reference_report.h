#pragma once
// The reference report of the printable controls, shared by their tests and the gallery: one
// report over a grouped sales table that uses every control kind (masks on integer, float and
// date fields, a group sum reset after each print, page number and date, shapes of every kind, a
// 96 x 96 picture at its physical size, a stretching memo that goes on to the next page, a
// justified memo, labels turned to 900 and 2700, repeated values suppressed).
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"

#include <memory>

namespace report::testing {

struct TBkReferenceReport {
    std::unique_ptr<TBkStandInReportForm> Form;
    TBriskRep* Report = nullptr;
};

// Builds the report on a new form. The caller installs the printer and the clock it wants; the
// form is not registered as a screen form.
TBkReferenceReport MakeReferenceReport();

} // namespace report::testing
