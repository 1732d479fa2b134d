/*
 * Declares a report panel, the printer settings it keeps and a variant that works on a data set. A
 * run goes through the virtual CreateReport and Execute, and the band and page calls share one
 * public print position: CurrentColumn, CurrentX, CurrentY and ColumnTop. Printing, preview and
 * export are separate entry points on the same object, so they share its printer pointer, page
 * count and run flags. The flags for available, cancelled and stop requested are atomic, because a
 * run may also be made by a thread object, which is a friend of the class and can call its private
 * run body.
 */
#pragma once
// The report component: a panel that holds the page, the bands with their printables, the data
// loop (a root controller) and the report's expression environment, and runs the report into a
// printer object to print it, to record it as metafile pages for a preview, or to pass it to an
// export filter. TBriskRep is the published variant bound to a data set.
#include "classlib/component/strings.h"
#include "classlib/data/dataset.h"
#include "report/core/bands.h"
#include "report/core/environment.h"
#include "report/core/page.h"
#include "report/core/report_thread.h"

#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace classlib {
class TDataSet;
// The name alone is enough for the pointer members and return types below. Code that draws or
// copies a metafile has to include the full class itself.
class TMetafile;
} // namespace classlib

namespace report {

class TBkCustomController;
class TBkCreateReportThread;
class TBkExportFilter;
class TBkPrinter;
class TBkPrintable;
class TBkProgressFormBase;

// The printer settings a report keeps and streams.
class TBriskRepPrinterSettings : public classlib::PersistentObject {
    Q_OBJECT
    Q_PROPERTY(int Copies READ Copies WRITE SetCopies)
    Q_PROPERTY(report::TBkEnums::TBkBin OutputBin READ OutputBin WRITE SetOutputBin)
    Q_PROPERTY(bool Duplex READ Duplex WRITE SetDuplex)
    Q_PROPERTY(int FirstPage READ FirstPage WRITE SetFirstPage)
    Q_PROPERTY(int LastPage READ LastPage WRITE SetLastPage)
    Q_PROPERTY(bool UseStandardprinter READ UseStandardprinter WRITE SetUseStandardprinter)
    Q_PROPERTY(bool UseCustomBinCode READ UseCustomBinCode WRITE SetUseCustomBinCode)
    Q_PROPERTY(int CustomBinCode READ CustomBinCode WRITE SetCustomBinCode)
    Q_PROPERTY(int ExtendedDuplex READ ExtendedDuplex WRITE SetExtendedDuplex)
    Q_PROPERTY(bool UseCustomPaperCode READ UseCustomPaperCode WRITE SetUseCustomPaperCode)
    Q_PROPERTY(int CustomPaperCode READ CustomPaperCode WRITE SetCustomPaperCode)
    Q_PROPERTY(bool PrintMetaFile READ PrintMetaFile WRITE SetPrintMetaFile)
    Q_PROPERTY(int MemoryLimit READ MemoryLimit WRITE SetMemoryLimit)
    Q_PROPERTY(int PrintQuality READ PrintQuality WRITE SetPrintQuality)
    Q_PROPERTY(int Collate READ Collate WRITE SetCollate)
    Q_PROPERTY(int ColorOption READ ColorOption WRITE SetColorOption)
    Q_CLASSINFO("default:MemoryLimit", "250000")
    // PrintQuality has no default: a new object holds 0, so a chosen 600 must be written too.
public:
    // The accessors in this class only read or store a field. No setter talks to a printer or
    // adjusts another setting, so a new value has an effect only when printing code reads it
    // afterwards.
    int Copies() const { return Copies_; }
    void SetCopies(int v) { Copies_ = v; }
    TBkBin OutputBin() const { return OutputBin_; }
    void SetOutputBin(TBkBin v) { OutputBin_ = v; }
    bool Duplex() const { return Duplex_; }
    void SetDuplex(bool v) { Duplex_ = v; }
    // The two ends of the range are stored separately and are not compared with each other. When
    // the range moves from 1-3 to 5-8, set both ends, because after SetFirstPage(5) alone the pair
    // reads 5 and 3.
    int FirstPage() const { return FirstPage_; }
    void SetFirstPage(int v) { FirstPage_ = v; }
    int LastPage() const { return LastPage_; }
    void SetLastPage(int v) { LastPage_ = v; }
    bool UseStandardprinter() const { return UseStandardprinter_; }
    void SetUseStandardprinter(bool v) { UseStandardprinter_ = v; }
    bool UseCustomBinCode() const { return UseCustomBinCode_; }
    // The switch and the code are independent fields. SetCustomBinCode(15) stores 15 but leaves
    // the switch false, so a caller who wants the code used sets both. The custom paper code
    // follows the same pattern.
    void SetUseCustomBinCode(bool v) { UseCustomBinCode_ = v; }
    int CustomBinCode() const { return CustomBinCode_; }
    void SetCustomBinCode(int v) { CustomBinCode_ = v; }
    int ExtendedDuplex() const { return ExtendedDuplex_; }
    // Held apart from Duplex: setting one leaves the other as it was, so code that changes the
    // duplex mode has to consider both fields.
    void SetExtendedDuplex(int v) { ExtendedDuplex_ = v; }
    bool UseCustomPaperCode() const { return UseCustomPaperCode_; }
    void SetUseCustomPaperCode(bool v) { UseCustomPaperCode_ = v; }
    int CustomPaperCode() const { return CustomPaperCode_; }
    void SetCustomPaperCode(int v) { CustomPaperCode_ = v; }
    bool PrintMetaFile() const { return PrintMetaFile_; }
    void SetPrintMetaFile(bool v) { PrintMetaFile_ = v; }
    int MemoryLimit() const { return MemoryLimit_; }
    void SetMemoryLimit(int v) { MemoryLimit_ = v; }
    int PrintQuality() const { return PrintQuality_; }
    void SetPrintQuality(int v) { PrintQuality_ = v; }
    int Collate() const { return Collate_; }
    void SetCollate(int v) { Collate_ = v; }
    int ColorOption() const { return ColorOption_; }
    void SetColorOption(int v) { ColorOption_ = v; }
    // Orientation, paper size, printer index, printer name and title have no Q_PROPERTY. Code that
    // walks the Qt properties does not see them, so streaming or copying them takes explicit
    // calls.
    TPrinterOrientation Orientation() const { return Orientation_; }
    void SetOrientation(TPrinterOrientation v) { Orientation_ = v; }
    TBkPaperSize PaperSize() const { return PaperSize_; }
    void SetPaperSize(TBkPaperSize v) { PaperSize_ = v; }
    // Starts at -1, which is no position in a list counted from 0, so a reader must test for it
    // before using it as an index.
    int PrinterIndex() const { return PrinterIndex_; }
    void SetPrinterIndex(int v) { PrinterIndex_ = v; }
    // The printer chosen in the printer setup, by its name (not stored with the report): the
    // index is only good for the list the dialog showed.
    const std::string& PrinterName() const { return PrinterName_; }
    // Taken by value and moved into the field, so a temporary string is passed on without a second
    // copy. PrinterName returns a reference to that field, so a reference kept by a caller shows
    // the new name after this call.
    void SetPrinterName(std::string v) { PrinterName_ = std::move(v); }
    std::string Title() const { return Title_; }
    void SetTitle(std::string v) { Title_ = v; }
    // Objects based on QObject cannot be copied with the assignment operator, so settings pass
    // from one object to another through this call. A field added to the class has to be
    // considered in its body as well.
    void Assign(const TBriskRepPrinterSettings& other);

private:
    int Copies_ = 1;
    TBkBin OutputBin_ = TBkBin::Auto;
    bool Duplex_ = false;
    int FirstPage_ = 0;
    int LastPage_ = 0;
    bool UseStandardprinter_ = false;
    bool UseCustomBinCode_ = false;
    int CustomBinCode_ = 0;
    int ExtendedDuplex_ = 0;
    bool UseCustomPaperCode_ = false;
    int CustomPaperCode_ = 0;
    bool PrintMetaFile_ = false;
    // Must stay equal to the declared default of 250000. If a writer leaves out values that match
    // the default, a loaded object shows this initial value instead, and a mismatch would change
    // the setting without notice.
    int MemoryLimit_ = 250000;
    int PrintQuality_ = 0;
    int Collate_ = 0;
    int ColorOption_ = 0;
    TPrinterOrientation Orientation_ = TPrinterOrientation::poPortrait;
    TBkPaperSize PaperSize_ = TBkPaperSize::Letter;
    int PrinterIndex_ = -1;
    std::string PrinterName_;
    std::string Title_ = std::string();
};

// Owns its parts through unique_ptr and refers to printers, the export filter, the thread and the
// bands through plain or guarded pointers, which delete nothing by themselves. Bands, Page,
// Functions and PrinterSettings are properties without a WRITE, so they are changed in place and
// cannot be swapped for other objects; Description does have a setter.
class TCustomBriskRep : public TBkBasePanel {
    Q_OBJECT
    Q_PROPERTY(classlib::TMethod AfterPrint READ AfterPrint WRITE SetAfterPrint)
    Q_PROPERTY(classlib::TMethod AfterPreview READ AfterPreview WRITE SetAfterPreview)
    Q_PROPERTY(classlib::TMethod AfterPrepare READ AfterPrepare WRITE SetAfterPrepare)
    Q_PROPERTY(classlib::TMethod BeforePrint READ BeforePrint WRITE SetBeforePrint)
    Q_PROPERTY(classlib::TMethod OnStartPage READ OnStartPage WRITE SetOnStartPage)
    Q_PROPERTY(classlib::TMethod OnEndPage READ OnEndPage WRITE SetOnEndPage)
    Q_PROPERTY(classlib::TMethod OnNeedData READ OnNeedData WRITE SetOnNeedData)
    Q_PROPERTY(classlib::TMethod OnPreview READ OnPreview WRITE SetOnPreview)
    Q_PROPERTY(classlib::TMethod OnGetPrinterSettings READ OnGetPrinterSettings WRITE
                   SetOnGetPrinterSettings)
    Q_PROPERTY(classlib::TMethod OnApplyPrinterSettings READ OnApplyPrinterSettings WRITE
                   SetOnApplyPrinterSettings)
    Q_PROPERTY(classlib::TMethod OnPrevXEvent READ OnPrevXEvent WRITE SetOnPrevXEvent)
    Q_PROPERTY(classlib::TMethod OnStandPrevEvent READ OnStandPrevEvent WRITE SetOnStandPrevEvent)
    Q_PROPERTY(std::string BackImageControl READ BackImageControl WRITE SetBackImageControl)
    Q_PROPERTY(int BackgroundColor READ BackgroundColor WRITE SetBackgroundColor)
    Q_PROPERTY(report::TBriskRepBands* Bands READ Bands)
    Q_PROPERTY(classlib::TStringList* Description READ Description WRITE SetDescription)
    Q_PROPERTY(report::TBkEvEnvironment* Functions READ Functions)
    Q_PROPERTY(report::TBkEnums::TBkReportOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(report::TBkPage* Page READ Page)
    Q_PROPERTY(report::TBriskRepPrinterSettings* PrinterSettings READ PrinterSettings)
    Q_PROPERTY(bool PrintIfEmpty READ GetPrintIfEmpty WRITE SetPrintIfEmpty)
    Q_PROPERTY(std::string ReportTitle READ ReportTitle WRITE SetReportTitle)
    Q_PROPERTY(bool ShowProgress READ ShowProgress WRITE SetShowProgress)
    Q_PROPERTY(bool SnapToGrid READ SnapToGrid WRITE SetSnapToGrid)
    Q_PROPERTY(report::TBkEnums::TBkUnit Units READ GetUnits WRITE SetUnits)
    Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)
    Q_PROPERTY(report::TBkEnums::TFormStyle PrevFormStyle READ PrevFormStyle WRITE SetPrevFormStyle)
    Q_PROPERTY(report::TBkEnums::TWindowState PreviewInitialState READ PreviewInitialState WRITE
                   SetPreviewInitialState)
    Q_PROPERTY(int PreviewWidth READ GetPreviewWidth WRITE SetPreviewWidth)
    Q_PROPERTY(int PreviewHeight READ GetPreviewHeight WRITE SetPreviewHeight)
    Q_PROPERTY(int PreviewLeft READ PreviewLeft WRITE SetPreviewLeft)
    Q_PROPERTY(int PreviewTop READ PreviewTop WRITE SetPreviewTop)
    Q_PROPERTY(bool PrevShowThumbs READ PrevShowThumbs WRITE SetPrevShowThumbs)
    Q_PROPERTY(bool PrevShowSearch READ PrevShowSearch WRITE SetPrevShowSearch)
    Q_PROPERTY(report::TBkEnums::TBkZoomState PrevInitialZoom READ PrevInitialZoom WRITE
                   SetPrevInitialZoom)
    Q_PROPERTY(report::TBkEnums::TPrevSaveType PreviewDefaultSaveType READ PreviewDefaultSaveType
                   WRITE SetPreviewDefaultSaveType)
    Q_PROPERTY(int PagesInPreview READ PagesInPreview WRITE SetPagesInPreview)
    Q_PROPERTY(
        bool StartNewPageInComposite READ StartNewPageInComposite WRITE SetStartNewPageInComposite)
    Q_PROPERTY(bool CreateInBGThread READ CreateInBGThread WRITE SetCreateInBGThread)
    Q_CLASSINFO("idents:BackgroundColor", "TColor")
    Q_CLASSINFO("default:BackgroundColor", "$FFFFFF")
    Q_CLASSINFO("default:Options", "[FirstPageHeader, LastPageFooter]")
    Q_CLASSINFO("default:ShowProgress", "true")
    Q_CLASSINFO("default:PreviewWidth", "500")
    Q_CLASSINFO("default:PreviewHeight", "500")
    Q_CLASSINFO("default:PreviewLeft", "10")
    Q_CLASSINFO("default:PreviewTop", "10")
    Q_CLASSINFO("default:PrevShowThumbs", "true")
    Q_CLASSINFO("default:PrevShowSearch", "true")
public:
    // The owner matters beyond lifetime: findForm falls back to it when none of the parents is a
    // form, and the search for data sets on the form depends on there being a holder to look in.
    explicit TCustomBriskRep(classlib::TComponent* owner = nullptr);
    // Defined out of line because deleting what a unique_ptr holds needs the complete class, and
    // this header only names some of them, such as TMetafile. An inline or defaulted body here
    // would force those headers on every user of the report.
    ~TCustomBriskRep() override;

