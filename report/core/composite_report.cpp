#include "report/core/composite_report.h"

#include "report/core/export_filter.h"
#include "report/core/page.h"
#include "report/core/printer.h"
#include "report/core/report_events.h"

#include <QMetaObject>

namespace report {

namespace {

constexpr int kLastCompositeTag = 999;

// What a member report hands on to the next one.
struct RunPosition {
    int column = 0;
    int x = 0;
    int y = 0;
    int pageCount = 0;
};

} // namespace

TBkCompositeReport::TBkCompositeReport(classlib::TComponent* owner)
    : ComponentObject(owner), settings_(std::make_unique<TBriskRepPrinterSettings>()) {}

TBkCompositeReport::~TBkCompositeReport() {
    freePrinter();
}

void TBkCompositeReport::freePrinter() {
    delete printer_;
    printer_ = nullptr;
}

void TBkCompositeReport::addReports() {
    reports_.clear();
    if (OnAddReportsHandler)
        OnAddReportsHandler(this);
    InvokeBkEvent(onAddReports_, this);
}

void TBkCompositeReport::finished(QObject* sender) {
    if (OnFinishedHandler)
        OnFinishedHandler(sender);
    InvokeBkEvent(onFinished_, sender);
}

void TBkCompositeReport::applySettings(TBkPrinter& printer) {
    TBkPrinterSettings& s = printer.Settings();
    const TBriskRepPrinterSettings& rs = *settings_;
    printer.SetPrinterIndex(rs.PrinterIndex());
    if (!reports_.empty()) {
        s.PaperSize = reports_.front()->Page()->GetPaperSize();
        s.Orientation = reports_.front()->Page()->Orientation();
    }
    s.Copies = rs.Copies();
    s.OutputBin = rs.OutputBin();
    printer.FirstPage = rs.FirstPage();
    printer.LastPage = rs.LastPage();
    printer.Title = reportTitle_;
    s.UseStandardPrinter = rs.UseStandardprinter();
    s.PrintMetafile = rs.PrintMetaFile();
    s.UseCustomBinCode = rs.UseCustomBinCode();
    s.CustomBinCode = rs.CustomBinCode();
    s.UseCustomPaperCode = rs.UseCustomPaperCode();
    s.CustomPaperCode = rs.CustomPaperCode();
    s.ExtendedDuplex = rs.ExtendedDuplex();
    s.Duplex = rs.Duplex();
    s.PrintQuality = rs.PrintQuality();
    s.Collate = rs.Collate();
    s.ColorOption = rs.ColorOption();
}

void TBkCompositeReport::createComposite() {
    addReports();
    if (reports_.empty()) {
        finished(this);
        return;
    }
    TBkPrinter* printer = printer_;
    applySettings(*printer);
    printer->BeginDoc();
    TCustomBriskRep* first = reports_.front();
    first->SetUnits(TBkUnit::Native);
    RunPosition pos;
    pos.column = first->Page()->Columns();
    pos.y = BkRound(first->Page()->Length());
    generating_ = true;
    bool cancelled = false;
    for (size_t i = 0; i < reports_.size(); ++i) {
        TCustomBriskRep* r = reports_[i];
        current_ = r;
        r->SetExportFilter(nullptr);
        TBkPrinter* own = r->ReportPrinter();
        r->SetReportPrinter(printer);
        r->CurrentColumn = pos.column;
        r->CurrentY = pos.y;
        r->SetPageCount(pos.pageCount);
        const int tag = r->Tag();
        if (r->StartNewPageInComposite())
            r->CurrentY = printer->PaperLengthValue();
        if (i + 1 == reports_.size())
            r->SetTag(kLastCompositeTag);
        if (OnStartReportHandler)
            OnStartReportHandler(this, r, static_cast<int>(i));
        if (onStartReport_.Assigned())
            QMetaObject::invokeMethod(onStartReport_.Data, onStartReport_.Code.c_str(),
                                      Qt::DirectConnection, Q_ARG(QObject*, this),
                                      Q_ARG(QObject*, r), Q_ARG(int, static_cast<int>(i)));
        try {
            r->CreateReport(true);
        } catch (...) {
            r->SetTag(tag);
            r->SetReportPrinter(own);
            generating_ = false;
            current_ = nullptr;
            printer->AbortDoc();
            freePrinter();
            throw;
        }
        InvokeBkEvent(r->AfterPrint(), r);
        r->SetTag(tag);
        // The member does not own the shared printer object.
        r->SetReportPrinter(own);
        if (r->Cancelled()) {
            cancelled = true;
            break;
        }
        finished(r);
        pos.column = r->CurrentColumn;
        pos.y = r->CurrentY;
        pos.pageCount = r->PageCount();
    }
    current_ = nullptr;
    if (cancelled) {
        printer->AbortDoc();
        freePrinter();
    } else {
        printer->EndDoc();
    }
    generating_ = false;
    finished(this);
}

void TBkCompositeReport::Prepare() {
    freePrinter();
    printer_ = new TBkPrinter(nullptr);
    printer_->SetDestination(TBkPrinterDestination::bkdMetafile);
    createComposite();
    if (printer_)
        printer_->SetPagesComplete(true);
}

void TBkCompositeReport::Print() {
    TBkPrinter* kept = printer_;
    printer_ = new TBkPrinter(nullptr);
    printer_->SetDestination(TBkPrinterDestination::bkdPrinter);
    try {
        createComposite();
    } catch (...) {
        freePrinter();
        printer_ = kept;
        throw;
    }
    freePrinter();
    printer_ = kept;
}

void TBkCompositeReport::ExportToFilter(TBkExportFilter* filter) {
    if (!filter)
        return;
    TBkPrinter* kept = printer_;
    printer_ = new TBkPrinter(nullptr);
    struct Back {
        TBkCompositeReport* self;
        TBkPrinter* kept;
        ~Back() {
            self->freePrinter();
            self->printer_ = kept;
            self->generating_ = false;
            self->current_ = nullptr;
        }
    } back{this, kept};
    addReports();
    if (reports_.empty()) {
        finished(this);
        return;
    }
    TBkPrinter* printer = printer_;
    printer->SetDestination(TBkPrinterDestination::bkdPrinter);
    applySettings(*printer);
    printer->SetDestination(TBkPrinterDestination::bkdMetafile);
    printer->BeginDoc();
    printer->NewPage();
    TCustomBriskRep* first = reports_.front();
    first->SetUnits(TBkUnit::Native);
    RunPosition pos;
    pos.y = BkRound(first->Page()->Length());
    generating_ = true;
    bool cancelled = false;
    for (size_t i = 0; i < reports_.size(); ++i) {
        TCustomBriskRep* r = reports_[i];
        current_ = r;
        r->CurrentColumn = pos.column;
        r->CurrentY = pos.y;
        r->CurrentX = static_cast<int>(r->Page()->LeftMargin());
        r->SetPageCount(pos.pageCount);
        const int tag = r->Tag();
        if (r->StartNewPageInComposite())
            r->CurrentY = printer->PaperLengthValue();
        if (i + 1 == reports_.size())
            r->SetTag(kLastCompositeTag);
        if (OnStartReportHandler)
            OnStartReportHandler(this, r, static_cast<int>(i));
        struct TagBack {
            TCustomBriskRep* r;
            int tag;
            ~TagBack() { r->SetTag(tag); }
        } tagBack{r, tag};
        r->ExportComposite(filter, printer);
        InvokeBkEvent(r->AfterPrint(), r);
        if (r->Cancelled()) {
            cancelled = true;
            break;
        }
        finished(r);
        pos.column = r->CurrentColumn;
        pos.y = r->CurrentY;
        pos.pageCount = r->PageCount();
    }
    if (cancelled)
        printer->AbortDoc();
    else
        printer->EndDoc();
    generating_ = false;
    finished(this);
}

void TBkCompositeReport::CMPreviewClose() {
    if (generating_) {
        if (current_)
            current_->Cancel();
        return;
    }
    freePrinter();
}

} // namespace report
