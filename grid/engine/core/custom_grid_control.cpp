// The engine's life cycle, properties, rows, events, column notifications and window handling.
// Geometry and scrolling are in grid_geometry.cpp, painting in grid_paint.cpp and
// grid_slides.cpp.
#include "grid/engine/core/custom_grid_control.h"

#include "classlib/controls/classic_draw.h"
#include "classlib/format/errors.h"
#include "grid/controls/base/theme_support.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/display/header_styles.h"
#include "platform/app_exception.h"

#include <QMetaObject>
#include <QPointer>
#include <QRegion>

namespace grid {

using namespace classlib;

namespace {

// WndProc compares incoming messages with this number and then closes and reopens the header
// theme.
constexpr uint32_t GridThemeChangedMessage = 0x031A; // WM_THEMECHANGED

} // namespace

// Wires the grid to its column collection: a change of one column arrives in DoColumnChange, a
// change of the collection in DoColumnsChange, and a plain repaint request in DoColumnsRepaint.
// The setters and the resize called here run while alive_ is still false, so a Resize they cause
// stops after the base class's part.
TVlCustomGridControl::TVlCustomGridControl(TComponent* owner, QWidget* parent)
    : TVlScrollControl(owner, parent) {
    gridSpace_.fill(0);
    SetBorderStyle(TBorderStyle::bsSingle);
    // A resize repaints only what it uncovers (and the frame, see Resize).
    setAttribute(Qt::WA_StaticContents, true);
    // Held by a raw pointer and deleted in the destructor. The three callbacks below capture this,
    // so the collection must not outlive the grid.
    columns_ = new TVlColumns(this);
    columns_->OnColumnChange = [this](QObject* sender, TVlCustomColumn* column,
                                      TColumnChangeKind kind,
                                      int param) { DoColumnChange(sender, column, kind, param); };
    columns_->OnChange = [this](QObject* sender, TColumnsOperation op, int v1, int v2) {
        DoColumnsChange(sender, op, v1, v2);
    };
    columns_->OnRepaint = [this](QObject* sender, TColumnsOperation op, int v1, int v2) {
        DoColumnsRepaint(sender, op, v1, v2);
    };
    // The array index is the numeric value of THeaderStyle. RecreateStyleDisplay and the header
    // theme methods find their painter by the same cast, so the enumerators and the array must
    // stay in step.
    for (size_t i = 0; i < styleDisplays_.size(); ++i) {
        styleDisplays_[i] = CreateStyleDisplay(static_cast<THeaderStyle>(i), this);
        styleDisplays_[i]->Canvas = &Canvas();
    }
    // styleDisplay_ only points into the array, which owns the painters; it starts on the one with
    // index 0.
    styleDisplay_ = styleDisplays_[0].get();
    SetColor(clWindow);
    SetTabStop(true);
    resize(250, 150);
    VertScrollBar()->SetAutoHide(hideScrollBar_);
    // Set last, because from here on Resize goes past its guard and works with the columns and the
    // scroll bars.
    alive_ = true;
}

// Tears down in dependency order: first the gate for Resize, then the columns, then the borrowed
// painter pointer, and after it the painters it pointed into.
TVlCustomGridControl::~TVlCustomGridControl() {
    // The concrete grid is gone: nothing may reach its operations any more.
    alive_ = false;
    Destroying();
    delete columns_;
    columns_ = nullptr;
    styleDisplay_ = nullptr;
    for (auto& painter : styleDisplays_)
        painter.reset();
    // Only the pointer is dropped here; Focused tests it before use.
    inplaceEdit_ = nullptr;
    // Runs after the painters are gone, which is why closeHeaderTheme tests the hsAuto slot before
    // it writes to it.
    closeHeaderTheme();
}

// ---- properties ---------------------------------------------------------------------------------

void TVlCustomGridControl::repaintAll() {
    Invalidate();
}

void TVlCustomGridControl::updateBars() {
    UpdateHorzScrollBar();
    UpdateVertScrollBar();
}

// The line spacing is recalculated before the scroll bar is updated, and the frame is asked for
// separately through RedrawBorder.
void TVlCustomGridControl::SetAppearanceOptions(TAppearanceOptions value) {
    appearanceOptions_ = value;
    RecalculateGridSpace();
    UpdateVertScrollBar();
    repaintAll();
    RedrawBorder();
}

void TVlCustomGridControl::SetGridBorderStyle(TBorderStyle value) {
    SetBorderStyle(value);
}

void TVlCustomGridControl::SetEnableVisualStyles(bool value) {
    enableVisualStyles_ = value;
    repaintAll();
    RedrawBorder();
}

// The count is kept both here and in the column collection, so a change has to go through this
// setter to keep the two equal.
void TVlCustomGridControl::SetFixedCols(int value) {
    fixedCols_ = value;
    columns_->SetFixedCols(value);
    repaintAll();
}

void TVlCustomGridControl::SetFooterSize(int value) {
    footerSize_ = BoundMeasure(value);
    UpdateVertScrollBar();
    repaintAll();
}

// The new style is stored before anything else runs, because GridStyleChanged, IndicatorShown and
// HorzScrollPosition must already answer for it. Setting the current style again does nothing, so
// an open edit survives that.
void TVlCustomGridControl::SetGridStyle(TGridStyle value) {
    if (value == gridStyle_)
        return;
    gridStyle_ = value;
    GridStyleChanged();
    if (value == TGridStyle::gsSlides) {
        EndEditing();
        // Cleared directly and not through SetInputSelected: editing has just been ended, and the
        // whole grid is repainted below anyway.
        inputSelected_ = false;
    }
    // The columns start right of the indicator only in report style.
    DoUpdateColumns();
    repaintAll();
    RefreshCellEditor();
    UpdateHorzScrollBar();
    UpdateVertScrollBar();
}

void TVlCustomGridControl::SetGridLinesColor(TColor value) {
    gridLinesColor_ = value;
    repaintAll();
}

void TVlCustomGridControl::SetGridLinesStyle(TGridLinesStyle value) {
    gridLinesStyle_ = value;
    RecalculateGridSpace();
    UpdateVertScrollBar();
    repaintAll();
}

// A new header height shifts the body's cells, so an open cell editor is refreshed along with the
// repaint.
void TVlCustomGridControl::SetHeaderSize(int value) {
    headerSize_ = BoundMeasure(value);
    UpdateVertScrollBar();
    repaintAll();
    RefreshCellEditor();
}

void TVlCustomGridControl::SetHeaderStyle(THeaderStyle value) {
    if (value == headerStyle_)
        return;
    headerStyle_ = value;
    RecreateStyleDisplay();
}

void TVlCustomGridControl::SetHideScrollBar(bool value) {
    hideScrollBar_ = value;
    VertScrollBar()->SetAutoHide(value);
}

void TVlCustomGridControl::SetHighlightedTextColor(TColor value) {
    highlightedTextColor_ = value;
    RefreshArea(TGridArea::gaBody);
}

void TVlCustomGridControl::SetInactiveSelectionColor(TColor value) {
    inactiveSelectionColor_ = value;
    repaintAll();
}

void TVlCustomGridControl::SetInputSize(int value) {
    inputSize_ = BoundMeasure(value);
    UpdateVertScrollBar();
    repaintAll();
}

// The new options are stored first, since the calls below read options_ to decide which parts are
// shown.
void TVlCustomGridControl::SetOptions(TGridOptions value) {
    const TGridOptions old = options_;
    options_ = value;
    // The exclusive or keeps just the flags that differ. Going from goIndicator and goHeader to
    // goHeader alone leaves goIndicator set in the difference, so the columns are updated;
    // switching only goHeader does not touch them.
    if ((old ^ value).testFlag(TGridOption::goIndicator))
        DoUpdateColumns();
    RecalculateGridSpace();
    repaintAll();
    RefreshCellEditor();
    UpdateHorzScrollBar();
    // Header, input row and footer take room from the body.
    UpdateVertScrollBar();
}

// Zero and negative sizes are ignored and the old size stays. The input row and the indicator are
// repainted with the body; RefreshArea skips whichever of them is switched off.
void TVlCustomGridControl::SetRowSize(int value) {
    if (value <= 0)
        return;
    rowSize_ = BoundMeasure(value);
    RefreshArea(TGridArea::gaBody);
    RefreshArea(TGridArea::gaInput);
    RefreshArea(TGridArea::gaIndicator);
    RefreshCellEditor();
    UpdateVertScrollBar();
}

void TVlCustomGridControl::SetSlidesOptions(TSlideOptions value) {
    slidesOptions_ = value;
    repaintAll();
}

void TVlCustomGridControl::SetSlideSelectionColor(TColor value) {
    slideSelectionColor_ = value;
    repaintAll();
}

void TVlCustomGridControl::SetSlideSize(int value) {
    slideSize_ = BoundMeasure(value);
    UpdateVertScrollBar();
    repaintAll();
}

void TVlCustomGridControl::SetSortedStyle(TSortedStyle value) {
    sortedStyle_ = value;
    repaintAll();
}

void TVlCustomGridControl::SetSlideCaptionColor(TColor value) {
    slideCaptionColor_ = value;
    repaintAll();
}

// Negative counts are ignored. Growing is one AddRow call for the whole difference, while
// shrinking deletes single rows from the end.
void TVlCustomGridControl::SetRowCount(int value) {
    if (value < 0)
        return;
    const int count = GetRowCount();
    if (value > count) {
        AddRow(value - count);
        return;
    }
    // The surplus is counted once, but the last index is read anew for each deletion: going from
    // 10 rows to 7 deletes rows 9, 8 and 7. Counting the surplus also bounds the loop should a
    // DeleteRow leave the count as it was.
    for (int surplus = count - value; surplus > 0; --surplus)
        DeleteRow(GetRowCount() - 1);
}

// Stores the position and nothing more: no CanSelectCell question, no event and no repaint.
// Callers that need those have to see to them.
void TVlCustomGridControl::SetSelectedCell(int ACol, int ARow) {
    selectedColumn_ = ACol;
    selectedRow_ = ARow;
}

// Moves the selection between the input row and the body. Entering the input row deselects the
// selected body row, so that the two are not marked together; leaving it ends the edit.
void TVlCustomGridControl::SetInputSelected(bool value) {
    if (value == inputSelected_)
        return;
    inputSelected_ = value;
    if (value) {
        // The selected row can be -1, as after ClearRows, so it is checked before its mark is
        // removed.
        if (RowExist(GetSelectedRow()))
            SetSelected(GetSelectedRow(), false);
    } else {
        EndEditing();
    }
    RefreshArea(TGridArea::gaInput);
    RefreshArea(TGridArea::gaIndicator);
    RefreshSelectedCells();
}

// Both options are needed: goMultiSelect without goSelectFullRow counts as single selection.
bool TVlCustomGridControl::MultiSelect() const {
    return options_.testFlag(TGridOption::goMultiSelect) &&
           options_.testFlag(TGridOption::goSelectFullRow);
}

// The width left for columns. The indicator is subtracted only while it is shown, so in slide
// style the full client width counts even with goIndicator set.
int TVlCustomGridControl::GetInnerWidth() const {
    return ClientWidth() - (IndicatorShown() ? GridIndicatorWidth : 0);
}

// The in-place editor counts as part of the grid. DoExit relies on this to tell a move into the
// editor from a real loss of focus.
bool TVlCustomGridControl::Focused() const {
    return hasFocus() || (inplaceEdit_ && inplaceEdit_->hasFocus());
}

// The column is checked against the collection here, while the row is left to RowExist, which is
// asked only when the column is in range.
bool TVlCustomGridControl::CellBounds(int ACol, int ARow) {
    return ACol >= 0 && ACol < columns_->Count() && RowExist(ARow);
}

// The option alone is not enough: outside report style there is no indicator, whatever goIndicator
// says.
bool TVlCustomGridControl::IndicatorShown() const {
    return options_.testFlag(TGridOption::goIndicator) && gridStyle_ == TGridStyle::gsReport;
}

// Zero outside report style, so a position left in the horizontal bar does not shift the slides.
int TVlCustomGridControl::HorzScrollPosition() const {
    return gridStyle_ == TGridStyle::gsReport ? HorzScrollBar()->Position() : 0;
}

// Reports the columns, in index order, as the grid's child components; the second argument is not
// used.
void TVlCustomGridControl::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (int i = 0; i < columns_->Count(); ++i)
        proc((*columns_)[i]);
}

