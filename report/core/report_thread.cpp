#include "report/core/report_thread.h"

#include "platform/thread_call.h"
#include "report/core/printer.h"
#include "report/core/report.h"

namespace report {

TBkCreateReportThread::TBkCreateReportThread(TCustomBriskRep* report)
    : report_(report), printer_(report->ReportPrinter()) {
    // Controls bound to the data sets live on the GUI thread.
    for (classlib::TDataSet* ds : report->FormDataSets()) {
        ds->DisableControls();
        quiet_.emplace_back(ds);
    }
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

void TBkCreateReportThread::run() {
    try {
        report_->CreateReport(false);
    } catch (...) {
        // A failed background run ends like a cancelled one; the report is available again.
    }
    platform::queueOnMainThread([sets = quiet_] {
        for (const QPointer<classlib::TDataSet>& ds : sets)
            if (ds)
                ds->EnableControls();
    });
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
