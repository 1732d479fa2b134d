/*
 * Runs two kinds of printing: a job whose descendant draws its pages on a printer made for that
 * run, and a handler that loads a page file into a printer it keeps. Both tie a TBkPrinter to a
 * TBriskRep and destroy the printer before the report. A preview call stays in a nested event loop
 * while the preview shows, which keeps the objects it uses alive.
 */
#include "report/controls/builders/print_jobs.h"

#include "classlib/printing/print_dialogs.h"
#include "report/core/nested_loop.h"
#include "report/core/page.h"
#include "report/core/printer.h"
#include "report/core/report.h"

namespace report {

namespace {

// Until the preview closes (the preview clears the flag from an event) or the program quits.
void waitWhilePreviewShows(const TBkPrinter& printer) {
    BkRunUntil([&] { return !printer.ShowingPreview(); });
}

} // namespace

TBkPrintJob::~TBkPrintJob() = default;

void TBkPrintJob::CreateOutput(TBkPrinter*) {}

void TBkPrintJob::Preview() {
    auto report = std::make_unique<TBriskRep>();
    auto printer = std::make_unique<TBkPrinter>(report.get());
    printer->SetDestination(TBkPrinterDestination::bkdMetafile);
    PrintMetafileFromPreview = true;
    // Only lent to CreateOutput through Report(); it is cleared before the local report is
    // destroyed.
    report_ = report.get();
    // The preview opens before the pages are drawn because CreateOutput records into it; waiting
    // any earlier would hold up the drawing.
    printer->Preview();
    CreateOutput(printer.get());
    waitWhilePreviewShows(*printer);
    report_ = nullptr;
}

void TBkPrintJob::Print() {
    auto report = std::make_unique<TBriskRep>();
    auto printer = std::make_unique<TBkPrinter>(report.get());
    printer->SetDestination(TBkPrinterDestination::bkdPrinter);
    report_ = report.get();
    CreateOutput(printer.get());
    report_ = nullptr;
}

TBkPHandler::TBkPHandler() : report_(std::make_unique<TBriskRep>()) {}

TBkPHandler::~TBkPHandler() {
    // printer_ is destroyed before report_, so the report must let go of it first.
    if (printer_ && report_->ReportPrinter() == printer_.get())
        report_->SetReportPrinter(nullptr);
}

TCustomBriskRep* TBkPHandler::Report() const {
    return report_.get();
}

void TBkPHandler::SetFilename(const std::string& name) {
    if (name == fileName_)
        return;
    fileName_ = name;
    // Detached before the reset, or the report would keep a pointer to a deleted printer.
    report_->SetReportPrinter(nullptr);
    printer_.reset();
    printer_ = std::make_unique<TBkPrinter>(report_.get());
    report_->SetReportPrinter(printer_.get());
    printer_->Load(QString::fromStdString(name));
}

void TBkPHandler::takeOrientation() {
    report_->Page()->SetOrientation(printer_->Orientation());
}

void TBkPHandler::Preview() {
    if (!printer_)
        return;
    takeOrientation();
    printer_->Preview();
    waitWhilePreviewShows(*printer_);
}

void TBkPHandler::Print() {
    if (!printer_)
        return;
    takeOrientation();
    printer_->Print();
}

void TBkPHandler::HandlePrintSetup() {
    classlib::TPrintDialog dialog;
    // The dialog appears even before a file is set, but then its choice is not applied.
    if (dialog.Execute() && printer_)
        printer_->SetPrinterName(classlib::Printer().Device().Name().toStdString());
}

} // namespace report
