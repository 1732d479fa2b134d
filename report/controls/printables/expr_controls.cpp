/*
 * Works out the text of computed printables during a run and hands it to TBkCustomLabel for
 * printing. An expression binds its evaluator to the report's data sets in Prepare, gathers
 * aggregates as the master's records advance, and turns the value into a caption in Print. The
 * system data label builds its caption anew at each print, and the memo merges its lines through a
 * merger that exists between Prepare and UnPrepare. The calculating label merely writes an
 * expression and leaves the rest to TBkExpr. UnPrepare gives up the borrowed data sets and puts
 * the design text back.
 */
#include "report/controls/printables/expr_controls.h"

#include "classlib/format/date_time.h"
#include "classlib/format/format.h"
#include "classlib/format/number_format.h"
#include "report/core/controllers.h"
#include "report/core/engine_texts.h"
#include "report/core/report.h"

namespace report {

namespace {

constexpr int SBkNone = 65374;
constexpr int SBkSysDataNames = 65380; // "Time" .. "Detail no", in TBkSysDataType order

// Null gives null, and so does an object that is not a component. SetMaster accepts such an object
// but cannot watch for its removal.
classlib::TComponent* componentOf(QObject* o) {
    return o ? dynamic_cast<classlib::TComponent*>(o) : nullptr;
}

} // namespace

std::string BkExprText(const TBkEvResult& value, const std::string& mask) {
    try {
        switch (value.Kind) {
        case resInt:
            return classlib::FormatFloat(mask, value.IntValue);
        case resDouble:
            // The money form "%m" belongs to Format and not to FormatFloat, so the mask decides
            // which one is called. A value of 2.5 with the mask "0.00" goes through FormatFloat
            // and gives 2.50. Integers do not take this branch.
            if (mask.find("%m") != std::string::npos)
                return classlib::Format(mask, {static_cast<long double>(value.DoubleValue)});
            return classlib::FormatFloat(mask, value.DoubleValue);
        case resString:
        case resError:
            return value.StringValue.str();
        case resBool:
            return value.BoolValue ? "True" : "False";
        }
    } catch (const std::exception& e) {
        // A mask that does not fit the value shows why instead of the value.
        return e.what();
    }
    // Reached when the kind matches no case; the caption is then empty.
    return {};
}

// ---------------------------------------------------------------- TBkExpr

TBkExpr::TBkExpr(classlib::TComponent* owner)
    : TBkCustomLabel(owner), evaluator_(std::make_unique<TBkEvaluator>()) {
    // Gives a new control its placeholder caption at once, since the empty expression takes the
    // second path of SetExpression.
    SetExpression(std::string());
}

TBkExpr::~TBkExpr() = default;

void TBkExpr::SetExpression(const std::string& value) {
    expression_ = value;
    if (!value.empty()) {
        SetCaption(value);
        return;
    }
    // The placeholder goes into the caption alone. expression_ stays empty, so the word is not
    // evaluated later.
    std::string none = "(";
    none += BkLoadStr(SBkNone);
    none += ')';
    SetCaption(none);
}

void TBkExpr::SetMask(const std::string& value) {
    mask_ = value;
    // Setting the same expression again brings the design caption back into step; the mask itself
    // is not read before Print.
    SetExpression(expression_);
}

void TBkExpr::SetMaster(QObject* value) {
    // The old master is let go before the pointers change, or its removal would still be reported
    // here. The two pointers are replaced together because they stand for the same object.
    if (masterComponent_)
        RemoveFreeNotification(masterComponent_);
    master_ = value;
    masterComponent_ = componentOf(value);
    if (masterComponent_)
        FreeNotification(masterComponent_);
}

void TBkExpr::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkCustomLabel::Notification(component, operation);
    // The notification brings a component pointer, so it is compared with masterComponent_. Both
    // pointers are cleared, as master_ would otherwise dangle until the next Prepare casts it.
    if (operation == classlib::TOperation::opRemove && component == masterComponent_) {
        master_ = nullptr;
        masterComponent_ = nullptr;
    }
}

TBkEvResult TBkExpr::GetValue() {
    TBkEvResult r;
    if (!evaluator_->Prepared()) {
        r.Kind = resError;
        return r;
    }
    // An exception from the evaluation passes through to the caller; Print turns it into an error
    // value.
    evaluator_->Value(r);
    return r;
}

