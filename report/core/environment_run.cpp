/*
 * Prepares the global and report environments around a run and finds the literals that the run
 * overwrites. Data sets are set before Prepare, which hands them to the entries, and constants are
 * looked up after it, because an unprepared environment yields null.
 */
#include "report/core/environment_run.h"

namespace report {

void BkAddReportEntries(TBkEvEnvironment& functions) {
    functions.AddFunction("PAGENUMBER", "0");
    functions.AddFunction("COLUMNNUMBER", "0");
    functions.AddFunction("REPORTTITLE", "''");
}

TBkRunConstants BkPrepareRunEnvironments(TBkEvEnvironment& functions, TBkDataSetList* runDataSets,
                                         std::string_view reportTitle) {
    if (IBkEvEnvironment* global = BkGlobalEnvironment())
        global->Prepare();
    functions.SetDatasets(runDataSets);
    functions.Prepare();
    TBkRunConstants constants;
    constants.PageNumber = functions.GetConstant("PAGENUMBER");
    constants.ColumnNumber = functions.GetConstant("COLUMNNUMBER");
    constants.ReportTitle = functions.GetConstant("REPORTTITLE");
    TBkEvEnvironment::SetStringConstant(constants.ReportTitle, reportTitle);
    return constants;
}

// Undoes the preparation in reverse order. With nested runs, the data sets are dropped only once
// the count is back at zero.
void BkUnprepareRunEnvironments(TBkEvEnvironment& functions) {
    functions.Unprepare();
    // The run's list of data sets goes with the run.
    if (!functions.Prepared())
        functions.SetDatasets(nullptr);
    if (IBkEvEnvironment* global = BkGlobalEnvironment())
        global->Unprepare();
}

} // namespace report
