// The report's output entry points (print, preview, background preparation, XML viewing,
// export, printer setup) and the window messages it handles.
#include "classlib/emf/metafile.h"
#include "classlib/printing/print_server.h"
#include "classlib/printing/printer.h"
#include "classlib/printing/printer_device.h"
#include "platform/app_exception.h"
#include "platform/dialogs.h"
#include "platform/thread_call.h"
#include "report/core/bands.h"
#include "report/core/composite_report.h"
#include "report/core/export_filter.h"
#include "report/core/nested_loop.h"
#include "report/core/page.h"
#include "report/core/printable.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_events.h"
#include "report/core/report_services.h"
#include "report/core/report_thread.h"

#include <QCoreApplication>
#include <QPointer>

namespace report {

namespace {

constexpr const char* exportingProgress = "Exporting Progress";

bool applicationClosing() {
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

void closeWindow(QObject* window) {
    if (window)
        QMetaObject::invokeMethod(window, "close", Qt::DirectConnection);
}

} // namespace

bool TCustomBriskRep::PrepareBkPrinter() {
    if (!available_)
        return false;
    // Making the printer object may wait for the print server, and the previous one may go
    // meanwhile (its preview closed).
    QPointer<TBkPrinter> previous = reportPrinter_;
    auto* printer = new TBkPrinter(this);
    // The program's quit ended a wait for the server meanwhile: no window opens, nothing runs.
    if (classlib::PrintServerWaitEndedByQuit()) {
        delete printer;
        return false;
    }
    reportPrinter_ = printer;
    if (previous)
        printer->SetProgressWindow(previous->ProgressWindow());
    printer->AfterPreview = [this](TBkPrinter*) { fireEvent(AfterPreview_); };
    printer->AfterPrint = [this](TBkPrinter*) { fireEvent(AfterPrint_); };
    return true;
}

void TCustomBriskRep::freePrinter(TBkPrinter* printer) {
    if (!printer)
        return;
    if (reportPrinter_ == printer)
        reportPrinter_ = nullptr;
    delete printer;
}

void TCustomBriskRep::linkPrinter(TBkPrinter* printer) {
    printer->SetReportWindow(this);
    printer->OnPrintSetup = [this] { PrinterSetup(); };
    printer->OnExport = [this](TBkExportFilter* filter) { ExportToFilter(filter); };
    printer->Title = reportTitle_;
    if (OnPreview_.Assigned()) {
        const classlib::TMethod handler = OnPreview_;
        printer->OnPreview = [handler](TBkPrinter* p) { InvokeBkEvent(handler, p); };
    }
}

void TCustomBriskRep::SetExportFilter(TBkExportFilter* filter) {
    exportFilter_ = filter;
    exporting_ = filter != nullptr;
}

void TCustomBriskRep::SetPrinterValues() {
    TBkPrinter* printer = reportPrinter_;
    if (!printer)
        return;
    TBkPrinterSettings& s = printer->Settings();
    const TBriskRepPrinterSettings& rs = *printerSettings_;
    printer->ChoosePrinter(rs.PrinterName(), rs.PrinterIndex());
    s.PaperSize = page_->GetPaperSize();
    s.Orientation = page_->Orientation();
    if (s.PaperSize == TBkPaperSize::Custom) {
        page_->SetUnits(TBkUnit::Native);
        const bool portrait = s.Orientation == TPrinterOrientation::poPortrait;
        s.PaperWidth = BkRound(portrait ? page_->Width() : page_->Length());
        s.PaperLength = BkRound(portrait ? page_->Length() : page_->Width());
    }
    s.Copies = rs.Copies();
    s.OutputBin = rs.OutputBin();
    printer->FirstPage = rs.FirstPage();
    printer->LastPage = rs.LastPage();
    s.Duplex = rs.Duplex();
    s.UseStandardPrinter = rs.UseStandardprinter();
    s.PrintMetafile = rs.PrintMetaFile();
    s.UseCustomBinCode = rs.UseCustomBinCode();
    s.CustomBinCode = rs.CustomBinCode();
    s.UseCustomPaperCode = rs.UseCustomPaperCode();
    s.CustomPaperCode = rs.CustomPaperCode();
    s.PrintQuality = rs.PrintQuality();
    s.Collate = rs.Collate();
    s.ColorOption = rs.ColorOption();
    s.ExtendedDuplex = rs.ExtendedDuplex();
    s.OnApplyPrinterSettings = nullptr;
    s.OnGetPrinterSettings = nullptr;
    const auto wrap = [printer](const classlib::TMethod& event) {
        return [event, printer](bool& handled, classlib::TDeviceMode& mode) {
            InvokeBkEvent(event, printer, &handled, &mode);
        };
    };
    if (OnApplyPrinterSettings_.Assigned())
        s.OnApplyPrinterSettings = wrap(OnApplyPrinterSettings_);
    if (OnGetPrinterSettings_.Assigned())
        s.OnGetPrinterSettings = wrap(OnGetPrinterSettings_);
}

void TCustomBriskRep::startThread() {
    reportThread_ = new TBkCreateReportThread(this);
}

void TCustomBriskRep::Print() {
    if (compositeReport_) {
        // The composite prints its members.
        if (auto* composite = dynamic_cast<TBkCompositeReport*>(compositeReport_))
            composite->Print();
        return;
    }
    if (!confirmPrintWidth())
        return;
    // The printer object of the preview this print may come from: it can go while the print
    // waits for the print server (its preview closed).
    QPointer<TBkPrinter> remembered = reportPrinter_;
    if (!PrepareBkPrinter())
        return;
    TBkPrinter* printer = reportPrinter_;
    struct Restore {
        // The report may go while the print waits for the server: its printer object with it.
        QPointer<TCustomBriskRep> r;
        TBkPrinter* printer;
        QPointer<TBkPrinter>& remembered;
        std::unique_ptr<TBkProgressFormBase> progress;
        std::optional<TPrinterOrientation> orientation;
        ~Restore() {
            progress.reset();
            if (!r)
                return;
            delete printer;
            r->reportPrinter_ = remembered;
            if (orientation)
                r->page_->SetOrientation(*orientation);
        }
    } restore{this, printer, remembered, nullptr, std::nullopt};
    if (!printer->PrintersExist()) {
        if (const std::exception_ptr error = printer->PrinterError())
            std::rethrow_exception(error);
        return;
    }
    // The printer this print goes to, as the server tells of it now: one wait. A user who
    // stopped waiting for it ended the print, which is said.
    const TBriskRepPrinterSettings& rs = *printerSettings_;
    printer->ChoosePrinter(rs.PrinterName(), rs.PrinterIndex());
    printer->AskPrinterForPrint();
    if (!restore.r || BkPrintEndedByQuit(printer))
        return;
    // A printer gone, a server silent, no default, a wait stopped: said before anything is
    // asked about paper.
    if (printer->VclPrinter())
        printer->VclPrinter()->CheckPrintable();
    // The printer and paper this print goes to, asked about before anything is made.
    SetPrinterValues();
    if (!BkConfirmPrinterPaper(printer->Settings()))
        return;
    printer->SetDestination(TBkPrinterDestination::bkdPrinter);
    if (showProgress_)
        if ((restore.progress = BkCreateProgressForm(printer))) {
            restore.progress->Show();
            printer->SetProgressWindow(restore.progress->Window());
        }
    // The orientation of the setup lays this print out; the report keeps its own. The choice
    // lasts until a print is handed over.
    if (printOrientation_ && *printOrientation_ != page_->Orientation()) {
        restore.orientation = page_->Orientation();
        page_->SetOrientation(*printOrientation_);
    }
    try {
        CreateReport(false);
    } catch (const classlib::EPrintCancelled&) {
        // The user chose no file to print into: nothing to say.
        return;
    }
    const classlib::TPrinter* device = printer->VclPrinter();
    if (!cancelled_ && printer->Status() == TBkPrinterStatus::mpFinished && device &&
        !device->Aborted())
        printOrientation_.reset();
}

// How far right the report draws (0.1 mm from the paper's left edge): its bands' printables
// from the left margin, the page's own where they stand.
long double TCustomBriskRep::ContentRight() const {
    long double right = 0;
    const long double margin = page_->Native(TBkPage::ixLeftMargin);
    for (TBkControl* c : Controls()) {
        if (auto* p = dynamic_cast<TBkPrintable*>(c)) {
            right = std::max(right, p->Size()->Native(TBkPrintableSize::ixLeft) +
                                        p->Size()->Native(TBkPrintableSize::ixWidth));
        } else if (auto* band = dynamic_cast<TBkCustomBand*>(c); band && band->Enabled()) {
            for (TBkControl* inner : band->Controls())
                if (auto* p = dynamic_cast<TBkPrintable*>(inner))
                    right = std::max(right, margin + p->Size()->Native(TBkPrintableSize::ixLeft) +
                                                p->Size()->Native(TBkPrintableSize::ixWidth));
        }
    }
    return right;
}

// A report laid out wider than the paper it is printed on loses its right part: the user hears
// of it before anything is printed and decides. Columns take the page's width and are not
// measured.
bool TCustomBriskRep::confirmPrintWidth() {
    if (page_->Columns() > 1)
        return true;
    const bool turned = printOrientation_ && *printOrientation_ != page_->Orientation();
    const long double paper = page_->Native(turned ? TBkPage::ixLength : TBkPage::ixWidth);
    const long double right = ContentRight();
    // Half a millimetre is rounding, not a lost column.
    if (paper <= 0 || right <= paper + 5)
        return true;
    const TPrinterOrientation orientation = turned ? *printOrientation_ : page_->Orientation();
    const QString text =
        QCoreApplication::translate(
            "TCustomBriskRep",
            "The report is %1 mm wide; the paper in %2 is %3 mm wide. What lies beyond the "
            "paper's right edge is not printed.\n\nPrint all the same?")
            .arg(static_cast<double>(right / 10), 0, 'f', 0)
            .arg(orientation == TPrinterOrientation::poLandscape
                     ? QCoreApplication::translate("TCustomBriskRep", "landscape")
                     : QCoreApplication::translate("TCustomBriskRep", "portrait"))
            .arg(static_cast<double>(paper / 10), 0, 'f', 0);
    return platform::MessageBox(text, QCoreApplication::translate("TCustomBriskRep", "Print"),
                                platform::MB_YESNO | platform::MB_ICONWARNING) == platform::IDYES;
}

void TCustomBriskRep::PrintBackground() {
    TBkPrinter* remembered = reportPrinter_;
    if (!PrepareBkPrinter())
        return;
    TBkPrinter* printer = reportPrinter_;
    if (!printer->PrintersExist()) {
        const std::exception_ptr error = printer->PrinterError();
        delete printer;
        reportPrinter_ = remembered;
        if (error)
            std::rethrow_exception(error);
        return;
    }
    printer->SetDestination(TBkPrinterDestination::bkdPrinter);
    startThread();
}

void TCustomBriskRep::Prepare() {
    TBkPrinter* previous = reportPrinter_;
    if (PrepareBkPrinter() && !reportPrinter_->ShowingPreview()) {
        // The pages of an earlier preparation no preview shows would be lost otherwise.
        if (previous && !previous->ShowingPreview())
            delete previous;
        TBkPrinter* printer = reportPrinter_;
        printer->SetDestination(TBkPrinterDestination::bkdMetafile);
        linkPrinter(printer);
        CreateReport(false);
        printer->SetPagesComplete(true);
    }
    fireEvent(AfterPrepare_);
}

void TCustomBriskRep::Preview() {
    if (createInBGThread_) {
        PreviewIt(false);
        return;
    }
    TBkPrinter* previous = reportPrinter_;
    if (!PrepareBkPrinter() || reportPrinter_->ShowingPreview())
        return;
    if (previous && !previous->ShowingPreview())
        delete previous;
    QPointer<TBkPrinter> printer = reportPrinter_;
    printer->SetDestination(TBkPrinterDestination::bkdMetafile);
    linkPrinter(printer);
    SetPrinterValues();
    printer->Preview();
    try {
        CreateReport(false);
    } catch (...) {
        if (printer) {
            closeWindow(printer->PreviewWindow());
            freePrinter(printer);
        }
        reportPrinter_ = nullptr;
        return;
    }
    if (!printer)
        return;
    printer->SetPagesComplete(true);
    fireEvent(AfterPreview_);
    if (cancelled_) {
        freePrinter(printer);
        return;
    }
    // Until the preview closes; the report itself may go meanwhile (its form freed).
    QPointer<TCustomBriskRep> self(this);
    BkRunUntil(
        [&] { return !self || !printer || !printer->ShowingPreview() || applicationClosing(); });
}

void TCustomBriskRep::PreviewModal() {
    if (createInBGThread_) {
        PreviewIt(true);
        return;
    }
    TBkPrinter* previous = reportPrinter_;
    if (!PrepareBkPrinter() || reportPrinter_->ShowingPreview())
        return;
    if (previous && !previous->ShowingPreview())
        delete previous;
    TBkPrinter* printer = reportPrinter_;
    printer->SetDestination(TBkPrinterDestination::bkdMetafile);
    linkPrinter(printer);
    SetPrinterValues();
    try {
        CreateReport(false);
    } catch (...) {
        freePrinter(printer);
        throw;
    }
    printer->SetPagesComplete(true);
    fireEvent(AfterPreview_);
    if (cancelled_)
        freePrinter(printer);
    else
        printer->PreviewModal();
}

void TCustomBriskRep::PreviewIt(bool modal) {
    TBkPrinter* previous = reportPrinter_;
    if (!PrepareBkPrinter() || reportPrinter_->ShowingPreview())
        return;
    if (previous && !previous->ShowingPreview())
        delete previous;
    TBkPrinter* printer = reportPrinter_;
    printer->SetDestination(TBkPrinterDestination::bkdMetafile);
    linkPrinter(printer);
    if (modal) {
        try {
            startThread();
        } catch (...) {
            freePrinter(printer);
            return;
        }
        printer->PreviewModal();
        return;
    }
    // The preview opens first, so that it hears of every page the thread adds.
    printer->Preview();
    try {
        startThread();
    } catch (...) {
        closeWindow(printer->PreviewWindow());
        freePrinter(printer);
    }
}

void TCustomBriskRep::PreviewXML() {
    std::unique_ptr<TBkXDocumentBase> document = BkCreateXDocument(this);
    if (!document)
        return;
    TBkXViewerOptions& o = document->Options;
    o.ShowThumbs = prevShowThumbs_;
    o.ShowSearch = prevShowSearch_;
    o.ShowToolbar = o.ShowPrintButtons = o.ShowSaveButton = o.ShowLoadButton = true;
    o.Width = GetPreviewWidth();
    o.Height = GetPreviewHeight();
    o.Top = 1;
    o.Left = 1;
    o.Zoom = Zoom();
    o.ZoomState = prevInitialZoom_;
    o.WindowState = TWindowState::wsNormal;
    document->ViewReport(this);
}

// The report runs into a printer object of its own. A writer of recorded pages gets that object
// and saves its pages at the end (a place that takes no file fails before the run, a cancelled
// run writes nothing); any other writer takes what the printables hand it during the run.
void TCustomBriskRep::ExportToFilter(TBkExportFilter* filter) {
    // A run going on this report keeps its printer object and flags.
    if (!available_ || !filter)
        return;
    const bool recordedPages = filter->SavesRecordedPages();
    filter->SetOwner(this);
    filter->SetPrinter(reportPrinter_);
    TBkPrinter* remembered = reportPrinter_;
    auto* printer = new TBkPrinter(this);
    std::unique_ptr<TBkProgressFormBase> progress;
    struct Restore {
        TCustomBriskRep* r;
        TBkPrinter* printer;
        TBkPrinter* remembered;
        std::unique_ptr<TBkProgressFormBase>& progress;
        ~Restore() {
            delete printer;
            progress.reset();
            r->SetExportFilter(nullptr);
            r->printToCanvas_ = true;
            r->reportPrinter_ = remembered;
        }
    } restore{this, printer, remembered, progress};
    if (recordedPages) {
        filter->SetPrinter(printer);
        filter->Start(BkRound(page_->Native(TBkPage::ixWidth)),
                      BkRound(page_->Native(TBkPage::ixLength)), &Font());
    } else {
        SetExportFilter(filter);
        printToCanvas_ = false;
        // Its one page never ends: what is drawn on it would grow with every row.
        if (filter->GetStreaming())
            printer->SetDrawingKept(false);
    }
    reportPrinter_ = printer;
    if (showProgress_)
        if ((progress = BkCreateProgressForm(printer))) {
            progress->SetCaption(exportingProgress);
            progress->Show();
            printer->SetProgressWindow(progress->Window());
        }
    CreateReport(false);
    if (recordedPages) {
        if (cancelled_)
            filter->Abandon();
        else
            filter->Finish();
    }
}

void TCustomBriskRep::ExportComposite(TBkExportFilter* filter, TBkPrinter* printer) {
    if (!available_ || !filter || !printer)
        return;
    SetExportFilter(filter);
    filter->SetOwner(this);
    filter->SetPrinter(reportPrinter_);
    printToCanvas_ = false;
    TBkPrinter* remembered = reportPrinter_;
    reportPrinter_ = printer;
    std::unique_ptr<TBkProgressFormBase> progress = BkCreateProgressForm(printer);
    if (progress) {
        progress->SetCaption(exportingProgress);
        if (showProgress_)
            progress->Show();
        printer->SetProgressWindow(progress->Window());
    }
    struct Restore {
        TCustomBriskRep* r;
        TBkPrinter* printer;
        TBkPrinter* remembered;
        std::unique_ptr<TBkProgressFormBase>& progress;
        ~Restore() {
            progress.reset();
            printer->SetProgressWindow(nullptr);
            r->printToCanvas_ = true;
            r->reportPrinter_ = remembered;
        }
    } restore{this, printer, remembered, progress};
    CreateReport(true);
}

void TCustomBriskRep::PrinterSetup() {
    std::unique_ptr<TBkPrintDialogBase> dialog = BkCreatePrintDialog();
    if (!dialog) {
        SetTag(1);
        return;
    }
    dialog->PrinterIndex = printerSettings_->PrinterIndex();
    dialog->PrinterName = printerSettings_->PrinterName();
    CompositePrinterIndex = -999;
    dialog->MinPage = 0;
    dialog->MaxPage = 9999;
    if (reportPrinter_ && reportPrinter_->Status() == TBkPrinterStatus::mpFinished) {
        dialog->MinPage = 1;
        dialog->MaxPage = reportPrinter_->PageCount();
        dialog->FromPage = 1;
        dialog->ToPage = reportPrinter_->PageCount();
    }
    // The setup shows what Print will print: the page range and the orientation still chosen.
    const int firstPage = printerSettings_->FirstPage();
    const int lastPage = printerSettings_->LastPage();
    if (firstPage > 0 || lastPage > 0) {
        dialog->PrintRange = TBkPrintRange::PageNums;
        dialog->FromPage = std::max(1, firstPage);
        dialog->ToPage = lastPage > 0 ? lastPage : std::max(dialog->FromPage, dialog->MaxPage);
    }
    dialog->PageNumbersEnabled = true;
    dialog->WarningEnabled = true;
    dialog->Orientation = printOrientation_.value_or(page_->Orientation());
    dialog->Copies = printerSettings_->Copies();
    QPointer<TCustomBriskRep> self(this);
    const bool accepted = dialog->Execute();
    if (!self)
        return;
    if (!accepted) {
        SetTag(1);
        return;
    }
    // A range chosen here belongs to the preview it was chosen in: its close gives the report
    // its own range back.
    if (!rangeBeforeSetup_)
        rangeBeforeSetup_ = {firstPage, lastPage};
    setupRangeOwner_ = reportPrinter_;
    printerSettings_->SetCopies(dialog->Copies);
    printerSettings_->SetPrinterIndex(dialog->PrinterIndex);
    printerSettings_->SetPrinterName(dialog->PrinterName);
    // The orientation is for the print the setup was opened for: the report keeps its own.
    printOrientation_ = dialog->Orientation;
    TBriskRepPrinterSettings& d = *dialogSettings_;
    d.SetCustomBinCode(dialog->OutputBin);
    d.SetExtendedDuplex(dialog->DuplexCode);
    d.SetPrintQuality(dialog->PrintQuality);
    d.SetCollate(dialog->Collate);
    d.SetColorOption(dialog->ColorOption);
    d.SetCopies(dialog->Copies);
    d.SetOrientation(dialog->Orientation);
    d.SetFirstPage(dialog->FromPage);
    d.SetLastPage(dialog->ToPage);
    d.SetPrinterIndex(dialog->PrinterIndex);
    d.SetPrinterName(dialog->PrinterName);
    d.SetDuplex(dialog->Duplex);
    d.SetCustomPaperCode(dialog->PaperSize);
    int bin = dialog->OutputBin;
    if (bin >= 256)
        bin -= 256;
    d.SetOutputBin(printerSettings_->OutputBin());
    for (int i = 0; i < 14; ++i)
        if (BkBinCode(static_cast<TBkBin>(i)) == bin) {
            d.SetOutputBin(static_cast<TBkBin>(i));
            break;
        }
    if (dialog->PrintRange == TBkPrintRange::PageNums) {
        printerSettings_->SetFirstPage(dialog->FromPage);
        printerSettings_->SetLastPage(dialog->ToPage);
    } else {
        printerSettings_->SetFirstPage(0);
        printerSettings_->SetLastPage(0);
    }
    SetTag(0);
}

void TCustomBriskRep::Cancel() {
    if (available_)
        return;
    cancelled_ = true;
    if (reportPrinter_)
        reportPrinter_->Cancel();
}

void TCustomBriskRep::WndProc(classlib::TMessage& message) {
    switch (message.Msg) {
    case TCM_BkPageAvailable:
        if (message.WParam == 1 && reportPrinter_) {
            designPreviewPage_ = reportPrinter_->GetPage(1);
            Redraw();
        }
        return;
    case TCM_BkPrint:
        // A posted request has no caller to hear of a failure: the user is told.
        platform::RunGuarded([this] { Print(); });
        return;
    case TCM_BkPreviewClose: {
        if (!available_) {
            Cancel();
            return;
        }
        printOrientation_.reset();
        // Only the printer object whose preview closed goes.
        auto* closed = reinterpret_cast<TBkPrinter*>(message.LParam);
        if (setupRangeOwner_ == closed || !setupRangeOwner_) {
            if (rangeBeforeSetup_) {
                printerSettings_->SetFirstPage(rangeBeforeSetup_->first);
                printerSettings_->SetLastPage(rangeBeforeSetup_->second);
            }
            rangeBeforeSetup_.reset();
            setupRangeOwner_ = nullptr;
        }
        if (reportPrinter_ && (!closed || closed == reportPrinter_)) {
            TBkPrinter* printer = reportPrinter_;
            reportPrinter_ = nullptr;
            delete printer;
        }
        return;
    }
    case TCM_BkPreview:
        Preview();
        return;
    default:
        TBkBasePanel::WndProc(message);
    }
}

} // namespace report