    // ---- runs and output ----------------------------------------------------------------------
    // One run; `composite` when a composite report drives this report as one of its members.
    virtual void CreateReport(bool composite);
    // TBriskRep overrides this but inherits CreateReport. A step that must happen in both classes
    // has to be reachable from both versions of Execute, or sit in CreateReport.
    virtual void Execute();
    // Does nothing here, so callers can invoke it on any report without checking its type.
    // TBriskRep supplies a version with work to do.
    virtual void SetControllerBands() {}
    virtual void AddNotifyClient(TBkPrintable* printable);
    void Print();
    // How far right the report draws, in 0.1 mm from the paper's left edge.
    long double ContentRight() const;
    void PrintBackground();
    void Prepare();
    void Preview();
    void PreviewModal();
    // Runs the same path as PreviewIt with modal off, so a change to how previews open belongs in
    // PreviewIt, where both kinds pick it up.
    void PreviewModeless() { PreviewIt(false); }
    void PreviewIt(bool modal);
    void PreviewXML();
    void ExportToFilter(TBkExportFilter* filter);
    // The caller brings the printer object here, whereas ExportToFilter receives only the filter.
    // That lets several reports be sent through one printer object.
    void ExportComposite(TBkExportFilter* filter, TBkPrinter* printer);
    void PrinterSetup();
    void Cancel();
    // False while a run is going.
    bool PrepareBkPrinter();
    // The filter is kept as a plain pointer in exportFilter_, which does not keep it alive. It has
    // to outlive its use by the report, or be cleared first.
    void SetExportFilter(TBkExportFilter* filter);
    void SetPrinterValues();

