#pragma once
// The environments' side of a report run: the entries a report's Functions starts with, and
// the preparation around a run that finds the constants the run changes in place (page number,
// column number, report title).
#include "report/core/environment.h"

#include <string_view>

namespace report {

// PAGENUMBER "0", COLUMNNUMBER "0" and REPORTTITLE "''", as a new report's Functions has them.
void BkAddReportEntries(TBkEvEnvironment& functions);

// The literals of a prepared report environment that the run sets; null for an entry the
// environment lacks or that is no single literal (setting then changes nothing).
struct TBkRunConstants {
    TBkEvElement* PageNumber = nullptr;
    TBkEvElement* ColumnNumber = nullptr;
    TBkEvElement* ReportTitle = nullptr;
};

// At the start of a run: prepares the global environment, gives `functions` the run's data sets,
// prepares it, looks up the three constants and sets the title.
TBkRunConstants BkPrepareRunEnvironments(TBkEvEnvironment& functions, TBkDataSetList* runDataSets,
                                         std::string_view reportTitle);
// At the end of a run (also after an exception): unprepares `functions`, then the global
// environment; `functions` keeps no reference to the run's data sets.
void BkUnprepareRunEnvironments(TBkEvEnvironment& functions);

} // namespace report
