#pragma once
// The output device of a report run. Bands and printables draw on its canvas through its
// coordinate conversions (0.1 mm to device units, rounded half to even); each page becomes an
// enhanced metafile appended to its page store (destination bkdMetafile) or a page of a print
// job (bkdPrinter). It prints, saves, loads and exports finished page stores, opens the preview,
// tells an attached window of progress and of pages that became available by posted messages
// (0x400, 0x401), and carries the settings of one printer.
#include "classlib/component/component.h"
#include "classlib/emf/metafile.h"
#include "classlib/printing/device_mode.h"
#include "report/core/page_store.h"
#include "report/core/report_types.h"

#include <QPointer>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QTreeWidget;

namespace classlib {
class TCanvas;
class TDataSet;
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
// The paper size of the default printer: Default when its settings carry none, A4 when there is
// no printer or it cannot be asked.
TBkPaperSize DefaultPrinterPaperSize();
class TBkPrinterSettings;
class TBkPrinter;
// A paper the chosen printer does not have is asked about before anything is printed: true when
// it has the paper, or the user agrees that it prints on its own.
bool BkConfirmPrinterPaper(const TBkPrinterSettings& settings);
// The print's wait for the server was stopped by the program's quit: the print ends without a
// word (a wait the user stopped is said by CheckPrintable).
bool BkPrintEndedByQuit(const TBkPrinter* printer);
// The printer's fonts when printers exist, else the screen's.
QStringList GetFonts();
// The 1-based position of `substr` in `s`; 0 when absent.
int AnsiPos(const std::string& substr, const std::string& s);

// The settings of one printer as the engine sees them, read from the class library's printer
// object and written back into its device mode before a print job.
class TBkPrinterSettings {
public:
    TBkPrinterSettings() = default;

    // The printer object it reads (null: none). Reads the settings when printers exist.
    void SetPrinter(classlib::TPrinter* printer);
    classlib::TPrinter* Printer() const { return printer_; }
    // Reads the selected printer's settings; nothing more when they were read for the same
    // printer before. A failing printer leaves the object without one.
    void GetPrinterSettings();
    // Reads again what the selected printer's driver tells (resolution, unprintable margins,
    // papers), keeping the settings chosen and the paper's size.
    void ReadDeviceFacts();
    // Writes the settings into the printer's device mode.
    void ApplySettings();
    // The printer's device mode carries all these DM_ fields.
    bool Supported(uint32_t fields) const;
    // The device mode as last read; nothing before.
    const std::optional<classlib::TDeviceMode>& DeviceModeCopy() const { return mode_; }
    // The paper sizes the driver lists (Letter..Custom); read once per printer.
    bool PaperSupported(TBkPaperSize size) const;
    // The printer lists its papers and the named size to print on is not among them: the
    // printer prints on its own paper instead.
    bool PaperMissing() const;

    // Setters that follow what the printer supports.
    void SetCopies(int v);
    void SetOrientation(TPrinterOrientation v);
    void SetDuplex(bool v);
    void SetOutputBin(TBkBin v);
    // A size the driver lists, or Default.
    void SetPaperSize(TBkPaperSize v);

    // Paper width and length in 0.1 mm: the metrics of a named size, else the stored values.
    int PaperWidthValue() const;
    int PaperLengthValue() const;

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
    // The report's OnGetPrinterSettings and OnApplyPrinterSettings: a handler that sets
    // `handled` takes the reading or writing of the device mode over.
    std::function<void(bool& handled, classlib::TDeviceMode& mode)> OnGetPrinterSettings;
    std::function<void(bool& handled, classlib::TDeviceMode& mode)> OnApplyPrinterSettings;

private:
    void readDevice();

