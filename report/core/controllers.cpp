/*
 * Drives the printing of a report's bands: a controller repeats its detail band for records,
 * passes or strings, and runs the controllers linked to it before or after that band. BuildTree
 * finds these links through Master and must come before Prepare, which readies the groups it
 * found; Execute comes last. Groups remember the value of an expression and mark a break when it
 * changes, and the data controller turns the break into footers for the old group and headers for
 * the new one. Controller bands own a controller and hand their master and report on to it.
 */
#include "report/core/controllers.h"

#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "platform/thread_call.h"
#include "report/core/engine_texts.h"
#include "report/core/evaluator.h"
#include "report/core/printable.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/report_events.h"

#include <QCoreApplication>
#include <algorithm>

namespace report {

// Number of the record being printed, counted from 0. All data controllers share it, so a nested
// one overwrites the number of the outer one.
int ExportingRecordnumber = 0;

namespace {

// Messages are pumped only on the GUI thread: a background run never touches the event loop.
void pumpMessages() {
    if (platform::isMainThread() && QCoreApplication::instance())
        QCoreApplication::processEvents();
}

classlib::TComponent* asComponent(QObject* o) {
    return dynamic_cast<classlib::TComponent*>(o);
}

// The kinds are compared first, so the integer 1 and the double 1.0 count as different and break a
// group.
bool sameResult(const TBkEvResult& a, const TBkEvResult& b) {
    if (a.Kind != b.Kind)
        return false;
    switch (a.Kind) {
    case resInt:
        return a.IntValue == b.IntValue;
    case resDouble:
        return a.DoubleValue == b.DoubleValue;
    case resString:
        return a.StringValue.view() == b.StringValue.view();
    case resBool:
        return a.BoolValue == b.BoolValue;
    case resError:
        return true; // two errors never break
    }
    return true;
}

// The master chain through controller bands, from `value`, reaches `band`.
bool masterChainReaches(QObject* value, const TBkControllerBand* band) {
    // The limit ends the walk on a chain that already runs in a circle without passing through
    // band.
    int guard = 0;
    for (QObject* m = value; m && guard < 10000; ++guard) {
        if (m == band)
            return true;
        auto* cb = dynamic_cast<TBkControllerBand*>(m);
        m = cb ? cb->Master() : nullptr;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- TBkCustomController

TBkCustomController::TBkCustomController(classlib::TComponent* owner)
    : ComponentObject(nullptr), OwnerComponent(owner) {
    // Identity is the object that others name as their Master: the owner here, or the band when
    // the controller sits inside one. The owner is only remembered; the base class is given none.
    Identity = owner ? owner->Object() : nullptr;
}

TBkCustomController::~TBkCustomController() {
    Destroying();
}

TBkEvResult TBkCustomController::LocalVarValue() {
    return TBkEvResult::Error({});
}

void TBkCustomController::SetMaster(QObject* value) {
    if (value == Identity || value == this)
        return;
    // The notice moves along with the reference, so that Notification can clear the master when
    // that component is freed.
    if (masterComponent_)
        RemoveFreeNotification(masterComponent_);
    master_ = value;
    masterComponent_ = asComponent(value);
    if (masterComponent_)
        FreeNotification(masterComponent_);
}

void TBkCustomController::Notification(classlib::TComponent* component,
                                       classlib::TOperation operation) {
    ComponentObject::Notification(component, operation);
    if (operation != classlib::TOperation::opRemove)
        return;
    if (masterComponent_ && masterComponent_ == component) {
        master_ = nullptr;
        masterComponent_ = nullptr;
    }
    // A freed group has to leave the list, or the next loop over Groups would reach a dead object.
    std::erase_if(Groups, [&](TBkGroup* g) { return g == component; });
}

// Rebuilds the tree below this controller from nothing. Children do not register themselves:
// whatever names this Identity as its Master is taken, in the order of the component lists, and
// each child controller then does the same for its own children.
void TBkCustomController::BuildTree() {
    if (IsDestroying())
        return;
    BeforeControllers.clear();
    AfterControllers.clear();
    Groups.clear();
    auto walk = [&](classlib::TComponent* holder) {
        if (!holder)
            return;
        for (int i = 0; i < holder->ComponentCount(); ++i) {
            classlib::TComponent* c = holder->Components(i);
            if (c->IsDestroying())
                continue;
            // For a controller band the child is the controller inside it, not the band itself.
            TBkCustomController* child = dynamic_cast<TBkCustomController*>(c);
            if (auto* band = dynamic_cast<TBkControllerBand*>(c))
                child = band->Controller();
            if (child && child != this && child->Master() == Identity) {
                // Has to be set before the child builds its own tree, because RegisterDatasets at
                // the end of that call needs the report.
                child->ParentReport = ParentReport;
                (child->PrintBefore ? BeforeControllers : AfterControllers).push_back(child);
                child->BuildTree();
            } else if (auto* group = dynamic_cast<TBkGroup*>(c);
                       group && group->Master() == Identity) {
                Groups.push_back(group);
                group->SetParentReport(ParentReport);
            }
        }
    };
    classlib::TComponent* identity = asComponent(Identity);
    // Children may stand beside the identity object under the same owner or be owned by it, so
    // both component lists are walked.
    if (auto* controller = dynamic_cast<TBkCustomController*>(identity))
        walk(controller->OwnerComponent);
    else if (identity)
        walk(identity->Owner());
    walk(identity);
    // Comes last, so the datasets of the children are registered before the one of this
    // controller.
    RegisterDatasets();
}

void TBkCustomController::Prepare() {
    // Clients of an earlier run are dropped, so AddNotifyClient has to be called after Prepare.
    Clients.clear();
    for (TBkCustomController* c : BeforeControllers)
        c->Prepare();
    for (TBkCustomController* c : AfterControllers)
        c->Prepare();
    for (TBkGroup* g : Groups)
        g->Prepare();
    // Looked up again for each run, under the name that CreateLocalVar uses for a controller band.
    // Without a report or a name the entry stays null, and UpdateLocalVar does nothing.
    LocalVarEntry = nullptr;
    if (ParentReport && OwnerComponent && !OwnerComponent->Name().empty())
        LocalVarEntry = ParentReport->Functions()->GetConstant(OwnerComponent->Name());
}

void TBkCustomController::Unprepare() {
    for (TBkCustomController* c : BeforeControllers)
        c->Unprepare();
    for (TBkCustomController* c : AfterControllers)
        c->Unprepare();
    for (TBkGroup* g : Groups)
        g->Unprepare();
}

// Stores the current value where the report's expressions can read it. Only integers and strings
// are stored; the error that the base class returns leaves the constant unchanged.
void TBkCustomController::UpdateLocalVar() {
    if (!LocalVarEntry || !ParentReport)
        return;
    const TBkEvResult value = LocalVarValue();
    if (value.Kind == resInt)
        ParentReport->Functions()->SetIntegerConstant(LocalVarEntry, value.IntValue);
    else if (value.Kind == resString)
        ParentReport->Functions()->SetStringConstant(LocalVarEntry, value.StringValue.view());
}

// The base class has no data to repeat, so at most it runs its linked controllers once.
void TBkCustomController::Execute() {
    if (PrintIfEmpty)
        PrintEmptyController();
}

void TBkCustomController::PrintBeforeControllers() {
    for (TBkCustomController* c : BeforeControllers)
        c->Execute();
}

void TBkCustomController::PrintAfterControllers() {
    for (TBkCustomController* c : AfterControllers)
        c->Execute();
}

void TBkCustomController::PrintEmptyController() {
    PrintBeforeControllers();
    PrintAfterControllers();
}

void TBkCustomController::AddNotifyClient(TBkPrintable* printable) {
    Clients.push_back(printable);
}

void TBkCustomController::NotifyClients(TBkNotifyOperation operation) {
    // Goes over a copy, so that a client that changes the list while it is notified does not upset
    // the loop.
    for (TBkPrintable* p : std::vector<TBkPrintable*>(Clients))
        p->BkNotification(this, operation);
}

// Bands are optional: without a band or a report nothing happens, and callers need not test first.
void TBkCustomController::printBand(TBkCustomBand* band) {
    if (ParentReport && band)
        ParentReport->PrintBand(band);
}

// A break restarts the groups inside the broken one. With country outside and city inside, a new
// country also starts a new city group, even if the city has the same name as before.
void TBkCustomController::reprimeFrom(size_t from) {
    for (size_t j = from; j < Groups.size(); ++j)
        Groups[j]->Prime();
}

// Groups stand from outer to inner, and the first one that broke decides. If the second of three
// breaks, the first stays open, while the second and third are both marked and get footers and
// headers.
bool TBkCustomController::CheckGroups() {
    for (size_t i = 0; i < Groups.size(); ++i) {
        Groups[i]->Check();
        if (Groups[i]->GroupBroke) {
            reprimeFrom(i + 1);
            return true;
        }
    }
    return false;
}

void TBkCustomController::NewPageCheckGroups() {
    // The marks stay set from a break until the next check. While one is set, the headers of this
    // record are already printed or due, and asking again would print them twice.
    if (std::any_of(Groups.begin(), Groups.end(), [](TBkGroup* g) { return g->GroupBroke; }))
        return;
    for (TBkCustomController* c : BeforeControllers)
        c->NewPageCheckGroups();
    bool asked = false;
    for (size_t i = 0; i < Groups.size(); ++i) {
        Groups[i]->NewPageCheck();
        if (Groups[i]->GroupBroke) {
            // The groups inside the one that asks are marked as well, so their headers are
            // repeated below its own.
            reprimeFrom(i + 1);
            asked = true;
            break;
        }
    }
    if (asked)
        PrintGroupHeaders();
    for (TBkCustomController* c : AfterControllers)
        c->NewPageCheckGroups();
}

void TBkCustomController::PrintGroupHeaders() {
    // Prints from outer to inner, over a copy, so that a change of the list while a header prints
    // does not disturb the loop.
    for (TBkGroup* g : std::vector<TBkGroup*>(Groups))
        if (g->GroupBroke)
            g->PrintGroupHeader();
}

void TBkCustomController::PrintGroupFooters() {
    const std::vector<TBkGroup*> groups(Groups);
    // Footers close from inner to outer, the reverse of the headers. Clearing HeaderPrinted keeps
    // NewPageCheck from repeating the header of a closed group.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        if ((*it)->GroupBroke) {
            (*it)->PrintGroupFooter();
            (*it)->HeaderPrinted = false;
        }
}

// Turns the marks of the last check into the groups that are still open. Those that broke have had
// their footers already and are unmarked; the others are marked, so that PrintGroupFooters closes
// them. If nothing broke at the end of the data, all groups are closed this way.
void TBkCustomController::CheckLastGroupFooters() {
    for (TBkGroup* g : Groups)
        g->GroupBroke = !g->GroupBroke;
}

// ---------------------------------------------------------------- TBkController

TBkController::TBkController(classlib::TComponent* owner) : TBkCustomController(owner) {}

void TBkController::SetDataSet(classlib::TDataSet* value) {
    SetReference(dataSet_, value);
}
void TBkController::SetHeaderBand(TBkCustomBand* v) {
    SetReference(headerBand_, v);
}
void TBkController::SetDetailBand(TBkCustomBand* v) {
    SetReference(detailBand_, v);
}
void TBkController::SetFooterBand(TBkCustomBand* v) {
    SetReference(footerBand_, v);
}

void TBkController::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkCustomController::Notification(component, operation);
    if (operation != classlib::TOperation::opRemove)
        return;
    // The roles are tested one by one and not as alternatives, since one band may fill more than
    // one of them.
    if (component == static_cast<classlib::TComponent*>(dataSet_))
        dataSet_ = nullptr;
    if (component == static_cast<classlib::TComponent*>(headerBand_))
        headerBand_ = nullptr;
    if (component == static_cast<classlib::TComponent*>(detailBand_))
        detailBand_ = nullptr;
    if (component == static_cast<classlib::TComponent*>(footerBand_))
        footerBand_ = nullptr;
}

// A closed dataset is left out, in line with eventMode, which treats it as no dataset at all.
void TBkController::RegisterDatasets() {
    if (dataSet_ && dataSet_->Active() && ParentReport && ParentReport->HasRunDataSets())
        ParentReport->AddRunDataSet(dataSet_);
}

void TBkController::Prepare() {
    TBkCustomController::Prepare();
    // There is no query class whose parameters the environment could fill.
    ParamsFromFunctions = false;
}

// Without an open dataset the records come from the OnNeedData handlers.
bool TBkController::eventMode() const {
    return !(dataSet_ && dataSet_->Active());
}

// The return value only tells whether a handler exists; the answer to the question is in moreData.
// If both kinds are set, the streamed event runs second and has the last word. In design no
// handler is called and moreData keeps its value.
bool TBkController::needData(bool& moreData) {
    const bool assigned = OnNeedData.Assigned() || OnNeedDataHandler;
    if (!assigned)
        return false;
    if (ParentReport && ParentReport->IsDesigning())
        return true;
    if (OnNeedDataHandler)
        OnNeedDataHandler(Identity, moreData);
    InvokeBkEvent(OnNeedData, Identity, &moreData);
    return true;
}

void TBkController::PrintEmptyController() {
    // The detail band printed for no record is no record: it prints without its controller, so
    // that no aggregate counts it (a band keeps the controller of an earlier run).
    struct Detached {
        TBkCustomBand* band;
        TBkCustomController* controller;
        ~Detached() {
            if (band)
                band->Controller = controller;
        }
    } detached{detailBand_, detailBand_ ? detailBand_->Controller : nullptr};
    if (detailBand_)
        detailBand_->Controller = nullptr;
    printBand(headerBand_);
    PrintBeforeControllers();
    printBand(detailBand_);
    PrintAfterControllers();
    printBand(footerBand_);
}

void TBkController::Execute() {
    // A nested controller runs once for each outer record. Without this reset its first record
    // would be compared with the last one of the run before.
    for (TBkGroup* g : Groups)
        g->Primed = false;
    int recordCount = 1;
    TCustomBriskRep* report = ParentReport;
    const bool hasEvent = OnNeedData.Assigned() || static_cast<bool>(OnNeedDataHandler);
    // With neither an open dataset nor a handler there are no records to go through.
    if ((eventMode() && !hasEvent) || !report) {
        if (PrintIfEmpty)
            PrintEmptyController();
        return;
    }
    const bool dataSetMode = !eventMode();
    bool moreData = true;
    auto* briskRep = dynamic_cast<TBriskRep*>(report);
    if (dataSetMode) {
        dataSet_->First();
        moreData = !dataSet_->Eof();
        if (briskRep)
            recordCount = briskRep->GetRecordCount();
        if (!moreData && PrintIfEmpty)
            PrintEmptyController();
    } else if (!report->IsDesigning()) {
        // The handler is given true for the first record and false for the later ones. If it
        // leaves the value alone, exactly one record is printed.
        needData(moreData);
    }
    RecordNumber = 0;
    if (detailBand_)
        detailBand_->Controller = this;
    if (!moreData)
        return;
    pumpMessages();
    if (report->Cancelled())
        return;
    if (headerBand_) {
        printBand(headerBand_);
        if (Identity == report)
            report->SkipNextForcedPage = true;
    }
    // The column header belongs to the report's own controller, not to nested ones, and is printed
    // here for the first page. In a composite the page count goes on from the report before, so it
    // may be 7 here and the header is still needed.
    if ((report->PageCount() <= 1 || report->InComposite()) && Identity == report) {
        TBkCustomBand* columnHeader = report->Bands()->GetBand(3);
        if (columnHeader && columnHeader->Enabled()) {
            printBand(columnHeader);
            report->SkipNextForcedPage = true;
        }
    }
    // The groups are unprimed at this point, so they take the values of the first record and are
    // all marked as broken. That makes each of them print its header before the first detail band.
    CheckGroups();
    report->SetStopRequested(false);
    TBkPrinter* printer = report->ReportPrinter();
    while (moreData) {
        pumpMessages();
        // Cancelling leaves at once, without group footers, footer band or a last progress step.
        if (printer && printer->Cancelled())
            return;
        // While a record prints, RecordNumber counts from 1 and this number from 0: for the third
        // record they are 3 and 2.
        ExportingRecordnumber = RecordNumber;
        ++RecordNumber;
        // These are the groups marked by the check before the loop or at the end of the previous
        // pass; the data already stands on the first record of the new group.
        PrintGroupHeaders();
        PrintBeforeControllers();
        printBand(detailBand_);
        PrintAfterControllers();
        if (dataSetMode) {
            dataSet_->Next();
            moreData = !dataSet_->Eof();
        } else {
            // In design the value stays false, so the bands are shown exactly once.
            moreData = false;
            if (!report->IsDesigning())
                needData(moreData);
        }
        // A break shows only after moving to the next record. The dataset therefore steps back, so
        // that the footers print with the last record of the old group, and then forward again for
        // the new headers. A handler cannot be stepped back, so in that mode the footers print
        // after it has moved on.
        if (CheckGroups()) {
            if (dataSetMode)
                dataSet_->Prior();
            PrintGroupFooters();
            if (dataSetMode)
                dataSet_->Next();
        }
        if (printer) {
            // Only the report's main dataset has a known total: record 30 of 120 gives 25.
            // Elsewhere the bar just moves on by 2 and starts again at 5 after passing 100.
            if (briskRep && briskRep->GetDataSet() == dataSet_ && dataSetMode && recordCount != 0) {
                printer->SetProgress(RecordNumber * 100 / recordCount);
            } else {
                int progress = printer->Progress() + 2;
                if (progress > 100)
                    progress = 5;
                printer->SetProgress(progress);
            }
        }
        // A stop request or the preview's page limit ends the loop, but unlike cancelling it still
        // lets the footers below print. With a limit of 3 pages the loop ends once page 4 is
        // reached.
        moreData = moreData && !report->StopRequested();
        if (report->PagesInPreview() > 0 && printer)
            moreData = moreData && printer->PageNumber() <= report->PagesInPreview();
    }
    if (printer)
        printer->SetProgress(100);
    CheckLastGroupFooters();
    PrintGroupFooters();
    if (footerBand_) {
        // At this position a new page comes first, so that the space measured next is that of an
        // open page.
        if (report->CurrentY == -1)
            report->NewPage();
        // A footer larger than the space left goes to the next column.
        if (footerBand_->GetBandSize()->GetValue(0) > report->AvailableSpace())
            report->NewColumn();
        printBand(footerBand_);
    }
}

// Follows the order in which Execute prints: group headers from outer to inner, the detail band
// between the controllers before and after it, then group footers from inner to outer. The two
// have to stay in step.
void TBkController::RegisterBands() {
    if (!ParentReport)
        return;
    ParentReport->RegisterBand(headerBand_);
    for (TBkGroup* g : Groups)
        ParentReport->RegisterBand(g);
    for (TBkCustomController* c : BeforeControllers)
        c->RegisterBands();
    ParentReport->RegisterBand(detailBand_);
    for (TBkCustomController* c : AfterControllers)
        c->RegisterBands();
    for (auto it = Groups.rbegin(); it != Groups.rend(); ++it)
        ParentReport->RegisterBand((*it)->FooterBand());
    ParentReport->RegisterBand(footerBand_);
}

// ---------------------------------------------------------------- loop and strings

TBkLoopController::TBkLoopController(classlib::TComponent* owner) : TBkCustomController(owner) {}

TBkEvResult TBkLoopController::LocalVarValue() {
    return TBkEvResult::Int(PassIndex);
}

// PassIndex counts from 0, so a PrintCount of 3 gives 0, 1 and 2. The local variable is updated
// before anything prints, so the linked controllers and the detail band see the number of their
// own pass. A count of 0 or less prints nothing.
void TBkLoopController::Execute() {
    for (int pass = 0; pass < PrintCount; ++pass) {
        if (ParentReport && ParentReport->Cancelled())
            break;
        PassIndex = pass;
        UpdateLocalVar();
        PrintBeforeControllers();
        printBand(DetailBand);
        PrintAfterControllers();
    }
    // Also reached after a cancelled run, so the index does not keep a value from the middle of
    // the loop.
    PassIndex = 0;
}

void TBkLoopController::RegisterBands() {
    if (!ParentReport)
        return;
    for (TBkCustomController* c : BeforeControllers)
        c->RegisterBands();
    ParentReport->RegisterBand(DetailBand);
    for (TBkCustomController* c : AfterControllers)
        c->RegisterBands();
}

void TBkLoopController::Notification(classlib::TComponent* component,
                                     classlib::TOperation operation) {
    TBkCustomController::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove &&
        component == static_cast<classlib::TComponent*>(DetailBand))
        DetailBand = nullptr;
}

TBkStringsController::TBkStringsController(classlib::TComponent* owner)
    : TBkCustomController(owner) {}

TBkEvResult TBkStringsController::LocalVarValue() {
    // Outside the loop the index is -1 once a run has ended; the value is then an empty string.
    if (ItemIndex < 0 || ItemIndex >= Items.Count())
        return TBkEvResult::String({});
    return TBkEvResult::String(Items.Strings(ItemIndex)); // a short string: 255 characters
}

void TBkStringsController::Execute() {
    // The count is read again on each pass, so strings added or removed while the bands print are
    // taken into account.
    for (int i = 0; i < Items.Count(); ++i) {
        if (ParentReport && ParentReport->Cancelled())
            break;
        ItemIndex = i;
        UpdateLocalVar();
        PrintBeforeControllers();
        printBand(DetailBand);
        PrintAfterControllers();
    }
    ItemIndex = -1;
}

void TBkStringsController::RegisterBands() {
    if (!ParentReport)
        return;
    for (TBkCustomController* c : BeforeControllers)
        c->RegisterBands();
    ParentReport->RegisterBand(DetailBand);
    for (TBkCustomController* c : AfterControllers)
        c->RegisterBands();
}

void TBkStringsController::Notification(classlib::TComponent* component,
                                        classlib::TOperation operation) {
    TBkCustomController::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove &&
        component == static_cast<classlib::TComponent*>(DetailBand))
        DetailBand = nullptr;
}