// Replaces the handler that DoUpdateColumns calls. An empty function switches the call off.
void TVlCustomGridControl::SetUpdateColumnsHandler(std::function<void()> handler) {
    updateColumnsHandler_ = std::move(handler);
}

// ---- rows ---------------------------------------------------------------------------------------

void TVlCustomGridControl::ClearRows() {
    // Resets the engine's own view of the rows: scrolled to the top, first column, and -1 for no
    // selected row. No repaint is requested here.
    topRow_ = 0;
    selectedColumn_ = 0;
    selectedRow_ = -1;
    EndEditing();
}

void TVlCustomGridControl::ClearSelection() {
    // Unselects each row through SetSelected, whether it was selected or not, so the cost grows
    // with the row count.
    const int count = GetRowCount();
    for (int i = 0; i < count; ++i)
        SetSelected(i, false);
}

void TVlCustomGridControl::DeleteRow(int) {
    // The base part of a deletion: the edit ends, because its cell may vanish or change its index.
    // The index is not used, and removing the row is up to the concrete grid.
    EndEditing();
}

// Keeps the first visible row right when a row is put in above it. With firstVisibleRow_ at 2,
// inserting at 0 lowers it to 0, while inserting at 5 leaves it at 2.
void TVlCustomGridControl::InsertRow(int index) {
    EndEditing();
    if (index < firstVisibleRow_)
        firstVisibleRow_ = index;
    // A grid scrolled to the very top stays there, so a row inserted above the others comes into
    // view. At other scroll positions topRow_ is left alone.
    if (VertScrollBar()->Position() == 0)
        topRow_ = firstVisibleRow_;
}