    // ---- page and column flow (run time, 0.1 mm) ---------------------------------------------
    void PrintBand(TBkCustomBand* band);
    void NewColumn();
    void NewPage();
    void EndPage();
    int AvailableSpace() const;
    void ForceNewColumn();
    void ForceNewPage();
    void ResetPageFooterSize();
    void PrintPageBackground();
    // The width of one column: the detail band's, else the page's share.
    int ColumnWidth() const;

    // ---- bands and layout ----------------------------------------------------------------------
    TBkBand* CreateBand(TBkBandType bandType);
    void AddBand(TBkCustomBand* band);
    void RemoveBand(TBkCustomBand* band);
    void RegisterBand(TBkCustomBand* band);
    void RebuildBandList();
    void SetBandValues();
    // Hands out the live list, not a copy. Adding or removing entries while looping over it
    // invalidates the loop's iterators, so code that changes bands on the way should loop over its
    // own copy.
    const std::vector<TBkCustomBand*>& BandList() const { return bandList_; }
    bool HideBands() const { return hideBands_; }
    void SetHideBands(bool value);
    int RotateBands() const { return rotateBands_; }
    void SetRotateBands(int value);

    // A borrowed pointer: the report keeps ownership, and the result is null while no controller
    // is held. Do not delete it or keep it beyond a change of controller.
    TBkCustomController* Controller() const { return controller_.get(); }
    // The controller is held in a unique_ptr, which deletes its object when another replaces it or
    // the report goes away. Never let it hold a controller that something else also deletes.
    void SetController(TBkCustomController* controller);

