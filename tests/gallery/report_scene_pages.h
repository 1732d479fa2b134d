#pragma once
// The grouped report's pages for the scenes of the report windows, loaded into a printer object
// of the caller's (null when the report cannot be run).
#include "report/core/printer.h"

#include <memory>

namespace gallery {

std::unique_ptr<report::TBkPrinter> groupedReportPrinter();

} // namespace gallery