// ---------------------------------------------------------------- TBkGroup

TBkGroup::TBkGroup(classlib::TComponent* owner) : TBkCustomBand(owner) {
    bandType_ = rbGroupHeader;
}

TBkGroup::~TBkGroup() {
    Destroying();
}

// The band given here becomes a group footer by type. Its place in the band list depends on this
// link, so the list is rebuilt at once, except during loading.
void TBkGroup::SetFooterBand(TBkBand* value) {
    SetReference(footerBand_, value);
    if (value)
        value->SetBandType(rbGroupFooter);
    if (parentReport_ && !IsLoading()) {
        parentReport_->RebuildBandList();
        parentReport_->SetBandValues();
    }
}

// Only a controller band or a report is taken as master; other objects are ignored and the old
// master stays. Null is accepted and detaches the group.
void TBkGroup::SetMaster(QObject* value) {
    if (value && !dynamic_cast<TBkControllerBand*>(value) && !dynamic_cast<TCustomBriskRep*>(value))
        return;
    if (masterComponent_)
        RemoveFreeNotification(masterComponent_);
    master_ = value;
    masterComponent_ = asComponent(value);
    if (masterComponent_)
        FreeNotification(masterComponent_);
    if (parentReport_ && !IsLoading() && !parentReport_->IsDestroying()) {
        parentReport_->RebuildBandList();
        parentReport_->SetBandValues();
    }
}

