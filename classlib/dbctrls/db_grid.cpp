/*
 * This grid is a table view over a data model, keeping the current cell and the data set's current
 * record in step. Moving the cell moves the record through currentChanged, and a moved record
 * pulls the cell along through followCursor; following_ stops the two from calling each other in a
 * loop. The delegate paints cells and creates editors, and leaves the open editor in editor_ for
 * the grid to use. Keys pass through OnKeyPress before they act, with filtering_ marking a
 * receiver whose key has already been through it. When a number is refused, keepEditor_ and
 * keptEditor_ hold the editor open and bring the cursor back to it.
 */
#include "classlib/dbctrls/db_grid.h"

#include "classlib/controls/line_keys.h"
#include "classlib/controls/number_said.h"
#include "classlib/controls/password_char.h"
#include "classlib/dbctrls/db_controls.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace classlib {

// Being nested in the grid, it can use the grid's private model_ and editor_ directly.
class TDBGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // With DefaultDrawing off and a handler set, the handler alone draws the cell; otherwise the
    // handler draws over the standard cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (grid_->DefaultDrawing || !grid_->OnDrawColumnCell)
            QStyledItemDelegate::paint(painter, option, index);
        if (!grid_->OnDrawColumnCell)
            return;
        const auto& columns = grid_->Columns();
        if (index.column() >= int(columns.size()))
            return;
        TGridDrawState state = 0;
        if (option.state & QStyle::State_Selected)
            state |= gdSelected;
        if (index == grid_->currentIndex())
            state |= gdFocused;
        // The handler works in grid coordinates, as do its overlays.
        QPoint offset = grid_->viewport()->pos();
        painter->save();
        // With the viewport at (1, 25), a cell at (0, 0) is handed over as (1, 25), and this shift
        // brings it back to the same pixel. The save and restore around it keep the handler's
        // painter changes out of the next cell.
        painter->translate(-offset);
        // The handler reads the fields of the row it draws, not those of the current record.
        grid_->model_->atRow(index.row(), [&] {
            grid_->OnDrawColumnCell(grid_, painter, option.rect.translated(offset), index.column(),
                                    columns[size_t(index.column())].get(), state);
        });
        painter->restore();
    }

    // Returning null tells the view that the cell has no editor. The column index is used
    // unchecked, so model columns and grid columns must match.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const TColumn* column = grid_->Columns()[size_t(index.column())].get();
        // A boolean cell is ticked, never typed into.
        if (column->Field() && column->Field()->DataType() == TFieldType::ftBoolean)
            return nullptr;
        QWidget* editor;
        QLineEdit* edit;
        if (!column->PickList.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(column->PickList);
            combo->setMaxVisibleItems(std::max(1, column->DropDownRows));
            editor = combo;
            edit = combo->lineEdit();
        } else {
            edit = new QLineEdit(parent);
            edit->setFrame(false);
            if (column->PasswordChar)
                SetPasswordChar(edit, column->PasswordChar);
            editor = edit;
        }
        // What is typed fits the field's slot; a number field takes no paste or drop without one.
        if (dynamic_cast<const TStringField*>(column->Field()))
            SetTypingLimit(edit, column->Field()->EditLength());
        if (column->Field() && column->Field()->ReadsTypedNumbers())
            RefuseTextsWithoutNumber(edit);
        (void)option;
        // Through this filter the grid sees the editor's keys before the editor does, for caret
        // moves and OnKeyPress.
        editor->installEventFilter(grid_);
        grid_->editor_ = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            ShowWhole(combo->lineEdit(), text);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            ShowWhole(edit, text);
    }

    // Writes only a text that differs from the cell's editing text, so opening an editor and
    // leaving it unchanged does not touch the record.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            text = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            text = edit->text();
        if (text != index.data(Qt::EditRole).toString())
            model->setData(index, text, Qt::EditRole);
    }