void TVlCustomGridControl::MoveRow(int, int) {
    repaintAll();
    EndEditing();
}

// The answer starts as true and OnBeforeSelect may clear it, so without a handler the cell can be
// selected.
bool TVlCustomGridControl::CanSelectCell(int ACol, int ARow) {
    bool accept = true;
    DoBeforeSelect(ACol, ARow, accept);
    return accept;
}

// OnRowMove may refuse the move by clearing accept; with no handler the move is allowed.
bool TVlCustomGridControl::CanMoveRow(int fromPos, int toPos) {
    bool accept = true;
    if (OnRowMove)
        OnRowMove(this, fromPos, toPos, accept);
    return accept;
}

// The engine has no rows of its own to exchange, so a concrete grid must override this before
// anything calls it; the base version throws.
void TVlCustomGridControl::SwapRows(int, int) {
    throw Exception("Abstract Error");
}

void TVlCustomGridControl::CellsScrolled(int) {}

bool TVlCustomGridControl::CanEdit() {
    return true;
}

// The row plays no part here: the cell takes its column's colour. ACol is used as an index without
// a check, so it must be valid.
TColor TVlCustomGridControl::GetCellColor(int ACol, int) {
    return (*columns_)[ACol]->Color();
}

std::u16string TVlCustomGridControl::GetCellHint(int ACol, int ARow) {
    // Stays empty unless OnCellHint fills it in.
    std::u16string value;
    DoCellHint(ACol, ARow, value);
    return value;
}

int TVlCustomGridControl::GetRowHeight(int) {
    // The same height for all rows; a grid with individual heights overrides this together with
    // SetRowHeight.
    return rowSize_;
}

int TVlCustomGridControl::GetRowLevel(int) {
    return 0;
}

bool TVlCustomGridControl::GetRowVisible(int) {
    return true;
}

// Nothing is cached: each call asks GetSelected for every row, so avoid calling it inside a loop
// over the rows.
int TVlCustomGridControl::GetSelectedCount() {
    int count = 0;
    const int rows = GetRowCount();
    for (int i = 0; i < rows; ++i)
        if (GetSelected(i))
            ++count;
    return count;
}

