/*
 * Lays out a banded report at design time and runs it. Changes to the bands rebuild an ordered
 * band list, and the bands are then stacked down the page in that order. CreateReport prepares the
 * functions, the controller and the components, lets the controller drive the printing, and undoes
 * the preparations on success and on failure alike. The flag available_ is false during a run; it
 * turns away a second run, the band layout and the design drawing. TBriskRep puts in a controller
 * with a data set and hands it its bands and data events before it executes.
 */
#include "report/core/report.h"

#include "report/core/composite_report.h"
#include "report/core/label_report.h"

#include "classlib/canvas/font_engine.h"
#include "classlib/component/class_registry.h"
#include "classlib/emf/metafile.h"
#include "platform/text_codec.h"
#include "platform/thread_call.h"
#include "report/core/controllers.h"
#include "report/core/export_filter.h"
#include "report/core/printable.h"
#include "report/core/printer.h"
#include "report/core/report_events.h"
#include "report/core/report_thread.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace report {

bool PrintMetafileFromPreview = false;
bool RightToLeftColumns = false;

// ---------------------------------------------------------------- TBriskRepPrinterSettings

void TBriskRepPrinterSettings::Assign(const TBriskRepPrinterSettings& o) {
    // Copies field by field, so a setting added to the class must be added here too, or the target
    // keeps its old value.
    Copies_ = o.Copies_;
    OutputBin_ = o.OutputBin_;
    Duplex_ = o.Duplex_;
    FirstPage_ = o.FirstPage_;
    LastPage_ = o.LastPage_;
    UseStandardprinter_ = o.UseStandardprinter_;
    UseCustomBinCode_ = o.UseCustomBinCode_;
    CustomBinCode_ = o.CustomBinCode_;
    ExtendedDuplex_ = o.ExtendedDuplex_;
    UseCustomPaperCode_ = o.UseCustomPaperCode_;
    CustomPaperCode_ = o.CustomPaperCode_;
    PrintMetaFile_ = o.PrintMetaFile_;
    MemoryLimit_ = o.MemoryLimit_;
    PrintQuality_ = o.PrintQuality_;
    Collate_ = o.Collate_;
    ColorOption_ = o.ColorOption_;
    Orientation_ = o.Orientation_;
    PaperSize_ = o.PaperSize_;
    PrinterIndex_ = o.PrinterIndex_;
    PrinterName_ = o.PrinterName_;
    Title_ = o.Title_;
}

// ---------------------------------------------------------------- construction

TCustomBriskRep::TCustomBriskRep(classlib::TComponent* owner)
    : TBkBasePanel(owner), functions_(std::make_unique<TBkEvEnvironment>()),
      description_(std::make_unique<classlib::TStringList>()),
      bands_(std::make_unique<TBriskRepBands>(this)),
      printerSettings_(std::make_unique<TBriskRepPrinterSettings>()),
      dialogSettings_(std::make_unique<TBriskRepPrinterSettings>()) {
    // This flag is global, so constructing one report turns it off for all of them.
    PrintMetafileFromPreview = false;
    // A plain controller to start with; derived classes replace it through SetController, as
    // TBriskRep does.
    controller_ = std::make_unique<TBkCustomController>(this);
    controller_->ParentReport = this;
    // CreateReport looks these three constants up by the same names, so a change of name must be
    // made in both places.
    functions_->AddFunction("PAGENUMBER", "0");
    functions_->AddFunction("COLUMNNUMBER", "0");
    functions_->AddFunction("REPORTTITLE", "''");
    if (QLocale::system().language() != QLocale::Japanese) {
        Font().SetName("Arial");
        Font().SetSize(10);
    }
    SetColor(classlib::clWhite);
    // Until this line page_ is null, which is why SetBounds, SetZoom and SetBandValues test it
    // before they use it.
    page_ = std::make_unique<TBkPage>(this);
    page_->SetPaperSize(DefaultPrinterPaperSize());
    // The qualified call goes past this class's own SetBounds, and so past its page and band
    // updates.
    TBkControl::SetBounds(0, 0, Width(), Height());
    page_->SetParentSizes();
}

