/*
 * Runs a list of reports in turn on one printer object, so that they come out as one document.
 * Prepare, Print, Preview and ExportToFilter put a new printer object in printer_ for the run, and
 * column, position and page count pass from each report to the next. Prepare drops the earlier
 * printer object; the other three set it aside and put it back. The sink turns window messages
 * into calls of the composite, and generating_ with current_ tells a close message whether to
 * cancel a report or free the printer object.
 */
#include "report/core/composite_report.h"

#include "platform/app_exception.h"
#include "platform/window_message.h"
#include "report/core/export_filter.h"
#include "report/core/nested_loop.h"
#include "report/core/page.h"
#include "report/core/printer.h"
#include "report/core/report_events.h"
#include "report/core/report_services.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace report {

namespace {

// The last report carries this tag while it runs. Its own tag is put back afterwards, also when
// the report throws.
constexpr int kLastCompositeTag = 999;

// What a member report hands on to the next one.
struct RunPosition {
    int column = 0;
    int x = 0;
    int y = 0;
    int pageCount = 0;
};

// Also true without an application object: Preview must not go on waiting for its window once the
// event loop has gone.
bool compositeAppClosing() {
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

} // namespace

TBkCompositeWinControl::TBkCompositeWinControl(TBkCompositeReport* composite)
    : composite_(composite) {}

// If the sink goes first, the composite forgets it and so does not delete it a second time.
TBkCompositeWinControl::~TBkCompositeWinControl() {
    if (composite_ && composite_->sink_ == this)
        composite_->sink_ = nullptr;
}

bool TBkCompositeWinControl::event(QEvent* e) {
    auto* m = platform::asWindowMessage(e);
    if (!m)
        return QObject::event(e);
    // The composite cuts this link when it is destroyed; a message that arrives then is taken
    // without effect.
    if (!composite_)
        return true;
    switch (m->Msg) {
    case TCM_BkPrint:
        // A posted request has no caller to hear of a failure: the user is told.
        platform::RunGuarded([this] { composite_->CMPrint(); });
        break;
    case TCM_BkPreviewClose:
        composite_->CMPreviewClose();
        break;
    case TCM_BkPreview:
        composite_->CMPreview();
        break;
    default:
        break;
    }
    return true;
}

// The sink gets no QObject parent, so the destructor below has to delete it.
TBkCompositeReport::TBkCompositeReport(classlib::TComponent* owner)
    : ComponentObject(owner), settings_(std::make_unique<TBriskRepPrinterSettings>()),
      sink_(new TBkCompositeWinControl(this)) {}

TBkCompositeReport::~TBkCompositeReport() {
    if (sink_) {
        // Cleared before the delete, so that the sink's destructor does not write back into the
        // composite being destroyed.
        sink_->composite_ = nullptr;
        delete sink_;
    }
    freePrinter();
}

// Does nothing harmful without a printer object, as deleting null has no effect. The pointer has
// to become null, because that is how the callers of createComposite see that a run was cancelled.
void TBkCompositeReport::freePrinter() {
    delete printer_;
    printer_ = nullptr;
}

// The list is rebuilt for each run: it is emptied here, and the handlers only have to append. The
// code handler comes first and the streamed event second, and both may add to the same list.
void TBkCompositeReport::addReports() {
    reports_.clear();
    if (OnAddReportsHandler)
        OnAddReportsHandler(this);
    InvokeBkEvent(onAddReports_, this);
}

// Called with each report that ran to its end and, last, with the composite itself, also after an
// empty or cancelled run. A handler tells the two apart by the sender.
void TBkCompositeReport::finished(QObject* sender) {
    if (OnFinishedHandler)
        OnFinishedHandler(sender);
    InvokeBkEvent(onFinished_, sender);
}

void TBkCompositeReport::applySettings(TBkPrinter& printer) {
    TBkPrinterSettings& s = printer.Settings();
    const TBriskRepPrinterSettings& rs = *settings_;
    printer.ChoosePrinter(rs.PrinterName(), rs.PrinterIndex());
    // One document has one paper setup, taken from the first report; the other values come from
    // the composite's own settings.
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
    // An empty list ends the run before a document is opened.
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
    // The run starts in the last column with the position at the full page length, as if the page
    // before were full. No space is left there, so the first report begins on a new page.
    pos.column = first->Page()->Columns();
    pos.y = BkRound(first->Page()->Length());
    // From here a close message cancels the running report instead of freeing the printer object
    // that the loop still uses.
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
        // Read before the start handlers are called, so a tag they set lasts only for this run.
        const int tag = r->Tag();
        // A position at the end of the paper leaves no space, so the report opens a new page
        // instead of going on below the one before it.
        if (r->StartNewPageInComposite())
            r->CurrentY = printer->PaperLengthValue();
        // Set before the start handlers, which therefore already see it. Of three reports the one
        // with i = 2 gets it.
        if (i + 1 == reports_.size())
            r->SetTag(kLastCompositeTag);
        if (OnStartReportHandler)
            OnStartReportHandler(this, r, static_cast<int>(i));
        // The direct connection lets the handler run to its end before the report starts, so it
        // can still change the report.
        if (onStartReport_.Assigned())
            QMetaObject::invokeMethod(onStartReport_.Data, onStartReport_.Code.c_str(),
                                      Qt::DirectConnection, Q_ARG(QObject*, this),
                                      Q_ARG(QObject*, r), Q_ARG(int, static_cast<int>(i)));
        try {
            r->CreateReport(true);
        } catch (...) {
            // The report gets its own tag and printer object back first; otherwise it would keep a
            // pointer to the shared object freed below.
            r->SetTag(tag);
            r->SetReportPrinter(own);
            // Must be cleared before the window is closed: the close message then takes the
            // freeing branch of CMPreviewClose and not the cancelling one. The freePrinter call
            // below finds null in that case.
            generating_ = false;
            current_ = nullptr;
            printer->AbortDoc();
            // A preview showing the run closes first; its close message may free the printer.
            if (QObject* window = printer->PreviewWindow())
                QMetaObject::invokeMethod(window, "close", Qt::DirectConnection);
            freePrinter();
            throw;
        }
        // The handler still finds the shared printer object and the tag of the run in the report.
        InvokeBkEvent(r->AfterPrint(), r);
        r->SetTag(tag);
        // The member does not own the shared printer object.
        r->SetReportPrinter(own);
        // One cancelled report ends the whole document: the reports after it do not run, and it is
        // not announced as finished.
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
    // Freeing the printer object here leaves printer_ null, which the callers test before they use
    // the pages.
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
    // After a cancelled run there is no printer object left to mark.
    if (printer_)
        printer_->SetPagesComplete(true);
}

// Prints on a printer object of its own. The one in kept, such as that of an open preview whose
// print request led here, comes back on each of the three ways out: printer error, exception and
// normal end.
void TBkCompositeReport::Print() {
    TBkPrinter* kept = printer_;
    printer_ = new TBkPrinter(nullptr);
    printer_->SetDestination(TBkPrinterDestination::bkdPrinter);
    // The error is held by value, because the printer object it came from is freed before it is
    // thrown on.
    if (const std::exception_ptr error = printer_->PrinterError()) {
        freePrinter();
        printer_ = kept;
        std::rethrow_exception(error);
    }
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

// Filters work in two ways. One kind saves recorded pages, so the reports run through
// createComposite and the filter finishes afterwards; the other is handed to each report in turn,
// in a loop like that of createComposite.
void TBkCompositeReport::ExportToFilter(TBkExportFilter* filter) {
    if (!filter)
        return;
    TBkPrinter* kept = printer_;
    printer_ = new TBkPrinter(nullptr);
    // Puts the composite back on every way out, exceptions included. The export's printer object
    // is freed before kept is restored, or the kept one would be deleted instead. The two run
    // marks are reset here because the loop below has no catch of its own.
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
    if (filter->SavesRecordedPages()) {
        // The reports run as for a preview; the writer saves the pages they recorded.
        printer_->SetDestination(TBkPrinterDestination::bkdMetafile);
        filter->SetOwner(this);
        filter->SetPrinter(printer_);
        filter->Start(printer_->PaperWidthValue(), printer_->PaperLengthValue(), nullptr);
        createComposite();
        // A cancelled run frees its printer object: nothing is written then.
        if (printer_ && printer_->Status() == TBkPrinterStatus::mpFinished)
            filter->Finish();
        else if (filter->Active())
            filter->Abandon();
        return;
    }
    addReports();
    if (reports_.empty()) {
        finished(this);
        return;
    }
    TBkPrinter* printer = printer_;
    // The settings are applied while the destination is the printer. It changes to a metafile
    // before BeginDoc, so the document is recorded and not printed.
    printer->SetDestination(TBkPrinterDestination::bkdPrinter);
    applySettings(*printer);
    printer->SetDestination(TBkPrinterDestination::bkdMetafile);
    printer->BeginDoc();
    // The first page is opened explicitly here, a call that createComposite does not make.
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
        // Gives the tag back at the end of each pass, also on the break and when ExportComposite
        // or a handler after it throws.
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
    if (cancelled) {
        printer->AbortDoc();
        // A report before the last one was cancelled: the document is not finished, and what
        // it has so far is dropped.
        if (filter->Active())
            filter->Abandon();
    } else {
        printer->EndDoc();
    }
    generating_ = false;
    finished(this);
}

// Page form and preview options come from the first report, the page range from the composite's
// settings. The result has no owner, so the caller's unique_ptr decides how long it lives.
std::unique_ptr<TBriskRep> TBkCompositeReport::makePreviewReport(TCustomBriskRep* first) {
    auto rep = std::make_unique<TBriskRep>(nullptr);
    TBkPage* page = first->Page();
    rep->Page()->SetOrientation(page->Orientation());
    rep->Page()->SetPaperSize(page->GetPaperSize());
    rep->SetPreviewWidth(first->GetPreviewWidth());
    rep->SetPreviewHeight(first->GetPreviewHeight());
    rep->PrinterSettings()->SetFirstPage(settings_->FirstPage());
    rep->PrinterSettings()->SetLastPage(settings_->LastPage());
    rep->SetPrevFormStyle(first->PrevFormStyle());
    rep->SetPreviewInitialState(first->PreviewInitialState());
    rep->SetPrevInitialZoom(first->PrevInitialZoom());
    rep->SetPrevShowThumbs(first->PrevShowThumbs());
    rep->SetPrevShowSearch(first->PrevShowSearch());
    rep->SetPreviewLeft(first->PreviewLeft());
    rep->SetPreviewTop(first->PreviewTop());
    // The window shows the document's title; the first report's when the composite has none.
    rep->SetReportTitle(reportTitle_.empty() ? first->ReportTitle() : reportTitle_);
    rep->SetCompositeReport(this);
    return rep;
}

void TBkCompositeReport::Preview() {
    TBkPrinter* kept = printer_;
    // The list is needed here for the first report's page and preview options. createComposite
    // empties it and calls the handlers again, so they run twice for one preview.
    addReports();
    if (reports_.empty()) {
        finished(this);
        return;
    }
    TCustomBriskRep* first = reports_.front();
    // Declared before back, as locals go in reverse order: the printer object is freed while the
    // report it was made with still exists.
    const std::unique_ptr<TBriskRep> shown = makePreviewReport(first);
    auto* printer = new TBkPrinter(shown.get());
    printer->SetDestination(TBkPrinterDestination::bkdMetafile);
    printer->SetOrientation(first->Page()->Orientation());
    printer->Title = reportTitle_;
    printer->FirstPage = settings_->FirstPage();
    printer->LastPage = settings_->LastPage();
    settings_->SetOrientation(first->Page()->Orientation());
    settings_->SetPaperSize(first->Page()->GetPaperSize());
    settings_->SetTitle(reportTitle_);
    printer->OnPrintSetup = [this] { PrinterSetup(); };
    printer->SetReportWindow(sink_);
    if (first->OnPreview().Assigned()) {
        const classlib::TMethod handler = first->OnPreview();
        printer->OnPreview = [handler](TBkPrinter* p) { InvokeBkEvent(handler, p); };
    }
    // An export from the preview runs the reports again on another printer object; the one behind
    // the window is set aside meanwhile.
    printer->OnExport = [this](TBkExportFilter* filter) { ExportToFilter(filter); };
    printer_ = printer;
    // The composite may go while its preview shows (its owner freed): nothing is touched then.
    QPointer<TBkCompositeReport> alive(this);
    struct Back {
        QPointer<TBkCompositeReport>& self;
        TBkPrinter* kept;
        ~Back() {
            if (!self)
                return;
            self->freePrinter();
            self->printer_ = kept;
        }
    } back{alive, kept};
    printer->Preview();
    createComposite();
    if (printer_)
        printer_->SetPagesComplete(true);
    // Waits until the composite has gone, its printer object was freed by the close message, the
    // window no longer shows, or the application ends. The test of alive must come first, since
    // printer_ is a member of the composite.
    BkRunUntil([&] {
        return !alive || !printer_ || !printer_->ShowingPreview() || compositeAppClosing();
    });
}

void TBkCompositeReport::PrinterSetup() {
    std::unique_ptr<TBkPrintDialogBase> dialog = BkCreatePrintDialog();
    // Without a dialog the result is the same as a cancelled one, and the settings stay untouched.
    if (!dialog) {
        SetTag(1);
        return;
    }
    TBriskRepPrinterSettings& s = *settings_;
    dialog->PrinterIndex = -1; // the default printer, read afresh
    dialog->MinPage = 0;
    dialog->MaxPage = 9999;
    // A finished document limits the choice to its own pages: with 12 pages the dialog offers 1 to
    // 12 instead of 0 to 9999.
    if (printer_ && printer_->Status() == TBkPrinterStatus::mpFinished) {
        dialog->MinPage = 1;
        dialog->MaxPage = printer_->PageCount();
        dialog->FromPage = 1;
        dialog->ToPage = printer_->PageCount();
    }
    dialog->PageNumbersEnabled = true;
    dialog->WarningEnabled = true;
    dialog->Copies = s.Copies();
    if (!dialog->Execute()) {
        SetTag(1);
        return;
    }
    s.SetCopies(dialog->Copies);
    s.SetPrinterIndex(dialog->PrinterIndex);
    s.SetPrinterName(dialog->PrinterName);
    s.SetCustomBinCode(dialog->OutputBin);
    s.SetExtendedDuplex(dialog->DuplexCode);
    // Codes from 256 up are lowered by 256 before the search, so 260 is looked up as 4; the custom
    // bin code above keeps the full value. When none of the 14 bins matches, OutputBin stays as it
    // was.
    int bin = dialog->OutputBin;
    if (bin >= 256)
        bin -= 256;
    for (int i = 0; i < 14; ++i)
        if (BkBinCode(static_cast<TBkBin>(i)) == bin) {
            s.SetOutputBin(static_cast<TBkBin>(i));
            break;
        }
    CompositePrinterIndex = dialog->PrinterIndex;
    if (dialog->PrintRange == TBkPrintRange::PageNums) {
        s.SetFirstPage(dialog->FromPage);
        s.SetLastPage(dialog->ToPage);
    } else {
        // Clears a page range left by an earlier dialog.
        s.SetFirstPage(0);
        s.SetLastPage(0);
    }
    SetTag(0);
}

void TBkCompositeReport::CMPreviewClose() {
    if (generating_) {
        // Only the report is cancelled here. The loop that runs it sees Cancelled once the report
        // returns, and drops the document itself.
        if (current_)
            current_->Cancel();
        return;
    }
    freePrinter();
}

} // namespace report
