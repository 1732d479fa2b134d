#pragma once
// The in-memory grid: the interactive grid whose cells live in its own store. It fills the
// engine's cell and row access from the store, turns cell values into what the column painters
// need, adds, inserts, deletes, moves and swaps rows, keeps the engine's first and last visible
// row right, computes footers and sorts through the store.
//
// Rows may form a tree: a row's children follow it directly, one level deeper, and can be
// collapsed and expanded. A row that comes into view or leaves it moves the painted body with
// one scroll of the window's pixels instead of a repaint.
#include "grid/engine/core/custom_grid.h"
#include "grid/engine/memory/cells.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grid {

enum class TChildRowPosition { crFirst, crLast };

using TCellFormatingEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, TColor& TextColor,
                       classlib::TFontStyles& FontStyle, TCellState CellState)>;
using TCompareEvent =
    std::function<void(QObject* Sender, TCell* Cell1, TCell* Cell2, int& Compare)>;
using TVlRowExpandEvent = std::function<void(QObject* Sender, int ARow)>;

class TVelaGrid : public TVlCustomGrid {
    Q_OBJECT
public:
    explicit TVelaGrid(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVelaGrid() override;

    // ---- published ----------------------------------------------------------------------------
    int StartRowCount() const { return startRowCount_; }
    // Rows are added at the end or deleted from the top; a negative count is ignored.
    void SetStartRowCount(int value);
    TCellFormatingEvent OnCellFormatting;
    TCompareEvent OnCompare;
    TVlRowExpandEvent OnExpand;

    // ---- cells and rows -------------------------------------------------------------------------
    TCells& Store() { return *cells_; }
    int LastAddedRow() const { return lastAddedRow_; }
    TCell* Cell(int ACol, int ARow) { return GetCell(ACol, ARow); }
    TCell* CellByName(const std::u16string& ACol, const std::u16string& ARow);
    TRow* Row(int ARow) { return cells_->GetRow(ARow); }
    // The store's cell, bound to the position; no bounds test beyond the store's list errors.
    virtual TCell* GetCell(int ACol, int ARow);
    // A row of texts from column 0 on; values beyond the last column start further rows.
    void AddCells(const std::vector<std::u16string>& values);
    // The values go down one column from row 0, adding rows as needed.
    void AddCells(const std::vector<std::u16string>& values, int ACol);
    // Rows in bulk for filling large grids: no default values, no events, one repaint.
    virtual void ReserveRows(int count);
    // Empties every cell of the row.
    void ClearRow(int ARow);
    // The row reached by counting visible rows up to the vertical scroll position.
    int GetFirstRow();

    // ---- the tree -------------------------------------------------------------------------------
    virtual void AddChildRow(int ARow, TChildRowPosition position);
    // Deletes the parent's direct child number Index (0 first) with its subtree; an index
    // outside the children raises the list-index error and deletes nothing.
    void DeleteChildRow(int ARow, int index);
    void ClearChildRows(int ARow);
    int GetLevel(int ARow) { return GetRowLevel(ARow); }
    bool HasChildren(int ARow) { return cells_->GetRow(ARow)->ChildCount > 0; }
    int GetChildCount(int ARow, bool recurse);
    int GetParent(int ARow);
    int GetFirstChild(int ARow);
    int GetLastChild(int ARow);
    int GetNextSibling(int ARow);
    int GetPrevSibling(int ARow);
    bool GetExpanded(int ARow) { return cells_->GetRow(ARow)->Expanded; }
    bool Expanded(int ARow) { return GetExpanded(ARow); }
    void SetExpanded(int ARow, bool value);
    void ExpandRows(int ARow, int count, bool value);
    // Count: the descendants; Height: the row's and those of its descendants shown when it is
    // expanded.
    void GetRowsHeight(int ARow, int& count, int& height);
    // Moves the painted body so that a row of Size pixels comes into view or leaves it.
    void ShowRow(int ARow, int size, bool show);

    // ---- the engine's abstract part -------------------------------------------------------------
    TCellInfo GetCellInfo(int ACol, int ARow) override;
    std::u16string GetCells(int ACol, int ARow) override;
    std::u16string GetEditText(int ACol, int ARow) override;
    void SetCells(int ACol, int ARow, const std::u16string& value) override;
    std::u16string GetDrawText(int ACol, int ARow) override;
    std::u16string GetHintText(int ACol, int ARow) override;
    int GetRowCount() override { return cells_->RowCount(); }
    int GetVisibleRows() override { return cells_->VisibleCount(); }
    int GetFirstVisibleRow() override { return FirstVisibleIndex(); }
    int GetLastVisibleRow() override { return LastVisibleIndex(); }
    bool GetSelected(int index) override;
    void SetSelected(int index, bool value) override;
    void SelectRange(int fromRow, int toRow, bool value) override;
    // LastAddedRow() tells the row added last (unchanged when Count < 1).
    void AddRow(int count) override;
    void CalculateFooter(bool visibleOnly) override;
    void SwapRows(int index1, int index2) override;
    void ClearRows() override;
    void DeleteRow(int index) override;
    void InsertRow(int index) override;
    void MoveRow(int fromPos, int toPos) override;
    int GetRowHeight(int index) override;
    void SetRowHeight(int index, int value) override;
    int GetRowLevel(int index) override { return cells_->GetRow(index)->Level; }
    bool GetRowVisible(int index) override;
    bool EveryRowVisible() override { return cells_->VisibleCount() == cells_->RowCount(); }
    int GetScanRow(int index) override { return cells_->GetRowAt(index); }
    void SetRowVisible(int index, bool value) override;
    void SetRowSize(int value) override;
    bool IsCellEmpty(int ACol, int ARow) override;
    TColor GetCellColor(int ACol, int ARow) override;
    std::u16string GetCellHint(int ACol, int ARow) override;
    void SortColumn(TVlCustomColumn* column, bool ascending) override;

    // ---- plays
    // ------------------------------------------------------------------------------------
    void SetColumnPlayAttributes(TColumnPlay* play) override;
    void DoColumnPlayChange(QObject* sender) override;
    void DoColumnPlayExpand(QObject* sender) override;

    // ---- painting -------------------------------------------------------------------------------
    bool DrawCellData(int ACol, int ARow, TCellState cellState) override;
    void ApplyCellFormating(int ACol, int ARow, const std::u16string& value,
                            TCellState cellState) override;
    void SetDisplayParams(int ACol, int ARow, TColumnDisplay* display) override;

protected:
    void ColumnsChange(TColumnsOperation operation, int value1, int value2) override;
    // The tree painter's walk up: Sibling := the row's next sibling, ARow := its parent.
    virtual void ParentRowProc(int& ARow, int& sibling);
    virtual void DoCellFormating(int ACol, int ARow, TColor& textColor,
                                 classlib::TFontStyles& fontStyle, TCellState cellState);
    virtual void DoCompare(TCell* cell1, TCell* cell2, int& compare);
    virtual void DoExpand(int ARow);
    void DoCellChange(TCells* sender, int ACol, int ARow);
    void DoCellsCompare(TCells* sender, TCell* cell1, TCell* cell2, int& compare);

private:
    void checkCell(int ACol, int ARow);
    void checkRow(int index);
    void applyDefaults(int ARow);
    int rowSizeForStyle();
    // The last visible row searched back from the end (0 when there is none).
    void findLastVisible();
    void findFirstVisible();
    // The body less the indicator: ShowRow's scroll rectangle.
    TRect showRowRect();
    void scrollBody(const TRect& rect, int dy);
    // ShowRow's work; `removed`: the row has left the store, its index names the next row.
    void moveBodyForRow(int ARow, int size, bool show, bool removed);
    // Rows moved to other indexes: auto-increment columns, which show the index, repaint.
    void refreshRowNumbers();

    std::unique_ptr<TCells> cells_;
    int startRowCount_ = 0;
    int lastAddedRow_ = 0;
};

} // namespace grid
