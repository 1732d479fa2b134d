#pragma once
// A small concrete grid for the engine's tests and scenes, until the in-memory grid exists.
//
// TTextGrid keeps its cells as texts, one vector per row, and per row a height, a visibility
// flag and a selection flag. It fills every abstract operation of the engine:
// - Cells: GetCells/SetCells raise "Cell out of bounds (c, r)" outside the grid, like the
//   in-memory grid; a row operation outside the rows raises the list-index error.
// - Rows: AddRow, AddTexts (a row from texts), InsertRow, DeleteRow, MoveRow, SwapRows, ClearRows,
//   SetRowHeight, SetRowVisible, SetSelected, SelectRange. Each keeps the engine's first and last
//   visible row, the top row and the current row right, updates the vertical bar (unless inside
//   BeginUpdate/EndUpdate) and repaints what changed. OnDataChange reports added, inserted and
//   deleted rows; OnChange a written cell; OnMeasuringRowHeight may change every height asked for.
// - Counters: the number of visible rows is kept as rows change, never counted by a walk, so
//   painting and scrolling cost what is in view, as with the real grids.
// - Values: GetCellInfo converts a cell's text by its column's type (integer, float, Boolean,
//   date as a number of days; the row number for ctAutoInc); every other type keeps the text.
// - RowSize: a new size goes to every row, as in the in-memory grid.
//
// TTextColumn is a column kind for it: TTextDisplay paints the column's draw text of the cell,
// the built-in editor is the plain edit (TVlEdit), the kind can edit (csCanEdit) and its column
// type can be set (SetColumnType). `style` changes the kind's style flags for a test.
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/core/custom_grid.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace engine_testing {

class TTextDisplay : public grid::TColumnDisplay {
    Q_OBJECT
public:
    using grid::TColumnDisplay::TColumnDisplay;
    void Paint() override;
};

class TTextColumn : public grid::TVlCustomColumn {
    Q_OBJECT
public:
    explicit TTextColumn(classlib::TComponent* owner = nullptr) : TVlCustomColumn(owner) {}
    grid::TColumnStyle style = grid::TColumnStyleFlag::csCanEdit;

    grid::TColumnDisplayClass GetColumnDisplayClass() const override {
        return grid::DisplayClassOf<TTextDisplay>();
    }
    grid::TCellEditorClass GetCellEditorClass() const override {
        return grid::EditorClassOf<grid::TVlEdit>();
    }
    grid::TColumnStyle GetColumnStyle() const override { return style; }
};

class TTextGrid : public grid::TVlCustomGrid {
    Q_OBJECT
public:
    explicit TTextGrid(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);

    // A text column with the caption and width (named after the caption when it makes a name).
    TTextColumn* AddColumn(const std::u16string& caption, int width = 80);
    // One row at the end with the texts from column 0 on; returns its index.
    int AddTexts(std::initializer_list<std::u16string> texts);
    // Rows of "c:r" texts in every column: quick content whose cells are told apart.
    void AddNumberedRows(int count);

    // ---- the engine's abstract part -------------------------------------------------------
    grid::TCellInfo GetCellInfo(int ACol, int ARow) override;
    std::u16string GetCells(int ACol, int ARow) override;
    void SetCells(int ACol, int ARow, const std::u16string& value) override;
    std::u16string GetDrawText(int ACol, int ARow) override;
    std::u16string GetHintText(int ACol, int ARow) override;
    int GetRowCount() override { return static_cast<int>(rows_.size()); }
    int GetVisibleRows() override { return visibleCount_; }
    int GetFirstVisibleRow() override { return FirstVisibleIndex(); }
    int GetLastVisibleRow() override { return LastVisibleIndex(); }
    bool GetSelected(int index) override;
    void SetSelected(int index, bool value) override;
    void SelectRange(int fromRow, int toRow, bool value) override;
    void AddRow(int count) override;
    void CalculateFooter(bool) override {}
    void SwapRows(int index1, int index2) override;

    // ---- rows -----------------------------------------------------------------------------
    void ClearRows() override;
    void DeleteRow(int index) override;
    void InsertRow(int index) override;
    void MoveRow(int fromPos, int toPos) override;
    int GetRowHeight(int index) override;
    void SetRowHeight(int index, int value) override;
    bool GetRowVisible(int index) override;
    void SetRowVisible(int index, bool value) override;
    void SetRowSize(int value) override;

    // ---- plays: the cell's text ------------------------------------------------------------
    void SetColumnPlayAttributes(grid::TColumnPlay* play) override;

    // ---- painting -------------------------------------------------------------------------
    bool DrawCellData(int ACol, int ARow, grid::TCellState cellState) override;
    void SetDisplayParams(int ACol, int ARow, grid::TColumnDisplay* display) override;

private:
    struct Row {
        std::vector<std::u16string> texts;
        int height = 16;
        bool visible = true;
        bool selected = false;
    };
    bool inView(int row) const;
    void checkRow(int index);
    void checkCell(int ACol, int ARow);
    // First and last visible row found again (after rows moved).
    void findVisibleBounds();
    void rowsChanged();

    std::vector<Row> rows_;
    int visibleCount_ = 0;
};

} // namespace engine_testing