private:
    TDBGrid* grid_;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TDBDataModel(this)), delegate_(new Delegate(this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are one text line plus 6 pixels: a font height of 16 gives 22.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    model_->OnCursorMoved = [this] { followCursor(); };
    model_->OnUpdateData = [this] { commitOpenEditor(); };
    // A number the rule refuses is said by the column's title, in the window's language, and
    // stays in its editor for the user to mend: nothing was stored.
    model_->OnNumberRefused = [this](int column, const ENumberRefused& refusal) {
        const auto& columns = Columns();
        const QString title = column >= 0 && column < int(columns.size())
                                  ? columns[size_t(column)]->Title
                                  : QString();
        // The commit that led here is normally followed by closeEditor, which reads this flag and
        // leaves the editor open. Without an open editor there is nothing to keep.
        keepEditor_ = editor_ && state() == QAbstractItemView::EditingState;
        platform::MessageDlg(refusal.said(title, NumberTextsOf(this)), platform::MsgDlgType::Error,
                             platform::mbOK);
    };
    // A reset makes the view forget its current cell, so column layout and cursor are both set up
    // again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ColumnsChanged(); });
}

TDBGrid::~TDBGrid() {
    // The model's link must not call back into a half-destroyed grid.
    model_->OnCursorMoved = nullptr;
    model_->OnUpdateData = nullptr;
    model_->OnEditingChanged = nullptr;
    model_->OnNumberRefused = nullptr;
}

void TDBGrid::SetDataSource(TDataSource* source) {
    model_->SetDataSource(source);
}

TColumn* TDBGrid::AddColumn(const std::string& fieldName, const QString& title) {
    return model_->AddColumn(fieldName, title);
}

// A Width of 0 or more is taken as pixels; a negative one derives the width from the field, or
// from 10 characters without a field. At 7 pixels a character that is 10 * 7 + 6 = 76.
int TDBGrid::ColumnPixelWidth(const TColumn& c) const {
    if (c.Width >= 0)
        return c.Width;
    return (c.Field() ? c.Field()->DisplayWidth() : 10) * fontMetrics().averageCharWidth() + 6;
}

int TDBGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

// Row numbers count from 1. With 3 records a selection of 1, 3, 5 keeps 1 and 3; a closed or
// absent data set counts 0 and so empties the selection.
void TDBGrid::RefreshSelectedRows() {
    TDataSet* data = DataSource() ? DataSource()->DataSet() : nullptr;
    const int count = data && data->Active() ? data->RecordCount() : 0;
    std::erase_if(SelectedRows, [count](int r) { return r < 1 || r > count; });
}

void TDBGrid::ColumnsChanged() {
    const auto& columns = Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const TColumn& c = *columns[i];
        setColumnHidden(int(i), !c.Visible);
        setColumnWidth(int(i), ColumnPixelWidth(c));
    }
    // An empty model has no last cell to name, so the repaint is announced only when rows and
    // columns exist.
    if (model_->columnCount() > 0 && model_->rowCount() > 0)
        emit model_->dataChanged(model_->index(0, 0),
                                 model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
    model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, model_->columnCount() - 1));
    followCursor();
}

// An index outside the columns is ignored. With rows present the change goes through
// currentChanged, which fires the column events; without rows the index is only remembered, and
// followCursor applies it once records appear.
void TDBGrid::SetSelectedIndex(int index) {
    if (index < 0 || index >= int(Columns().size()))
        return;
    int row = std::max(0, model_->CurrentRow());
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(row, index));
    else
        selectedIndex_ = index;
}

TField* TDBGrid::SelectedField() const {
    const auto& columns = Columns();
    return selectedIndex_ >= 0 && selectedIndex_ < int(columns.size())
               ? columns[size_t(selectedIndex_)]->Field()
               : nullptr;
}

// visualRect answers in viewport coordinates; the shift gives the grid coordinates that
// OnDrawColumnCell also uses. A cell without a visible area gives an empty rectangle.
QRect TDBGrid::CellRect(int col, int row) const {
    QRect r = visualRect(model_->index(row, col));
    return r.isValid() ? r.translated(viewport()->pos()) : QRect();
}

void TDBGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // The link needs the setting too, as edits reach the data set through it.
    model_->DataLink().SetReadOnly(readOnly);
}

bool TDBGrid::ReadOnly() const {
    return readOnly_;
}

// Meant for use inside OnDrawColumnCell: rect is in grid coordinates and the painter is already
// shifted to match.
void TDBGrid::DefaultDrawColumnCell(QPainter* canvas, const QRect& rect, int dataCol,
                                    TGridDrawState state) {
    // The row is found from the rectangle, so the viewport's offset must come off first. With the
    // viewport at y 25 and unscrolled rows of 22, a centre at 58 becomes 33, which is row 1.
    int row = rowAt(rect.center().y() - viewport()->pos().y());
    QModelIndex index = model_->index(row, dataCol);
    if (!index.isValid())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = rect;
    if (state & gdSelected)
        option.state |= QStyle::State_Selected;
    // Calls the base class's paint by name. The delegate's own paint would call the handler again,
    // and a handler that draws through here would never end.
    delegate_->QStyledItemDelegate::paint(canvas, option, index);
}

QString TDBGrid::indexedText(int index) const {
    return Columns()[size_t(index)]->Title;
}

void TDBGrid::setIndexedText(int index, const QString& text) {
    Columns()[size_t(index)]->Title = text;
    model_->headerDataChanged(Qt::Horizontal, index, index);
}

void TDBGrid::followCursor() {
    if (following_)
        return;
    int row = model_->CurrentRow();
    if (row < 0 || model_->columnCount() == 0)
        return;
    // Keeps the user's column while the record changes; a remembered column 5 in a grid of 3
    // columns becomes 2.
    int col = std::clamp(selectedIndex_, 0, model_->columnCount() - 1);
    QModelIndex target = model_->index(row, col);
    if (currentIndex() == target)
        return;
    // While this is set, currentChanged does not move the record in answer to the cell moving.
    following_ = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    following_ = false;
}

