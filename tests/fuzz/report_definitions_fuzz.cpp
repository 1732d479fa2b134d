// Report definitions as the report files are loaded (component resource files or their text
// form), read into a hidden form whose first report is taken and freed again.
#include "fuzz_target.h"
#include "report_setup.h"

#include "report/controls/builders/report_files.h"

namespace report_definitions_fuzz {
namespace {

void run(kxfuzz::Input input) {
    kxfuzz::StartReportEngine();
    const std::string file = kxfuzz::WriteWorkFile("definition.dfm", input);
    if (report::TBriskRep* rep = report::BkLoadReport(file))
        report::BkFreeReport(rep);
}

kxfuzz::Seeds seeds() {
    const kxfuzz::ReportOutputs& o = kxfuzz::ReferenceOutputs();
    return {{"list.dfm", o.definitionBinary}, {"list.txt", kxfuzz::ToBytes(o.definitionText)}};
}

const kxfuzz::Registration registration("report_definitions", run, seeds);
} // namespace
} // namespace report_definitions_fuzz
