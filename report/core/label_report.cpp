/*
 * Presents label-sheet geometry as a view onto a report's page and detail band, and fills query
 * parameters from an expression environment. The indexed measures are not stored: margins and
 * column space belong to the page, label size to the detail band, and the gap below a label is the
 * height of that band's child. Each read is computed from these, so a write to one measure can
 * change what another reads. The label report makes its setup first and the detail band after it.
 */
#include "report/core/label_report.h"

#include "classlib/format/date_time.h"
#include "platform/text_codec.h"
#include "report/core/bands.h"
#include "report/core/environment.h"
#include "report/core/page.h"

#include <algorithm>

namespace report {

// ---------------------------------------------------------------- TBkLabelSetup

TBkLabelSetup::TBkLabelSetup(TCustomBriskRep* report) : report_(report) {
    SetParentReport(report);
}

void TBkLabelSetup::DefineProperties(classlib::TFiler& filer) {
    // Every value lives in the page and the bands; the setup streams nothing.
    classlib::PersistentObject::DefineProperties(filer);
}

TBkCustomBand* TBkLabelSetup::detail() const {
    return report_ ? report_->Bands()->GetBand(4) : nullptr;
}

long double TBkLabelSetup::childLength() const {
    TBkCustomBand* d = detail();
    TBkCustomBand* child = d ? d->GetChild() : nullptr;
    return child ? child->GetBandSize()->Height() : 0;
}

void TBkLabelSetup::setChildLength(bool on, long double length) {
    TBkCustomBand* d = detail();
    if (!d)
        return;
    // The child must be switched on before GetChild is asked for it; when switching off, the
    // length is ignored.
    d->SetHasChild(on);
    if (TBkCustomBand* child = on ? d->GetChild() : nullptr)
        // A band of negative length means nothing to the layout.
        child->GetBandSize()->SetHeight(std::max<long double>(0, length));
}

int TBkLabelSetup::NumberAcross() const {
    return report_ ? report_->Page()->Columns() : 0;
}

void TBkLabelSetup::SetNumberAcross(int value) {
    if (report_)
        report_->Page()->SetColumns(value);
}

long double TBkLabelSetup::GetValue(int index) const {
    if (!report_)
        return 0;
    const TBkPage* page = report_->Page();
    TBkCustomBand* d = detail();
    switch (index) {
    case 0:
        return page->TopMargin();
    case 1:
        return page->LeftMargin();
    // The pitch runs from the top of one label to the top of the next: a height of 30 with a child
    // of 5 gives 35.
    case 2:
        return d ? d->GetBandSize()->Height() + childLength() : 0;
    case 3:
        return d ? d->GetBandSize()->Width() : 0;
    case 4:
        return d ? d->GetBandSize()->Height() : 0;
    case 5:
        return (d ? d->GetBandSize()->Width() : 0) + page->ColumnSpace();
    default:
        return 0;
    }
}

void TBkLabelSetup::SetValue(int index, long double value) {
    if (!report_)
        return;
    TBkPage* page = report_->Page();
    TBkCustomBand* d = detail();
    // At least one column, so that n - 1, the number of gaps between columns, is never negative.
    const int n = std::max(1, page->Columns());
    switch (index) {
    case 0:
        page->SetTopMargin(value);
        break;
    case 1:
        // Both page margins take the value, since one side margin stands for the two; reading it
        // back looks at the left one only.
        page->SetLeftMargin(value);
        page->SetRightMargin(value);
        break;
    case 2:
        if (!d)
            break;
        // A pitch equal to the label height needs no gap, so the child band goes. Otherwise the
        // child takes up the difference: height 30 and pitch 35 give a child of 5. A pitch below
        // the label height gives a child of height 0.
        if (value == LabelHeight()) {
            setChildLength(false, 0);
            d->GetBandSize()->SetHeight(value);
        } else {
            setChildLength(true, value - LabelHeight());
        }
        break;
    case 4: {
        if (!d)
            break;
        // The old pitch must be read before the height changes, because the gap is worked out from
        // it. With height 30 and a child of 5, a new height of 32 leaves a child of 35 - 32 = 3
        // and the pitch stays 35. Without a gap the new pitch equals the new height, and no child
        // is made.
        const long double before = VerticalPitch();
        d->GetBandSize()->SetHeight(value);
        const long double after = VerticalPitch();
        if (value == after)
            setChildLength(false, 0);
        else if (value > after)
            SetVerticalPitch(value);
        else
            setChildLength(true, before - value);
        break;
    }
    case 3:
        // The width is reached through the margins, which share what the labels and gaps leave
        // over. On a page 210 wide with 3 columns and a column space of 5, a width of 60 gives
        // margins of (210 - 180 - 10) / 2 = 10.
        SetSideMargin((page->Width() - n * value - (n - 1) * page->ColumnSpace()) / 2);
        break;
    case 5:
        page->SetColumnSpace(
            n == 1 ? 0 : (page->Width() - 2 * SideMargin() - n * LabelWidth()) / (n - 1));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TBriskLabelReport

TBriskLabelReport::TBriskLabelReport(classlib::TComponent* owner)
    : TCustomBriskRep(owner), setup_(std::make_unique<TBkLabelSetup>(this)) {
    Bands()->SetHasDetail(true);
}

TBriskLabelReport::~TBriskLabelReport() = default;

// ---------------------------------------------------------------- query parameters

void PerformSQLParamsUpdate(IBkParamQuery& query, TBkEvEnvironment& environment) {
    using enum classlib::TFieldType;
    // Closed before any parameter changes and opened after the last. A date or time text that
    // raises leaves the loop before Open, so the query then stays closed.
    query.Close();
    for (int i = 0; i < query.ParamCount(); ++i) {
        TBkQueryParam& p = query.Param(i);
        // A parameter the environment does not know keeps the value it had.
        if (environment.IndexOf(p.Name) < 0)
            continue;
        TBkEvResult r;
        environment.Value(p.Name, r);
        // Kinds are matched strictly, with no conversion between numbers: an integer result leaves
        // a float parameter as it was. Dates and times must come as text.
        switch (p.DataType) {
        case ftString:
            if (r.Kind == resString)
                p.Value = platform::fromAnsi(r.StringValue.str());
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
            if (r.Kind == resInt)
                p.Value = r.IntValue;
            break;
        case ftBoolean:
            if (r.Kind == resBool)
                p.Value = r.BoolValue;
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            if (r.Kind == resDouble)
                p.Value = r.DoubleValue;
            break;
        case ftDate:
            if (r.Kind == resString)
                p.Value = static_cast<double>(classlib::StrToDate(r.StringValue.str()));
            break;
        case ftTime:
            if (r.Kind == resString)
                p.Value = static_cast<double>(classlib::StrToTime(r.StringValue.str()));
            break;
        case ftDateTime:
            if (r.Kind == resString)
                p.Value = static_cast<double>(classlib::StrToDateTime(r.StringValue.str()));
            break;
        default:
            break;
        }
    }
    query.Open();
}

} // namespace report
