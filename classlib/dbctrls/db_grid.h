#pragma once
// The data-aware grid: a table view over a data source, with columns bound to fields by name
// (title, width, visibility, read-only, pick list), in-place editing that writes through the
// field's OnSetText, and the grid events the editors hook: drawing a cell, clicking a cell,
// entering and leaving a column, key presses (also those typed into the in-place editor).
// Selecting a row moves the data set to its record; moving the data set moves the selection.
#include "classlib/dbctrls/db_model.h"
#include "classlib/metadata/control_metadata.h"

#include <QPointer>
#include <QTableView>
#include <functional>

namespace classlib {

enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgTitles = 1u << 1,
    dgIndicator = 1u << 2,
    dgColumnResize = 1u << 3,
    dgColLines = 1u << 4,
    dgRowLines = 1u << 5,
    dgTabs = 1u << 6,
    dgRowSelect = 1u << 7,
    dgAlwaysShowSelection = 1u << 8,
    dgConfirmDelete = 1u << 9,
    dgCancelOnExit = 1u << 10,
    dgMultiSelect = 1u << 11
};
using TDBGridOptions = unsigned;
using TGridDrawState = unsigned;

class TDBGrid : public QTableView, public IndexedTextSource {
    Q_OBJECT
public:
    // Rectangles given to and taken by these are in the grid's own coordinates.
    using DrawColumnCellEvent =
        std::function<void(TDBGrid* sender, QPainter* canvas, const QRect& rect, int dataCol,
                           TColumn* column, TGridDrawState state)>;
    using ColumnEvent = std::function<void(TDBGrid* sender, TColumn* column)>;
    using NotifyEvent = std::function<void(TDBGrid* sender)>;
    using KeyPressEvent = std::function<void(TDBGrid* sender, char16_t& key)>;

    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return model_->DataSource(); }
    void SetDataSource(TDataSource* source);
    TDBDataModel* Model() const { return model_; }

    const std::vector<std::unique_ptr<TColumn>>& Columns() const { return model_->Columns(); }
    TColumn* AddColumn(const std::string& fieldName, const QString& title = {});
    // Applies changed column properties (width, visibility, pick list...).
    void ColumnsChanged();

    // The selected column (its index in Columns) and its field.
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int index);
    TField* SelectedField() const;
    // A cell's rectangle in grid coordinates; empty when not shown.
    QRect CellRect(int col, int row) const;
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const;

    // Draws a cell the standard way (text of the field, selection colours).
    void DefaultDrawColumnCell(QPainter* canvas, const QRect& rect, int dataCol,
                               TGridDrawState state);
    bool DefaultDrawing = true;

    // What reports made from the grid read: options, the fixed colour (0x00BBGGRR), the
    // selected records (record numbers), row height and column widths in pixels.
    TDBGridOptions Options = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                             dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;
    int FixedColor = 0xF0F0F0;
    std::vector<int> SelectedRows;
    // Drops selected record numbers the data set no longer has.
    void RefreshSelectedRows();
    int DefaultRowHeight() const;
    // A column's width as the grid shows it (also for a hidden column).
    int ColumnPixelWidth(const TColumn& column) const;

    DrawColumnCellEvent OnDrawColumnCell;
    ColumnEvent OnCellClick;
    NotifyEvent OnColEnter;
    NotifyEvent OnColExit;
    NotifyEvent OnDblClick;
    KeyPressEvent OnKeyPress;

    // Stores what the open in-place editor holds, as leaving the cell does, and closes it: for
    // an action that reads the table. False, with the editor kept open on the text and the
    // refusal said, when the field refuses it; true also when no editor is open.
    bool CommitOpenEditor();
    // Closes the open in-place editor without storing it: its window goes.
    void DiscardOpenEditor();

    // Column titles for translation.
    int indexedTextCount() const override { return int(Columns().size()); }
    QString indexedText(int index) const override;
    void setIndexedText(int index, const QString& text) override;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // Tab from the last cell (Shift+Tab from the first) leaves the table instead of going round.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Delegate;
    friend class Delegate;
    void followCursor();
    void commitOpenEditor();
    // Runs the key handler; answers false when it swallowed the key.
    bool filterKey(QKeyEvent* event, QObject* receiver);
    // Ctrl+Tab (Ctrl+Shift+Tab backwards) leaves the table, its open editor stored first.
    bool leaveByKey(const QKeyEvent* event);

    TDBDataModel* model_;
    Delegate* delegate_;
    QPointer<QWidget> editor_;
    QObject* filtering_ = nullptr; // receiver of a key the handler replaced
    int selectedIndex_ = 0;
    bool following_ = false;
    // A number typed into the open editor was refused: the editor stays open with it.
    bool keepEditor_ = false;
    bool keptEditor_ = false;
    bool readOnly_ = false;
    // The model took no text from the editor at its last store (a refusal, said).
    bool storeRefused_ = false;
};

} // namespace classlib
