/*
 * Keeps a table of texts whose row 0 is the header and shows it in a table view, so a grid row is
 * the view row plus one. Changes of shape are wrapped in the model's begin and end calls, and the
 * grid answers the resulting signals by refitting its column widths. Text typed in the view
 * arrives through setData, which also calls onEdited; a direct SetCell changes the cell without
 * that report. Ctrl+Tab is caught both in the table and in an open editor, and both paths end in
 * leaveByKey, which saves the typed text before the focus moves on.
 */
#include "lexmill/string_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

StringGridModel::StringGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// At least one column always remains, so 0 or a negative count becomes 1. New cells are empty and
// columns are cut from the right: going from 3 to 5 announces columns 3 to 4 as inserted, going
// back announces the same two as removed.
void StringGridModel::SetColCount(int n) {
    n = std::max(n, 1);
    if (n == cols_)
        return;
    if (n > cols_) {
        beginInsertColumns({}, cols_, n - 1);
        for (auto& row : cells_)
            row.resize(size_t(n));
        cols_ = n;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, n, cols_ - 1);
        for (auto& row : cells_)
            row.resize(size_t(n));
        cols_ = n;
        endRemoveColumns();
    }
    emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

// The count includes the header, and at least one row stays below it, so anything under 2 becomes
// 2.
void StringGridModel::SetRowCount(int n) {
    n = std::max(n, 2);
    const int have = RowCount();
    if (n == have)
        return;
    // View rows are grid rows minus the header.
    if (n > have) {
        // Growing from 2 grid rows to 4 announces view rows 1 to 2, which are grid rows 2 and 3.
        beginInsertRows({}, have - 1, n - 2);
        cells_.resize(size_t(n), std::vector<QString>(size_t(cols_)));
        endInsertRows();
    } else {
        // Shrinking from 5 grid rows to 3 announces view rows 2 to 3, which are grid rows 3 and 4.
        beginRemoveRows({}, n - 1, have - 2);
        cells_.resize(size_t(n));
        endRemoveRows();
    }
}

// A position outside the table is ignored. The header has no view index of its own, so a change in
// row 0 must be announced as header data.
void StringGridModel::SetCell(int col, int row, const QString& text) {
    if (col < 0 || col >= cols_ || row < 0 || row >= RowCount())
        return;
    cells_[size_t(row)][size_t(col)] = text;
    if (row == 0)
        emit headerDataChanged(Qt::Horizontal, col, col);
    else
        emit dataChanged(index(row - 1, col), index(row - 1, col));
}

// Takes rows of uneven length: short ones are padded with empty cells to the column count and long
// ones cut, and rows are added until there is a header and one row below it. Other methods index
// cells without checking row lengths, so this shape must hold before the reset ends.
void StringGridModel::Assign(int cols, std::vector<std::vector<QString>> rows) {
    beginResetModel();
    cols_ = std::max(cols, 1);
    cells_ = std::move(rows);
    while (cells_.size() < 2)
        cells_.emplace_back();
    for (auto& row : cells_)
        row.resize(size_t(cols_));
    endResetModel();
}

// Neither the header nor the last remaining row below it can be deleted; such calls do nothing.
void StringGridModel::DeleteRow(int row) {
    if (row < 1 || row >= RowCount() || RowCount() <= 2)
        return;
    beginRemoveRows({}, row - 1, row - 1);
    cells_.erase(cells_.begin() + row);
    endRemoveRows();
}

// Column 0 is accepted like the others as long as a second column exists.
void StringGridModel::DeleteColumn(int col) {
    if (col < 0 || col >= cols_ || cols_ <= 1)
        return;
    beginRemoveColumns({}, col, col);
    for (auto& row : cells_)
        row.erase(row.begin() + col);
    --cols_;
    endRemoveColumns();
}

// The target is the position after the move, in either direction: with A B C D, moving 1 to 3
// gives A C D B, and moving 3 to 1 gives A D B C. It is announced as a reset, which makes the view
// drop its current cell.
void StringGridModel::MoveColumn(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= cols_ || to >= cols_)
        return;
    beginResetModel();
    for (auto& row : cells_) {
        QString moved = std::move(row[size_t(from)]);
        row.erase(row.begin() + from);
        row.insert(row.begin() + to, std::move(moved));
    }
    endResetModel();
}

// A table has no child items, so a valid parent has no rows; the header row is not counted.
int StringGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount() - 1;
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

// Display and edit roles give the same text, so an editor opens with what the cell shows.
QVariant StringGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Cell(index.column(), index.row() + 1);
}

