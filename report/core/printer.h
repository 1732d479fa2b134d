#pragma once
// The output device of a report run. Bands and printables draw on its canvas through its
// coordinate conversions (0.1 mm to device units, rounded half to even); each page becomes an
// enhanced metafile kept in memory (destination bkdMetafile) or a page of a print job
// (bkdPrinter). It tells an attached window of progress and of pages that became available by
// posted messages (0x400, 0x401).
#include "classlib/component/component.h"
#include "classlib/emf/metafile.h"
#include "report/core/report_types.h"

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace classlib {
class TCanvas;
class TMetafileCanvas;
class TPrinter;
} // namespace classlib

namespace report {

class TCustomBriskRep;
class TBkExportFilter;

// Windows codes of the paper sizes and bins.
int BkPaperCode(TBkPaperSize size);
int BkBinCode(TBkBin bin);
// The printer index last chosen in a composite report's setup dialog.
extern int CompositePrinterIndex;
// The paper size of the default printer; A4 when there is none.
TBkPaperSize DefaultPrinterPaperSize();

// The finished pages of a run, in memory; appended on the run's thread while the preview reads
// them on the GUI thread.
class TBkPageList {
public:
    void AddPage(const classlib::TMetafile& page);
    int Count() const;
    // Null outside 1..Count.
    std::unique_ptr<classlib::TMetafile> GetPage(int number) const;
    void Clear();
    // The stored pages are complete.
    void Finish();
    bool Finished() const;
    bool Compression = false;

private:
    mutable std::mutex lock_;
    std::vector<std::vector<uint8_t>> pages_;
    bool finished_ = false;
};

// The settings of one printer as the engine sees them.
struct TPrinterSettings {
    int Copies = 1;
    bool Duplex = false;
    int ExtendedDuplex = 0;
    TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;
    TBkBin OutputBin = TBkBin::First;
    TBkPaperSize PaperSize = TBkPaperSize::A4;
    int PaperWidth = 0; // 0.1 mm
    int PaperLength = 0;
    int LeftOffset = 0; // unprintable margins, 0.1 mm
    int TopOffset = 0;
    int PixelsPerInchX = 0;
    int PixelsPerInchY = 0;
    int PrintQuality = 0;
    int Collate = 0;
    int ColorOption = 0;
    bool UseStandardPrinter = false;
    bool PrintMetafile = false;
    bool UseCustomBinCode = false;
    int CustomBinCode = 0;
    bool UseCustomPaperCode = false;
    int CustomPaperCode = 0;
    bool UseExtendedDuplex = false;
    int MemoryLimit = 250000;
    std::string Title;
    // The report's OnGetPrinterSettings and OnApplyPrinterSettings.
    classlib::TMethod OnGetPrinterSettings;
    classlib::TMethod OnApplyPrinterSettings;

    // Paper width and length in 0.1 mm: the metrics of a named size, else the stored values.
    int PaperWidthValue() const;
    int PaperLengthValue() const;
};

class TBkPrinter : public classlib::PersistentObject {
    Q_OBJECT
public:
    // `parent`: the report (or composite report) the printer object works for, or null.
    explicit TBkPrinter(QObject* parent);
    ~TBkPrinter() override;

    // ---- coordinates (arguments in 0.1 mm) --------------------------------------------------
    int XPos(long double x) const;
    int YPos(long double y) const;
    int XSize(long double x) const;
    int YSize(long double y) const;
    long double XFactor() const { return xFactor_; }
    long double YFactor() const { return yFactor_; }
    long double LeftWaste() const { return leftWaste_; }
    long double TopWaste() const { return topWaste_; }

    // Paper of the run in 0.1 mm, width and length swapped in landscape.
    int PaperWidthValue() const;
    int PaperLengthValue() const;