void TBkGroup::SetParentReport(TCustomBriskRep* report) {
    TBkCustomBand::SetParentReport(report);
}

void TBkGroup::SetParent(QWidget* parent) {
    TBkCustomBand::SetParent(parent);
    // A group placed in a report takes it as master only if it has none yet, so a master set
    // earlier is kept.
    if (!master_)
        if (auto* report = dynamic_cast<TCustomBriskRep*>(Parent()))
            SetMaster(report);
}

void TBkGroup::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TBkCustomBand::Notification(component, operation);
    if (operation != classlib::TOperation::opRemove)
        return;
    if (component == static_cast<classlib::TComponent*>(footerBand_))
        footerBand_ = nullptr;
    if (masterComponent_ && masterComponent_ == component) {
        master_ = nullptr;
        masterComponent_ = nullptr;
    }
}

// Gives the group a fresh evaluator for the run. Datasets and functions are set before the
// expression is prepared, so that the names in it can be resolved.
void TBkGroup::Prepare() {
    Evaluator = std::make_unique<TBkEvaluator>();
    if (parentReport_) {
        Evaluator->SetDatasets(const_cast<TBkDataSetList*>(&parentReport_->RunDataSets()));
        Evaluator->SetEnvironment(parentReport_->Functions());
    }
    Evaluator->Prepare(expression_);
    Primed = false;
    HeaderPage = 1;
}