int TVlCustomGridControl::GetSelectedRow() {
    return selectedRow_;
}

bool TVlCustomGridControl::IntegralHeight() {
    return false;
}

void TVlCustomGridControl::ApplyCellFormating(int, int, const std::u16string&, TCellState) {}

bool TVlCustomGridControl::IsCellEmpty(int, int) {
    return false;
}

void TVlCustomGridControl::GridStyleChanged() {}

void TVlCustomGridControl::SetDisplayParams(int, int, TColumnDisplay*) {}

// The base version only reports the request through OnChangeRowHeight. It stores nothing, and
// GetRowHeight goes on returning the common row size.
void TVlCustomGridControl::SetRowHeight(int index, int value) {
    if (OnChangeRowHeight)
        OnChangeRowHeight(this, index, value);
}

// Maintains the bounds of the visible rows. Showing a row only widens them: with bounds 3 and 8,
// showing row 1 gives 1 and 8, and showing row 10 gives 3 and 10.
void TVlCustomGridControl::SetRowVisible(int index, bool value) {
    if (value) {
        firstVisibleRow_ = std::min(firstVisibleRow_, index);
        lastVisibleRow_ = std::max(lastVisibleRow_, index);
        return;
    }
    // Hiding can narrow the bounds. The first is searched again only when it was the row hidden;
    // the last is worked out anew each time, starting from its old value.
    if (index == firstVisibleRow_)
        firstVisibleRow_ = GetFirstVisible(firstVisibleRow_);
    lastVisibleRow_ = GetLastVisible(lastVisibleRow_);
}

// ---- repainting ---------------------------------------------------------------------------------

void TVlCustomGridControl::EndUpdate() {
    // Updates nest, and only the outermost end repaints: from a count of 2 the first call drops it
    // to 1 and returns, the second reaches 0 and goes on. The test keeps the count from going
    // negative, and a call at 0 still repaints.
    if (updateCount_ > 0)
        --updateCount_;
    if (updateCount_ > 0)
        return;
    RefreshArea(TGridArea::gaBody);
    if (options_.testFlag(TGridOption::goHeader))
        RefreshArea(TGridArea::gaHeader);
    if (options_.testFlag(TGridOption::goIndicator))
        RefreshArea(TGridArea::gaIndicator);
    UpdateVertScrollBar();
}

// Repaints one part of the grid. A part that is switched off returns before its rectangle is asked
// for, and gaNone requests nothing, unlike in RefreshColumn.
void TVlCustomGridControl::RefreshArea(TGridArea area) {
    TRect r;
    switch (area) {
    case TGridArea::gaBody:
        r = GetBodyRect();
        break;
    case TGridArea::gaFooter:
        if (!options_.testFlag(TGridOption::goFooter))
            return;
        r = GetFooterRect();
        break;
    case TGridArea::gaHeader:
        if (!options_.testFlag(TGridOption::goHeader))
            return;
        r = GetHeaderRect();
        break;
    case TGridArea::gaIndicator:
        if (!options_.testFlag(TGridOption::goIndicator))
            return;
        r = GetIndicatorRect();
        break;
    case TGridArea::gaInput:
        if (!options_.testFlag(TGridOption::goInput))
            return;
        r = GetInputRect();
        break;
    case TGridArea::gaNone:
        return;
    }
    RequestRepaint(r);
}

void TVlCustomGridControl::RefreshRect(const TRect& rect) {
    RequestRepaint(rect);
}

// Repaints the crossing of a column and an area: top and bottom come from the area, left and right
// from the column. Here gaNone means the full client height. Calls during an update, or with a
// null column, are dropped.
void TVlCustomGridControl::RefreshColumn(TVlCustomColumn* column, TGridArea area) {
    if (IsUpdating() || !column)
        return;
    TRect r;
    switch (area) {
    case TGridArea::gaNone:
        r = ClientRect();
        break;
    case TGridArea::gaBody:
        r = GetBodyRect();
        break;
    case TGridArea::gaFooter:
        r = GetFooterRect();
        break;
    case TGridArea::gaHeader:
        r = GetHeaderRect();
        break;
    case TGridArea::gaIndicator:
        r = GetIndicatorRect();
        break;
    case TGridArea::gaInput:
        r = GetInputRect();
        break;
    }
    // Replaces the area's horizontal span. A column whose absolute left is 120 and whose width is
    // 80 gives 120 to 200.
    r.Left = column->GetAbsoluteLeft();
    r.Right = r.Left + column->Width();
    RequestRepaint(r);
}

// With validateInner only the slide's border is requested and its contents keep their pixels;
// otherwise the whole slide is repainted.
void TVlCustomGridControl::RefreshSlide(int index, bool validateInner) {
    const TRect r = GetSlideRect(index);
    if (!validateInner) {
        RequestRepaint(r);
        return;
    }
    // Only the frame: the four bands outside the slide's inner part.
    requestOutline(r, 3, 4);
}

// RefreshArea, RefreshRect, RefreshColumn and RefreshSlide all end here, while repaintAll,
// TextChanged and Resize invalidate directly.
void TVlCustomGridControl::RequestRepaint(const TRect& rect) {
    InvalidateRect(&rect);
}

