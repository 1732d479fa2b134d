#pragma once
// A string grid with one fixed header row: cells addressed as (column, row), row 0 being the
// header shown in the horizontal header. The cells live in a table model; the view is a QTableView.
#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <vector>

class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StringGridModel(QObject* parent = nullptr);

    int ColCount() const { return cols_; }
    int RowCount() const { return int(cells_.size()); }
    void SetColCount(int n);
    void SetRowCount(int n);
    const QString& Cell(int col, int row) const { return cells_[size_t(row)][size_t(col)]; }
    void SetCell(int col, int row, const QString& text);
    // Replaces every cell at once: `rows` of `cols` cells each, header row first.
    void Assign(int cols, std::vector<std::vector<QString>> rows);
    void DeleteRow(int row);
    void DeleteColumn(int col);
    void MoveColumn(int from, int to);

    // Column 0 holds keys and is never edited in place.
    std::function<void()> onEdited;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int cols_ = 0;
    std::vector<std::vector<QString>> cells_; // [row][col], row 0 = header
};

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    StringGridModel* Model() const { return model_; }
    int ColCount() const { return model_->ColCount(); }
    int RowCount() const { return model_->RowCount(); }
    const QString& Cells(int col, int row) const { return model_->Cell(col, row); }
    void SetCells(int col, int row, const QString& text) { model_->SetCell(col, row, text); }

    // The current cell; rows count from 1 (the header row cannot be current).
    int Col() const;
    int Row() const;
    void SetCurrent(int col, int row);

    // The narrowest a language column is made; together they take the room beside the keys.
    static constexpr int kDefaultColumnWidth = 130;
    // The width that shows the keys of rows [fromRow, toRow) whole, and the column's title.
    int KeyColumnWidthFor(int fromRow, int toRow) const;

    // Stores what the open cell editor holds, as Return does, and closes it: before the table
    // is saved or a question about its changes is asked.
    void CommitOpenEditor();

    std::function<void(QKeyEvent*)> onKeyDown;
    std::function<void(int col, int row)> onDblClick; // row 0 for a header cell

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    // Tab from the last cell (Shift+Tab from the first) leaves the table instead of going round.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Delegate;
    friend class Delegate;
    // Ctrl+Tab (Ctrl+Shift+Tab backwards) leaves the table, its open editor stored first.
    bool leaveByKey(const QKeyEvent* event);
    void columnDragged(int logical, int oldVisual, int newVisual);
    // From scratch (fromRow 0) or only wider, for the keys of rows [fromRow, toRow).
    void fitKeyColumn(int fromRow, int toRow);
    // The language columns share the room the key column leaves, each at least the default
    // width, until the user sizes one of them.
    void fitValueColumns();

    StringGridModel* model_;
    QPointer<QWidget> editor_; // the open cell editor
    bool undoingMove_ = false;
    bool fittingValues_ = false;
    bool userSizedValues_ = false;
};