void TBkExpr::Reset() {
    evaluator_->Reset();
}

void TBkExpr::Prepare() {
    TBkCustomLabel::Prepare();
    if (parentReport_) {
        // The list stays the report's own and is lent to the evaluator until UnPrepare sets it
        // back to null. It has to be there before the evaluator is prepared, because the
        // expression may name fields.
        evaluator_->SetDatasets(const_cast<TBkDataSetList*>(&parentReport_->RunDataSets()));
        evaluator_->SetEnvironment(parentReport_->Functions());
    }
    evaluator_->Prepare(expression_);
    // Chooses whose record advances reach BkNotification. A report or sub-detail band set as
    // master is used as it is; without a master the parent report is used, and then only for an
    // aggregate. A master of another type subscribes to nothing.
    if (auto* report = dynamic_cast<TBriskRep*>(master_))
        report->AddNotifyClient(this);
    else if (auto* subDetail = dynamic_cast<TBkSubDetail*>(master_))
        subDetail->AddNotifyClient(this);
    else if (!master_ && parentReport_ && evaluator_->GetIsAggreg())
        parentReport_->AddNotifyClient(this);
    // Last, so that aggregates start from nothing whatever the preparation did.
    Reset();
}

void TBkExpr::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    if (!printer_)
        Prepare();
    TBkEvResult value;
    try {
        value = GetValue();
    } catch (const std::exception& e) {
        // The message becomes the printed text, so one failing expression does not end the report.
        value = TBkEvResult::Error(e.what());
    }
    printCaption_ = BkExprText(value, mask_);
    TBkCustomLabel::Print(ofsX, ofsY);
    // Starts the aggregate afresh for the next print: after a sum of 2 and 3 has printed 5, a
    // following 4 prints 4 and not 9.
    if (resetAfterPrint_)
        Reset();
}

void TBkExpr::BkNotification(QObject* sender, TBkNotifyOperation operation) {
    TBkCustomLabel::BkNotification(sender, operation);
    // Other notifications leave the aggregates alone, and an evaluator that is not prepared has
    // nothing to add to.
    if (operation == TBkNotifyOperation::bkMasterDataAdvance && evaluator_->Prepared())
        evaluator_->DoAggregate();
}

void TBkExpr::UnPrepare() {
    evaluator_->SetDatasets(nullptr);
    evaluator_->UnPrepare();
    TBkCustomLabel::UnPrepare();
    SetExpression(expression_);
}

// ---------------------------------------------------------------- TBkSysData

TBkSysData::TBkSysData(classlib::TComponent* owner) : TBkCustomLabel(owner) {
    designCaption();
}

void TBkSysData::designCaption() {
    // Relies on the names lying one after another in the order of the enumeration. With the prefix
    // "At " and bksTime the caption is "At (Time)".
    SetCaption(text_ + "(" + BkLoadStr(SBkSysDataNames + static_cast<int>(data_)) + ")");
}

void TBkSysData::SetData(TBkSysDataType value) {
    data_ = value;
    designCaption();
}

void TBkSysData::SetText(const std::string& value) {
    text_ = value;
    designCaption();
}

void TBkSysData::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    auto* report = dynamic_cast<TBriskRep*>(parentReport_);
    switch (data_) {
    case bksTime:
        SetCaption(text_ + classlib::FormatDateTime("t", classlib::Now()));
        break;
    case bksDate:
        // The "c" format leaves out the time part at exactly midnight, which is what Date returns,
        // so this prints the date alone.
        SetCaption(text_ + classlib::FormatDateTime("c", classlib::Date()));
        break;
    case bksDateTime:
        SetCaption(text_ + classlib::FormatDateTime("c", classlib::Now()));
        break;
    case bksPageNumber:
        SetCaption(text_ + std::to_string(parentReport_ ? parentReport_->PageCount() : 0));
        break;
    case bksReportTitle:
        SetCaption(text_ + (parentReport_ ? parentReport_->ReportTitle() : std::string()));
        break;
    case bksDetailCount:
        // Record counts come from TBriskRep; under a different parent the cast above gives null
        // and the caption stays as it was.
        if (report)
            SetCaption(text_ + std::to_string(report->GetRecordCount()));
        break;
    case bksDetailNo:
        if (report)
            SetCaption(text_ + std::to_string(report->GetRecordNumber()));
        break;
    }
    TBkCustomLabel::Print(ofsX, ofsY);
}