// Subtracts the shrunken rectangle from the full one and requests what remains, band by band. A
// slide of 100 by 60 with insets 3 and 4 leaves two bands of 100 by 4 at top and bottom and two of
// 3 by 52 at the sides.
void TVlCustomGridControl::requestOutline(const TRect& rect, int insetX, int insetY) {
    TRect inner = rect;
    InflateRect(inner, -insetX, -insetY);
    QRegion frame(rect.toQRect());
    frame -= QRegion(inner.toQRect());
    for (const QRect& band : frame)
        RequestRepaint(TRect::fromQRect(band));
}

void TVlCustomGridControl::RefreshSelectedSlides() {
    const int rows = GetRowCount();
    // The loop includes this row, so it covers one more than the visible count: with topRow_ 4 and
    // a count of 6 it checks rows 4 to 10, or fewer when the rows end earlier.
    const int last = topRow_ + GetVisibleCount(false);
    for (int row = topRow_; row < rows && row <= last; ++row)
        if (GetSelected(row))
            RefreshSlide(row, false);
}

void TVlCustomGridControl::RefreshColumnSlide(TVlCustomColumn*) {
    repaintAll();
}

// ---- column notifications -----------------------------------------------------------------------

void TVlCustomGridControl::DoColumnChange(QObject*, TVlCustomColumn* column,
                                          TColumnChangeKind changeKind, int param) {
    // Until the grid has a window a column change has no effect here: nothing is repainted, no
    // event is raised and no sort is started.
    if (!HandleAllocated() || !column)
        return;
    // Either kind of edit has an editor on screen, and the four kinds of change tested next can
    // move, resize or hide the cell beneath it.
    const bool editing =
        gridState_.testFlag(TGridStateFlag::gtEdit) || gridState_.testFlag(TGridStateFlag::gtInput);
    if (editing &&
        (changeKind == TColumnChangeKind::ccPosition || changeKind == TColumnChangeKind::ccSorted ||
         changeKind == TColumnChangeKind::ccVisible || changeKind == TColumnChangeKind::ccWidth))
        RefreshCellEditor();
    const int index = column->GetIndex();
    switch (changeKind) {
    case TColumnChangeKind::ccInputChange:
        RefreshColumn(column, TGridArea::gaInput);
        break;
    case TColumnChangeKind::ccPosition:
        // For a move, param carries the old position and the column already holds the new one: a
        // column taken from 1 to 4 reports 1 and 4.
        DoColumnMove(index, param, column->Position());
        repaintAll();
        break;
    case TColumnChangeKind::ccVisible:
        UpdateHorzScrollBar();
        repaintAll();
        break;
    case TColumnChangeKind::ccUndefined:
        RefreshColumn(column, TGridArea::gaNone);
        break;
    case TColumnChangeKind::ccSlideChanged:
        RefreshColumnSlide(column);
        DoSlideChange(index);
        break;
    case TColumnChangeKind::ccUnsorted:
        RefreshColumn(column, TGridArea::gaHeader);
        // The body shows which column is sorted only with this option, so otherwise repainting the
        // header is enough.
        if (appearanceOptions_.testFlag(TAppearanceOption::aoIndicateSortedColumn))
            RefreshColumn(column, TGridArea::gaBody);
        // Another column may have become the sorted one by now; its entry must not be cleared by
        // this column's notice.
        if (sortedColumn_ == column)
            sortedColumn_ = nullptr;
        break;
    case TColumnChangeKind::ccWidth:
        // During an update the column is not expanded, but the resize event and the horizontal bar
        // below still follow the new width.
        if (!IsUpdating())
            ExpandColumn(column, param, gridStyle_ == TGridStyle::gsSlides);
        DoColumnResize(index);
        UpdateHorzScrollBar();
        break;
    case TColumnChangeKind::ccSorted:
    case TColumnChangeKind::ccSortTypeChange:
        // A new sort type on a column that is not sorted needs no work, so both kinds act only on
        // a sorted one. The rows are then sorted again in the column's current direction.
        if (column->Sorted()) {
            RefreshColumn(column, TGridArea::gaHeader);
            SortColumn(column, column->SortKind() == TSortKind::skAscending);
        }
        break;
    case TColumnChangeKind::ccFieldName:
        break;
    }
}

// The overridable ColumnsChange runs first, so the grid has adjusted itself before OnDataChange
// reaches the application. A value1 of -1 names no single column and raises no event. Operations
// other than delete and insert are reported as dcAddColumn.
void TVlCustomGridControl::DoColumnsChange(QObject*, TColumnsOperation operation, int value1,
                                           int value2) {
    ColumnsChange(operation, value1, value2);
    if (value1 == -1)
        return;
    TDataChange kind = TDataChange::dcAddColumn;
    if (operation == TColumnsOperation::opDelete)
        kind = TDataChange::dcDeleteColumn;
    else if (operation == TColumnsOperation::opInsert)
        kind = TDataChange::dcInsertColumn;
    DoDataChange(kind, value1);
}

void TVlCustomGridControl::ColumnsChange(TColumnsOperation operation, int, int) {
    // The edited column may be among those removed, so the edit ends before the bar is updated.
    if (operation == TColumnsOperation::opDelete || operation == TColumnsOperation::opClear)
        EndEditing();
    UpdateHorzScrollBar();
}

void TVlCustomGridControl::DoColumnsRepaint(QObject*, TColumnsOperation operation, int, int) {
    // After a clear there is no cell left for an editor, and ColumnsChange ends the edit for that
    // operation.
    if (operation != TColumnsOperation::opClear)
        RefreshCellEditor();
    repaintAll();
}