    // ---- text measurement ----------------------------------------------------------------------
    int TextWidth(const classlib::TFont& font, const std::string& text) const;
    int TextHeight(const classlib::TFont& font, const std::string& text) const;

    // ---- properties ----------------------------------------------------------------------------
    virtual void SetUnits(TBkUnit unit);
    // The unit is kept by the page, not here, so there is no second copy to hold in step. The page
    // pointer is used without a test, so the page must exist before anything reads the Units
    // property.
    TBkUnit GetUnits() const { return page_->GetUnits(); }
    void SetZoom(int value) override;
    // The class has no field of its own for this value, so the getter and setter must reach the
    // object that holds it. Both are virtual; a subclass that redirects one should redirect the
    // other, or a read will not return what was written.
    virtual bool GetPrintIfEmpty() const;
    virtual void SetPrintIfEmpty(bool value);
    TBkPage* Page() const { return page_.get(); }
    TBriskRepBands* Bands() const { return bands_.get(); }
    TBkEvEnvironment* Functions() const { return functions_.get(); }
    classlib::TStringList* Description() const { return description_.get(); }
    void SetDescription(classlib::TStringList* value);
    TBriskRepPrinterSettings* PrinterSettings() const { return printerSettings_.get(); }
    // A second settings object beside the streamed one. It is not a property, so choices stored in
    // it stay out of the saved report unless code copies them across.
    TBriskRepPrinterSettings* DialogPrinterSettings() const { return dialogSettings_.get(); }
    TBkReportOptions Options() const { return options_; }
    // Replaces the whole set of flags. On a new report, SetOptions(FirstPageHeader) also switches
    // LastPageFooter off; to add a flag, combine it with Options() first.
    void SetOptions(TBkReportOptions v) { options_ = v; }
    const std::string& ReportTitle() const { return reportTitle_; }
    void SetReportTitle(const std::string& v) { reportTitle_ = v; }
    classlib::TColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(classlib::TColor v) { backgroundColor_ = v; }
    const std::string& BackImageControl() const { return backImageControl_; }
    void SetBackImageControl(const std::string& v) { backImageControl_ = v; }
    bool ShowProgress() const { return showProgress_; }
    void SetShowProgress(bool v) { showProgress_ = v; }
    bool SnapToGrid() const { return snapToGrid_; }
    void SetSnapToGrid(bool v) { snapToGrid_ = v; }
    TFormStyle PrevFormStyle() const { return prevFormStyle_; }
    void SetPrevFormStyle(TFormStyle v) { prevFormStyle_ = v; }
    TWindowState PreviewInitialState() const { return previewInitialState_; }
    void SetPreviewInitialState(TWindowState v) { previewInitialState_ = v; }
    // Zero or less counts as not set and reads as 500: a stored 0 or -20 gives 500, while 640
    // gives 640. The raw value stays in the field, and the result agrees with the declared
    // default.
    int GetPreviewWidth() const { return previewWidth_ <= 0 ? 500 : previewWidth_; }
    void SetPreviewWidth(int v) { previewWidth_ = v; }
    // Follows the same rule as the width, each on its own: a width of 800 with no height set gives
    // a preview of 800 by 500.
    int GetPreviewHeight() const { return previewHeight_ <= 0 ? 500 : previewHeight_; }
    void SetPreviewHeight(int v) { previewHeight_ = v; }
    int PreviewLeft() const { return previewLeft_; }
    void SetPreviewLeft(int v) { previewLeft_ = v; }
    int PreviewTop() const { return previewTop_; }
    void SetPreviewTop(int v) { previewTop_ = v; }
    bool PrevShowThumbs() const { return prevShowThumbs_; }
    void SetPrevShowThumbs(bool v) { prevShowThumbs_ = v; }
    bool PrevShowSearch() const { return prevShowSearch_; }
    void SetPrevShowSearch(bool v) { prevShowSearch_ = v; }
    TBkZoomState PrevInitialZoom() const { return prevInitialZoom_; }
    void SetPrevInitialZoom(TBkZoomState v) { prevInitialZoom_ = v; }
    TPrevSaveType PreviewDefaultSaveType() const { return previewDefaultSaveType_; }
    void SetPreviewDefaultSaveType(TPrevSaveType v) { previewDefaultSaveType_ = v; }
    int PagesInPreview() const { return pagesInPreview_; }
    void SetPagesInPreview(int v) { pagesInPreview_ = v; }
    bool StartNewPageInComposite() const { return startNewPageInComposite_; }
    void SetStartNewPageInComposite(bool v) { startNewPageInComposite_ = v; }
    bool CreateInBGThread() const { return createInBGThread_; }
    void SetCreateInBGThread(bool v) { createInBGThread_ = v; }