TCustomBriskRep::~TCustomBriskRep() {
    // Must come first: while the report counts as being destroyed, RemoveBand and RebuildBandList
    // return at once, so deleting the bands below does not start a rebuild for each.
    Destroying();
    // The thread works on this object, so the run is cancelled and waited for before any part of
    // the report is taken down.
    if (reportThread_ && reportThread_->isRunning()) {
        Cancel();
        reportThread_->wait();
    }
    // Bands and printables go while the report is still whole.
    while (!Controls().empty())
        delete Controls().back();
    // The list does not own its bands; clearing it deletes nothing.
    bandList_.clear();
    controller_.reset();
    delete reportPrinter_;
    reportPrinter_ = nullptr;
}

// Takes ownership and deletes the former controller at once, so pointers to that one must not be
// used afterwards. Null is accepted, but AddNotifyClient and CreateReport need a controller to be
// set.
void TCustomBriskRep::SetController(TBkCustomController* controller) {
    controller_.reset(controller);
    if (controller_)
        controller_->ParentReport = this;
}

void TCustomBriskRep::Loaded() {
    // The base call comes first because both steps after it do nothing while the report still
    // counts as loading. Bands added during loading get their order and place here.
    TBkBasePanel::Loaded();
    RebuildBandList();
    SetBandValues();
}

void TCustomBriskRep::Notification(classlib::TComponent* component,
                                   classlib::TOperation operation) {
    TBkBasePanel::Notification(component, operation);
    // The composite report is not owned here; the pointer is dropped when that component goes, so
    // that it is not left dangling.
    if (operation == classlib::TOperation::opRemove &&
        component == static_cast<classlib::TComponent*>(compositeReport_))
        compositeReport_ = nullptr;
}

void TCustomBriskRep::SetBounds(int left, int top, int width, int height) {
    // Compared before the base call, which changes Width and Height.
    const bool resized = width != Width() || height != Height();
    TBkBasePanel::SetBounds(left, top, width, height);
    // Only custom paper follows the size of the panel; a standard paper size keeps its measures.
    // The ParentUpdating test keeps a resize that the page itself is making from being written
    // back into the page.
    if (page_ && !page_->ParentUpdating() && !IsLoading() &&
        page_->GetPaperSize() == TBkPaperSize::Custom && resized) {
        // The new size is in pixels, so the page is switched to pixels while it is stored and then
        // put back to its unit.
        page_->SetPixels();
        page_->SetWidth(width);
        page_->SetLength(height);
        page_->RestoreUnit();
    }
    SetBandValues();
}

void TCustomBriskRep::SetZoom(int value) {
    // Values out of range are ignored, not clamped: 0 or 301 leaves the zoom as it was.
    if (value < 1 || value > 300)
        return;
    TBkBasePanel::SetZoom(value);
    if (!page_)
        return;
    // The page is scaled before the panel takes its size from it, and the bands come last because
    // their widths are worked out from the panel's width.
    page_->SetZoom(value);
    page_->SetParentSizes();
    SetBandValues();
}

void TCustomBriskRep::SetUnits(TBkUnit unit) {
    page_->SetUnits(unit);
    for (TBkCustomBand* b : bandList_)
        b->SetUnits(unit);
    // Reaches only printables placed directly on the report; the bands were switched in the loop
    // above.
    for (TBkControl* c : Controls())
        if (auto* p = dynamic_cast<TBkPrintable*>(c))
            p->Size()->SetUnits(unit);
}

bool TCustomBriskRep::GetPrintIfEmpty() const {
    // Without a controller the answer is true, and the setter below drops its value.
    return controller_ ? controller_->PrintIfEmpty : true;
}

void TCustomBriskRep::SetPrintIfEmpty(bool value) {
    if (controller_)
        controller_->PrintIfEmpty = value;
}

void TCustomBriskRep::SetDescription(classlib::TStringList* value) {
    // The lines are copied and the caller keeps its list; null leaves the description as it is.
    if (value)
        description_->Assign(*value);
}

void TCustomBriskRep::AddNotifyClient(TBkPrintable* printable) {
    controller_->AddNotifyClient(printable);
}