// ---- events -------------------------------------------------------------------------------------

void TVlCustomGridControl::DoAfterEdit(int ACol, int ARow, const std::u16string& value) {
    if (OnAfterEdit)
        OnAfterEdit(this, ACol, ARow, value);
}
// Like its neighbours, a plain forwarder: it calls the handler when one is set and otherwise does
// nothing.
void TVlCustomGridControl::DoAfterRowMove(int fromPos, int toPos) {
    if (OnAfterRowMove)
        OnAfterRowMove(this, fromPos, toPos);
}
void TVlCustomGridControl::DoAfterSort(int ACol) {
    if (OnAfterSort)
        OnAfterSort(this, ACol);
}
// The text goes in as the caller has it and comes back as the handler leaves it, so without a
// handler it is unchanged. The other forwarders with reference parameters work alike, which means
// that callers must set a starting value first.
void TVlCustomGridControl::DoApplyCell(int ACol, int ARow, std::u16string& value) {
    if (OnApplyCell)
        OnApplyCell(this, ACol, ARow, value);
}
void TVlCustomGridControl::DoApplyEditText(int ACol, int ARow, std::u16string& value) {
    if (OnApplyEditText)
        OnApplyEditText(this, ACol, ARow, value);
}
// The caller's accept is the default answer; the handler only gets the chance to change it.
void TVlCustomGridControl::DoBeforeEdit(int ACol, int ARow, bool& accept) {
    if (OnBeforeEdit)
        OnBeforeEdit(this, ACol, ARow, accept);
}
void TVlCustomGridControl::DoBeforeSelect(int ACol, int ARow, bool& accept) {
    if (OnBeforeSelect)
        OnBeforeSelect(this, ACol, ARow, accept);
}
void TVlCustomGridControl::DoCellClick(int ACol, int ARow) {
    if (OnCellClick)
        OnCellClick(this, ACol, ARow);
}
void TVlCustomGridControl::DoCellColoring(int ACol, int ARow, TColor& cellColor, TColor& gridColor,
                                          TCellState cellState) {
    if (OnCellColoring)
        OnCellColoring(this, ACol, ARow, cellColor, gridColor, cellState);
}
void TVlCustomGridControl::DoCellDblClick(int ACol, int ARow) {
    if (OnCellDblClick)
        OnCellDblClick(this, ACol, ARow);
}
void TVlCustomGridControl::DoCellHint(int ACol, int ARow, std::u16string& value) {
    if (OnCellHint)
        OnCellHint(this, ACol, ARow, value);
}
void TVlCustomGridControl::DoChange(int ACol, int ARow) {
    if (OnChange)
        OnChange(this, ACol, ARow);
}
void TVlCustomGridControl::DoColumnFooterValue(int ACol, double& value) {
    if (OnColumnFooterValue)
        OnColumnFooterValue(this, ACol, value);
}
void TVlCustomGridControl::DoColumnMove(int ACol, int fromPos, int toPos) {
    if (OnColumnMove)
        OnColumnMove(this, ACol, fromPos, toPos);
}
void TVlCustomGridControl::DoColumnResize(int ACol) {
    if (OnColumnResize)
        OnColumnResize(this, ACol);
}
void TVlCustomGridControl::DoCustomDrawCell(int ACol, int ARow, const TRect& cellRect,
                                            TCellState cellState) {
    if (OnCustomDrawCell)
        OnCustomDrawCell(this, ACol, ARow, cellRect, cellState);
}
void TVlCustomGridControl::DoDataChange(TDataChange changeType, int index) {
    if (OnDataChange)
        OnDataChange(this, changeType, index);
}
void TVlCustomGridControl::DoDeselectCell(int ACol, int ARow) {
    if (OnDeselectCell)
        OnDeselectCell(this, ACol, ARow);
}
// The handler can change defaultDrawing, which returns to the caller, so the caller sets it
// beforehand and reads it afterwards.
void TVlCustomGridControl::DoDrawCellBackground(int ACol, int ARow, const TRect& cellRect,
                                                TCellState cellState, bool& defaultDrawing) {
    if (OnDrawCellBackground)
        OnDrawCellBackground(this, ACol, ARow, cellRect, cellState, defaultDrawing);
}
void TVlCustomGridControl::DoEdit(int ACol, int ARow, const std::u16string& value) {
    if (OnEdit)
        OnEdit(this, ACol, ARow, value);
}
void TVlCustomGridControl::DoEditAccept(int ACol, int ARow, const std::u16string& value,
                                        bool& accept) {
    if (OnEditAccept)
        OnEditAccept(this, ACol, ARow, value, accept);
}
void TVlCustomGridControl::DoEditExit() {
    if (OnEditExit)
        OnEditExit(this);
}
void TVlCustomGridControl::DoEditText(int ACol, int ARow, std::u16string& value) {
    if (OnEditText)
        OnEditText(this, ACol, ARow, value);
}
void TVlCustomGridControl::DoFooterCalculate(int ACol, double& value) {
    if (OnFooterCalculate)
        OnFooterCalculate(this, ACol, value);
}
void TVlCustomGridControl::DoFooterClick(int ACol) {
    if (OnFooterClick)
        OnFooterClick(this, ACol);
}
void TVlCustomGridControl::DoHeaderClick(int ACol) {
    if (OnHeaderClick)
        OnHeaderClick(this, ACol);
}
void TVlCustomGridControl::DoHeaderDblClick(int ACol) {
    if (OnHeaderDblClick)
        OnHeaderDblClick(this, ACol);
}
void TVlCustomGridControl::DoInputAccept(bool& accept) {
    if (OnInputAccept)
        OnInputAccept(this, accept);
}
void TVlCustomGridControl::DoInputAdded() {
    if (OnInputAdded)
        OnInputAdded(this);
}
void TVlCustomGridControl::DoInputSelectCell(int ACol) {
    if (OnInputSelectCell)
        OnInputSelectCell(this, ACol);
}
void TVlCustomGridControl::DoMeasuringRowHeight(int index, int& rowHeight) {
    if (OnMeasuringRowHeight)
        OnMeasuringRowHeight(this, index, rowHeight);
}
void TVlCustomGridControl::DoPostDraw() {
    if (OnPostDraw)
        OnPostDraw(this);
}
void TVlCustomGridControl::DoSelectCell(int ACol, int ARow) {
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow);
}
void TVlCustomGridControl::DoSlideChange(int ACol) {
    if (OnSlideChange)
        OnSlideChange(this, ACol);
}
void TVlCustomGridControl::DoSlideColoring(int index, TColor& slideColor, TColor& gridColor,
                                           TSlideState slideState) {
    if (OnSlideColoring)
        OnSlideColoring(this, index, slideColor, gridColor, slideState);
}
void TVlCustomGridControl::DoSortColumn(int ACol, bool ascending) {
    if (OnSortColumn)
        OnSortColumn(this, ACol, ascending);
}
void TVlCustomGridControl::DoUpdateColumns() {
    // Unlike the events, this calls the function given to SetUpdateColumnsHandler and passes no
    // sender. SetGridStyle, SetOptions and Resize come through here, and until a handler is
    // installed the call has no effect.
    if (updateColumnsHandler_)
        updateColumnsHandler_();
}