    // The event getters return copies. Changing the returned TMethod leaves the report as it was,
    // so pass the changed value back through the matching setter.
    classlib::TMethod AfterPrint() const { return AfterPrint_; }
    void SetAfterPrint(const classlib::TMethod& m) { AfterPrint_ = m; }
    classlib::TMethod AfterPreview() const { return AfterPreview_; }
    void SetAfterPreview(const classlib::TMethod& m) { AfterPreview_ = m; }
    classlib::TMethod AfterPrepare() const { return AfterPrepare_; }
    void SetAfterPrepare(const classlib::TMethod& m) { AfterPrepare_ = m; }
    classlib::TMethod BeforePrint() const { return BeforePrint_; }
    void SetBeforePrint(const classlib::TMethod& m) { BeforePrint_ = m; }
    classlib::TMethod OnStartPage() const { return OnStartPage_; }
    void SetOnStartPage(const classlib::TMethod& m) { OnStartPage_ = m; }
    classlib::TMethod OnEndPage() const { return OnEndPage_; }
    void SetOnEndPage(const classlib::TMethod& m) { OnEndPage_ = m; }
    classlib::TMethod OnNeedData() const { return OnNeedData_; }
    void SetOnNeedData(const classlib::TMethod& m) { OnNeedData_ = m; }
    classlib::TMethod OnPreview() const { return OnPreview_; }
    void SetOnPreview(const classlib::TMethod& m) { OnPreview_ = m; }
    classlib::TMethod OnGetPrinterSettings() const { return OnGetPrinterSettings_; }
    void SetOnGetPrinterSettings(const classlib::TMethod& m) { OnGetPrinterSettings_ = m; }
    classlib::TMethod OnApplyPrinterSettings() const { return OnApplyPrinterSettings_; }
    void SetOnApplyPrinterSettings(const classlib::TMethod& m) { OnApplyPrinterSettings_ = m; }
    classlib::TMethod OnPrevXEvent() const { return OnPrevXEvent_; }
    void SetOnPrevXEvent(const classlib::TMethod& m) { OnPrevXEvent_ = m; }
    classlib::TMethod OnStandPrevEvent() const { return OnStandPrevEvent_; }
    void SetOnStandPrevEvent(const classlib::TMethod& m) { OnStandPrevEvent_ = m; }