// ---------------------------------------------------------------- TBkExprMemo

TBkExprMemo::TBkExprMemo(classlib::TComponent* owner) : TBkCustomLabel(owner) {
    captionBased_ = false;
}

TBkExprMemo::~TBkExprMemo() {
    // Covers a memo destroyed without UnPrepare: the data sets are the report's, so the merger
    // gives them back before it goes.
    if (merger_)
        merger_->ReturnDataSets();
}

void TBkExprMemo::Prepare() {
    merger_ = std::make_unique<TBkMerger>();
    // Keeps a copy of the unmerged lines in the merger. Print overwrites lines_ with merged text,
    // and UnPrepare restores them from this copy.
    merger_->GetOrgLines()->Assign(lines_);
    if (parentReport_)
        merger_->LendDataSets(const_cast<TBkDataSetList*>(&parentReport_->RunDataSets()));
    merger_->Prepare();
    TBkCustomLabel::Prepare();
}

void TBkExprMemo::Print(int ofsX, int ofsY) {
    if (!IsEnabled())
        return;
    if (!printer_)
        Prepare();
    caption_.clear();
    if (merger_) {
        merger_->Merge();
        if (merger_->Prepared()) {
            classlib::TStringList merged;
            if (classlib::TStringList* lines = merger_->GetMergedLines())
                merged.Assign(*lines);
            // Works on the local copy, so the merger's own list stays whole. Going from the last
            // line up keeps the remaining indexes right after a deletion. A line of spaces is not
            // empty and stays.
            if (removeBlankLines_)
                for (int i = merged.Count() - 1; i >= 0; --i)
                    if (merged.Strings(i).empty())
                        merged.Delete(i);
            SetLines(&merged);
            if (lines_.Count() > 0 && !caption_.empty())
                caption_.clear();
        }
    }
    TBkCustomLabel::Print(ofsX, ofsY);
    caption_ = Name();
}

void TBkExprMemo::UnPrepare() {
    if (merger_) {
        // Must come before the merger is released, since the original lines live inside it.
        SetLines(merger_->GetOrgLines());
        merger_->ReturnDataSets();
        merger_->UnPrepare();
        merger_.reset();
    }
    TBkCustomLabel::UnPrepare();
}

void TBkExprMemo::Paint() {
    if (lines_.Count() > 0 && !caption_.empty())
        caption_.clear();
    TBkCustomLabel::Paint();
}

// ---------------------------------------------------------------- TBkDBCalc

TBkDBCalc::TBkDBCalc(classlib::TComponent* owner) : TBkExpr(owner) {}

void TBkDBCalc::SetDataField(const std::string& value) {
    dataField_ = value;
    // Builds the expression again with the new field name, so field and operation can be set in
    // either order.
    SetOperation(operation_);
}

void TBkDBCalc::SetOperation(TBkCalcOperation value) {
    operation_ = value;
    switch (value) {
    case bkcSum:
        // With the field Amount this gives "Sum(Amount)". Count below takes no field, so a changed
        // field name does not alter its expression.
        SetExpression("Sum(" + dataField_ + ")");
        break;
    case bkcCount:
        SetExpression("Count");
        break;
    case bkcMax:
        SetExpression("Max(" + dataField_ + ")");
        break;
    case bkcMin:
        SetExpression("Min(" + dataField_ + ")");
        break;
    case bkcAverage:
        SetExpression("Average(" + dataField_ + ")");
        break;
    }
}

void TBkDBCalc::SetDataSource(classlib::TDataSource* value) {
    SetReference(dataSource_, value);
}

void TBkDBCalc::SetResetBand(TBkBand* value) {
    classlib::TComponent* old = resetBand_;
    // The old band's subscription ends before the new one begins; null is allowed and simply
    // unlinks.
    if (old)
        RemoveFreeNotification(old);
    resetBand_ = value;
    if (value)
        FreeNotification(value);
}

void TBkDBCalc::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    // The base call comes first and clears the master if that is what is going; the two pointers
    // of this class follow.
    TBkExpr::Notification(component, operation);
    if (operation != classlib::TOperation::opRemove)
        return;
    if (component == dataSource_)
        dataSource_ = nullptr;
    if (resetBand_ && component == static_cast<classlib::TComponent*>(resetBand_))
        resetBand_ = nullptr;
}

} // namespace report