// ---- window -------------------------------------------------------------------------------------

void TVlCustomGridControl::openHeaderTheme() {
    if (!IsThemed())
        return;
    // Overwrites the stored handle, so callers run closeHeaderTheme first; otherwise the earlier
    // handle would never be closed. Only the hsAuto painter receives it.
    headerTheme_ = OpenThemeData(this, u"header");
    styleDisplays_[static_cast<size_t>(THeaderStyle::hsAuto)]->HeaderTheme = headerTheme_;
}

// Can be called repeatedly: the handle is closed only when there is one and is then set to 0, both
// here and in the painter, so that nothing draws with a closed handle.
void TVlCustomGridControl::closeHeaderTheme() {
    if (headerTheme_)
        CloseThemeData(headerTheme_);
    headerTheme_ = 0;
    if (auto& painter = styleDisplays_[static_cast<size_t>(THeaderStyle::hsAuto)])
        painter->HeaderTheme = 0;
}

// A theme handle is opened for a particular window, so a newly created window gets a fresh one in
// place of the old.
void TVlCustomGridControl::CreateWnd() {
    TVlScrollControl::CreateWnd();
    closeHeaderTheme();
    openHeaderTheme();
}

// The base class handles the message first. After a theme change, handles opened earlier no longer
// match the current theme, so the header's is replaced before the repaint.
void TVlCustomGridControl::WndProc(TMessage& message) {
    TVlScrollControl::WndProc(message);
    if (message.Msg == GridThemeChangedMessage) {
        closeHeaderTheme();
        openHeaderTheme();
        repaintAll();
    }
}

// Settles columns and scroll bars for the new size, then requests the parts that static contents
// would leave with stale pixels. The last known sizes are compared before they are overwritten at
// the end, so that order must be kept.
void TVlCustomGridControl::Resize() {
    TVlScrollControl::Resize();
    // The concrete grid's operations answer only between construction and destruction.
    if (!alive_)
        return;
    // Bars that come or go change the client area and call here again; the outer call
    // finishes the work with the final size.
    if (updatingBars_) {
        resizePending_ = true;
        return;
    }
    updatingBars_ = true;
    // A bar that appears shrinks the client area and calls Resize again, which only sets
    // resizePending_; that triggers another round with the new size. A round without such a call
    // ends the loop, and the limit of three stops two bars that keep switching each other on and
    // off.
    for (int round = 0; round < 3; ++round) {
        resizePending_ = false;
        DoUpdateColumns();
        updateHorzBar();
        updateVertBar();
        if (!resizePending_)
            break;
    }
    resizePending_ = false;
    updatingBars_ = false;
    setScrollRects();
    // Only what the resize uncovers repaints by itself; what moved with an edge is asked for.
    const int w = ClientWidth();
    const int h = ClientHeight();
    if (h != lastClientHeight_ && gridStyle_ == TGridStyle::gsReport &&
        options_.testFlag(TGridOption::goFooter)) {
        // The height of the footer band. With a footer of 20 and a bottom space of 1 it is 25, so
        // a change between heights 300 and 260, in either direction, repaints from 235 to 300: the
        // footer's old place and its new one.
        const int space = footerSize_ + 4 + GetGridSpace(TGridLinePosition::lpBottom);
        const TRect moved(0, std::min(lastClientHeight_, h) - space, w,
                          std::max(lastClientHeight_, h));
        InvalidateRect(&moved);
    }
    // With the grid scrolled sideways, pixels kept from before the width change cannot be relied
    // on, so everything is repainted.
    if (w != lastClientWidth_ && HorzScrollPosition() != 0)
        Invalidate();
    if (w != lastClientWidth_ && !Caption().empty() && GetVisibleRows() == 0) {
        TRect caption = GetBodyRect();
        // Widened to the full client width, so the indicator's part of the strip is repainted as
        // well.
        caption.Left = 0;
        caption.Right = w;
        InvalidateRect(&caption);
    }
    lastClientWidth_ = w;
    lastClientHeight_ = h;
    if (const int frameWidth = FrameWidth(); frameWidth > 0) {
        // The frame moved with the edges: where it was and where it is now.
        QRegion frame(rect());
        // Cutting out the inner rectangle leaves the ring at the present edges. The two strips
        // added next are the old right and bottom edges: when a frame of width 1 grows from 250 to
        // 300 pixels wide, column 249 still shows the former edge.
        frame -= QRegion(rect().adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth));
        frame += QRect(lastFrameSize_.width() - frameWidth, 0, frameWidth, height());
        frame += QRect(0, lastFrameSize_.height() - frameWidth, width(), frameWidth);
        update(frame);
    }
    lastFrameSize_ = size();
}