    classlib::TPrinter* printer_ = nullptr;
    std::optional<classlib::TDeviceMode> mode_;
    QString cachedPrinter_; // the printer the settings were read for
    std::vector<bool> papers_ = std::vector<bool>(PaperSizeCount, false);
    bool papersRead_ = false;
};

class TBkPrinter : public classlib::PersistentObject {
    Q_OBJECT
public:
    // `parent`: the report the printer object works for, or null.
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
    // The printer's unprintable margins when printing, else 0.
    int GetLeftWaste() const;
    int GetTopWaste() const;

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
    // An export's next page: the recording of the page drawn so far is let go and a fresh one
    // begins, so that an export holds one page whatever its length. No page is counted.
    void RestartPage();
    // Records in the recording of the page being drawn (0 when none is open).
    size_t PageRecordCount() const;
    void EndDoc();
    void AbortDoc();
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    // The canvas of the current page (null before the first page).
    classlib::TCanvas* Canvas() const { return canvas_; }
    int PageNumber() const { return pageNumber_; }
    // Takes `number` while the current page number lies within 1 and the page count.
    void SetPageNumber(int number);
    int PageCount() const { return pageCount_; }
    // The metafile of page `number` (the caller's), or null unless busy or finished and in range
    // (or when the stored page cannot be read).
    std::unique_ptr<classlib::TMetafile> GetPage(int number) const;
    // The page and the hyperlinks stored with it.
    void GetPageEx(int number, std::unique_ptr<classlib::TMetafile>& page,
                   std::optional<THyperlinkList>& hyperlinks) const;
    // A link on the current page (device units of the page at zoom 100).
    void AddHyperlink(const classlib::TRect& area, const std::string& link);
    // While busy: an outline entry for the current page.
    void AddOutline(int level, const std::string& title, const classlib::TRect& rect);
    TBkOutline& Outline() { return pages_->Outline(); }
    // The tree view that mirrors the outline (null: none).
    void SetOutlineTree(QTreeWidget* tree);
    QTreeWidget* OutlineTree() const;
    TBkPageList& Pages() { return *pages_; }

    int AvailablePages() const { return availablePages_; }
    void SetAvailablePages(int count);
    int Progress() const { return progress_; }
    void SetProgress(int percent);
    bool Compression() const { return pages_->Compression(); }
    void SetCompression(bool v) { pages_->SetCompression(v); }
    bool PagesComplete() const { return pagesComplete_; }
    void SetPagesComplete(bool v) { pagesComplete_ = v; }
    bool PrintersExist() const { return printersExist_; }
    // The data sets the runs that recorded these pages read, open at the end of their run; true
    // when one of them has gone or closed since (a run again would not give these pages).
    void AddSourceDataSets(const std::vector<classlib::TDataSet*>& dataSets);
    bool SourceDataGone() const;
    // Why the printers could not be asked when this object was made (null: they could, or
    // there are none). Printing raises it again, so that the user hears of it.
    std::exception_ptr PrinterError() const { return printerError_; }

    // ---- finished pages ---------------------------------------------------------------------
    // Finished pages print from the store; a report's own pages that are not complete, when
    // metafiles are not to be printed, make the report run again for the printer (0x402).
    void Print();
    // Only when finished. EBkFileError when the file cannot be written.
    void Save(const QString& fileName);
    // Takes a page file's pages and guesses its paper. A file that cannot be read or is damaged
    // raises EBkFileError and leaves the pages as they were.
    void Load(const QString& fileName);
    void LoadFromStream(std::span<const uint8_t> bytes);
    // Pages `fromPage`..`toPage` (clamped to the store) stretched over the program's printer's
    // page; only when finished.
    void PrintMetafileDirect(const std::string& name, int fromPage, int toPage);
    // The pages as a PDF file through the engine's PDF writer; only when finished and when the
    // writer and the page image are registered.
    void ExportMetafile(const std::string& fileName, int fromPage, int toPage);