// Editors write their text here, so this is where a user's edit is told apart from a SetCell by
// the program.
bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    SetCell(index.column(), index.row() + 1, value.toString());
    if (onEdited)
        onEdited();
    return true;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= cols_)
        return {};
    return Cell(section, 0);
}

// Column 0 can be selected but not edited in place.
Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

namespace {

// Qt reports Tab with Shift held as Backtab, so both keys have to be checked.
bool isCtrlTab(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
           (event->modifiers() & Qt::ControlModifier);
}

} // namespace

// Knows the open editor, and hands Ctrl+Tab typed into it to the table before its own Tab.
class TStringGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Remembered so that eventFilter recognises the editor and CommitOpenEditor can reach it.
        grid_->editor_ = editor;
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == grid_->editor_) {
            // Accepting the override makes Qt deliver the keys as an ordinary key press instead of
            // triggering a shortcut; the press then reaches the check below.
            if (event->type() == QEvent::ShortcutOverride &&
                isCtrlTab(static_cast<QKeyEvent*>(event))) {
                event->accept();
                return true;
            }
            if (event->type() == QEvent::KeyPress &&
                grid_->leaveByKey(static_cast<QKeyEvent*>(event)))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TStringGrid* grid_;
};

// The model and the delegate are children of the grid and are destroyed with it. The model is set
// before the connections below, so the header has already updated its sections when the fitting
// slots run.
TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this)) {
    setModel(model_);
    setItemDelegate(new Delegate(this));
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(16);
    verticalHeader()->setDefaultSectionSize(16);
    horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setShowGrid(true);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TStringGrid::columnDragged);
    // The key column is as wide as its widest key (the user can still widen it): after a new
    // table from scratch, after an edit only ever wider.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        userSizedValues_ = false; // a new table: its columns share the room again
        // Starting at row 0 asks for a fresh width, which may be narrower than the present one.
        // The value columns follow because they share what the keys leave.
        fitKeyColumn(0, RowCount());
        fitValueColumns();
    });
    connect(model_, &QAbstractItemModel::columnsInserted, this, [this] { fitValueColumns(); });
    connect(model_, &QAbstractItemModel::columnsRemoved, this, [this] { fitValueColumns(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical) {
        // Widths set by fitValueColumns also arrive here; without this check they would count as
        // the user's own and stop the sharing.
        if (fittingValues_)
            return;
        if (logical > 0)
            userSizedValues_ = true;
        else
            fitValueColumns(); // the keys took or gave room
    });
    viewport()->installEventFilter(this);
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // Turns inclusive view rows into a half-open range of grid rows: an edit in view
                // row 4 measures rows 5 up to but not including 6.
                if (from.column() == 0)
                    fitKeyColumn(from.row() + 1, to.row() + 2);
            });
    // A double click on a column title is reported as row 0, the header's grid row.
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int logical) {
        if (onDblClick)
            onDblClick(logical, 0);
    });
}

// Measures the rows from fromRow up to but not including toRow. The header text is left out of the
// loop and counted by the section size hint, which is also the result when all measured keys are
// empty.
int TStringGrid::KeyColumnWidthFor(int fromRow, int toRow) const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int r = std::max(fromRow, 1); r < std::min(toRow, RowCount()); ++r)
        widest = std::max(widest, metrics.horizontalAdvance(Cells(0, r)));
    // The cell's text margins and the grid line.
    const int margin =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    return std::max(widest == 0 ? 0 : widest + margin, horizontalHeader()->sectionSizeHint(0));
}

// After an edit the present width is the lower limit: at 200 pixels, a key needing 150 changes
// nothing and one needing 260 widens the column to 260.
void TStringGrid::fitKeyColumn(int fromRow, int toRow) {
    if (ColCount() == 0)
        return;
    const bool fresh = fromRow == 0;
    const int current = fresh ? kDefaultColumnWidth : horizontalHeader()->sectionSize(0);
    const int wanted = std::max(current, KeyColumnWidthFor(fromRow, toRow));
    if (wanted != horizontalHeader()->sectionSize(0))
        horizontalHeader()->resizeSection(0, wanted);
}

// Does nothing once the user has sized a value column, until a model reset. With 1000 pixels of
// room and three columns, the first two get 333 and the last 334, provided the default width is no
// larger; otherwise they keep the default and the table scrolls sideways.
void TStringGrid::fitValueColumns() {
    const int languages = ColCount() - 1;
    if (userSizedValues_ || languages < 1)
        return;
    QHeaderView* header = horizontalHeader();
    const int room = viewport()->width() - header->sectionSize(0);
    const int each = std::max(kDefaultColumnWidth, room / languages);
    fittingValues_ = true;
    for (int c = 1; c <= languages; ++c) {
        // The last one takes what the division left over.
        const int width =
            c < languages ? each : std::max(kDefaultColumnWidth, room - each * (languages - 1));
        if (header->sectionSize(c) != width)
            header->resizeSection(c, width);
    }
    fittingValues_ = false;
}