void TVlCustomGridControl::TextChanged() {
    // The caption's strip is the body's height across the whole client width, the same one Resize
    // uses for a grid with no visible rows.
    TRect r = GetBodyRect();
    r.Left = 0;
    r.Right = ClientWidth();
    InvalidateRect(&r);
}

void TVlCustomGridControl::DoEnter() {
    TVlScrollControl::DoEnter();
    RefreshArea(TGridArea::gaIndicator);
    // The selection changes its colours with the focus.
    RefreshArea(TGridArea::gaBody);
}

// Tries to apply an open edit, completes the exit, and only then passes on a refusal. Throwing
// earlier would skip the base class's exit and leave the selection in its focused colours.
void TVlCustomGridControl::DoExit() {
    // The focus going to the grid's own editor is no exit.
    if (Focused())
        return;
    // A text the editor refuses keeps its edit open; the grid's exit goes on all the same, and
    // the refusal is said after it.
    std::exception_ptr refused;
    if (gridState_.testFlag(TGridStateFlag::gtEdit) ||
        gridState_.testFlag(TGridStateFlag::gtInput)) {
        // Only EEditRefused is held back; any other exception leaves at once, before the base
        // class's exit.
        try {
            applyAndEnd();
        } catch (const EEditRefused&) {
            refused = std::current_exception();
        }
    }
    TVlScrollControl::DoExit();
    RefreshArea(TGridArea::gaBody);
    if (refused)
        std::rethrow_exception(refused);
}

// The scroll rectangles are set again before each scroll, so that the scroll works with the
// current layout.
void TVlCustomGridControl::BeforeScroll(TScrollBarKind kind) {
    TVlScrollControl::BeforeScroll(kind);
    setScrollRects();
}

int TVlCustomGridControl::FrameWidth() const {
    return BorderStyle() == TBorderStyle::bsSingle ? 1 : 0;
}

// Picks one of three looks, and the order decides: the two gradient header styles get a flat
// border in the scheme's colour even when visual styles are on, then comes the themed list view
// frame, and the sunken edge is what remains.
void TVlCustomGridControl::PaintFrame(TCanvas& canvas, const TRect& bounds) {
    if (BorderStyle() != TBorderStyle::bsSingle)
        return;
    if (headerStyle_ == THeaderStyle::hsLightGradient ||
        headerStyle_ == THeaderStyle::hsSchemeGradient) {
        canvas.Brush().SetColor(SchemeColor(TColorSchemeElement::seBorder));
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
        canvas.FrameRect(bounds);
        return;
    }
    if (enableVisualStyles_ && IsThemed()) {
        ThemeRect(this, canvas, bounds, u"listview", 1, 0);
        return;
    }
    TRect r = bounds;
    DrawEdge(canvas, r, BDR_SUNKENOUTER, BF_RECT);
}

void TVlCustomGridControl::RedrawBorder() {
    const int w = FrameWidth();
    if (w <= 0)
        return;
    // Only the ring of the frame's width is updated; the grid inside it is not repainted.
    QRegion frame(rect());
    frame -= QRegion(rect().adjusted(w, w, -w, -w));
    update(frame);
}

void TVlCustomGridControl::RecreateStyleDisplay() {
    // Creates nothing, in spite of the name: it switches to the painter built in the constructor
    // for this style. The border is redrawn too, because PaintFrame depends on the header style.
    styleDisplay_ = styleDisplays_[static_cast<size_t>(headerStyle_)].get();
    styleDisplay_->Canvas = &Canvas();
    repaintAll();
    RedrawBorder();
}

// ---- painting errors ----------------------------------------------------------------------------

void TVlCustomGridControl::notePaintError(std::exception_ptr error) {
    // Keeps the first error only; later ones are dropped until deliverPaintError has emptied the
    // slot.
    if (!paintError_)
        paintError_ = error;
}

void TVlCustomGridControl::deliverPaintError() {
    if (!paintError_)
        return;
    // Emptying the slot first keeps the error from being delivered twice and lets the next paint
    // record its own. The queued call has the grid as its context object, so Qt discards it if the
    // grid is destroyed before it runs.
    std::exception_ptr error = std::exchange(paintError_, nullptr);
    // After the paint: a message box must not open inside one.
    QMetaObject::invokeMethod(
        this, [error] { platform::HandleApplicationException(error); }, Qt::QueuedConnection);
}

} // namespace grid
