/*
 * Wraps each run of a label report in a temporary set-up that makes printing begin at the chosen
 * label position. PrepareReportPrint sets the label count and, when positions are to be skipped,
 * puts a leading band and a chain of empty child bands in front of the label band. DoneReportPrint
 * takes them out again and gives the label loop its old master. The entry points call both around
 * the base class's run, and setUp_ keeps a second preparation from adding the bands twice.
 */
#include "report/controls/printables/label_sheet.h"

#include "report/core/controllers.h"
#include "report/core/page.h"
#include "report/core/printer.h"

#include <QGuiApplication>
#include <cmath>

namespace report {

namespace {

// The hourglass while labels are prepared; the default cursor comes back however it ends.
struct WaitCursor {
    // Override cursors stack, so each one set needs its own restore. They need a QGuiApplication,
    // hence the same check on both sides for a console program.
    WaitCursor() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
};

} // namespace

TBkPBriskrep::TBkPBriskrep(classlib::TComponent* owner)
    : TBriskRep(owner), settings_(std::make_unique<TLabelSettings>()) {}

TBkPBriskrep::~TBkPBriskrep() {
    // The helper bands are created under the report's owner when it has one, so they are deleted
    // here and not left to that owner. A virtual call in a destructor runs this class's version,
    // not an override's.
    DoneReportPrint();
}

// Searches the owner's components, ignoring case. The first component with the name decides: if it
// is not a band the result is null, as it is for a report without an owner.
TBkCustomBand* TBkPBriskrep::findBand(const char* name) const {
    classlib::TComponent* holder = Owner();
    if (!holder)
        return nullptr;
    for (int i = 0; i < holder->ComponentCount(); ++i)
        if (classlib::SameText(holder->Components(i)->Name(), name))
            return dynamic_cast<TBkCustomBand*>(holder->Components(i));
    return nullptr;
}

int TBkPBriskrep::LabelsPerColumn() const {
    TBkCustomBand* label = findBand("LabelBand");
    if (!label)
        label = findBand("DetailBand");
    if (!label)
        return 1;
    const TBkPage* p = Page();
    const long double usable = p->Length() - p->TopMargin() - p->BottomMargin();
    const long double h = label->GetBandSize()->Height();
    auto* gap = findBand("RowSpace");
    const long double s = gap ? gap->GetBandSize()->Height() : 0;
    const long double pitch = h + s;
    // A label taller than the page still makes a column of one.
    if (pitch <= 0)
        return 1;
    // n labels have only n - 1 gaps between them, so one gap is added to the usable length before
    // dividing. With 2780 usable, height 380 and gap 20, this is 2800 / 400 = 7 labels.
    return std::max(1, static_cast<int>(std::lround((usable + s) / pitch)));
}

bool TBkPBriskrep::PrepareReportPrint() {
    if (setUp_)
        return true;
    // Set before the work below, so that a nested call returns at once and DoneReportPrint knows
    // there is something to undo.
    setUp_ = true;
    TBkCustomBand* label = findBand("LabelBand");
    if (!label)
        label = findBand("DetailBand");
    auto* loop = dynamic_cast<TBkLoopBand*>(label);
    // Only a loop named LabelBand takes its count from the settings; a DetailBand that is a loop
    // keeps its own.
    if (loop && loop->Name() == "LabelBand")
        loop->SetPrintCount(settings_->LabelCount());
    // First label 0 or 1 skips nothing and needs no helper bands.
    if (settings_->FirstLabel() > 1 && label) {
        int skip = settings_->FirstLabel() - 1;
        classlib::TComponent* owner = Owner() ? Owner() : this;
        if (loop) {
            auto* lead = new TBkLoopBand(owner);
            lead->SetParent(this);
            lead->SetMaster(this);
            lead->SetPrintCount(1);
            // The old master is remembered before the leading loop, which prints once, takes its
            // place; DoneReportPrint needs it to put the label loop back.
            labelLoop_ = loop;
            labelMaster_ = loop->Master();
            loop->SetMaster(lead);
            leading_ = lead;
        } else {
            auto* group = new TBkGroup(owner);
            group->SetParent(this);
            leading_ = group;
        }
        leading_->GetBandSize()->SetHeight(0);
        const int perColumn = LabelsPerColumn();
        // One forced break more than the columns skipped: the first break of a run opens none.
        const int columnsSkipped = skip / perColumn;
        // First label 10 with 7 per column skips 9: one whole column and 2 positions. That makes
        // two children with forced breaks, the last one two pitches high.
        skip %= perColumn;
        const int count = std::max(2, columnsSkipped + 1);
        TBkCustomBand* parent = leading_;
        for (int i = 0; i < count; ++i) {
            auto* child = new TBkPChildBand(owner);
            child->SetParent(this);
            child->SetParentBand(parent);
            child->GetBandSize()->SetHeight(0);
            child->SetForceNewColumn(columnsSkipped > 0);
            children_.push_back(child);
            parent = child;
        }
        // In the report's units rather than screen pixels: no rounding drift down the column.
        auto* gap = findBand("RowSpace");
        const long double pitch =
            label->GetBandSize()->Height() + (gap ? gap->GetBandSize()->Height() : 0);
        children_.back()->GetBandSize()->SetHeight(skip * pitch);
    }
    // Bands stay hidden after this preparation until DoneReportPrint restores the saved setting.
    if (prepareAutomatically_) {
        savedHideBands_ = HideBands();
        SetHideBands(true);
        {
            WaitCursor wait;
            TBriskRep::Prepare();
        }
        autoPages_ = ReportPrinter() ? ReportPrinter()->PageCount() : 0;
    }
    return true;
}

void TBkPBriskrep::DoneReportPrint() {
    if (!setUp_)
        return;
    setUp_ = false;
    // Each child has the one before it as parent band, so they are deleted from the last to the
    // first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        delete *it;
    children_.clear();
    // The label band loops under its own master again.
    if (labelLoop_ && labelLoop_->Master() == leading_)
        labelLoop_->SetMaster(labelMaster_);
    labelLoop_ = nullptr;
    labelMaster_ = nullptr;
    delete leading_;
    leading_ = nullptr;
    autoPages_ = 0;
    if (prepareAutomatically_)
        SetHideBands(savedHideBands_);
}

void TBkPBriskrep::Print() {
    // After an earlier Prepare the set-up is already in place: this returns true at once, the run
    // uses those bands, and they are removed afterwards. The other entry points work the same way.
    if (PrepareReportPrint()) {
        TBriskRep::Print();
        DoneReportPrint();
    }
}

void TBkPBriskrep::Preview() {
    if (PrepareReportPrint()) {
        TBriskRep::Preview();
        DoneReportPrint();
    }
}

void TBkPBriskrep::PreviewModal() {
    if (PrepareReportPrint()) {
        TBriskRep::PreviewModal();
        DoneReportPrint();
    }
}

void TBkPBriskrep::PreviewModeless() {
    if (PrepareReportPrint()) {
        TBriskRep::PreviewModeless();
        DoneReportPrint();
    }
}

void TBkPBriskrep::PrintBackground() {
    if (PrepareReportPrint()) {
        TBriskRep::PrintBackground();
        DoneReportPrint();
    }
}

void TBkPBriskrep::ExportToFilter(TBkExportFilter* filter) {
    if (PrepareReportPrint()) {
        TBriskRep::ExportToFilter(filter);
        DoneReportPrint();
    }
}

void TBkPBriskrep::Prepare() {
    if (PrepareReportPrint())
        TBriskRep::Prepare();
}

} // namespace report
