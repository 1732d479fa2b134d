#pragma once
// The report engine as a program starts it (control classes, a printer, a fixed clock), and the
// files the project's own writers make from its reference report: the seeds of the readers of
// stored and exported reports.
#include "fuzz_target.h"

namespace kxfuzz {

void StartReportEngine();

struct ReportOutputs {
    Bytes pageFile;         // the preview's page file
    Bytes xmlDocument;      // the XML report document
    Bytes rtfExport;        // the RTF export
    Bytes definitionBinary; // a report definition: component resource file
    std::string definitionText; // the same in text form
};
const ReportOutputs& ReferenceOutputs();

} // namespace kxfuzz