    // ---- document ---------------------------------------------------------------------------
    TBkPrinterDestination Destination() const { return destination_; }
    void SetDestination(TBkPrinterDestination d) { destination_ = d; }
    TBkPrinterStatus Status() const { return status_; }
    // EBkError "BkPrinter not ready" unless ready.
    void BeginDoc();
    // EBkError "Illegal call to NewPage" outside a run.
    void NewPage();
    void EndDoc();
    void AbortDoc();
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    // The canvas of the current page (null before the first page).
    classlib::TCanvas* Canvas() const { return canvas_; }
    int PageNumber() const { return pageNumber_; }
    int PageCount() const { return pageCount_; }
    // The metafile of page `number` (the caller's), or null unless busy or finished and in range.
    std::unique_ptr<classlib::TMetafile> GetPage(int number) const;
    int AvailablePages() const { return availablePages_; }
    void SetAvailablePages(int count);
    int Progress() const { return progress_; }
    void SetProgress(int percent);
    bool Compression() const { return pages_.Compression; }
    void SetCompression(bool v) { pages_.Compression = v; }
    bool PagesComplete() const { return pagesComplete_; }
    void SetPagesComplete(bool v) { pagesComplete_ = v; }
    bool PrintersExist() const { return printersExist_; }

    // ---- settings -----------------------------------------------------------------------------
    TPrinterSettings& Settings() { return settings_; }
    const TPrinterSettings& Settings() const { return settings_; }
    int PrinterIndex() const;
    void SetPrinterIndex(int index);
    TBkPaperSize PaperSize() const { return settings_.PaperSize; }
    void SetPaperSize(TBkPaperSize v) { settings_.PaperSize = v; }
    TPrinterOrientation Orientation() const { return settings_.Orientation; }
    void SetOrientation(TPrinterOrientation v) { settings_.Orientation = v; }
    int FirstPage = 0; // page range of a print run; 0 unbounded
    int LastPage = 0;
    std::string Title;

    // ---- windows and handlers -----------------------------------------------------------------
    // Receives 0x400 and 0x401: the preview showing the pages, or a progress form.
    QObject* ProgressWindow() const { return progressWindow_; }
    void SetProgressWindow(QObject* window) { progressWindow_ = window; }
    // Receives the print request (0x402) and the preview-closed message (0x404).
    QObject* ReportWindow() const { return reportWindow_; }
    void SetReportWindow(QObject* window) { reportWindow_ = window; }
    QObject* PreviewWindow() const { return previewWindow_; }
    TCustomBriskRep* ParentReport() const;
    QObject* Parent() const { return parent_; }

    bool ShowingPreview() const { return showingPreview_; }
    // Switching a showing preview off cancels a busy run and calls the after-preview handler.
    void SetShowingPreview(bool value);

    std::function<void(TBkPrinter*)> OnPreview; // the report's OnPreview
    std::function<void(TBkPrinter*)> AfterPreview;
    std::function<void(TBkPrinter*)> AfterPrint;
    std::function<void()> OnPrintSetup;
    std::function<void(TBkExportFilter*)> OnExport;

    // Opens the preview through the handler or the registered preview interface.
    void Preview();
    void PreviewModal();
    // The preview closed: tells the report window (0x404, lParam = this printer object).
    void ClosePreview(QObject* control);
    // Finished pages that the report has not produced for paper are printed by running the
    // report again: the report window is asked to print (0x402).
    void Print();
    void PrintSetup();
    void ExportToFilter(TBkExportFilter* filter);

private:
    void closePage(bool keep);
    void openPage();
    bool inRange(int page) const;
    void readPrinterSettings();
    void applySettings();

    QObject* parent_ = nullptr;
    TBkPageList pages_;
    TPrinterSettings settings_;
    classlib::TPrinter* vclPrinter_ = nullptr;
    std::unique_ptr<classlib::TPrinter> ownPrinter_;
    TBkPrinterDestination destination_ = TBkPrinterDestination::bkdMetafile;
    std::atomic<TBkPrinterStatus> status_ = TBkPrinterStatus::mpReady;
    std::atomic<int> pageCount_ = 0;
    int pageNumber_ = 0;
    std::atomic<int> availablePages_ = 0;
    int progress_ = 0;
    std::atomic<bool> cancelled_ = false;
    long double leftWaste_ = 0;
    long double topWaste_ = 0;
    long double xFactor_ = 0.37795L;
    long double yFactor_ = 0.37795L;
    classlib::TCanvas* canvas_ = nullptr;
    std::unique_ptr<classlib::TMetafile> pageMetafile_;
    std::unique_ptr<classlib::TMetafileCanvas> metafileCanvas_;
    QPointer<QObject> progressWindow_;
    QPointer<QObject> reportWindow_;
    QPointer<QObject> previewWindow_;
    std::atomic<bool> showingPreview_ = false;
    bool pagesComplete_ = false;
    bool printersExist_ = false;
};

} // namespace report