// The base call commits and closes the editor of the cell being left. If a number is refused
// during that, closeEditor sets keptEditor_, so the flag is cleared before the call and read after
// it.
void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    keptEditor_ = false;
    QTableView::currentChanged(current, previous);
    if (keptEditor_ && previous.isValid()) {
        // The edit left with a refused number stays where it was, and so does the cursor.
        keptEditor_ = false;
        // Goes back before selectedIndex_ has changed, so neither column event fires, and
        // following_ keeps the record where it is.
        following_ = true;
        selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
        following_ = false;
        if (editor_)
            editor_->setFocus();
        return;
    }
    if (!current.isValid())
        return;
    // OnColExit runs while SelectedField still gives the old column, and OnColEnter once it gives
    // the new one. A move within the same column fires neither.
    if (current.column() != selectedIndex_) {
        if (OnColExit)
            OnColExit(this);
        selectedIndex_ = current.column();
        if (OnColEnter)
            OnColEnter(this);
    }
    if (following_ || current.row() == model_->CurrentRow())
        return;
    try {
        model_->MoveToRow(current.row());
    } catch (const std::exception& e) {
        showDataError(e); // the record could not be left: stay on it
    }
    // After a failed move this returns the cell to the record the data set is still on; after a
    // successful one it usually finds the cell already in place.
    followCursor();
}

// Withholds one close after a refused number, then clears keepEditor_ so that the next close goes
// through. keptEditor_ passes the news on to currentChanged.
void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (keepEditor_ && editor == editor_) {
        keepEditor_ = false;
        keptEditor_ = true;
        editor->setFocus();
        return;
    }
    keepEditor_ = false;
    QTableView::closeEditor(editor, hint);
}

// Runs when the model asks for pending input, so text still in an open editor reaches the record
// too. No close follows this commit, and a keepEditor_ left set would wrongly withhold a later
// one.
void TDBGrid::commitOpenEditor() {
    if (editor_ && state() == QAbstractItemView::EditingState)
        commitData(editor_);
    // Nothing closes the editor here: a refused number just stays in it.
    keepEditor_ = false;
}

// Returns true when the caller should handle the event itself, false when the key was swallowed or
// replaced. A handler swallows a key by setting it to 0; keys without text never reach it.
bool TDBGrid::filterKey(QKeyEvent* event, QObject* receiver) {
    if (!OnKeyPress || event->text().isEmpty())
        return true;
    char16_t key = event->text().at(0).unicode();
    char16_t original = key;
    OnKeyPress(this, key);
    if (key == 0)
        return false;
    if (key != original) {
        // An event's text is replaced by sending a new one: if the handler turns ',' into '.', the
        // receiver gets '.' and the old event is dropped. filtering_ keeps the new event from
        // being offered to OnKeyPress again.
        QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString(QChar(key)));
        filtering_ = receiver;
        QApplication::sendEvent(receiver, &changed);
        filtering_ = nullptr;
        return false;
    }
    return true;
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    if (filtering_ != this && !filterKey(event, this))
        return event->accept();
    // A character typed on the current cell starts its edit at once and goes into it, also right
    // after a click on that cell: the view waits a double click's time before it edits a clicked
    // cell, and meanwhile took the keys for a search, which lost them.
    const QString text = event->text();
    // Only printable characters count. Enter, Tab, Escape and Delete, and combinations with Ctrl,
    // Alt or Meta, stay with the view as commands.
    const bool typed = !text.isEmpty() && text[0] >= QChar(u' ') && text[0] != QChar(0x7F) &&
                       !(event->modifiers() &
                         (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed && state() != QAbstractItemView::EditingState &&
        (editTriggers() & QAbstractItemView::AnyKeyPressed) && currentIndex().isValid() &&
        edit(currentIndex(), QAbstractItemView::DoubleClicked, nullptr)) {
        if (QWidget* editor = editor_) {
            // This key has already been through OnKeyPress above; marking the editor keeps
            // eventFilter from offering it a second time.
            filtering_ = editor;
            QApplication::sendEvent(editor, event);
            filtering_ = nullptr;
        }
        return event->accept();
    }
    QTableView::keyPressEvent(event);
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress && filtering_ != watched) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys that move the caret move it: left to the view they would leave the edit.
        auto* combo = qobject_cast<QComboBox*>(editor_.data());
        auto* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(editor_.data());
        // Caret keys are dealt with before OnKeyPress, so a handler does not hear of those the
        // line edit used.
        if (edit && MoveLineCaret(edit, key))
            return true;
        if (!filterKey(key, watched))
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

// Reports the cell under the pointer at release, after the base class has finished its own
// handling. A release outside the cells reports nothing.
void TDBGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && OnCellClick && index.column() < int(Columns().size()))
        OnCellClick(this, Columns()[size_t(index.column())].get());
}

// Fires for the grid as a whole, without checking that a cell was hit.
void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

} // namespace classlib
