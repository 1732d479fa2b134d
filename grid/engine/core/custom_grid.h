#pragma once
// The interactive grid: the layer between the engine base and the concrete grids that finds
// what lies under the pointer and turns the user's gestures into the engine's operations.
#include "grid/engine/core/column_drag_box.h"
#include "grid/engine/core/custom_grid_control.h"
#include "grid/engine/display/column_display.h"

#include <QFlags>
#include <memory>

namespace classlib {
class THintWindow;
class TTimer;
} // namespace classlib

namespace grid {

// The grid's own cursors in the screen's cursor table.
constexpr classlib::TCursor crGridHorzSplit = 3000;    // over a column's right edge
constexpr classlib::TCursor crGridColumnNoDrag = 3001; // a dragged column would not drop here
constexpr classlib::TCursor crGridVertSplit = 3003;    // over a row's lower edge
constexpr classlib::TCursor crGridIndicatorSel = 3006; // over the rows in the indicator

enum class TSearchOption : uint32_t {
    soCaseInsensitive = 1u << 0,
    soContinueFromTop = 1u << 1,
    soFromSelected = 1u << 2,
    soSearchInvisible = 1u << 3,
    soExactMatch = 1u << 4,
};
Q_DECLARE_FLAGS(TSearchOptions, TSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSearchOptions)

// Which of the grid's own hints is shown.
enum class THintPosition { hpNone, hpFooter, hpHeader, hpTextFit, hpCellHint };

class TVlCustomGrid : public TVlCustomGridControl {
    Q_OBJECT
public:
    explicit TVlCustomGrid(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlCustomGrid() override;

    // ---- text search --------------------------------------------------------------------------
    // The first row from FromRow to ToRow whose cell text matches becomes the selected row.
    bool Locate(int ACol, int FromRow, int ToRow, const std::u16string& text,
                TSearchOptions options);
    bool FindText(int ACol, const std::u16string& text, TSearchOptions options);
    // The next visible row (wrapping, the selected row last) whose cell text begins with the
    // text, case aside; from row 0 with fromTop.
    bool SearchNext(int ACol, const std::u16string& text, bool fromTop);
    // SearchNext in every column; true when any of them matched.
    bool SearchRow(const std::u16string& text);
    TVlCustomColumn* GetSearchColumn() const;
    const std::u16string& SearchText() const { return searchText_; }
    classlib::TTimer* SearchTimer() const { return searchTimer_.get(); }
    // A footer value from the column's cell texts; a text that is no number raises the
    // conversion error.
    double GetFormulaValue(TVlCustomColumn* column, TFormulaKind formulaKind);
    // Marks the visible rows from FromRow to ToRow selected in multi-select mode.
    void SelectRows(TShiftState shift, int FromRow, int ToRow);

    // ---- hit testing (client coordinates) ---------------------------------------------------
    TGridArea GetGridArea(const classlib::TPoint& p);
    // The first visible column in display order whose span holds p.X, both ends included (a
    // boundary pixel belongs to the left column).
    TVlCustomColumn* GetColumnAtPos(const classlib::TPoint& p);
    // The column whose resize grip holds X: from 3 pixels left to 2 pixels right of its right
    // edge R (R - 3 <= X <= R + 2).
    TVlCustomColumn* GetColumnSizeGripAtPos(int X, int Y);
    int GetRowAtPos(int X, int Y);
    int GetRowSizeGripAtPos(int X, int Y);
    int GetSlideAtPos(int X, int Y);
    // (column index, row); -1 parts where nothing lies.
    classlib::TPoint GetCellAtPos(const classlib::TPoint& p);
    // The insertion row of a row drag; -1 above the body or below the rows in view.
    int GetNearestRow(int X, int Y);
    // The display position a dragged column would take when dropped at p.
    int GetNearestPosition(TVlCustomColumn* column, const classlib::TPoint& p);
    // The strip where a dragged column can be dropped.
    TRect GetColumnDropRect();
    // The lower edge of the rows drawn.
    int GetBodyDownLimit();
    static bool IsSameCell(const classlib::TPoint& p1, const classlib::TPoint& p2) {
        return p1 == p2;
    }

    // ---- plays ------------------------------------------------------------------------------
    // Prepares the column's play for the cell; false when OnBeforeEdit refuses.
    virtual bool UpdateColumnPlay(int ACol, int ARow, const TRect& rect);
    // The concrete grid copies the cell's value into the play.
    virtual void SetColumnPlayAttributes(TColumnPlay* play) = 0;
    virtual void DoColumnPlayChange(QObject*) {}
    virtual void DoColumnPlayExpand(QObject*) {}
    // The data-aware grid posts its record here.
    virtual void PostRow() {}
    // The grid's key table: selection moves, paging and scrolling.
    virtual void ProcessKeyDown(uint16_t& key, TShiftState shift);
    // A hint window of the application's hint-window kind, made when there is none (or one of
    // another kind).
    virtual void RecreateHintWnd();

    // ---- hints ------------------------------------------------------------------------------
    // Header and footer hints at the client point, cell hints at the cell's right edge; none
    // while the form is inactive or the application shows no hints.
    void ShowColumnHint(int X, int Y, const std::u16string& text);
    void ShowCellHint(int ACol, int ARow, const std::u16string& text);
    // The whole text of a cell over the cell, also when the application shows no hints.
    void ShowCellTextFitHint(int ACol, int ARow);
    // Whether the cell's text, as painted, fits the column.
    bool IsTextFit(int ACol, int ARow);
    void HideHint();
    classlib::THintWindow* HintWindow() const { return hintWindow_; }
    THintPosition HintPosition() const { return hintPosition_; }
    TVlCustomColumn* HeaderHintColumn() const { return headerHintColumn_; }
    TVlCustomColumn* FooterHintColumn() const { return footerHintColumn_; }
    // Whether a form designer passes the mouse at the client point to the grid.
    bool DesignHitTest(const classlib::TPoint& p);

    // ---- gesture state ------------------------------------------------------------------------
    TVlCustomColumn* PressedHeaderColumn() const override { return pressedHeaderColumn_; }
    TVlCustomColumn* HoverColumn() const override { return hoverColumn_; }
    TVlCustomColumn* GripColumn() const { return gripColumn_; }
    classlib::TPoint PressedCell() const { return pressedCell_; }
    classlib::TPoint HoverCell() const { return hoverCell_; }
    int ResizedRow() const { return resizedRow_; }
    TColumnDragBox* ColumnDragBox() const { return dragBox_; }
    TDragArrow* UpperArrow() const { return upperArrow_; }
    TDragArrow* LowerArrow() const { return lowerArrow_; }
    // Ends whatever gesture is under way: capture released, overlays and floating windows gone.
    void CancelGestures();
    int DropRow() const { return dropRow_; }

protected:
    void CreateWnd() override;
    // Deleted columns leave no gesture, hover or hint pointing at them.
    void ColumnsChange(TColumnsOperation operation, int value1, int value2) override;
    void Resize() override;
    void DoEnter() override;
    void DoExit() override;
    void FontChanged() override;
    void MouseLeave() override;
    // The grid's window giving up its activation takes the hint with it.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void WndProc(classlib::TMessage& message) override;
    // The drag box's reports (screen coordinates).
    virtual void DoDragBoxMove(QObject* sender, int X, int Y);
    virtual void DoDragBoxDrop(QObject* sender, int X, int Y);
    void UpdateArrows(int From, int To, bool ShowAtSame);
    void ShowPositionIndicator(const classlib::TPoint& p, bool hide);
    void HideArrows();
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    uint32_t GetDlgCode() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Paint() override;
    // The red markers of a row drag at the row's upper edge, and their removal.
    void DrawRowPosition(int ARow);
    void RefreshRowPosition();
    void MouseLeaveCell();
    // The wheel steps rows (pages with Ctrl), or columns when there is nothing to scroll down.
    bool DoMouseWheelDown(TShiftState shift, const classlib::TPoint& mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, const classlib::TPoint& mousePos) override;

    // 0 for the fixed columns, the horizontal scroll position for the others.
    int columnOffset(const TVlCustomColumn* column) const;

private:
    bool takesMouse(int ACol, int ARow);
    void cellPress(TMouseButton button, TShiftState shift);
    void headerPress(TMouseButton button, TShiftState shift, int x, int y);
    void indicatorPress(int x, int y);
    void headerMove(TShiftState shift, int x, int y);
    // The pressed header's drag, started once the pointer is past the threshold: true while a
    // header press holds the pointer's moves.
    bool columnDrag(TShiftState shift, int x, int y);
    void cellMove(TShiftState shift, int x, int y, const classlib::TPoint& oldHover);
    // Where a dragged row goes at the point: before the nearest row, or below the rows in view
    // after the last of them; -1 above the rows.
    int rowDropAt(int x, int y);
    // The hints of the pointer's place (called on moves).
    void headerHint();
    void footerHint(int x, int y);
    void cellHint(const classlib::TPoint& oldHover);
    void withdrawHint(THintPosition kind);
    void cellRelease(TShiftState shift, int x, int y);
    void setHoverColumn(TVlCustomColumn* column);
    // The x of a column resize line, the y of a row resize line, the y of a row-drag marker.
    void refreshColumnLine(int x);
    void refreshRowLine(int y);
    int rowPositionY(int ARow, TRect& rect);
    // From and To of the column drag at the client point; false when the fixed-column rule
    // refuses the move.
    bool dropPositions(const classlib::TPoint& p, int& from, int& to);

    void doSearchTimer();
    void forgetGoneColumns();

    TColumnDragBox* dragBox_;
    TDragArrow* upperArrow_;
    TDragArrow* lowerArrow_;
    std::u16string searchText_;
    std::unique_ptr<classlib::TTimer> searchTimer_;
    TVlCustomColumn* pressedColumn_ = nullptr;
    classlib::TPoint pressPoint_{-1, -1};
    classlib::TPoint pressedCell_{-1, -1};
    TVlCustomColumn* pressedHeaderColumn_ = nullptr;
    TVlCustomColumn* hoverColumn_ = nullptr;
    bool pressedCellSelected_ = false;
    TVlCustomColumn* resizeColumn_ = nullptr;
    TVlCustomColumn* gripColumn_ = nullptr;
    int resizeDelta_ = 0;
    int resizeStartLine_ = 0;
    int resizeLine_ = 0;
    int resizedRow_ = -1;
    classlib::TPoint resizeLinePoint_{0, 0};
    bool rowLineShown_ = false;
    int draggedRow_ = -1;
    int dropRow_ = 0;
    int previousDropRow_ = -1;
    classlib::TPoint hoverCell_{-1, -1};
    classlib::TPoint playCell_{-1, -1};
    classlib::THintWindow* hintWindow_ = nullptr;
    THintPosition hintPosition_ = THintPosition::hpNone;
    TVlCustomColumn* headerHintColumn_ = nullptr;
    TVlCustomColumn* footerHintColumn_ = nullptr;
    int lastClientWidth_ = 0;
    int lastClientHeight_ = 0;
};

} // namespace grid