void TBkGroup::Unprepare() {
    if (Evaluator)
        Evaluator->UnPrepare();
}

// A failure becomes an error result and not an exception. As sameResult treats two errors as
// equal, an expression that keeps failing gives one long group and not a break for each record.
TBkEvResult TBkGroup::evaluate() {
    TBkEvResult r;
    if (!Evaluator || !Evaluator->Prepared())
        return TBkEvResult::Error({});
    try {
        Evaluator->Value(r);
    } catch (const std::exception& e) {
        r = TBkEvResult::Error(e.what());
    }
    return r;
}

// Takes the value of the current record without comparing it and marks the group as broken.
void TBkGroup::Prime() {
    LastValue = evaluate();
    GroupBroke = true;
    Primed = true;
}

// The stored value moves on only when a break is found. A group that is not primed yet counts as
// broken, which gives the first header of a run.
void TBkGroup::Check() {
    GroupBroke = false;
    if (!Primed) {
        Prime();
        return;
    }
    const TBkEvResult value = evaluate();
    if (!sameResult(value, LastValue)) {
        LastValue = value;
        GroupBroke = true;
    }
}

// Asks for the header again when an open group has reached another page. With the header on page 2
// and the report now on page 3, the group is marked and HeaderPage becomes 3, so a second question
// on page 3 gives no further header.
void TBkGroup::NewPageCheck() {
    const int page = parentReport_ ? parentReport_->PageCount() : 0;
    GroupBroke = reprintOnNewPage_ && HeaderPrinted && page != HeaderPage;
    if (GroupBroke)
        HeaderPage = page;
}

