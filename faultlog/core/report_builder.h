#pragma once
// The full report of a handled exception, built from its facts: the call stack from the captured
// stacks, the modules of the facts, the processes of the system, the assembler listing and CPU
// block from the captured bytes, and the General values read from this system. The reporter
// process and the process itself build it the same way.
#include "faultlog/core/report_text.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace faultlog {

class TLocationResolver;
class TMishapModuleOptions;
class TMishapStackList;
struct TMishapExceptionRecord;

// The report text from its pieces. `generalText` receives the header line and General section.
std::string BuildReportText(const TMishapModuleOptions& options, const TGeneralFacts& general,
                            TLocationResolver& resolver, const TMishapStackList& stack,
                            const std::vector<TModuleRow>& modules,
                            const std::vector<TMishapProcessInfo>& processes,
                            std::string* generalText = nullptr);

// The General values: the facts' own, the rest read from this system.
TGeneralFacts GatherGeneralFacts(const TMishapExceptionRecord& record, const TFaultFacts& facts,
                                 TLocationResolver& resolver);
// The message of item 2.6: an access violation's rewritten with its addresses, a standard
// exception's own, "Unknown error message." for any other object.
std::string ReportExceptionMessage(const TMishapExceptionRecord& record, const TFaultFacts& facts);
// The modules of the facts that are programs or libraries, by handle.
std::vector<TModuleRow> ModuleRowsOf(const TFaultFacts& facts);

// For the library's report of its own failures: where an address lies ("$address - [offset]
// module - unit - class - routine - line[offset]"), and the current thread's call stack, one
// line per located entry, the library's own code included.
std::string InternalErrorLocation(uintptr_t address);
std::string InternalErrorCallStack();

// The report of the dispatch's stage 702: uses the record's call stack (built when it has
// none) and keeps the General text in the record.
std::string BuildFullReport(TMishapExceptionRecord& record, const TFaultFacts& facts);

} // namespace faultlog