    // ---- run state -----------------------------------------------------------------------------
    bool Available() const { return available_; }
    // Has no public setter, unlike the stop request. It changes only from inside the class, its
    // friend thread class included.
    bool Cancelled() const { return cancelled_; }
    bool StopRequested() const { return stopRequested_; }
    // Works both ways: passing false withdraws an earlier request. Setting the flag interrupts
    // nothing by itself; the run reacts only where it reads the flag.
    void SetStopRequested(bool v) { stopRequested_ = v; }
    bool Exporting() const { return exporting_; }
    TBkExportFilter* ExportFilter() const { return exportFilter_; }
    bool PrintToCanvas() const { return printToCanvas_; }
    bool FinalPage() const { return finalPage_; }
    int PageCount() const { return pageCount_; }
    // A composite report carries the page count from one member report to the next.
    void SetPageCount(int value) { pageCount_ = value; }
    // May be null, as it is on a new report, so test it before use. It is a plain pointer and does
    // not become null by itself when the printer object is deleted.
    TBkPrinter* ReportPrinter() const { return reportPrinter_; }
    void SetReportPrinter(TBkPrinter* printer) { reportPrinter_ = printer; }
    // Null when no thread was started and again once the thread object has been deleted, because
    // the QPointer behind it clears itself. Fetch it anew each time instead of keeping the result.
    TBkCreateReportThread* ReportThread() const { return reportThread_.data(); }
    TBkPrintable* BackImage() const { return backImage_; }
    const TBkDataSetList& RunDataSets() const { return runDataSets_; }
    // A flag of its own beside the list, so an empty list can be told apart from one that has not
    // been set up. Code that changes one has to keep the other in step.
    bool HasRunDataSets() const { return hasRunDataSets_; }
    // The data sets on the form that holds the report, as a run finds them.
    TBkDataSetList FormDataSets() const;
    void AddRunDataSet(classlib::TDataSet* dataSet);
    classlib::TComponent* CompositeReport() const { return compositeReport_; }
    void SetCompositeReport(classlib::TComponent* c) { compositeReport_ = c; }
    // Set from the composite flag of each run; read by the root controller.
    bool InComposite() const { return inComposite_; }
    // Still owned by the report and read-only for the caller. The pointer is null when there is no
    // such page and stops being valid when the report replaces it.
    const classlib::TMetafile* DesignPreviewPage() const { return designPreviewPage_.get(); }

