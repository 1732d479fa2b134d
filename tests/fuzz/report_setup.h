#pragma once
// The report engine as a program starts it (control classes, a printer, a fixed clock), and the
// files the project's own writers make from its reference report: the seeds of the readers of
// stored and exported reports.
#include "fuzz_target.h"

#include <QObject>

namespace kxfuzz {

void StartReportEngine();

struct ReportOutputs {
    Bytes pageFile;         // the preview's page file
    Bytes xmlDocument;      // the XML report document
    Bytes rtfExport;        // the RTF export
    Bytes definitionBinary; // a report definition: component resource file
    std::string definitionText; // the same in text form
    Bytes referenceDefinition;  // the reference report's form as a component resource file
};
const ReportOutputs& ReferenceOutputs();

// Stands in for the preview window of a report run as the preview runs it (set as the report's
// OnPreview): draws the first pages of the printer object it is handed, as the preview shows
// them. A page the engine cannot read back aborts.
class PagePreview : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Show(QObject* printer);
};

} // namespace kxfuzz