    // ---- settings -----------------------------------------------------------------------------
    TBkPrinterSettings& Settings() { return settings_; }
    const TBkPrinterSettings& Settings() const { return settings_; }
    QStringList Printers() const;
    int PrinterIndex() const;
    void SetPrinterIndex(int index);
    // The printer of that name, in the list known (the print server is not asked: a print asks
    // it about its printer right before). One that is not there (gone, or the print server
    // could not be reached) stays chosen as missing: pages are laid out on the default printer
    // and a print raises EPrinter saying which printer is missing. EPrinter only when the
    // object has no printer list at all.
    void SetPrinterName(const std::string& name);
    // Asks the print server about the printer a print is about to go to (the chosen one, or
    // the default) and reads what its driver tells again: one wait, whose end (a printer gone,
    // a server silent, the user's Cancel) BeginDoc then says.
    void AskPrinterForPrint();
    // A printer chosen in a setup: by its name when it has one, else by its index.
    void ChoosePrinter(const std::string& name, int index);
    // The printer the user confirmed in a setup just closed, in the list that setup showed.
    void TakeSetupChoice(const std::string& name, int index);
    classlib::TPrinter* VclPrinter() const { return vclPrinter_; }
    TBkPaperSize PaperSize() const { return settings_.PaperSize; }
    void SetPaperSize(TBkPaperSize v) { settings_.PaperSize = v; }
    TPrinterOrientation Orientation() const { return settings_.Orientation; }
    void SetOrientation(TPrinterOrientation v) { settings_.Orientation = v; }
    TBkBin Bin() const { return settings_.OutputBin; }
    void SetBin(TBkBin v) { settings_.SetOutputBin(v); }
    int Copies() const { return settings_.Copies; }
    void SetCopies(int v) { settings_.SetCopies(v); }
    bool Duplex() const { return settings_.Duplex; }
    void SetDuplex(bool v) { settings_.SetDuplex(v); }
    int PaperWidth() const { return settings_.PaperWidth; }
    void SetPaperWidth(int v) { settings_.PaperWidth = v; }
    int PaperLength() const { return settings_.PaperLength; }
    void SetPaperLength(int v) { settings_.PaperLength = v; }
    int FirstPage = 0; // page range of a print run; 0 unbounded
    int LastPage = 0;
    std::string Title;

    // ---- windows and handlers -----------------------------------------------------------------
    // Receives 0x400 and 0x401: the preview showing the pages, or a progress form.
    QObject* ProgressWindow() const { return progressWindow_; }
    void SetProgressWindow(QObject* window) { progressWindow_ = window; }
    // Pages opened from now on keep none of what is drawn on them (an export that takes the
    // texts as they are drawn, on a page that may never end).
    void SetDrawingKept(bool kept) { drawingKept_ = kept; }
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
    void PrintSetup();
    void ExportToFilter(TBkExportFilter* filter);

private:
    // Ends the page being drawn: kept among the recorded pages, or (a page printed as it is
    // made) played onto the printer unless `print` is false.
    void closePage(bool keep, bool print = true);
    // Where a recorded page goes on the printer's canvas.
    classlib::TRect printTarget() const;
    void openPage();
    bool inRange(int page) const;
    void cleanup();
    // Takes a loaded page list in place of the current one.
    void takeLoaded(std::unique_ptr<TBkPageList> pages);
    // The size a whole page takes on the program's printer, in its device units.
    std::pair<long double, long double> directPageSize(classlib::TPrinter& printer);
    void choose(const std::string& name);
    // How long ago the printer list was read.
    std::chrono::steady_clock::duration listAge() const;
    static constexpr std::chrono::minutes listFreshness{1};

    QObject* parent_ = nullptr;
    std::unique_ptr<TBkPageList> pages_;
    TBkPrinterSettings settings_;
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
    bool printedPage_ = false; // the page being drawn goes to the printer when complete
    std::unique_ptr<THyperlinkList> pageLinks_;
    QPointer<QObject> progressWindow_;
    bool drawingKept_ = true;
    QPointer<QObject> reportWindow_;
    QPointer<QObject> previewWindow_;
    std::atomic<bool> showingPreview_ = false;
    bool pagesComplete_ = false;
    bool printersExist_ = false;
    bool printing_ = false; // Print is playing the stored pages
    std::exception_ptr printerError_;
    std::vector<QPointer<classlib::TDataSet>> sourceDataSets_;
};

// The printer object of a report made for it alone, made on first use and freed at exit.
TBkPrinter* BkPrinter();

} // namespace report