void TBkGroup::PrintGroupHeader() {
    if (!parentReport_)
        return;
    parentReport_->PrintBand(this);
    HeaderPrinted = true;
    // Read after the band has printed, because printing the header may itself open a new page.
    HeaderPage = parentReport_->PageCount();
}

void TBkGroup::PrintGroupFooter() {
    if (parentReport_ && footerBand_)
        parentReport_->PrintBand(footerBand_);
}

// ---------------------------------------------------------------- TBkControllerBand

TBkControllerBand::TBkControllerBand(classlib::TComponent* owner, TBkCustomController* controller)
    : TBkCustomBand(owner), controller_(controller) {
    bandType_ = rbSubDetail;
    // The band is the Identity, so controllers and groups below it name the band as their Master
    // and never the hidden controller.
    controller_->OwnerComponent = this;
    controller_->Identity = this;
}

TBkControllerBand::~TBkControllerBand() {
    Destroying();
    // The entry in the function list is removed under the band's name, unless the report is being
    // destroyed as well.
    if (localVar_ && parentReport_ && !parentReport_->IsDestroying())
        parentReport_->Functions()->DeleteFunction(Name());
    // The controller goes first, without telling this half-destroyed band.
    controller_->RemoveFreeNotification(this);
    controller_.reset();
}