    // Columns count from 1. This and the following fields are public run state without setters, so
    // any code that moves the position must itself update the fields that belong together.
    int CurrentColumn = 1;
    int CurrentX = 0;
    int CurrentY = -1;
    int ColumnTop = 0;
    // A fractional value among whole-number positions. Mixed sums are fractional too, and storing
    // one in an int drops the fraction: 2000 less 150.6 is 1849.4 and becomes 1849.
    long double PageFooterSize = 0;
    bool ColumnBreakSeen = false;
    bool SkipNextForcedPage = false;
    // Set while a detail band opens a new column (its printables ran out of page).
    bool DetailOpenedColumn = false;
    // Above zero while a new page prints the bands it begins with: they go where they are even
    // when they do not fit, since any further page would begin the same way (a page header
    // taller than the page would otherwise open pages for ever).
    int StartingPage = 0;
    // These three pointers are null until they are filled in, and the report does not delete
    // through them. Test them before updating a value.
    TBkEvElement* PageNumberConstant = nullptr;
    TBkEvElement* ColumnNumberConstant = nullptr;
    TBkEvElement* ReportTitleConstant = nullptr;

    // Code-side handlers, called besides the streamed events.
    std::function<void(TCustomBriskRep*, bool&)> OnBeforePrintHandler;
    // Calling an empty std::function throws std::bad_function_call, so each of these handlers must
    // be tested before it is called.
    std::function<void(TCustomBriskRep*)> OnStartPageHandler;
    std::function<void(TCustomBriskRep*)> OnEndPageHandler;
    // The bool is passed by reference, so the handler answers by changing it. The caller has to
    // give it a definite value before the call, since a handler may leave it untouched.
    std::function<void(QObject*, bool&)> OnNeedDataHandler;

    void Modify();
    bool IsModified() const { return modified_; }

    void Loaded() override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void Paint() override;
    void WndProc(classlib::TMessage& message) override;
    virtual void PaintColumns();
    virtual void PaintMargins();
    // Declaring this name hides the inherited PaintFrame overloads from calls made through this
    // class. The using declaration that follows brings them back; without it, calls with the
    // control's arguments would not compile.
    virtual void PaintFrame();
    // The control's frame drawing stays reachable beside the report's own frame.
    using classlib::TCustomControl::PaintFrame;

    void linkPrinter(TBkPrinter* printer);
    // Accepts the streamed kind of event only. The std::function handlers are of another type, so
    // each place that raises an event has to call them separately.
    void fireEvent(const classlib::TMethod& event);
    // The form that holds the report (its first form among the parents), else its owner.
    classlib::TComponent* findForm() const;
    // Adds to the list the caller passes in, so several holders can be gathered into one result.
    // Being const, it cannot write to runDataSets_ directly.
    void collectDataSets(classlib::TComponent* holder, TBkDataSetList& into) const;

    // Declared before the other owned parts and therefore destroyed after them, unless the
    // destructor releases it earlier. Its own destructor must not rely on the bands, page or
    // functions still being there.
    std::unique_ptr<TBkCustomController> controller_;

private:
    // Lets the thread class reach private members such as runBody, so renaming those or changing
    // what they expect affects the thread code too.
    friend class TBkCreateReportThread;
    void runBody(bool composite);
    void freePrinter(TBkPrinter* printer);
    void startThread();

    std::unique_ptr<TBkEvEnvironment> functions_;
    std::unique_ptr<classlib::TStringList> description_;
    std::unique_ptr<TBriskRepBands> bands_;
    std::unique_ptr<TBkPage> page_;
    std::unique_ptr<TBriskRepPrinterSettings> printerSettings_;
    std::unique_ptr<TBriskRepPrinterSettings> dialogSettings_;
    // The orientation chosen in the printer setup, until a print is handed over.
    std::optional<TPrinterOrientation> printOrientation_;
    // The report's own page range, while one chosen in a preview's setup stands in for it; the
    // printer object of that preview.
    std::optional<std::pair<int, int>> rangeBeforeSetup_;
    QPointer<TBkPrinter> setupRangeOwner_;
    bool confirmPrintWidth();
    // Holds plain pointers and deletes no band. A band has to be taken out before it is destroyed,
    // or the next pass over the list would use a dead object.
    std::vector<TBkCustomBand*> bandList_;
    std::vector<TBkCustomBand*> scratchList_;
    bool hideBands_ = false;
    int rotateBands_ = 0;