void TCustomBriskRep::AddRunDataSet(classlib::TDataSet* dataSet) {
    // Adds only during a run: CreateReport raises hasRunDataSets_ and lowers it again at the end.
    // Null and data sets already listed are passed over.
    if (hasRunDataSets_ && dataSet &&
        std::find(runDataSets_.begin(), runDataSets_.end(), dataSet) == runDataSets_.end())
        runDataSets_.push_back(dataSet);
}

int TCustomBriskRep::TextWidth(const classlib::TFont& font, const std::string& text) const {
    try {
        // As the report's pages measure it: at the font's size in points.
        auto f = classlib::resolveFont(
            font.logFont(), classlib::PointSizeInPixels(font.logFont(), font.PixelsPerInch()));
        // One pixel is added to the measured width, so a text measured at 40 pixels gives 41.
        return f->width(platform::fromAnsi(text).toStdU16String()) + 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// The text plays no part: the height comes from the font's metrics alone and is that of a single
// line. Zero means that the font could not be resolved.
int TCustomBriskRep::TextHeight(const classlib::TFont& font, const std::string&) const {
    try {
        return classlib::resolveFont(font.logFont())->textMetric().tmHeight;
    } catch (const std::exception&) {
        return 0;
    }
}

// ---------------------------------------------------------------- bands and layout

TBkBand* TCustomBriskRep::CreateBand(TBkBandType bandType) {
    classlib::TComponent* owner = Owner() ? Owner() : this;
    // At design time the nearest window up the chain of owners becomes the band's owner. If there
    // is none, the choice made above stands.
    if (IsDesigning())
        for (classlib::TComponent* o = Owner(); o; o = o->Owner())
            if (auto* w = dynamic_cast<QWidget*>(o); w && w->isWindow()) {
                owner = o;
                break;
            }
    auto* band = new TBkBand(owner);
    band->SetParent(this);
    band->SetBandType(bandType);
    std::string base = band->BandComponentName();
    if (IsDesigning() && !base.empty() && base[0] == 'T')
        base = "T" + base;
    // The name has to be unique within the chosen owner, so the owner must be settled first.
    band->SetName(UniqueName(owner, base));
    return band;
}

void TCustomBriskRep::AddBand(TBkCustomBand* band) {
    if (std::find(bandList_.begin(), bandList_.end(), band) != bandList_.end())
        return;
    // The place at the end is provisional; RebuildBandList puts the band where its type and the
    // controller want it.
    bandList_.push_back(band);
    RebuildBandList();
    SetBandValues();
}

void TCustomBriskRep::RemoveBand(TBkCustomBand* band) {
    // The destructor clears the whole list itself, so single removals are skipped then.
    if (IsDestroying())
        return;
    auto it = std::find(bandList_.begin(), bandList_.end(), band);
    if (it == bandList_.end())
        return;
    bandList_.erase(it);
    RebuildBandList();
    SetBandValues();
}

// Appends a band and, right behind it, its chain of child bands to scratchList_. The walk stops at
// a band that is already listed, so a band enters once and a circular chain ends: A, B, A gives A,
// B. The guard caps one call at 9,999 bands.
void TCustomBriskRep::RegisterBand(TBkCustomBand* band) {
    int guard = 0;
    while (band && !band->IsDestroying() &&
           std::find(scratchList_.begin(), scratchList_.end(), band) == scratchList_.end() &&
           ++guard < 10000) {
        scratchList_.push_back(band);
        band = band->GetChild();
    }
}

void TCustomBriskRep::RebuildBandList() {
    // While loading, the links between bands may be incomplete; Loaded runs the rebuild once that
    // is over.
    if (IsLoading() || IsDestroying())
        return;
    // The controller must have its bands before BuildTree works on them.
    SetControllerBands();
    if (controller_) {
        controller_->ParentReport = this;
        controller_->BuildTree();
    }
    scratchList_.clear();
    // The old order still counts: it decides the sequence among bands of the same type.
    const std::vector<TBkCustomBand*> current = bandList_;
    auto registerType = [&](TBkBandType type) {
        for (TBkCustomBand* b : current)
            if (!b->IsDestroying() && b->BandType() == type)
                RegisterBand(b);
    };
    // The order of these calls is the order of the list. Stored as title, page footer, page
    // header, the bands come out as page header, title, page footer.
    registerType(rbPageHeader);
    registerType(rbTitle);
    registerType(rbColumnHeader);
    if (controller_)
        controller_->RegisterBands();
    registerType(rbPageFooter);
    // Picks up bands that no step above has registered, so that none is lost from the list;
    // RegisterBand skips those already there.
    for (TBkCustomBand* b : current)
        RegisterBand(b);
    bandList_ = std::move(scratchList_);
    scratchList_.clear();
    // Each turn moves the first band to the end. With one turn, page header, title, page footer
    // becomes title, page footer, page header. Zero or a negative count changes nothing.
    for (int i = 0; i < rotateBands_ && !bandList_.empty(); ++i)
        std::rotate(bandList_.begin(), bandList_.begin() + 1, bandList_.end());
}

void TCustomBriskRep::SetBandValues() {
    // Not while a run is going: the design layout would undo sizes the run gives its bands.
    if (!page_ || IsLoading() || IsDestroying() || !available_)
        return;
    // All measures below are read in pixels; the matching RestoreUnit is at the end.
    page_->SetPixels();
    // In long double: margins, band heights and the column count come from the stored report,
    // and their sums and products may pass what an int holds.
    long double top = BkRound(page_->TopMargin());
    // At least one column, because the count is a divisor below.
    const int columns = std::max(1, page_->Columns());
    const int fullWidth = BkRound(static_cast<long double>(Width()) -
                                  BkRound(page_->LeftMargin() + page_->RightMargin()));
    // The gaps between columns are taken off before dividing. A panel 800 wide with margins of 40
    // and 40 has a full width of 720; two columns with a space of 20 get (720 - 20) / 2 = 350
    // each.
    const int columnWidth = BkRound(
        std::trunc((static_cast<long double>(fullWidth) -
                    static_cast<long double>(BkRound(page_->ColumnSpace())) * (columns - 1)) /
                   columns));
    // Hidden bands are stacked from the lower edge of the page on instead of from the top margin.
    if (hideBands_)
        top = BkRound(page_->Length());
    const int left = BkRound(page_->LeftMargin());
    const bool rowByRow = page_->PrintOrder() == TBkPrintOrder::RowByRow;
    // Walks a copy, so a change to bandList_ caused by resizing a band cannot invalidate the loop.
    for (TBkCustomBand* b : std::vector<TBkCustomBand*>(bandList_)) {
        if (b->IsDestroying())
            continue;
        b->InLayout = true;
        b->TBkBasePanel::SetBounds(left, BkRound(top), b->Width(), b->Height());
        TBkBandType kind = b->BandType();
        // A child band takes its width from the first ancestor that is not itself a child, so the
        // child of a child of a title spans the full width. The walk also ends if it comes back to
        // the band it started from.
        if (kind == rbChild)
            for (TBkCustomBand* p = b; p && p->BandType() == rbChild;) {
                auto* child = dynamic_cast<TBkChildBand*>(p);
                p = child ? child->ParentBand() : nullptr;
                if (p && p->BandType() != rbChild)
                    kind = p->BandType();
                if (p == b)
                    break;
            }
        // These kinds span all columns. Group headers and footers do so only when records run row
        // by row across the columns; otherwise they stay within one column.
        const bool full = kind == rbTitle || kind == rbPageHeader || kind == rbPageFooter ||
                          kind == rbSummary || kind == rbOverlay ||
                          (rowByRow && (kind == rbGroupHeader || kind == rbGroupFooter));
        TBkBandSize* size = b->GetBandSize();
        size->SetPixels();
        size->SetWidth(full ? fullWidth : columnWidth);
        size->RestoreUnit();
        b->InLayout = false;
        // The height is read after the width has been set, in case the resize changed it. From a
        // top of 40, bands 30 and 50 high start at 40 and 70, and the next one at 120.
        top += b->Height();
    }
    page_->RestoreUnit();
}

void TCustomBriskRep::SetHideBands(bool value) {
    if (value == hideBands_)
        return;
    hideBands_ = value;
    SetBandValues();
}

void TCustomBriskRep::SetRotateBands(int value) {
    if (value == rotateBands_)
        return;
    rotateBands_ = value;
    // The rotation is applied only in RebuildBandList, and the layout must follow it because it
    // stacks the bands in list order.
    RebuildBandList();
    SetBandValues();
}

// ---------------------------------------------------------------- design-time drawing

void TCustomBriskRep::Modify() {
    // Further changes before the next Paint ask for no further redraw; Paint lowers the flag.
    if (modified_)
        return;
    modified_ = true;
    // Paint draws from the preview page, so it is dropped only on the main thread.
    if (platform::isMainThread())
        designPreviewPage_.reset();
    Redraw();
}

void TCustomBriskRep::Paint() {
    // Lowered before drawing, so a change made while painting asks for another redraw.
    modified_ = false;
    TBkBasePanel::Paint();
    // A run (perhaps on the background thread) has the page in its own unit: no design view.
    if (!available_)
        return;
    classlib::TCanvas& c = Canvas();
    // Drawn first, so that the ruler, margins, frame and column marks lie on top of it.
    if (designPreviewPage_)
        c.StretchDraw(ClientRect(), *designPreviewPage_);
    if (page_->GetRuler()) {
        // A font size may be negative, so the ruler gets its absolute value.
        SetRulerFontSize(std::abs(Font().Size()));
        PaintRuler(GetUnits());
    }
    PaintMargins();
    PaintFrame();
    PaintColumns();
}

void TCustomBriskRep::PaintMargins() {
    const TBkDesignColors& colors = BkDesignColors();
    classlib::TCanvas& c = Canvas();
    page_->SetPixels();
    c.Pen().SetStyle(colors.GuideStyle);
    c.Pen().SetColor(colors.GuideColor);
    // A clear brush leaves the inside of the rectangle unfilled, so what was drawn before stays
    // visible.
    c.Brush().SetStyle(classlib::TBrushStyle::bsClear);
    c.Rectangle(BkRound(page_->LeftMargin()), BkRound(page_->TopMargin()),
                Width() - BkRound(page_->RightMargin()), Height() - BkRound(page_->BottomMargin()));
    page_->RestoreUnit();
}

void TCustomBriskRep::PaintFrame() {
    classlib::TCanvas& c = Canvas();
    // The margins are read in pixels and the page's unit is put back before any drawing.
    page_->SetPixels();
    const int l = BkRound(page_->LeftMargin()), t = BkRound(page_->TopMargin());
    const int r = Width() - BkRound(page_->RightMargin());
    const int b = Height() - BkRound(page_->BottomMargin());
    page_->RestoreUnit();
    Frame()->SetPen(c.Pen());
    if (Frame()->DrawTop()) {
        c.MoveTo(l, t);
        c.LineTo(r, t);
    }
    if (Frame()->DrawBottom()) {
        c.MoveTo(l, b);
        c.LineTo(r, b);
    }
    if (Frame()->DrawLeft()) {
        c.MoveTo(l, t);
        c.LineTo(l, b);
    }
    if (Frame()->DrawRight()) {
        c.MoveTo(r, t);
        c.LineTo(r, b);
    }
}

void TCustomBriskRep::PaintColumns() {
    const int columns = page_->Columns();
    // A single column has no gap to mark.
    if (columns < 2)
        return;
    const TBkDesignColors& colors = BkDesignColors();
    classlib::TCanvas& c = Canvas();
    page_->SetPixels();
    // In long double, as SetBandValues: the stored page may hold any margins and columns.
    const long double left = BkRound(page_->LeftMargin());
    const int top = BkRound(page_->TopMargin());
    const long double space = BkRound(page_->ColumnSpace());
    const long double fullWidth =
        static_cast<long double>(Width()) - BkRound(page_->LeftMargin() + page_->RightMargin());
    // The same sum as in SetBandValues; the two must be changed together, or the marks no longer
    // meet the bands.
    const long double width = std::trunc((fullWidth - space * (columns - 1)) / columns);
    page_->RestoreUnit();
    c.Pen().SetStyle(colors.GuideStyle);
    c.Pen().SetColor(colors.GuideColor);
    for (int i = 1; i < columns; ++i) {
        // Left and right edge of the gap after column i. With a left margin of 40, columns of 350
        // and a space of 20, the first gap runs from 390 to 410. The marks reach only from the
        // panel's top edge down to the top margin.
        const long double gapLeft = left + i * width + (i - 1) * space;
        for (int x : {BkRound(gapLeft), BkRound(gapLeft + space)}) {
            c.MoveTo(x, 0);
            c.LineTo(x, top);
        }
    }
}

// ---------------------------------------------------------------- the run

classlib::TComponent* TCustomBriskRep::findForm() const {
    // Climbs to the first window that is also a component. A window that is not one is passed
    // over, and if the climb finds none, the report's owner is returned.
    for (QWidget* w = Parent(); w;) {
        if (w->isWindow())
            if (auto* c = dynamic_cast<classlib::TComponent*>(w))
                return c;
        auto* control = dynamic_cast<TBkControl*>(w);
        w = control ? control->Parent() : w->parentWidget();
    }
    return Owner();
}

void TCustomBriskRep::collectDataSets(classlib::TComponent* holder, TBkDataSetList& into) const {
    if (!holder)
        return;
    for (int i = 0; i < holder->ComponentCount(); ++i) {
        classlib::TComponent* c = holder->Components(i);
        // A data set is entered once, in the order found, even if it is reached by several paths.
        if (auto* ds = dynamic_cast<classlib::TDataSet*>(c);
            ds && std::find(into.begin(), into.end(), ds) == into.end())
            into.push_back(ds);
        // Only components that are widgets are searched further; what other components own is not
        // looked at.
        if (dynamic_cast<QWidget*>(c))
            collectDataSets(c, into);
    }
}

TBkDataSetList TCustomBriskRep::FormDataSets() const {
    TBkDataSetList sets;
    collectDataSets(findForm(), sets);
    return sets;
}

void TCustomBriskRep::fireEvent(const classlib::TMethod& event) {
    InvokeBkEvent(event, this);
}

void TCustomBriskRep::Execute() {
    if (controller_)
        controller_->Execute();
}

void TCustomBriskRep::CreateReport(bool composite) {
    bool expected = true;
    // Test and change are one atomic step, so of two threads starting together only one gets in.
    if (!available_.compare_exchange_strong(expected, false))
        return; // a second run while one is going does nothing
    // Whatever happens, the report is released and shows as before.
    struct Release {
        TCustomBriskRep* r;
        bool visible;
        ~Release() {
            // Runs on every way out, early returns and exceptions included. The printer is given
            // the data sets before the list is emptied.
            if (r->reportPrinter_)
                r->reportPrinter_->AddSourceDataSets(r->runDataSets_);
            r->runDataSets_.clear();
            r->hasRunDataSets_ = false;
            r->SetVisible(visible);
            // Last on purpose: a new run may start as soon as this is true, and it must find the
            // lists and the visibility already put back.
            r->available_ = true;
        }
    } release{this, Visible()};
    if (platform::isMainThread())
        designPreviewPage_.reset();
    // Margins that exceed the paper are both set to zero: a width of 100 with margins of 60 and 50
    // leaves -10. A remainder of exactly 0 is kept. The change stays in the page after the run.
    if (page_->Width() - (page_->LeftMargin() + page_->RightMargin()) < 0) {
        page_->SetLeftMargin(0);
        page_->SetRightMargin(0);
    }
    if (page_->Length() - (page_->TopMargin() + page_->BottomMargin()) < 0) {
        page_->SetTopMargin(0);
        page_->SetBottomMargin(0);
    }
    cancelled_ = false;
    finalPage_ = false;
    SkipNextForcedPage = false;
    ColumnBreakSeen = false;
    DetailOpenedColumn = false;
    bool printReport = true;
    runDataSets_.clear();
    // From here on AddRunDataSet accepts data sets.
    hasRunDataSets_ = true;
    collectDataSets(findForm(), runDataSets_);
    // Looked up afresh for each run among the controls directly on the report, and null when no
    // image has that name.
    backImage_ = nullptr;
    for (TBkControl* c : Controls())
        if (auto* p = dynamic_cast<TBkPrintable*>(c);
            p && p->InheritsFrom("TBkImage") && classlib::SameText(p->Name(), backImageControl_))
            backImage_ = p;
    if (!IsDesigning()) {
        // Either handler can call the run off through printReport. At design time neither is
        // asked.
        if (OnBeforePrintHandler)
            OnBeforePrintHandler(this, printReport);
        InvokeBkEvent(BeforePrint_, this, &printReport);
    }
    TBkPrinter* printer = reportPrinter_;
    if (!printReport || !printer)
        return;

    const TBkUnit savedUnits = GetUnits();
    bool unitsChanged = false, globalPrepared = false, functionsPrepared = false;
    bool controllerPrepared = false, componentsPrepared = false;
    // Undoes only the steps whose flag is up; each flag is raised after its step has succeeded, so
    // a failure halfway leaves the later steps alone. The flags are lowered at the end, so a
    // repeated call does nothing.
    auto unwind = [&] {
        if (unitsChanged)
            SetUnits(savedUnits);
        if (componentsPrepared)
            UnprepareComponents();
        if (controllerPrepared)
            controller_->Unprepare();
        if (functionsPrepared)
            functions_->Unprepare();
        if (globalPrepared && BkGlobalEnvironment())
            BkGlobalEnvironment()->Unprepare();
        unitsChanged = componentsPrepared = controllerPrepared = false;
        functionsPrepared = globalPrepared = false;
    };
    // Acts only on a document in progress. A member of a composite leaves the shared document open
    // unless the run was cancelled.
    auto endDocument = [&] {
        if (printer->Status() != TBkPrinterStatus::mpBusy)
            return;
        if (cancelled_)
            printer->AbortDoc();
        else if (!composite) {
            if (printToCanvas_)
                printer->EndDoc();
            else
                printer->AbortDoc(); // an export keeps no printer pages
        }
    };
    try {
        SetUnits(TBkUnit::Native);
        unitsChanged = true;
        // A report on its own opens the document and counts its pages from zero. A composite
        // member joins the document in progress, takes its paper from the printer and keeps its
        // page count.
        if (!composite) {
            SetPrinterValues();
            printer->Title = reportTitle_;
            printer->SetCompression(options_.testFlag(TBkEnums::Compression));
            printer->BeginDoc();
            CurrentY = -1;
            pageCount_ = 0;
        } else {
            page_->SetPaperSize(printer->PaperSize());
            page_->SetOrientation(printer->Orientation());
        }
        CurrentColumn = RightToLeftColumns ? 1 : page_->Columns();
        // An active filter is not started again, so composite members can write to one export.
        if (exporting_ && !exportFilter_->Active())
            exportFilter_->Start(BkRound(page_->Width()), BkRound(page_->Length()), &Font());
        ResetPageFooterSize();
        for (TBkControl* c : Controls()) {
            if (auto* band = dynamic_cast<TBkCustomBand*>(c))
                band->SetParentReport(this);
            else if (auto* p = dynamic_cast<TBkPrintable*>(c))
                p->SetParentReport(this);
        }
        CurrentX = BkRound(page_->LeftMargin());
        controller_->ParentReport = this;
        controller_->BuildTree();
        if (BkGlobalEnvironment()) {
            BkGlobalEnvironment()->Prepare();
            globalPrepared = true;
        }
        // The data sets are handed over before Prepare, so that they are known when the functions
        // are prepared.
        functions_->SetDatasets(&runDataSets_);
        functions_->Prepare();
        functionsPrepared = true;
        PageNumberConstant = functions_->GetConstant("PAGENUMBER");
        ColumnNumberConstant = functions_->GetConstant("COLUMNNUMBER");
        ReportTitleConstant = functions_->GetConstant("REPORTTITLE");
        functions_->SetStringConstant(ReportTitleConstant, reportTitle_);
        // A member of a composite report may go on on the page the one before it began: the
        // numbers it prints until its own first new page are those it takes over.
        functions_->SetIntegerConstant(PageNumberConstant, pageCount_);
        functions_->SetIntegerConstant(ColumnNumberConstant, CurrentColumn);
        controller_->Prepare();
        controllerPrepared = true;
        // Comes after the functions and the controller are prepared, and is undone before them.
        PrepareComponents();
        componentsPrepared = true;
        inComposite_ = composite;
        Execute();
        // The progress window of a composite's export cancels the shared printer object, which
        // belongs to no report: the run that it stopped is a cancelled one.
        if (exporting_ && printer->Cancelled())
            cancelled_ = true;
        // A cancelled export writes nothing: what the filter has so far is dropped, and the
        // files it would have replaced stay as they were.
        auto endExport = [&] {
            if (!exporting_)
                return;
            if (cancelled_)
                exportFilter_->Abandon();
            else
                exportFilter_->Finish();
        };
        if (!composite) {
            CurrentX = BkRound(page_->LeftMargin());
            finalPage_ = true;
            if (!cancelled_)
                EndPage();
            endExport();
        } else if (Tag() == 999) {
            // In a composite only a report whose Tag is 999 closes the last page and the export;
            // the others leave both open for the next member.
            finalPage_ = true;
            if (!cancelled_)
                EndPage();
            endExport();
        }
        // Undone inside the try block, so an error here also reaches the handler that ends the
        // document and drops the export.
        unwind();
    } catch (...) {
        unwind();
        endDocument();
        // A failed export leaves no part of its document behind either.
        if (exporting_ && exportFilter_ && exportFilter_->Active()) {
            try {
                exportFilter_->Abandon();
            } catch (...) {
                // The failure that ended the run is the one to report.
            }
        }
        throw;
    }
    // Reached when no exception was thrown, which includes a cancelled run; that one ends in
    // AbortDoc.
    endDocument();
}

// ---------------------------------------------------------------- TBriskRep

TBriskRep::TBriskRep(classlib::TComponent* owner) : TCustomBriskRep(owner) {
    // Replaces the plain controller that the base constructor made. SetController can later put in
    // another kind, so the methods below test the cast and fall back to null, zero or doing
    // nothing.
    auto* controller = new TBkController(this);
    controller->Identity = this;
    SetController(controller);
}

classlib::TDataSet* TBriskRep::GetDataSet() const {
    auto* c = dynamic_cast<TBkController*>(Controller());
    return c ? c->DataSet() : nullptr;
}

void TBriskRep::SetDataSet(classlib::TDataSet* value) {
    if (auto* c = dynamic_cast<TBkController*>(Controller()))
        c->SetDataSet(value);
}

int TBriskRep::GetRecordNumber() const {
    auto* c = dynamic_cast<TBkController*>(Controller());
    return c ? c->RecordNumber : 0;
}

int TBriskRep::GetRecordCount() const {
    classlib::TDataSet* ds = GetDataSet();
    // A missing or closed data set, or one that cannot count its records, gives 1 and not 0, so a
    // caller cannot tell these cases from a single record.
    if (!ds || !ds->Active())
        return 1;
    try {
        return ds->RecordCount();
    } catch (const std::exception&) {
        return 1;
    }
}

void TBriskRep::SetControllerBands() {
    auto* c = dynamic_cast<TBkController*>(Controller());
    if (!c)
        return;
    // Called on each band rebuild and before each run, so the controller does not go on with bands
    // that have since been replaced.
    c->SetDetailBand(Bands()->GetBand(4));
    c->SetHeaderBand(Bands()->GetBand(1));
    c->SetFooterBand(Bands()->GetBand(7));
}

void TBriskRep::Execute() {
    SetControllerBands();
    if (auto* c = dynamic_cast<TBkController*>(Controller())) {
        // Copied at each run, so handlers assigned after construction still take effect.
        c->OnNeedData = OnNeedData();
        c->OnNeedDataHandler = OnNeedDataHandler;
    }
    TCustomBriskRep::Execute();
}

void TBriskRep::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TCustomBriskRep::Notification(component, operation);
    // The root controller hears of its data set itself (free notification).
}

// ---------------------------------------------------------------- registration

void RegisterBkReportClasses() {
    // Makes the classes known to the class library's registry, and must run before anything looks
    // them up there. A new band or report class needs its own line.
    classlib::RegisterClass<TBriskRep>();
    classlib::RegisterClass<TBkBand>();
    classlib::RegisterClass<TBkChildBand>();
    classlib::RegisterClass<TBkWildBand>();
    classlib::RegisterClass<TBkGroup>();
    classlib::RegisterClass<TBkSubDetail>();
    classlib::RegisterClass<TBkLoopBand>();
    classlib::RegisterClass<TBkStringsBand>();
    classlib::RegisterClass<TBriskLabelReport>();
    classlib::RegisterClass<TBkCompositeReport>();
}

} // namespace report
