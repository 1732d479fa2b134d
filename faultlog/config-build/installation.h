#pragma once
// The older build's start and stop in a program that carries it. A program without module data
// (Kanterix) stays dormant: the start finds no data for its module, frees its module list and
// installs nothing; only the trace log acts.
#include "faultlog/config-build/module_data.h"
#include "faultlog/config-build/virtual_files.h"

#include <stdexcept>
#include <string>

namespace faultlog_config {

// An error the library raises about its own use.
class EMishapLogGeneralError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library's start: a debugger switches the trace log on; the running module is registered
// and, without module data, the start ends there. True when the module carries data (its
// options are then the running options).
bool StartMishapLog();
// Frees what the start kept and saves the trace log.
void StopMishapLog();

// The reporter of a fault of another process of this program (started again with the facts file
// on its command line): the core reports it with this build's report, log and sending, under the
// options that process published (this module's data when it published none). Returns the
// answer, the process's exit code.
int OldReporterMain(const std::string& factsFile);

bool IsMishapLogInstalled();
// The running options; raises when the library is not installed.
TMishapModuleOptionsEx& CurrentMishapLogOptions();

} // namespace faultlog_config