    // Matches the declared default of the property, as do the white background and the progress
    // setting below. Change the two places together.
    TBkReportOptions options_ = TBkEnums::FirstPageHeader | TBkEnums::LastPageFooter;
    std::string reportTitle_;
    classlib::TColor backgroundColor_ = classlib::clWhite;
    std::string backImageControl_;
    bool showProgress_ = true;
    bool snapToGrid_ = true;
    TFormStyle prevFormStyle_ = TFormStyle::fsNormal;
    TWindowState previewInitialState_ = TWindowState::wsNormal;
    // Zero means not set, for the height as well. Read both through their getters, since the raw 0
    // would give a window without size.
    int previewWidth_ = 0;
    int previewHeight_ = 0;
    int previewLeft_ = 0;
    int previewTop_ = 0;
    bool prevShowThumbs_ = true;
    bool prevShowSearch_ = true;
    TBkZoomState prevInitialZoom_ = bkZoomToFit;
    TPrevSaveType previewDefaultSaveType_ = TPrevSaveType::stBkP;
    int pagesInPreview_ = 0;
    bool startNewPageInComposite_ = false;
    bool createInBGThread_ = false;
    classlib::TMethod AfterPrint_, AfterPreview_, AfterPrepare_, BeforePrint_, OnStartPage_,
        OnEndPage_, OnNeedData_, OnPreview_, OnGetPrinterSettings_, OnApplyPrinterSettings_,
        OnPrevXEvent_, OnStandPrevEvent_;

    // Atomic so that one thread can set a flag while another reads it. Each flag is atomic only
    // alone: a check of two of them may see one before and the other after a change.
    std::atomic<bool> available_ = true;
    std::atomic<bool> cancelled_ = false;
    std::atomic<bool> stopRequested_ = false;
    // This and the run fields after it are ordinary variables. Unlike the three flags above, they
    // must not be written by one thread while another reads them without some form of
    // synchronisation.
    bool exporting_ = false;
    TBkExportFilter* exportFilter_ = nullptr;
    bool printToCanvas_ = true;
    bool finalPage_ = false;
    int pageCount_ = 0;
    TBkPrinter* reportPrinter_ = nullptr;
    // A guarded pointer, not an owner: it clears itself when the thread object is deleted, but
    // letting the report go does not end or delete the thread.
    QPointer<TBkCreateReportThread> reportThread_;
    TBkPrintable* backImage_ = nullptr;
    TBkDataSetList runDataSets_;
    bool hasRunDataSets_ = false;
    // Separate from inComposite_: setting this pointer does not change the flag, which follows the
    // argument of each run.
    classlib::TComponent* compositeReport_ = nullptr;
    bool inComposite_ = false;
    bool modified_ = false;
    std::unique_ptr<classlib::TMetafile> designPreviewPage_;
};

// Adds no fields, so the data set is reached through what the base class holds; the protected
// controller_ is open to it for that purpose.
class TBriskRep : public TCustomBriskRep {
    Q_OBJECT
    Q_PROPERTY(classlib::TDataSet* DataSet READ GetDataSet WRITE SetDataSet)
public:
    explicit TBriskRep(classlib::TComponent* owner = nullptr);

    classlib::TDataSet* GetDataSet() const;
    void SetDataSet(classlib::TDataSet* value);
    int GetRecordNumber() const;
    // 1 when the data set is missing, inactive or cannot count its records.
    int GetRecordCount() const;

    // Replaces the base version for calls through a TCustomBriskRep pointer too, so code that
    // drives reports by the base type still gets the variant bound to a data set.
    void Execute() override;
    void SetControllerBands() override;
    // Overrides the base handler, which then sees a notification only if this version passes it
    // on. Keep that call when changing the body, or the base class would miss components being
    // removed.
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;
};

// Set False by every report constructor; set by a printer object that loaded a page file.
extern bool PrintMetafileFromPreview;
// Columns fill from right to left (nothing in the program sets it).
extern bool RightToLeftColumns;

// Registers the engine's classes with the stream class registry.
void RegisterBkReportClasses();

} // namespace report
