/*
 * Decides at print time whether a conditional band appears, and keeps its controls in place when
 * the band is resized. Each band hooks its own before-print step into the base class's
 * OnBeforePrint; that step evaluates the band's expression through a short-lived evaluator,
 * adjusts the answer, and passes it to the user's handlers only while the band is still due to
 * print. State carries over between prints: the controls one band switched off, and the other's
 * per-page count.
 */
#include "report/controls/printables/conditional_bands.h"

#include "report/core/evaluator.h"
#include "report/core/page.h"
#include "report/core/printable.h"
#include "report/core/prop_access.h"
#include "report/core/report.h"
#include "report/core/report_events.h"

#include <cmath>

namespace report {

namespace {

// A fresh evaluator over the report's data sets, prepared with the expression.
template <class F>
auto withEvaluator(TCustomBriskRep* report, const std::string& expression, F&& use) {
    TBkEvaluator evaluator;
    if (report) {
        evaluator.SetDatasets(const_cast<TBkDataSetList*>(&report->RunDataSets()));
        evaluator.SetEnvironment(report->Functions());
    }
    evaluator.Prepare(expression);
    TBkEvResult result;
    // A failed evaluation ends up as a result rather than an exception, so printing goes on and
    // the cleanup below still runs.
    try {
        evaluator.Value(result);
    } catch (const std::exception& e) {
        result = TBkEvResult::Error(e.what());
    }
    evaluator.UnPrepare();
    evaluator.SetDatasets(nullptr);
    return use(result);
}

} // namespace

bool BkConditionHolds(TCustomBriskRep* report, const std::string& expression) {
    if (expression.empty())
        return true;
    return withEvaluator(report, expression, [](const TBkEvResult& r) {
        return r.Kind == resBool ? r.BoolValue : true;
    });
}

std::string BkExpressionString(TCustomBriskRep* report, const std::string& expression) {
    if (expression.empty())
        return {};
    return withEvaluator(report, expression, [](const TBkEvResult& r) {
        return r.Kind == resString ? r.StringValue.str() : std::string();
    });
}

void BkFollowBandResize(TBkCustomBand& band, int oldHeight) {
    const int d = band.Height() - oldHeight;
    if (d == 0)
        return;
    // A control with both properties moves and stretches. Shrinking a band from 100 to 80 takes a
    // control at top 15 to 0, not -5.
    for (TBkControl* c : band.Controls()) {
        if (GetBooleanProperty(c, "FixBottomPosition"))
            c->SetTop(std::max(0, c->Top() + d));
        if (GetBooleanProperty(c, "StretchHeightWithBand"))
            c->SetHeight(std::max(0, c->Height() + d));
    }
}

// ---------------------------------------------------------------- TBkPBand

TBkPBand::TBkPBand(classlib::TComponent* owner) : TBkBand(owner) {
    // This slot carries the condition, so assigning another handler to OnBeforePrint would drop
    // it; user code belongs in OnUserBeforePrint or BeforePrint.
    OnBeforePrint = [this](TBkCustomBand* sender, bool& printBand) {
        BandBeforePrint(sender, printBand);
    };
}

TBkPBand::~TBkPBand() = default;

void TBkPBand::BandBeforePrint(TBkCustomBand* sender, bool& printBand) {
    // Undo the previous blank print first: the scan below records only enabled controls, so any
    // still switched off would be missed and stay off.
    if (hasDisabled_) {
        for (TBkControl* c : disabled_)
            SetBooleanProperty(c, "Enabled", true);
        disabled_.clear();
        hasDisabled_ = false;
    }
    printBand = BkConditionHolds(ParentReport(), expression_);
    // The band still prints, but with its controls off, so it takes up its space. Controls that
    // were already disabled are not recorded and therefore never get enabled by the restore.
    if (!printBand && alwaysUseSpace_) {
        for (TBkControl* c : Controls())
            if (PropertyExists(c, "Enabled") && GetBooleanProperty(c, "Enabled")) {
                SetBooleanProperty(c, "Enabled", false);
                disabled_.push_back(c);
            }
        hasDisabled_ = true;
        printBand = true;
    }
    if (printBand) {
        if (OnUserBeforePrint)
            OnUserBeforePrint(sender, printBand);
        InvokeBkEvent(userBeforePrint_, sender, &printBand);
    }
}

void TBkPBand::SetBounds(int left, int top, int width, int height) {
    // Only the outermost call shifts the controls; a nested call, even one made while they are
    // being moved, finds the flag set and leaves them alone.
    const bool outer = !resizing_;
    const int oldHeight = Height();
    resizing_ = true;
    TBkBand::SetBounds(left, top, width, height);
    if (outer) {
        if (height != oldHeight)
            BkFollowBandResize(*this, oldHeight);
        resizing_ = false;
    }
}

// ---------------------------------------------------------------- TBkPChildBand

TBkPChildBand::TBkPChildBand(classlib::TComponent* owner) : TBkChildBand(owner) {
    OnBeforePrint = [this](TBkCustomBand* sender, bool& printBand) {
        BandBeforePrint(sender, printBand);
    };
}

void TBkPChildBand::BandBeforePrint(TBkCustomBand* sender, bool& printBand) {
    TCustomBriskRep* report = ParentReport();
    printBand = BkConditionHolds(report, expression_);
    if (!printBand)
        return;
    const int page = report ? report->PageCount() : 0;
    // Counts every print whose condition holds, including those where the gap is then left out,
    // because the count stands for labels down the page.
    if (page == lastPage_) {
        ++pagePrints_;
    } else {
        pagePrints_ = 1;
        lastPage_ = page;
    }
    TBkCustomBand* parentBand = ParentBand();
    // The gap rule depends on the band's exact name; renaming the band turns it off.
    if (Name() == "RowSpace" && parentBand && report) {
        const TBkPage* p = report->Page();
        const long double own = GetBandSize()->Height();
        // A column of n labels has n - 1 gaps, so one gap is added to the usable length before
        // dividing. With 265 usable, labels of 40 and gaps of 5, 270 / 45 gives 6.
        const long double pair = own + parentBand->GetBandSize()->Height();
        // A band pair taller than the page still makes a column of one label.
        int perColumn = pair > 0
                            ? static_cast<int>(std::lround(
                                  (p->Length() - p->TopMargin() - p->BottomMargin() + own) / pair))
                            : 1;
        perColumn = std::max(1, perColumn);
        int count = pagePrints_;
        // Only page 1 can start partway down a sheet. Starting at label 3 with 6 per column, the
        // fourth print has count 6, so its gap is dropped.
        if (page == 1) {
            // A report that prints no label sheets starts at the first label.
            const auto* sheet = dynamic_cast<const IBkLabelSheet*>(report);
            count = (sheet ? sheet->LabelSheetFirstLabel() : 1) + pagePrints_ - 1;
        }
        printBand = count % perColumn != 0;
    }
    // Handlers run last and can still cancel the band, but cannot bring back one already ruled
    // out.
    if (printBand) {
        if (OnUserBeforePrint)
            OnUserBeforePrint(sender, printBand);
        InvokeBkEvent(userBeforePrint_, sender, &printBand);
    }
}

void TBkPChildBand::SetBounds(int left, int top, int width, int height) {
    const bool outer = !resizing_;
    const int oldHeight = Height();
    resizing_ = true;
    TBkChildBand::SetBounds(left, top, width, height);
    if (outer) {
        if (Height() != oldHeight)
            BkFollowBandResize(*this, oldHeight);
        resizing_ = false;
    }
}

} // namespace report
