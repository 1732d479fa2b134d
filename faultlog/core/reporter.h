#pragma once
// The reporter process: the same program, started again with the facts of a fault of another
// process (a crash, a freeze, or an exception whose dialogs that process could not show). It
// takes that process's options from its virtual file, then reports, shows the dialogs, logs and
// sends, and answers with its exit code: 0 go on, 1 terminate, 2 restart.
#include "faultlog/core/fault_facts.h"

#include <string>

namespace faultlog {

// The facts file named on the command line (after kReporterOption), or empty.
std::string ReporterFactsArgument(int argc, char** argv);
// Runs the reporter for the facts file and returns its answer (the process's exit code).
int ReporterMain(const std::string& factsFile);
// The same for facts read already. Refused facts are not reported: the user is told why, and
// the answer is terminate.
int RunReporter(const TFaultFacts& facts);

// Started for a fault whose facts no file took: the temporary folder and the system's error
// number that followed kNoReportOption; false when the program was not started so.
bool NoReportArguments(int argc, char** argv, std::string& folder, int& error);
// Tells the user, in a box where one can be shown, that no report of the fault could be made,
// naming the folder and the reason; the answer is go on (the fault takes its course).
int NoReportMain(const std::string& folder, int error);

// Writes the facts to a new file, runs the reporter process for them, removes the file and
// returns the answer (roTerminate when no reporter could run).
int ReportThroughProcess(const TFaultFacts& facts);

} // namespace faultlog
