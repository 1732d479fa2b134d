/*
 * Shows a data set's records in a scrolling grid, keeping the data set's cursor, the data link's
 * window of records and the scroll bar in step. Unbuffered, the window holds the rows that fit and
 * a row number is the scroll position plus an index in the window; buffered, it holds all records
 * and both numbers agree. Scrolling moves the data set through syncWindowToScroll; moves made
 * elsewhere come back through the link's events and followWindow. FCurrentRecord keeps the
 * selected index, because the link's active record is moved for a while to read other rows.
 */
#include "grid/engine/data/db_grid.h"

#include "classlib/component/class_registry.h"
#include "classlib/data/dataset.h"
#include "classlib/format/date_time.h"
#include "classlib/format/number_format.h"
#include "platform/text_codec.h"

#include <QString>
#include <algorithm>
#include <utility>
#include <set>

namespace grid {

using classlib::TDataSet;
using classlib::TDataSetState;
using classlib::TField;
using classlib::TFieldType;

namespace {

// The initializer runs with the static initialization of this unit, so the class is registered
// without an explicit call.
const bool dbGridClassRegistered = [] {
    classlib::RegisterClass<TVelaDBGrid>();
    return true;
}();

std::u16string wide(const std::string& ansi) {
    return platform::ansiToWide(ansi);
}

// Sets a flag for a scope; it is cleared also when the scope is left by an exception.
class FlagScope {
public:
    // The earlier value is saved and put back, not simply false, so an inner scope on the same
    // flag does not clear it for the outer one.
    explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// A Boolean counts as 1 or 0, which gives the formulas a meaning for check box columns: the sum is
// the number of true records, and three true out of four average 0.75.
double formulaValue(const TField& field) {
    if (field.DataType() == TFieldType::ftBoolean)
        return field.AsBoolean() ? 1 : 0;
    return field.AsFloat();
}

} // namespace

// ---- selection list -----------------------------------------------------------------------------

int TVlSelectionList::Find(int row) const {
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    return it == rows_.end() ? -1 : int(it - rows_.begin());
}

// Adds a row only when it is absent, so selecting it twice stores it once and a single erase is
// enough to deselect it.
void TVlSelectionList::SetSelected(int row, bool value) {
    const int i = Find(row);
    if (value && i == -1)
        Put(row);
    else if (!value && i != -1)
        rows_.erase(rows_.begin() + i);
}

// ---- the data link ------------------------------------------------------------------------------

void TVlGridDataLink::ActiveChanged() {
    TVelaDBGrid& g = *FGrid;
    if (Active()) {
        TDataSet* ds = DataSet();
        // Columns are created only for an empty collection; columns that exist already keep their
        // settings and are bound again by field name.
        if (g.DataAwareOptions().testFlag(TDataAwareOption::doAddColumns) &&
            g.Columns()->Count() == 0)
            g.CreateColumns();
        else
            g.SetFieldObjects();
        // This runs after the binding by name, so for columns with daAutoAssign the field found by
        // position wins.
        if (g.DataAwareOptions().testFlag(TDataAwareOption::doAutoAssignFieldName))
            g.AssignFieldNames();
        // Going to the end first lets a data set that fetches records as needed read them before
        // RecordCount is taken below.
        if (g.DataAwareOptions().testFlag(TDataAwareOption::doRetrieveRecords))
            ds->Last();
        // The window gets its size before the cursor returns to the first record, so index 0,
        // scroll position 0 and top row 0 all mean that record.
        RecountBufferCount();
        ds->First();
        SetActiveRecord(0);
        FCurrentRecord = 0;
        FRecordCount = ds->RecordCount();
        g.SetTopRow(0);
        g.VertScrollBar()->BeginUpdate();
        g.VertScrollBar()->SetPosition(0);
        g.VertScrollBar()->EndUpdate();
        g.Invalidate();
    } else {
        DeactivateDataSet();
    }
    // The selection holds row numbers, which say nothing about the records of another or reopened
    // data set.
    g.selectionList_.Clear();
    g.UpdateVertScrollBar();
}

void TVlGridDataLink::DeactivateDataSet() {
    TVelaDBGrid& g = *FGrid;
    SetBufferCount(0);
    FRecordCount = 0;
    FCurrentRecord = 0;
    g.SetTopRow(0);
    // The editor is closed while its column still exists; the loop below may delete that column.
    g.EndEditing();
    TVlColumns& columns = *g.Columns();
    // The index advances only past a column that stays: after a Delete the next column has moved
    // to the same index. Columns without daAutoDelete stay in the grid, unbound.
    for (int i = 0; i < columns.Count();) {
        TVlDBCustomColumn* db = DBColumnOf(columns[i]);
        if (db && db->DataAwareOptions().testFlag(TColumnDataAwareOption::daAutoDelete)) {
            columns.Delete(i);
            continue;
        }
        if (db)
            db->SetField(nullptr);
        ++i;
    }
    g.Invalidate();
}

// Sets how many records the link holds: none when inactive, all of them when buffered, else the
// rows that fit whole. Ten records and one being inserted give 11 when buffered; a body 100 pixels
// high with rows of 30 gives 3 when not.
void TVlGridDataLink::RecountBufferCount() {
    int count = 0;
    if (Active()) {
        if (FGrid->BufferedMode()) {
            TDataSet* ds = DataSet();
            count = ds->RecordCount() + (ds->State() == TDataSetState::dsInsert ? 1 : 0);
        } else {
            // With no whole row in view the row partly shown is the current record's: a window
            // of none would leave moves, typing and Insert nothing to act on.
            count = std::max(1, FGrid->GetVisibleRecordsCount(true));
        }
    }
    // A smaller window keeps the data set's current record in it (at its end when it lay past
    // the new end): the active record is the current one, and moving it would leave an Edit,
    // Insert or Delete on a record the user did not ask for.
    if (count != BufferCount())
        SetBufferCount(count);
}

void TVlGridDataLink::UpdateScrollBarPosition() {
    FGrid->followWindow();
}

void TVlGridDataLink::DataEvent(classlib::TDataEvent event, intptr_t info) {
    classlib::TDataLink::DataEvent(event, info);
    if (event != classlib::TDataEvent::deDataSetChange &&
        event != classlib::TDataEvent::deLayoutChange)
        return;
    TDataSet* ds = DataSet();
    // While controls are disabled nothing is recounted or repainted; the counts are taken from the
    // data set at the next event that passes this test.
    if (!Active() || !ds || ds->ControlsDisabled())
        return;
    TVelaDBGrid& g = *FGrid;
    RecountBufferCount();
    FCurrentRecord = ActiveRecord();
    // A changed record count means that rows were added or removed, so the row numbers in the
    // selection may now belong to other records.
    if (ds->RecordCount() != FRecordCount) {
        FRecordCount = ds->RecordCount();
        g.selectionList_.Clear();
    }
    // The grid is moving the data set itself and aligns the rows when it is done. Only the counts
    // and the current index are brought up to date until then, as scrolling here would interfere
    // with that move.
    if (g.cellWriting_)
        return;
    g.UpdateVertScrollBar();
    if (g.AutoScroll())
        g.ScrollToRow(g.GetSelectedRow());
    UpdateScrollBarPosition();
    g.Invalidate();
    g.HideHint();
}

void TVlGridDataLink::DataSetScrolled(int distance) {
    TVelaDBGrid& g = *FGrid;
    g.EndEditing();
    // FCurrentRecord still has the old index here, so this repaints the row being left; the new
    // row is repainted after the index is updated. The two steps must keep this order.
    g.RefreshRow(g.GetSelectedRow(), false);
    FCurrentRecord = ActiveRecord();
    // A move of the data set from elsewhere may have shifted the window: the rows follow it.
    if (!g.cellWriting_)
        g.followWindow();
    g.RefreshSelectedCells();
    if (g.GridStyle() == TGridStyle::gsSlides) {
        if (!g.BufferedMode())
            g.RefreshSelectedSlides();
    } else if (g.Options().testFlag(TGridOption::goIndicator)) {
        g.RefreshIndicator(g.GetSelectedRow());
    }
    classlib::TDataLink::DataSetScrolled(distance);
}

void TVlGridDataLink::EditingChanged() {
    classlib::TDataLink::EditingChanged();
    TVelaDBGrid& g = *FGrid;
    // Without focus, without a source or while FApplying is set, a state change neither opens nor
    // closes an editor.
    if (!g.Focused() || !DataSource() || FApplying)
        return;
    // Only dsEdit opens the editor on the selected cell. Any other state ends editing, dsInsert
    // included. FEditingChange is set during the call to mark that the opening comes from the data
    // set.
    if (DataSource()->State() == TDataSetState::dsEdit) {
        FlagScope scope(FEditingChange);
        g.EditCell(g.SelectedColumn(), g.GetSelectedRow(), {});
    } else {
        g.EndEditing();
    }
}

void TVlGridDataLink::RecordChanged(TField* field) {
    if (!FApplying && field)
        FGrid->RecordChanged(field);
}

void TVlGridDataLink::UpdateData() {
    classlib::TDataLink::UpdateData();
    if (FApplying)
        return;
    TVelaDBGrid& g = *FGrid;
    // ApplyEditing comes before EndEditing so that the editor is still open when its text is
    // stored. If storing throws, EndEditing is not reached and the editor stays.
    if (g.GridState().testFlag(TGridStateFlag::gtEdit)) {
        g.ApplyEditing();
        g.EndEditing();
    }
    RecountBufferCount();
}

// ---- the grid -----------------------------------------------------------------------------------

TVelaDBGrid::TVelaDBGrid(classlib::TComponent* owner, QWidget* parent)
    : TVlCustomGrid(owner, parent), dataLink_(std::make_unique<TVlGridDataLink>(this)) {}

TVelaDBGrid::~TVelaDBGrid() {
    // The link goes first, so the data source calls into no half-destroyed grid; the columns
    // (and their hold on fields) go with the base.
    dataLink_.reset();
    // Without this the data source would keep the destroyed grid in its list of components to
    // notify.
    if (dataSource_)
        dataSource_->RemoveFreeNotification(this);
}

// Stricter than the link's Active: a data set that can only go forward counts as not active here.
// Callers use this test before they scroll or move the cursor, which needs moves in both
// directions.
bool TVelaDBGrid::IsDataSetActive() const {
    if (!dataSource_ || !dataLink_ || !dataLink_->Active())
        return false;
    const TDataSet* ds = dataSource_->DataSet();
    return ds && !ds->IsUniDirectional();
}

void TVelaDBGrid::SetDataAwareOptions(TDataAwareOptions value) {
    if (value == dataAwareOptions_)
        return;
    dataAwareOptions_ = value;
    dataLink_->RecountBufferCount();
    UpdateVertScrollBar();
    followWindow();
    Invalidate();
}

void TVelaDBGrid::SetDataSource(classlib::TDataSource* value) {
    if (value == dataSource_)
        return;
    // The window and the editor belong to the old source's records, so both are given up before
    // the link is pointed at the new source.
    dataLink_->SetBufferCount(0);
    EndEditing();
    if (dataSource_)
        dataSource_->RemoveFreeNotification(this);
    const bool wasActive = dataLink_->Active();
    dataSource_ = value;
    dataLink_->SetDataSource(value);
    if (value)
        value->FreeNotification(this);
    // A switch between two open data sets leaves the link active without telling it.
    if (wasActive && dataLink_->Active())
        dataLink_->ActiveChanged();
}

// The grid does not own its data source, so it drops the pointer when the source is removed. The
// link is tested because the destructor resets it before the base class is torn down.
void TVelaDBGrid::Notification(classlib::TComponent* component, classlib::TOperation operation) {
    TVlCustomGrid::Notification(component, operation);
    if (operation == classlib::TOperation::opRemove && component == dataSource_ && dataLink_)
        dataSource_ = nullptr;
}

// Adds up row heights from the top row until the body is full, and leaves the height of the whole
// rows in rowsHeight_ for Paint. With a body of 100 and rows of 30 including the grid line, the
// fourth row would end at 120: the result is 3 with onlyFull and 4 without, and rowsHeight_ is 90.
// The walk goes by space alone and does not stop at the last record.
int TVelaDBGrid::GetVisibleRecordsCount(bool onlyFull) {
    rowsHeight_ = 0;
    if (!dataLink_->Active())
        return 0;
    const TRect body = GetBodyRect();
    const int h = body.Bottom - body.Top;
    const int space = GetGridSpace(TGridLinePosition::lpTopBottom);
    int y = 0;
    int row = TopRow();
    int count = 0;
    for (;;) {
        int height =
            (GridStyle() == TGridStyle::gsSlides ? SlideSize() : GetRowHeight(row)) + space;
        // A row of no height would never fill the body: it counts as one pixel.
        if (height <= 0)
            height = 1;
        rowsHeight_ = y;
        y += height;
        if (y > h) {
            if (!onlyFull)
                ++count;
            break;
        }
        ++row;
        ++count;
    }
    if (onlyFull || count == 0)
        return count;
    rowsHeight_ = std::min(rowsHeight_, h);
    return count;
}

// Turns a row number into an index in the link's window. With the scroll bar at 10, row 12 is
// index 2; buffered or during a widened walk the window starts at the first record and the row
// number is the index already.
int TVelaDBGrid::windowIndex(int ARow) const {
    return BufferedMode() || walk_.widened ? ARow : ARow - VertScrollBar()->Position();
}

// Lets rows outside the view be read through SetActiveRow by widening the window to all records.
// Calls may nest, and only the outermost one widens. The depth is counted even when the link is
// inactive, so each call needs its EndRowWalk.
void TVelaDBGrid::BeginRowWalk() {
    if (walk_.depth++ > 0 || !dataLink_->Active())
        return;
    walk_.activeRecord = dataLink_->ActiveRecord();
    TDataSet* ds = dataLink_->DataSet();
    if (BufferedMode() || !IsDataSetActive() || ds->IsEmpty())
        return;
    walk_.widened = true;
    walk_.bufferCount = dataLink_->BufferCount();
    // The window is a range of the records the grid shows, a record being inserted among them in
    // its place: all of them start it at the first, so that the current record's index in it
    // tells where the old window started.
    dataLink_->SetBufferCount(ds->RecordCount() + (ds->State() == TDataSetState::dsInsert ? 1 : 0));
    // The current record has one index in each window, and the difference is where the old window
    // started: index 12 in the wide window and 2 in the old one give 10.
    walk_.first = dataLink_->ActiveRecord() - walk_.activeRecord;
}

void TVelaDBGrid::EndRowWalk() {
    if (walk_.depth == 0 || --walk_.depth > 0)
        return;
    const bool widened = std::exchange(walk_.widened, false);
    // If the data set was closed during the walk there is no window to put back; the widened flag
    // has been cleared by then.
    if (!dataLink_->Active())
        return;
    if (widened) {
        // Shrinking keeps the current record inside the window, at its end when it lies past the
        // window: with the old window's last record current, the window ends, and so starts,
        // where it did.
        const int last = std::min(walk_.first + walk_.bufferCount,
                                  dataLink_->RecordCount()) - 1;
        // For an old window of 5 that started at 10, last is 14. Making record 14 active and
        // shrinking to 5 leaves the window at 10 to 14, and the saved index 2 below then means
        // record 12 again. Shrinking first could leave the window at another start.
        dataLink_->SetActiveRecord(std::max(last, 0));
        dataLink_->SetBufferCount(walk_.bufferCount);
    }
    dataLink_->SetActiveRecord(walk_.activeRecord);
}

void TVelaDBGrid::SetActiveRow(int ARow) {
    const int index = windowIndex(ARow);
    // A row outside the window is ignored and the active record stays as it was, so a caller that
    // reads fields next must pass a row the window holds.
    if (dataLink_->Active() && index >= 0 && index < dataLink_->RecordCount())
        dataLink_->SetActiveRecord(index);
}

// RecNo counts from 1 and window indexes from 0: record number 13 at index 2 gives a window that
// starts at row 10. A record being inserted, or a data set that gives no number, has no usable
// position, so the scroll bar's is taken.
int TVelaDBGrid::windowFirst() {
    TDataSet* ds = dataLink_->DataSet();
    if (!ds || ds->State() == TDataSetState::dsInsert || ds->RecNo() <= 0)
        return VertScrollBar()->Position();
    return ds->RecNo() - 1 - dataLink_->ActiveRecord();
}

void TVelaDBGrid::syncWindowToScroll() {
    if (BufferedMode() || !IsDataSetActive())
        return;
    TDataSet* ds = dataLink_->DataSet();
    if (ds->State() == TDataSetState::dsInsert || ds->RecNo() <= 0)
        return;
    const int target = VertScrollBar()->Position();
    const int first = windowFirst();
    if (target != first) {
        FlagScope scope(cellWriting_);
        const int current = ds->RecNo() - 1;
        // Past the window's end (the window ends there) or before its start (it starts there).
        const int to = target > first ? target + dataLink_->BufferCount() - 1 : target;
        // With a window of 5 at 10 to 14 and record 12 current, a scroll to 12 goes to 12 + 5 - 1
        // = 16, a move by 4 that leaves the window at 12 to 16. A scroll back to 7 goes to 7, a
        // move by -5 that makes it the first record.
        dataLink_->MoveBy(to - current);
        dataLink_->FCurrentRecord = dataLink_->ActiveRecord();
    }
    // Called after the flag is released. If the move stopped at an end of the data set, the scroll
    // bar and top row are set to where the window really starts.
    followWindow();
}

void TVelaDBGrid::followWindow() {
    if (BufferedMode() || !IsDataSetActive())
        return;
    const int first = windowFirst();
    TVlScrollBar* bar = VertScrollBar();
    if (first == bar->Position() && first == TopRow())
        return;
    bar->BeginUpdate();
    bar->SetPosition(first);
    bar->EndUpdate();
    // The position is read back from the bar, so the top row agrees with the thumb whatever the
    // bar made of the value.
    SetTopRow(bar->Position());
    Invalidate();
}

// Gives null both for an index out of range and for a column that is not data-aware, so callers
// need one test.
TVlDBCustomColumn* TVelaDBGrid::dbColumn(int ACol) const {
    TVlColumns* columns = const_cast<TVelaDBGrid*>(this)->Columns();
    if (ACol < 0 || ACol >= columns->Count())
        return nullptr;
    return DBColumnOf((*columns)[ACol]);
}

void TVelaDBGrid::refreshRowOrSlide(int ARow) {
    if (GridStyle() == TGridStyle::gsSlides)
        RefreshSlide(ARow, false);
    else
        RefreshRow(ARow, false);
}

// ---- rows ---------------------------------------------------------------------------------------

int TVelaDBGrid::GetRowCount() {
    // The link can be gone already, since the destructor resets it first. A grid without columns
    // has no rows, however many records there are.
    if (!dataLink_ || !dataLink_->Active() || Columns()->Count() == 0)
        return 0;
    return GetVisibleRows();
}

int TVelaDBGrid::GetVisibleRows() {
    if (!dataLink_ || !dataLink_->Active())
        return 0;
    try {
        const TDataSet* ds = dataLink_->DataSet();
        // Uses the count the link last noted, not a fresh one, plus a row for a record being
        // inserted: 20 records give 21 rows during an insert.
        return dataLink_->FRecordCount + (ds && ds->State() == TDataSetState::dsInsert ? 1 : 0);
    } catch (const std::exception&) {
        return 0;
    }
}

int TVelaDBGrid::GetVertMax() {
    if (IsUpdating() || !IsDataSetActive())
        return 0;
    // Unlike the row count, the scroll range asks the data set for its present number of records.
    const TDataSet* ds = dataLink_->DataSet();
    return ds->RecordCount() + (ds->State() == TDataSetState::dsInsert ? 1 : 0);
}

bool TVelaDBGrid::IntegralHeight() {
    return !BufferedMode();
}

int TVelaDBGrid::GetFirstVisibleRow() {
    return GetFirstVisible(0);
}

int TVelaDBGrid::GetLastVisibleRow() {
    return GetLastVisible(GetRowCount() - 1);
}

int TVelaDBGrid::GetRowHeight(int index) {
    int height = RowSize();
    DoMeasuringRowHeight(index, height);
    return height;
}

bool TVelaDBGrid::GetRowVisible(int index) {
    bool visible = true;
    DoRowVisible(index, visible);
    return visible;
}

void TVelaDBGrid::DoRowVisible(int ARow, bool& visible) {
    if (OnRowVisible)
        OnRowVisible(this, ARow, visible);
}

int TVelaDBGrid::GetSelectedRow() {
    if (!dataLink_ || !dataLink_->Active())
        return TVlCustomGrid::GetSelectedRow();
    // FCurrentRecord is used and not the link's active record, which row walks and footer sums
    // move for a while. Unbuffered, index 2 with the scroll bar at 10 is row 12.
    int row = dataLink_->FCurrentRecord;
    if (!BufferedMode())
        row += VertScrollBar()->Position();
    // This getter also writes: the base's selected cell is brought into line with the data set
    // each time the row is asked for.
    SetSelectedCell(SelectedColumn(), row);
    return row;
}

// ---- scrolling ----------------------------------------------------------------------------------

void TVelaDBGrid::Paint() {
    TVlCustomGrid::Paint();
    if (!BufferedMode()) {
        // Called for its effect on rowsHeight_, not for the count: the scroll rectangle then ends
        // below the last whole row and leaves out the one partly shown.
        GetVisibleRecordsCount(true);
        const TRect body = GetBodyRect();
        SetVertScrollRect(TRect(0, body.Top, body.Right, body.Top + rowsHeight_));
    }
}

void TVelaDBGrid::Resize() {
    TVlCustomGrid::Resize();
    if (!IsDataSetActive())
        return;
    dataLink_->RecountBufferCount();
    followWindow();
    if (!BufferedMode()) {
        const int last = GetLastRowInView(GetVisibleCount(false));
        if (last > 0)
            refreshRowOrSlide(last - 1);
    }
}

void TVelaDBGrid::UpdateVertScrollBar() {
    // Whatever changed what shows (the footer or input row switched on, a taller header or rows,
    // grid lines), the record window holds the rows that fit again and the rows follow it: the
    // record shown selected stays the current one.
    if (!BufferedMode() && IsDataSetActive() && !recounting_) {
        // Resizing the window can raise a data set event that calls this method again through
        // DataEvent; the flag stops that second recount.
        FlagScope scope(recounting_);
        const int before = dataLink_->BufferCount();
        dataLink_->RecountBufferCount();
        if (dataLink_->BufferCount() != before) {
            dataLink_->FCurrentRecord = dataLink_->ActiveRecord();
            followWindow();
        }
    }
    TVlCustomGrid::UpdateVertScrollBar();
}

void TVelaDBGrid::GridStyleChanged() {
    TVlCustomGrid::GridStyleChanged();
    // Slides and report rows differ in height, so another number of records fits after a change of
    // style.
    dataLink_->RecountBufferCount();
}

void TVelaDBGrid::BeforeScroll(TScrollBarKind kind) {
    TVlCustomGrid::BeforeScroll(kind);
    if (kind != TScrollBarKind::skVertical || !IsDataSetActive())
        return;
    if (!BufferedMode())
        dataLink_->RecountBufferCount();
    const int row = GetSelectedRow();
    if (RowExist(row))
        refreshRowOrSlide(row);
}

void TVelaDBGrid::CellsScrolled(int count) {
    if (BufferedMode() || count == 0)
        return;
    syncWindowToScroll();
}

void TVelaDBGrid::WMVScroll(TMessage& message) {
    const int code = classlib::LoWord(message.WParam);
    const bool windowed = IsDataSetActive() && !BufferedMode();
    if (windowed && !(code == classlib::SB_THUMBTRACK && !tracking_)) {
        // The rows show other records once the window moves: what is typed into the open editor
        // is stored in its record first (a refused value keeps the edit open and nothing
        // scrolls), and a record being inserted is posted, as a move of the data set does.
        if (GridState().testFlag(TGridStateFlag::gtEdit)) {
            ApplyEditing();
            EndEditing();
        }
        leaveInsert();
    }
    // Buffered, the rows keep their records: an open editor only hides while its cell is out of
    // view, and what is typed next brings it back.
    bool atEnd =
        code == classlib::SB_TOP || code == classlib::SB_BOTTOM; // the data set went to an end
    if (windowed) {
        // A thumb message that arrives while tracking_ is off is dropped before anything moves;
        // the same test above keeps it from closing the editor or posting an insert.
        if (code == classlib::SB_THUMBTRACK && !tracking_)
            return;
        TDataSet* ds = dataLink_->DataSet();
        // Holds back the rows while the data set moves: the base handles the message after this
        // block, and the thumb and the window are matched only after that.
        FlagScope scope(cellWriting_);
        switch (code) {
        case classlib::SB_TOP:
            ds->First();
            Invalidate();
            break;
        case classlib::SB_BOTTOM:
            ds->Last();
            Invalidate();
            break;
        case classlib::SB_THUMBPOSITION:
        case classlib::SB_THUMBTRACK:
            if (ds->IsSequenced() && sequencedScroll_) {
                // The position is used as a record number counted from 1. Of 50 records, 20 goes
                // to record 20, 1 or less to the first and 50 or more to the last, and both ends
                // set atEnd.
                const int t = GetRealScrollPosition(VertScrollBar());
                atEnd = t <= 1 || t >= ds->RecordCount();
                if (t <= 1)
                    ds->First();
                else if (t < ds->RecordCount())
                    ds->SetRecNo(t);
                else
                    ds->Last();
            }
            break;
        // Line and page steps do not move the data set here; the base moves the thumb and
        // syncWindowToScroll then brings the window to it. The same happens to thumb moves when
        // the sequenced branch is not taken.
        default:
            break;
        }
        dataLink_->FCurrentRecord = dataLink_->ActiveRecord();
    }
    TVlCustomGrid::WMVScroll(message);
    // Tested again because the data set may have been closed while the base handled the message.
    if (windowed && IsDataSetActive()) {
        // At an end the thumb follows the data set's window; elsewhere the window starts at the
        // thumb, so that every row shows its own record.
        if (atEnd)
            followWindow();
        else
            syncWindowToScroll();
        SetSelectedCell(SelectedColumn(), GetSelectedRow());
    }
}

// ---- selection moves ----------------------------------------------------------------------------

void TVelaDBGrid::leaveInsert() {
    TDataSet* ds = dataLink_->DataSet();
    // Acts on an insert only; a record in dsEdit is left as it is.
    if (ds->State() == TDataSetState::dsInsert)
        ds->CheckBrowseMode();
}

void TVelaDBGrid::MoveSelectionDown(TShiftState shift, bool wrapToNext) {
    if (BufferedMode())
        return TVlCustomGrid::MoveSelectionDown(shift, wrapToNext);
    if (!IsDataSetActive())
        return;
    // The record window holds the record being inserted, which has no place among the records
    // yet: it is posted (or dropped when nothing was typed into it) before the move, which then
    // goes on from its place as from any other record.
    leaveInsert();
    const int rows = GetRowCount();
    const int selected = GetSelectedRow();
    int target = -1;
    // From the input row, down leads to the first row, or just leaves the input row when the grid
    // has no rows.
    if (InputSelected()) {
        SetInputSelected(false);
        if (rows > 0)
            target = 0;
    } else if (selected >= rows - 1) {
        if (wrapToNext)
            SelectNextControl();
        return;
    } else {
        // Looks for the next row that OnRowVisible does not hide. When the rest are hidden the
        // target stays -1 and the selection does not move.
        for (int r = selected + 1; r < rows; ++r) {
            if (r != selected && GetRowVisible(r)) {
                target = r;
                break;
            }
        }
    }
    if (target == -1)
        return;
    // The current record is the last in the window, so the window has to move before the next row
    // can be selected. At index 4 of 5 records d is 1: the bar goes one row on and the window
    // follows.
    if (target > 0 && dataLink_->ActiveRecord() + 1 >= dataLink_->RecordCount()) {
        const int d = dataLink_->RecordCount() - dataLink_->ActiveRecord();
        VertScrollBar()->MoveBy(d);
        syncWindowToScroll();
    }
    SelectCell(SelectedColumn(), target, shift, true);
}

void TVelaDBGrid::MoveSelectionUp(TShiftState shift) {
    if (BufferedMode())
        return TVlCustomGrid::MoveSelectionUp(shift);
    if (!IsDataSetActive())
        return;
    leaveInsert();
    const int selected = GetSelectedRow();
    // Above row 0 there is only the input row, which is reached in the report style with goInput
    // set.
    if (selected == 0 && GridStyle() == TGridStyle::gsReport &&
        Options().testFlag(TGridOption::goInput)) {
        SetInputSelected(true);
        return;
    }
    int target = 0;
    if (!InputSelected() && GetRowCount() > 0) {
        for (int r = selected - 1; r >= 0; --r) {
            target = r;
            if (GetRowVisible(r))
                break;
        }
    }
    // A row number less than the scroll position lies above the window, so the bar goes back
    // before the cell is selected.
    if (target < VertScrollBar()->Position())
        VertScrollBar()->Prior();
    SelectCell(SelectedColumn(), target, shift, true);
}

void TVelaDBGrid::SelectFirstRow(TShiftState shift) {
    if (!IsDataSetActive())
        return;
    if (InputSelected())
        SetInputSelected(false);
    if (BufferedMode())
        ScrollToRow(0);
    else
        Perform(classlib::WM_VSCROLL, classlib::SB_TOP, 0);
    if (GetRowCount() > 0)
        SelectCell(SelectedColumn(), 0, shift, true);
    RefreshSelectedCells();
}

void TVelaDBGrid::SelectLastRow(TShiftState shift) {
    if (!IsDataSetActive())
        return;
    if (InputSelected())
        SetInputSelected(false);
    const int last = GetRowCount() - 1;
    if (BufferedMode())
        ScrollToRow(last);
    else
        Perform(classlib::WM_VSCROLL, classlib::SB_BOTTOM, 0);
    if (last >= 0)
        SelectCell(SelectedColumn(), last, shift, true);
    RefreshSelectedCells();
}

void TVelaDBGrid::DoSelectCell(int ACol, int ARow) {
    // The data set moves to the record before the base selects the cell. With the input row
    // selected the cursor stays, since that row stands for no record.
    if (!InputSelected())
        MoveToRecord(ARow);
    TVlCustomGrid::DoSelectCell(ACol, ARow);
}

// ---- multi-selection ----------------------------------------------------------------------------

bool TVelaDBGrid::GetSelected(int index) {
    // Without goMultiSelect the list is not consulted, and the one selected row is that of the
    // current record.
    if (Options().testFlag(TGridOption::goMultiSelect))
        return selectionList_.Selected(index);
    return index == GetSelectedRow();
}

void TVelaDBGrid::SetSelected(int index, bool value) {
    selectionList_.SetSelected(index, value);
    refreshRowOrSlide(index);
}

void TVelaDBGrid::SelectRange(int fromRow, int toRow, bool value) {
    if (!RowExist(fromRow) || !RowExist(toRow))
        return;
    // Both ends are included and must exist. A range given in reverse, with fromRow above toRow in
    // number, changes no row.
    for (int r = fromRow; r <= toRow; ++r)
        selectionList_.SetSelected(r, value);
    RefreshRange(fromRow, toRow);
}

void TVelaDBGrid::ClearSelection() {
    selectionList_.Clear();
}

void TVelaDBGrid::SortColumn(TVlCustomColumn* column, bool ascending) {
    TVlCustomGrid::SortColumn(column, ascending);
    if (SortedColumn())
        Invalidate();
}

// ---- columns ------------------------------------------------------------------------------------

void TVelaDBGrid::ColumnsChange(TColumnsOperation operation, int value1, int value2) {
    TVlCustomGrid::ColumnsChange(operation, value1, value2);
    // The editor may belong to a column that has just gone, so editing ends before the grid goes
    // on.
    if (operation == TColumnsOperation::opDelete || operation == TColumnsOperation::opClear)
        EndEditing();
    UpdateHorzScrollBar();
}

TColumnClass TVelaDBGrid::columnClassFor(const TField& field, TColumnClass previous) const {
    (void)previous;
    switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd:
        return ColumnClassOf<TVlDBNumberColumn>();
    case TFieldType::ftBoolean:
        return ColumnClassOf<TVlDBCheckBoxColumn>();
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return ColumnClassOf<TVlDBDateColumn>();
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftGraphic:
        return ColumnClassOf<TVlDBGraphicColumn>();
    // Field types without a case of their own are shown as text. The result is only a proposal:
    // CreateColumns passes it to OnColumnCreate, which may replace it.
    default:
        return ColumnClassOf<TVlDBTextColumn>();
    }
}

void TVelaDBGrid::CreateColumns() {
    TDataSet* ds = dataLink_->DataSet();
    if (!ds)
        return;
    TVlDBColumns columns(Columns());
    if (dataAwareOptions_.testFlag(TDataAwareOption::doAddIncrementColumn))
        columns.Add(ColumnClassOf<TVlDBIncrementColumn>(), true);
    const int start = Columns()->Count();
    TColumnClass previous = ColumnClassOf<TVlDBTextColumn>();
    for (int i = start; i < ds->FieldCount(); ++i) {
        TField* field = ds->Fields()[size_t(i)];
        TColumnClass columnClass = columnClassFor(*field, previous);
        bool add = field->Visible;
        // The handler gets the class and the decision by reference: it can change the class, add a
        // column for a hidden field or leave one out. A null class also skips the field.
        DoColumnCreate(field, columnClass, add);
        previous = columnClass;
        if (!add || !columnClass)
            continue;
        TVlCustomColumn* column = columnClass(Owner());
        TVlDBCustomColumn* db = DBColumnOf(column);
        try {
            if (!db)
                throw classlib::Exception("Invalid class typecast");
            // Passing true marks the column with daAutoDelete, so DeactivateDataSet deletes it
            // when the data set closes.
            columns.AddColumn(db, true);
            std::string className = column->metaObject()->className();
            // Qt gives the class name with its namespace, and a component name is built from the
            // part after the last colon: grid::TVlDBTextColumn becomes TVlDBTextColumn.
            if (const auto colon = className.rfind(':'); colon != std::string::npos)
                className.erase(0, colon + 1);
            column->SetName(Columns()->UniqueName(className));
            db->SetField(field);
            column->Header().SetCaption(wide(field->DisplayName()));
            column->SetParentFont(true);
            if (dataAwareOptions_.testFlag(TDataAwareOption::doSetColumnWidth))
                column->SetWidth(field->DisplayWidth());
        } catch (const std::exception&) {
            // A failure costs only this field its column: what was made so far is deleted,
            // OnColumnAdded is not raised and the loop goes on with the next field.
            delete column;
            continue;
        }
        DoColumnAdded(db);
    }
}

void TVelaDBGrid::AssignFieldNames() {
    TDataSet* ds = dataLink_->DataSet();
    if (!ds)
        return;
    int k = 0;
    for (int i = 0; i < Columns()->Count() && k < ds->FieldCount(); ++i) {
        TVlDBCustomColumn* db = dbColumn(i);
        if (!db || !db->DataAwareOptions().testFlag(TColumnDataAwareOption::daAutoAssign))
            continue;
        // The field index advances only for columns that take part. If the first and third of
        // three columns have daAutoAssign, they get fields 0 and 1 and the second keeps its
        // binding.
        db->SetField(ds->Fields()[size_t(k++)]);
    }
}

void TVelaDBGrid::SetFieldObjects() {
    TDataSet* ds = dataLink_->DataSet();
    for (int i = 0; i < Columns()->Count(); ++i) {
        TVlDBCustomColumn* db = dbColumn(i);
        if (!db)
            continue;
        // A column without a field name, or with no data set at hand, is unbound, so no column
        // holds on to a field of an earlier data set.
        if (db->FieldName().empty() || !ds)
            db->SetField(nullptr);
        else
            db->SetField(ds->FindField(db->FieldName()));
    }
}

TVlDBCustomColumn* TVelaDBGrid::GetColumnByFieldName(const std::string& name) {
    // Names are compared without regard to letter case and the first match wins. An empty name
    // finds the first data-aware column that has no field name.
    const QString wanted = QString::fromStdString(name);
    for (int i = 0; i < Columns()->Count(); ++i) {
        TVlDBCustomColumn* db = dbColumn(i);
        if (db && QString::fromStdString(db->FieldName()).compare(wanted, Qt::CaseInsensitive) == 0)
            return db;
    }
    return nullptr;
}

void TVelaDBGrid::DoColumnAdded(TVlDBCustomColumn* column) {
    if (OnColumnAdded)
        OnColumnAdded(this, column);
}

void TVelaDBGrid::DoColumnCreate(TField* field, TVlDBColumnClass& columnClass, bool& addColumn) {
    if (OnColumnCreate)
        OnColumnCreate(this, field, columnClass, addColumn);
}

// ---- footers ------------------------------------------------------------------------------------

double TVelaDBGrid::CalculateColumn(TVlDBCustomColumn* column, TFormulaKind kind) {
    // A pending edit is not cancelled: the footers read the edited values.
    if (!column || !column->Field() || kind == TFormulaKind::fkNone || !dataLink_->Active())
        return 0;
    TField* field = column->Field();
    // The active record comes back whatever happens; only the records the window holds count.
    struct Restore {
        TVlGridDataLink& link;
        int saved;
        ~Restore() { link.SetActiveRecord(saved); }
    } restore{*dataLink_, dataLink_->ActiveRecord()};
    const int n = dataLink_->RecordCount();
    if (kind == TFormulaKind::fkCount)
        return n;
    // A custom value comes from the footer handler, called once with the active record where it
    // was, not once per record.
    if (kind == TFormulaKind::fkCustom) {
        double value = 0;
        DoColumnFooterValue(Columns()->IndexOf(column->Column()), value);
        return value;
    }
    // Also keeps the average below from dividing by zero.
    if (n == 0)
        return 0;
    std::set<std::u16string> distinct;
    double acc = 0;
    for (int i = 0; i < n; ++i) {
        // The field gives the value of the link's active record, so making each index active in
        // turn reads the whole window without asking for other records.
        dataLink_->SetActiveRecord(i);
        if (kind == TFormulaKind::fkDistinct) {
            // Texts are counted as displayed and in lower case, so "Paid" and "PAID" are one
            // value.
            distinct.insert(
                QString::fromStdString(field->DisplayText()).toLower().toStdU16String());
            continue;
        }
        const double v = formulaValue(*field);
        // The first value starts the maximum or minimum. Starting from 0 would give -5 and -3 a
        // maximum of 0 instead of -3.
        if (i == 0 && (kind == TFormulaKind::fkMaximum || kind == TFormulaKind::fkMinimum))
            acc = v;
        else if (kind == TFormulaKind::fkMaximum)
            acc = std::max(acc, v);
        else if (kind == TFormulaKind::fkMinimum)
            acc = std::min(acc, v);
        else
            acc += v;
    }
    if (kind == TFormulaKind::fkDistinct)
        return double(distinct.size());
    if (kind == TFormulaKind::fkAverage)
        return acc / n;
    return acc;
}

void TVelaDBGrid::CalculateFooter(bool) {
    if (!dataLink_->Active())
        return;
    for (int c = 0; c < Columns()->Count(); ++c) {
        TVlCustomColumn* column = (*Columns())[c];
        const TFormulaKind kind = column->Footer().FormulaKind();
        if (kind == TFormulaKind::fkNone)
            continue;
        // A column that is not data-aware passes null and gets 0. The handler called next takes
        // the value by reference and can replace it before it becomes the footer's caption.
        double value = CalculateColumn(DBColumnOf(column), kind);
        DoFooterCalculate(c, value);
        column->Footer().SetCaption(wide(classlib::FloatToStr(value)));
    }
}

} // namespace grid