void TBkControllerBand::RegisterBands() {
    if (parentReport_)
        parentReport_->RegisterBand(this);
}

void TBkControllerBand::SetMaster(QObject* value) {
    // In a circle of masters no band leads back to the report, so a tree built from the report
    // would not reach them. The old master stays, and a message appears only in design.
    if (masterChainReaches(value, this)) {
        if (IsDesigning())
            platform::ShowMessage(platform::fromAnsi(BkLoadStr(SBkCircularLinking)));
        return;
    }
    if (masterComponent_)
        RemoveFreeNotification(masterComponent_);
    master_ = value;
    masterComponent_ = asComponent(value);
    // BuildTree reads the controller's master and not the band's, so both must be the same.
    controller_->SetMaster(value);
    if (masterComponent_)
        FreeNotification(masterComponent_);
    if (parentReport_ && !parentReport_->IsDestroying() && !IsLoading()) {
        parentReport_->RebuildBandList();
        parentReport_->SetBandValues();
    }
}

void TBkControllerBand::SetPrintBefore(bool value) {
    // An unchanged value returns early and spares the rebuild of the band list.
    if (value == controller_->PrintBefore)
        return;
    controller_->SetPrintBefore(value);
    if (parentReport_ && !IsLoading()) {
        parentReport_->RebuildBandList();
        parentReport_->SetBandValues();
    }
}