// The shared room depends on the viewport's width, so the columns are refitted when it is resized;
// the event still goes on.
bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::Resize)
        fitValueColumns();
    return QTableView::eventFilter(watched, event);
}

// Without a current cell, Col and Row answer column 0 and row 1, the first cell below the header.
int TStringGrid::Col() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

int TStringGrid::Row() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

// Row 0 and positions outside the table give an invalid index and leave the current cell as it
// was.
void TStringGrid::SetCurrent(int col, int row) {
    const QModelIndex i = model_->index(row - 1, col);
    if (!i.isValid())
        return;
    setCurrentIndex(i);
    scrollTo(i);
}

// Ctrl+Tab is used up before onKeyDown sees it; other keys go to the handler first and then to the
// table.
void TStringGrid::keyPressEvent(QKeyEvent* event) {
    if (leaveByKey(event))
        return event->accept();
    if (onKeyDown)
        onKeyDown(event);
    QTableView::keyPressEvent(event);
}

// Committing comes first because closing alone would lose the typed text. The base class's
// closeEditor is called directly, so the Tab handling in the override below is not involved.
void TStringGrid::CommitOpenEditor() {
    if (!editor_ || state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = editor_;
    commitData(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Returns false for other keys, which tells the callers to go on with their normal handling.
bool TStringGrid::leaveByKey(const QKeyEvent* event) {
    if (!isCtrlTab(event))
        return false;
    CommitOpenEditor();
    const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    // On from the table itself: not from cell to cell.
    QWidget::focusNextPrevChild(!back);
    return true;
}

bool TStringGrid::event(QEvent* event) {
    // Ctrl+Tab is the table's own key, taken before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride && isCtrlTab(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

// At the last cell for Tab, or the first for Shift+Tab, an invalid index says there is nowhere to
// go, where the base class would wrap round to the other end. Rows here are view rows: with 5 of
// them the last is 4.
QModelIndex TStringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveNext || action == MovePrevious) {
        const QModelIndex current = currentIndex();
        const int rows = model_->rowCount();
        const QHeaderView* header = horizontalHeader();
        // The last (first) column as shown: columns can be moved.
        const int edge = header->logicalIndex(action == MoveNext ? header->count() - 1 : 0);
        if (current.isValid() && rows > 0 && current.column() == edge &&
            current.row() == (action == MoveNext ? rows - 1 : 0))
            return {};
    }
    return QTableView::moveCursor(action, modifiers);
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab from the last cell's editor (Shift+Tab from the first) leaves the table.
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    // Asked before the editor closes, while the current cell is still the edited one. Without a
    // next cell the hint is dropped, so no other editor opens, and the focus moves on only if it
    // has come back to the table.
    const bool leaves = (next || hint == QAbstractItemDelegate::EditPreviousItem) &&
                        !moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier).isValid();
    QTableView::closeEditor(editor, leaves ? QAbstractItemDelegate::NoHint : hint);
    if (leaves && hasFocus())
        QWidget::focusNextPrevChild(next);
}

// The handler gets grid coordinates and runs before the base class, which may open an editor on
// the same double click.
void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex i = indexAt(event->position().toPoint());
    if (onDblClick && i.isValid())
        onDblClick(i.column(), i.row() + 1);
    QTableView::mouseDoubleClickEvent(event);
}

void TStringGrid::columnDragged(int, int oldVisual, int newVisual) {
    if (undoingMove_)
        return;
    // The data moves, not only the view, so that the file is saved in the new column order. The
    // key column stays first: keys moved among the texts would be saved as texts.
    undoingMove_ = true;
    // Moving the section back emits sectionMoved again, and undoingMove_ stops that second call.
    // With the view order restored, visual positions equal model columns and can be passed to
    // MoveColumn.
    horizontalHeader()->moveSection(newVisual, oldVisual);
    undoingMove_ = false;
    if (oldVisual == 0 || newVisual == 0)
        return;
    // Read before the move, because the model reset drops the current cell. A cell in the dragged
    // column goes along with it: dragged from 1 to 3, it becomes current in column 3.
    const int col = Col(), row = Row();
    model_->MoveColumn(oldVisual, newVisual);
    SetCurrent(col == oldVisual ? newVisual : col, row);
    // MoveColumn does not pass through setData, so the edit has to be reported here.
    if (model_->onEdited)
        model_->onEdited();
}
