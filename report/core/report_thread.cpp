#include "report/core/report_thread.h"

#include "report/core/printer.h"
#include "report/core/report.h"

namespace report {

TBkCreateReportThread::TBkCreateReportThread(TCustomBriskRep* report)
    : report_(report), printer_(report->ReportPrinter()) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

void TBkCreateReportThread::run() {
    try {
        report_->CreateReport(false);
    } catch (...) {
        // A failed background run ends like a cancelled one; the report is available again.
    }
    if (report_->Cancelled()) {
        // The preview that showed the pages may still hold the printer object: it is freed on
        // the GUI thread, after the close that cancelled the run has been handled.
        TCustomBriskRep* report = report_;
        TBkPrinter* printer = printer_;
        QMetaObject::invokeMethod(
            report, [report, printer] { report->freePrinter(printer); }, Qt::QueuedConnection);
    }
}

} // namespace report