// Enters the band's name in the report's functions, so that expressions can use it; UpdateLocalVar
// changes its value during the run. An empty expression means that the band offers no such value.
void TBkControllerBand::CreateLocalVar() {
    const std::string expression = LocalVarExpression();
    if (expression.empty() || !parentReport_ || Name().empty())
        return;
    parentReport_->Functions()->AddFunction(Name(), expression);
    localVar_ = true;
}

void TBkControllerBand::RemoveLocalVar() {
    if (localVar_ && parentReport_)
        parentReport_->Functions()->DeleteFunction(Name());
    localVar_ = false;
}

void TBkControllerBand::SetName(std::string_view newName) {
    // The old entry must go while Name() still gives the old name, since it is deleted by name.
    if (localVar_)
        RemoveLocalVar();
    TBkCustomBand::SetName(newName);
    if (parentReport_)
        CreateLocalVar();
}

void TBkControllerBand::SetParent(QWidget* parent) {
    TBkCustomBand::SetParent(parent);
    if (!master_)
        if (auto* report = dynamic_cast<TCustomBriskRep*>(Parent()))
            SetMaster(report);
}

void TBkControllerBand::SetParentReport(TCustomBriskRep* report) {
    TBkCustomBand::SetParentReport(report);
    controller_->ParentReport = report;
    // The flag keeps the name from being added a second time when the report is set again.
    if (report && !localVar_)
        CreateLocalVar();
}

void TBkControllerBand::Notification(classlib::TComponent* component,
                                     classlib::TOperation operation) {
    TBkCustomBand::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove && masterComponent_ &&
        masterComponent_ == component) {
        master_ = nullptr;
        masterComponent_ = nullptr;
        controller_->SetMaster(nullptr);
    }
}

// ---------------------------------------------------------------- TBkSubDetail

TBkSubDetail::TBkSubDetail(classlib::TComponent* owner)
    : TBkControllerBand(owner, new TBkController(nullptr)) {
    // A subdetail is its own detail band: the controller prints it once for each record.
    DataController()->SetDetailBand(this);
}

TBkController* TBkSubDetail::DataController() const {
    // The cast holds because the constructor hands the base class a TBkController.
    return static_cast<TBkController*>(Controller());
}

classlib::TDataSet* TBkSubDetail::DataSet() const {
    return DataController()->DataSet();
}

void TBkSubDetail::SetDataSet(classlib::TDataSet* value) {
    DataController()->SetDataSet(value);
}

classlib::TMethod TBkSubDetail::OnNeedData() const {
    return DataController()->OnNeedData;
}

void TBkSubDetail::SetOnNeedData(const classlib::TMethod& m) {
    DataController()->OnNeedData = m;
}

TBkCustomBand* TBkSubDetail::HeaderBand() const {
    return DataController()->HeaderBand();
}

void TBkSubDetail::SetHeaderBand(TBkCustomBand* band) {
    DataController()->SetHeaderBand(band);
    if (band)
        band->SetBandType(rbGroupHeader);
}

TBkCustomBand* TBkSubDetail::FooterBand() const {
    return DataController()->FooterBand();
}

void TBkSubDetail::SetFooterBand(TBkCustomBand* band) {
    DataController()->SetFooterBand(band);
    if (band)
        band->SetBandType(rbGroupFooter);
}

void TBkSubDetail::AddNotifyClient(TBkPrintable* printable) {
    Controller()->AddNotifyClient(printable);
}

void TBkSubDetail::RegisterBands() {
    if (!ParentReport())
        return;
    ParentReport()->RegisterBand(HeaderBand());
    ParentReport()->RegisterBand(this);
    ParentReport()->RegisterBand(FooterBand());
}

bool TBkSubDetailGroupBands::HasHeader() const {
    return owner_->HeaderBand() != nullptr;
}

void TBkSubDetailGroupBands::SetHasHeader(bool value) {
    if (value == HasHeader())
        return;
    if (!value) {
        // Deleting the band is enough: its removal notice reaches TBkController::Notification,
        // which clears the reference.
        delete owner_->HeaderBand();
        return;
    }
    // Without a report no band can be created, and HasHeader goes on returning false.
    if (TCustomBriskRep* report = owner_->ParentReport())
        owner_->SetHeaderBand(report->CreateBand(rbGroupHeader));
}

bool TBkSubDetailGroupBands::HasFooter() const {
    return owner_->FooterBand() != nullptr;
}

void TBkSubDetailGroupBands::SetHasFooter(bool value) {
    if (value == HasFooter())
        return;
    if (!value) {
        // As with the header, the removal notice clears the controller's reference.
        delete owner_->FooterBand();
        return;
    }
    if (TCustomBriskRep* report = owner_->ParentReport())
        owner_->SetFooterBand(report->CreateBand(rbGroupFooter));
}

// ---------------------------------------------------------------- loop and strings bands

TBkLoopBand::TBkLoopBand(classlib::TComponent* owner)
    : TBkControllerBand(owner, new TBkLoopController(nullptr)) {
    // The band is its own detail band, printed once for each pass.
    static_cast<TBkLoopController*>(Controller())->DetailBand = this;
}

int TBkLoopBand::GetPrintCount() const {
    return static_cast<TBkLoopController*>(Controller())->PrintCount;
}

void TBkLoopBand::SetPrintCount(int value) {
    static_cast<TBkLoopController*>(Controller())->PrintCount = value;
}

int TBkLoopBand::GetCount() const {
    return static_cast<TBkLoopController*>(Controller())->PassIndex;
}

// Gives the pass number as text, which is the value the name has until UpdateLocalVar first sets
// it in a run.
std::string TBkLoopBand::LocalVarExpression() const {
    return std::to_string(GetCount());
}

TBkStringsBand::TBkStringsBand(classlib::TComponent* owner)
    : TBkControllerBand(owner, new TBkStringsController(nullptr)) {
    static_cast<TBkStringsController*>(Controller())->DetailBand = this;
}

classlib::TStringList* TBkStringsBand::GetItems() const {
    return &static_cast<TBkStringsController*>(Controller())->Items;
}

void TBkStringsBand::SetItems(classlib::TStringList* value) {
    // Null leaves the strings as they are.
    if (value)
        GetItems()->Assign(*value);
}

int TBkStringsBand::GetIndex() const {
    return static_cast<TBkStringsController*>(Controller())->ItemIndex;
}

std::string TBkStringsBand::GetItem() const {
    const auto* c = static_cast<TBkStringsController*>(Controller());
    // Outside a run there is no current item, for example after Execute has set the index to -1,
    // and the result is empty.
    if (c->ItemIndex < 0 || c->ItemIndex >= c->Items.Count())
        return {};
    return c->Items.Strings(c->ItemIndex);
}

} // namespace report
