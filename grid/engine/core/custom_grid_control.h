#pragma once
// The grid engine: a scrolling control that shows rows of cells in columns, as a classic table
// (report style) or as one tall block per row with each column at its own place (slides style),
// with an optional header, input row, footer and row indicator. It owns the column collection and
// the seven style painters, and keeps the geometry, the painting and the scroll-bar mapping. It
// stores no cell data: a concrete grid fills the abstract cell and row operations.
//
// Scrolling moves pixels and repaints only the uncovered strip; a paint walks only the rows in
// view from the top row, and the row counts it needs come from counters the concrete grid keeps.
// Handlers of the grid's events raised while painting may throw: the paint still completes, and
// the first exception of the pass goes to the application's handler once the paint is over.
#include "classlib/canvas/region.h"
#include "classlib/controls/themes.h"
#include "grid/controls/base/scroll_control.h"
#include "grid/engine/columns/column_host.h"
#include "grid/engine/columns/columns.h"
#include "grid/engine/core/grid_types.h"
#include "grid/engine/display/column_display.h"
#include "grid/engine/display/style_display.h"

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace grid {

class TVlCustomEdit;

// The width of the row indicator column.
constexpr int GridIndicatorWidth = 12;

class TVlCustomGridControl : public TVlScrollControl, public TVlColumnHost {
    Q_OBJECT
public:
    explicit TVlCustomGridControl(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVlCustomGridControl() override;

    // ---- published properties (published by the interactive grid) ----------------------------
    TAppearanceOptions AppearanceOptions() const { return appearanceOptions_; }
    void SetAppearanceOptions(TAppearanceOptions value);
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool value) { autoScroll_ = value; }
    // bsSingle gives a one-pixel static edge (or the themed or scheme frame, RedrawBorder).
    classlib::TBorderStyle GridBorderStyle() const { return BorderStyle(); }
    void SetGridBorderStyle(classlib::TBorderStyle value);
    // Shown when the grid has no visible rows; the control's Caption.
    const std::u16string& GridCaption() const { return Caption(); }
    void SetGridCaption(const std::u16string& value) { SetCaption(value); }
    bool EnableVisualStyles() const { return enableVisualStyles_; }
    void SetEnableVisualStyles(bool value);
    int FixedCols() const override { return fixedCols_; }
    void SetFixedCols(int value);
    int FooterSize() const { return footerSize_; }
    void SetFooterSize(int value);
    TGridStyle GridStyle() const { return gridStyle_; }
    void SetGridStyle(TGridStyle value);
    TColor GridLinesColor() const { return gridLinesColor_; }
    void SetGridLinesColor(TColor value);
    TGridLinesStyle GridLinesStyle() const { return gridLinesStyle_; }
    void SetGridLinesStyle(TGridLinesStyle value);
    int HeaderSize() const override { return headerSize_; }
    void SetHeaderSize(int value);
    THeaderStyle HeaderStyle() const { return headerStyle_; }
    void SetHeaderStyle(THeaderStyle value);
    bool HideScrollBar() const { return hideScrollBar_; }
    void SetHideScrollBar(bool value);
    TColor HighlightedTextColor() const { return highlightedTextColor_; }
    void SetHighlightedTextColor(TColor value);
    THomeEndBehaviour HomeEndBehaviour() const { return homeEndBehaviour_; }
    void SetHomeEndBehaviour(THomeEndBehaviour value) { homeEndBehaviour_ = value; }
    TColor InactiveSelectionColor() const { return inactiveSelectionColor_; }
    void SetInactiveSelectionColor(TColor value);
    TInputEnterMode InputEnterMode() const { return inputEnterMode_; }
    void SetInputEnterMode(TInputEnterMode value) { inputEnterMode_ = value; }
    int InputSize() const { return inputSize_; }
    void SetInputSize(int value);
    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    int RowSize() const { return rowSize_; }
    TColor SelectionColor() const { return selectionColor_; }
    void SetSelectionColor(TColor value) { selectionColor_ = value; }
    TSelectionMoveDirection SelectionMoveDirection() const { return selectionMoveDirection_; }
    void SetSelectionMoveDirection(TSelectionMoveDirection value) {
        selectionMoveDirection_ = value;
    }
    TSlideOptions SlidesOptions() const { return slidesOptions_; }
    void SetSlidesOptions(TSlideOptions value);
    TColor SlideSelectionColor() const { return slideSelectionColor_; }
    void SetSlideSelectionColor(TColor value);
    int SlideSize() const { return slideSize_; }
    void SetSlideSize(int value);
    TSortedStyle SortedStyle() const { return sortedStyle_; }
    void SetSortedStyle(TSortedStyle value);
    // Always "1.0.0"; a write sets it again and the value is never stored.
    std::string Version() const { return "1.0.0"; }
    void SetVersion(const std::string&) {}
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool value) { wantReturns_ = value; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool value) { wantTabs_ = value; }

    // ---- public properties ----------------------------------------------------------------------
    std::u16string Cells(int ACol, int ARow) { return GetCells(ACol, ARow); }
    int RowCount() { return GetRowCount(); }
    // Negative values are ignored; more rows are added at the end, fewer go from the end.
    void SetRowCount(int value);
    int RowHeight(int index) { return GetRowHeight(index); }
    bool RowVisible(int index) { return GetRowVisible(index); }
    int RowLevel(int index) { return GetRowLevel(index); }
    bool Selected(int index) { return GetSelected(index); }
    int SelectedCount() { return GetSelectedCount(); }
    int SelectedRow() { return GetSelectedRow(); }
    int SelectedColumn() const override { return selectedColumn_; }
    classlib::TPoint GetSelectedCell() {
        return classlib::TPoint(selectedColumn_, GetSelectedRow());
    }
    // Stores the current cell only: no event, no repaint.
    void SetSelectedCell(int ACol, int ARow);
    classlib::TPoint EditingCell() const { return editingCell_; }
    TVlCustomEdit* InplaceEdit() const { return inplaceEdit_; }
    bool InputSelected() const { return inputSelected_; }
    // Stores the flag and repaints the input row and the body (the input-row layer adds its own
    // behaviour).
    virtual void SetInputSelected(bool value);
    TColor SlideCaptionColor() const { return slideCaptionColor_; }
    void SetSlideCaptionColor(TColor value);
    bool MultiSelect() const;
    int VisibleRows() { return GetVisibleRows(); }
    int FirstVisibleRow() { return GetFirstVisibleRow(); }
    int LastVisibleRow() { return GetLastVisibleRow(); }
    int GridSpace(TGridLinePosition position) const { return GetGridSpace(position); }
    int GetInnerWidth() const override;
    int InnerWidth() const { return GetInnerWidth(); }
    TGridState GridState() const { return gridState_; }
    // The row shown first at the top of the body (hidden rows included in the numbering).
    int TopRow() const { return topRow_; }
    // One past the last row the last painting pass handled.
    int LastPaintedRow() const { return lastPaintedRow_; }
    TVlCustomColumn* SortedColumn() const { return sortedColumn_; }
    TStyleDisplay& StyleDisplay() const { return *styleDisplay_; }
    // The grid or its in-place editor has the keyboard focus.
    virtual bool Focused() const;

    bool RowExist(int index) { return index >= 0 && index < GetRowCount(); }
    bool CellBounds(int ACol, int ARow);

    // ---- geometry (client coordinates) ----------------------------------------------------------
    int GetGridSpace(TGridLinePosition position) const;
    void RecalculateGridSpace();
    // Narrows a cell rectangle to the part inside its vertical lines.
    void ExcludeGrid(TRect& rect) const;
    TRect GetBodyRect() const override;
    TRect GetHeaderRect() const override;
    TRect GetInputRect() const override;
    TRect GetFooterRect() const override;
    TRect GetIndicatorRect() const;
    TRect GetScrollRect() const;
    TRect GetCaptionRect();
    // The fixed columns between the body's top and bottom.
    TRect GetFixedColumnsRect() const;
    int GetActualRowHeight(int index);
    int GetRowTop(int index);
    int GetSlideTop(int index);
    int GetCellTop(int ACol, int ARow);
    TRect GetRowRect(int index);
    TRect GetSlideRect(int index);
    virtual TRect GetCellRect(int ACol, int ARow);
    TRect GetInputCellRect(int ACol);
    // Visible rows that fit wholly into the body from the top row; with AllowAbove, when the rows
    // run out, rows above the top row that would still fit are counted too.
    int GetVisibleCount(bool allowAbove);
    int GetLastRowInView(int count);
    // Visible rows with an index in [min, max).
    int GetRowsInRange(int index1, int index2);
    bool IsRowInView(int index);
    int GetFirstVisible(int from);
    int GetLastVisible(int from);
    virtual int GetHorzMax();
    virtual int GetVertMax();
    virtual void UpdateHorzScrollBar();
    virtual void UpdateVertScrollBar();
    int GetHorzOffset(int oldPosition, int newPosition) override;
    int GetVertOffset(int oldPosition, int newPosition) override;
    void ScrollToRow(int index);
    void ScrollToColumn(TVlCustomColumn* column);
    void ScrollRows(int oldTop, int newTop);
    void ExpandColumn(TVlCustomColumn* column, int delta, bool headerOnly);

    // ---- painting helpers -----------------------------------------------------------------------
    TColor GetActualCellColor(int ACol, int ARow);
    virtual TColor GetActualCellFontColor(int ACol, int ARow);
    TCellState GetCellState(int ACol, int ARow);
    bool IsCellHighlighted(int ACol, int ARow);
    void SetClipCellRect(const TRect& rect);
    // Repaints the frame around the client area.
    void RedrawBorder();
    void RecreateStyleDisplay();

    // ---- repainting -----------------------------------------------------------------------------
    void BeginUpdate() { ++updateCount_; }
    // Repaints body, header and indicator and updates the vertical bar when the count reaches 0.
    void EndUpdate();
    bool IsUpdating() const { return updateCount_ > 0; }
    void RefreshArea(TGridArea area);
    void RefreshRect(const TRect& rect);
    // The column's part of the area (gaNone: its whole height); nothing while updating.
    void RefreshColumn(TVlCustomColumn* column, TGridArea area) override;
    void RefreshSlide(int index, bool validateInner);
    void RefreshSelectedSlides();
    virtual void RefreshColumnSlide(TVlCustomColumn* column);

    // ---- rows -----------------------------------------------------------------------------------
    // Empties the engine's row state: top row 0, no current row, editing ended. The concrete
    // grids empty their data first.
    virtual void ClearRows();
    virtual void ClearSelection();
    // The base only ends editing; the concrete grid deletes and then calls it.
    virtual void DeleteRow(int index);
    virtual void EndEditing();
    virtual void InsertRow(int index);
    virtual void MoveRow(int fromPos, int toPos);
    virtual bool CanSelectCell(int ACol, int ARow);
    bool CanMoveRow(int fromPos, int toPos);

    // ---- selection and navigation ---------------------------------------------------------------
    // Every change of the current cell goes through here: what else is selected, ending an edit,
    // scrolling, repainting what changed and the selection events.
    virtual void SelectCell(int ACol, int ARow, TShiftState shift, bool resetMulti);
    virtual void SetSelectedRow(int value);
    void SetSelectedColumn(int value);
    virtual void SelectFirstRow(TShiftState shift);
    virtual void SelectLastRow(TShiftState shift);
    void SelectFirstColumn();
    void SelectLastColumn();
    virtual void MoveSelectionUp(TShiftState shift);
    virtual void MoveSelectionDown(TShiftState shift, bool wrapToNext);
    void MoveSelectionLeft();
    void MoveSelectionRight();
    // Page steps: Delta visible rows down (up when negative).
    void MoveSelectionBy(int delta);
    void MoveToNextCell(bool wrapToNext);
    void MoveToPrevCell();
    void SelectAll();
    void NoSelection();
    void SetMultiSelected();
    // Moves the keyboard focus to the next control of the grid's window, after the current
    // event.
    void SelectNextControl();

    // ---- in-place editing -----------------------------------------------------------------------
    // Opens the column's editor over the cell; a non-empty value replaces the stored text.
    virtual void EditCell(int ACol, int ARow, const std::u16string& value);
    // Opens the editor empty and types the key into it.
    void StartEdit(int ACol, int ARow, char16_t key);
    void SetEditingCell(const classlib::TPoint& cell) { EditCell(cell.X, cell.Y, {}); }
    virtual void PrepareEdit() {}
    // Takes the editor's text back and writes it; the editor stays open. True when something
    // was applied.
    virtual bool ApplyEditing();
    virtual void CompleteEdit(int ACol, int ARow, const std::u16string& value);
    TRect GetEditingRect();
    // Adopts the editor (or forgets the one in use for null).
    void SetInplaceEdit(TVlCustomEdit* edit);
    virtual void SetInplaceEditEvents();
    // Placing the editor again after the geometry changed.
    virtual void RefreshCellEditor();

    // ---- input row ------------------------------------------------------------------------------
    void StartInput(int ACol, char16_t key);
    void InputColumn(TVlCustomColumn* column, const std::u16string& value);
    // Appends a row from the columns' input values.
    virtual void AddRowFromInput();

    // ---- refreshing (what to repaint; nothing paints at once) -----------------------------------
    virtual void RefreshCell(int ACol, int ARow);
    void RefreshFromColumn(TVlCustomColumn* column);
    void RefreshIndicator(int index);
    void RefreshRow(int index, bool validateInner);
    void RefreshRowGrid(int index);
    void RefreshRange(int index1, int index2);
    void RefreshVisibleRows(int index1, int index2);
    void RefreshSelectedCells();

    // ---- best fit, sorting, cells by name -------------------------------------------------------
    void BestFitColumn(int index, TBestFitMode mode, bool visibleOnly);
    void BestFitColumns(TBestFitMode mode);
    void BestFitRow(int index);
    // The concrete grids sort their data first and then call this.
    virtual void SortColumn(TVlCustomColumn* column, bool ascending);
    void Resort();
    TVlCustomColumn* GetColumnByName(const std::u16string& name) const;
    // "First", "Last", "Selected" (any case), a column name or a number; anything else raises.
    classlib::TPoint GetCellByVariant(const std::u16string& ACol, const std::u16string& ARow);
    std::u16string CellsByName(const std::u16string& ACol, const std::u16string& ARow);
    void SetCellsByName(const std::u16string& ACol, const std::u16string& ARow,
                        const std::u16string& value);

    // ---- rows read by an export -----------------------------------------------------------------
    // An export reads every row between BeginRowWalk and EndRowWalk (they nest). A grid that
    // holds only some of its rows at hand makes every row readable meanwhile and puts back what
    // the user sees at the end. SetActiveRow points GetCellInfo at a row's data.
    virtual void BeginRowWalk() {}
    virtual void EndRowWalk() {}
    virtual void SetActiveRow(int ARow) { (void)ARow; }

    // ---- the concrete grid's part ---------------------------------------------------------------
    virtual TCellInfo GetCellInfo(int ACol, int ARow) = 0;
    virtual std::u16string GetCells(int ACol, int ARow) = 0;
    // The text a cell's editor opens with: its stored text, or for a number the text the number
    // rule reads back (no exponent).
    virtual std::u16string GetEditText(int ACol, int ARow) { return GetCells(ACol, ARow); }
    // A text typed into a cell, before the editor makes it its own: raises EEditRefused, named
    // after the column, where the place it goes to refuses it as typed.
    virtual void CheckTypedText(int ACol, int ARow, const std::u16string& typed) {
        (void)ACol, (void)ARow, (void)typed;
    }
    virtual void SetCells(int ACol, int ARow, const std::u16string& value) = 0;
    virtual std::u16string GetDrawText(int ACol, int ARow) = 0;
    virtual std::u16string GetHintText(int ACol, int ARow) = 0;
    virtual int GetRowCount() = 0;
    virtual int GetVisibleRows() = 0;
    virtual int GetFirstVisibleRow() = 0;
    virtual int GetLastVisibleRow() = 0;
    virtual bool GetSelected(int index) = 0;
    virtual void SetSelected(int index, bool value) = 0;
    virtual void SelectRange(int fromRow, int toRow, bool value) = 0;
    virtual void AddRow(int count) = 0;
    virtual void CalculateFooter(bool visibleOnly) = 0;
    // Only the in-memory grid swaps rows; the base raises an error.
    virtual void SwapRows(int index1, int index2);

    virtual void CellsScrolled(int count);
    virtual bool CanEdit();
    virtual bool DrawCellData(int ACol, int ARow, TCellState cellState);
    virtual TColor GetCellColor(int ACol, int ARow);
    virtual std::u16string GetCellHint(int ACol, int ARow);
    virtual int GetRowHeight(int index);
    virtual int GetRowLevel(int index);
    virtual bool GetRowVisible(int index);
    // True when no row is hidden, so that rows are counted without a look at each: a grid of a
    // million rows scrolled to its end counts them at every scroll and sort.
    virtual bool EveryRowVisible() { return false; }
    // The row visited index-th where every row is visited and the order does not matter (best
    // fit): a grid may visit its rows in the order it stores them.
    virtual int GetScanRow(int index) { return index; }
    virtual int GetSelectedCount();
    virtual int GetSelectedRow();
    virtual bool IntegralHeight();
    virtual void ApplyCellFormating(int ACol, int ARow, const std::u16string& value,
                                    TCellState cellState);
    virtual void DrawCell(int ACol, int ARow);
    virtual void DrawRowIndicator(int ARow, bool isCurrent, bool isSelected);
    virtual bool IsCellEmpty(int ACol, int ARow);
    virtual void GridStyleChanged();
    virtual void SetDisplayParams(int ACol, int ARow, TColumnDisplay* display);
    // The base raises OnChangeRowHeight only.
    virtual void SetRowHeight(int index, int value);
    // Values of 0 or less are ignored.
    virtual void SetRowSize(int value);
    // The concrete grid stores the row's state first, then calls this to keep the first and
    // last visible rows right.
    virtual void SetRowVisible(int index, bool value);

    // ---- events ---------------------------------------------------------------------------------
    TEditEvent OnAfterEdit;
    TAfterRowMoveEvent OnAfterRowMove;
    TColumnEvent OnAfterSort;
    TApplyCellEvent OnApplyCell;
    TApplyEditText OnApplyEditText;
    TBeforeEditEvent OnBeforeEdit;
    TBeforeEditEvent OnBeforeSelect;
    TCellEvent OnCellClick;
    TCellColoringEvent OnCellColoring;
    TCellEvent OnCellDblClick;
    TCellHintEvent OnCellHint;
    TChangeEvent OnChange;
    TChangeRowHeightEvent OnChangeRowHeight;
    TColumnFooterValueEvent OnColumnFooterValue;
    TColumnMoveEvent OnColumnMove;
    TColumnResizeEvent OnColumnResize;
    TCustomDrawCellEvent OnCustomDrawCell;
    TDataChangeEvent OnDataChange;
    TCellEvent OnDeselectCell;
    TDrawCellBackgroundEvent OnDrawCellBackground;
    TEditEvent OnEdit;
    TEditAcceptEvent OnEditAccept;
    classlib::TNotifyEvent OnEditExit;
    TEditTextEvent OnEditText;
    TFooterCalculateEvent OnFooterCalculate;
    THeaderClickEvent OnFooterClick;
    THeaderClickEvent OnHeaderClick;
    THeaderClickEvent OnHeaderDblClick;
    TInputAcceptEvent OnInputAccept;
    classlib::TNotifyEvent OnInputAdded;
    TColumnEvent OnInputSelectCell;
    TLoadProgressEvent OnLoadProgress;
    TMeasuringRowHeightEvent OnMeasuringRowHeight;
    classlib::TNotifyEvent OnPostDraw;
    TRowMoveEvent OnRowMove;
    TCellEvent OnSelectCell;
    TColumnEvent OnSlideChange;
    TSlideColoringEvent OnSlideColoring;
    TSortColumnEvent OnSortColumn;

    // ---- event dispatchers: each calls its handler when one is assigned -------------------------
    virtual void DoAfterEdit(int ACol, int ARow, const std::u16string& value);
    virtual void DoAfterRowMove(int fromPos, int toPos);
    virtual void DoAfterSort(int ACol);
    virtual void DoApplyCell(int ACol, int ARow, std::u16string& value);
    virtual void DoApplyEditText(int ACol, int ARow, std::u16string& value);
    virtual void DoBeforeEdit(int ACol, int ARow, bool& accept);
    virtual void DoBeforeSelect(int ACol, int ARow, bool& accept);
    virtual void DoCellClick(int ACol, int ARow);
    virtual void DoCellColoring(int ACol, int ARow, TColor& cellColor, TColor& gridColor,
                                TCellState cellState);
    virtual void DoCellDblClick(int ACol, int ARow);
    virtual void DoCellHint(int ACol, int ARow, std::u16string& value);
    virtual void DoChange(int ACol, int ARow);
    virtual void DoColumnFooterValue(int ACol, double& value);
    virtual void DoColumnMove(int ACol, int fromPos, int toPos);
    virtual void DoColumnResize(int ACol);
    virtual void DoCustomDrawCell(int ACol, int ARow, const TRect& cellRect, TCellState cellState);
    virtual void DoDataChange(TDataChange changeType, int index);
    virtual void DoDeselectCell(int ACol, int ARow);
    virtual void DoDrawCellBackground(int ACol, int ARow, const TRect& cellRect,
                                      TCellState cellState, bool& defaultDrawing);
    virtual void DoEdit(int ACol, int ARow, const std::u16string& value);
    virtual void DoEditAccept(int ACol, int ARow, const std::u16string& value, bool& accept);
    virtual void DoEditExit();
    virtual void DoEditText(int ACol, int ARow, std::u16string& value);
    virtual void DoFooterCalculate(int ACol, double& value);
    virtual void DoFooterClick(int ACol);
    virtual void DoHeaderClick(int ACol);
    virtual void DoHeaderDblClick(int ACol);
    virtual void DoInputAccept(bool& accept);
    virtual void DoInputAdded();
    virtual void DoInputSelectCell(int ACol);
    virtual void DoMeasuringRowHeight(int index, int& rowHeight);
    virtual void DoPostDraw();
    virtual void DoSelectCell(int ACol, int ARow);
    virtual void DoSlideChange(int ACol);
    virtual void DoSlideColoring(int index, TColor& slideColor, TColor& gridColor,
                                 TSlideState slideState);
    virtual void DoSortColumn(int ACol, bool ascending);
    // Runs the routine the column collection installed (SetUpdateColumnsHandler).
    virtual void DoUpdateColumns();

    // ---- TVlColumnHost --------------------------------------------------------------------------
    TVlColumns* Columns() override { return columns_; }
    int GridClientHeight() const override { return ClientHeight(); }
    // The indicator takes room only in report style.
    bool IndicatorShown() const override;
    // Pixels scrolled sideways; always 0 in slides style, which does not scroll sideways.
    int HorzScrollPosition() const override;
    const classlib::TFont& GridFont() const override { return Font(); }
    TColor GridColor() const override { return Color(); }
    classlib::TCursor GridCursor() const override { return Cursor(); }
    TVlCustomColumn* PressedHeaderColumn() const override { return nullptr; }
    TVlCustomColumn* HoverColumn() const override { return nullptr; }
    void SetUpdateColumnsHandler(std::function<void()> handler) override;

    // ---- streaming ------------------------------------------------------------------------------
    // The columns are written as the grid's children, in index order.
    void GetChildren(const classlib::TGetChildProc& proc, classlib::TComponent* root) override;
    void SetChildOrder(classlib::TComponent*, int) override {}

protected:
    // Applies the edit in progress and ends it; an error of the apply still ends it, but for an
    // editor that refuses its text (EEditRefused), whose edit stays open.
    void applyAndEnd();
    // Tab or Shift+Tab out of the cell editor (the focus moving on from it) applies and ends the
    // edit first; a refused text keeps the editor and the focus.
    bool focusNextPrevChild(bool next) override;

    // ---- painting -------------------------------------------------------------------------------
    void Paint() override;
    virtual void PaintReport();
    virtual void PaintReportParts();
    virtual void PaintReportRows();
    virtual void PaintSlides();
    virtual void PaintSlidesParts();
    virtual void PaintSlidesRows();
    void DrawEmptyCell(int ACol, int ARow);
    void DrawGrid(int ACol, int ARow, const TRect& rect, TColor color);
    void DrawFocusCell();
    void DrawHeaders();
    void DrawSlideCaption(int ACol, int ARow);
    // Back to the region the paint was asked for.
    void ResetClip();

    // ---- column notifications -------------------------------------------------------------------
    virtual void DoColumnChange(QObject* sender, TVlCustomColumn* column,
                                TColumnChangeKind changeKind, int param);
    void DoColumnsChange(QObject* sender, TColumnsOperation operation, int value1, int value2);
    virtual void DoColumnsRepaint(QObject* sender, TColumnsOperation operation, int value1,
                                  int value2);
    virtual void ColumnsChange(TColumnsOperation operation, int value1, int value2);
    // Every repaint request of the engine ends here (client coordinates).
    virtual void RequestRepaint(const TRect& rect);
    // The rectangle less its inner part shrunk by `inset`: only the outline repaints.
    void requestOutline(const TRect& rect, int insetX, int insetY);
    // ---- the in-place editor's events, wired by SetInplaceEditEvents
    // -----------------------------
    virtual void DoCellEditorChange(QObject* sender);
    virtual void DoCellEditorEnter(QObject* sender);
    virtual void DoCellEditorExit(QObject* sender);
    virtual void DoCellEditorKeyDown(QObject* sender, uint16_t& key, TShiftState shift);
    virtual void DoCellEditorKeyPress(QObject* sender, char16_t& key);
    virtual void DoCellEditorKeyUp(QObject* sender, uint16_t& key, TShiftState shift);

    // ---- window ---------------------------------------------------------------------------------
    void CreateWnd() override;
    void Resize() override;
    void TextChanged() override;
    void DoEnter() override;
    void DoExit() override;
    void WndProc(TMessage& message) override;
    void BeforeScroll(TScrollBarKind kind) override;
    // The editor is no part of the moved pixels: it follows its cell, or hides.
    void AfterScroll(TScrollBarKind kind) override;
    int FrameWidth() const override;
    void PaintFrame(classlib::TCanvas& canvas, const TRect& bounds) override;

    // ---- state the concrete grids keep right ----------------------------------------------------
    int FirstVisibleIndex() const { return firstVisibleRow_; }
    void SetFirstVisibleIndex(int value) { firstVisibleRow_ = value; }
    int LastVisibleIndex() const { return lastVisibleRow_; }
    void SetLastVisibleIndex(int value) { lastVisibleRow_ = value; }
    void SetTopRow(int value) { topRow_ = value; }
    void SetGridState(TGridState value) { gridState_ = value; }
    void SetEditingCellField(const classlib::TPoint& cell) { editingCell_ = cell; }
    void SetInplaceEditField(TVlCustomEdit* editor) { inplaceEdit_ = editor; }
    void SetSortedColumnField(TVlCustomColumn* column) { sortedColumn_ = column; }
    int SelectionAnchorRow() const { return anchorRow_; }
    void SetSelectionAnchorRow(int value) { anchorRow_ = value; }
    int InputColumn() const { return inputColumn_; }
    void SetInputColumn(int value) { inputColumn_ = value; }
    bool Loading() const { return loading_; }
    void SetLoading(bool value) { loading_ = value; }

    // Runs an event of the painting pass: an exception goes to the application's handler after
    // the pass (the first one of the pass), and painting goes on.
    template <class F> void guarded(F&& f) {
        try {
            f();
        } catch (...) {
            notePaintError(std::current_exception());
        }
    }

    // Whether a cell's editor is open but hidden because its cell was scrolled out of the body.
    bool EditorScrolledAway();
    // Scrolls the cell into view: its row wholly where it fits (the top row where none does)
    // and its column. The open editor over it is placed and shown again.
    void BringCellIntoView(int ACol, int ARow);
    // Runs one piece of the painting pass (a cell, a part): an exception is kept as above and
    // the clip goes back to the paint region, so the rest of the pass still paints.
    template <class F> void paintSafely(F&& f) {
        try {
            f();
        } catch (...) {
            notePaintError(std::current_exception());
            ResetClip();
        }
    }

private:
    // The column's editor of either kind, or null when the column may not open one.
    TVlCustomEdit* editorOf(TVlCustomColumn* column, TColumnStateFlag needed);
    // Adopts, wires and prepares the column's editor for a cell or input cell.
    void prepareEditor(TVlCustomColumn* column, TVlCustomEdit* editor, bool forInput, TColor color);
    void placeCaret(TVlCustomColumn* column);
    // Empties the editor for the key that starts its edit.
    void clearForKey(TVlCustomEdit* editor);
    // The editor's ApplyEditing; a text it refuses leaves it the keys, and the refusal goes on.
    void editorApplies(TVlCustomEdit* editor);
    // Hides the editor; a focused one hands the focus to the grid first, so the focus does not
    // wander off to another control.
    void hideEditor();
    void notePaintError(std::exception_ptr error);
    void paintContent();
    // Clips the canvas to the rectangle within the region the paint was asked for.
    void clipTo(const TRect& rect);
    void deliverPaintError();
    void setScrollRects();
    void updateBars();
    void updateHorzBar();
    void updateVertBar();
    void repaintAll();
    // Whether a rectangle meets the clip box of the canvas (touching counts).
    bool meetsClip(const TRect& rect);
    int cellHeight(int row, int rowCount);
    TVlCustomColumn* positionedColumn(int ACol) const;
    void prepareStylePainter();
    void openHeaderTheme();
    void closeHeaderTheme();

    // The engine's own state.
    TVlColumns* columns_ = nullptr;
    std::array<std::unique_ptr<TStyleDisplay>, 7> styleDisplays_;
    TStyleDisplay* styleDisplay_ = nullptr;
    std::function<void()> updateColumnsHandler_;
    classlib::HTHEME headerTheme_ = 0;
    int topRow_ = 0;
    int firstVisibleRow_ = 0;
    int lastVisibleRow_ = 0;
    int lastPaintedRow_ = 0;
    int anchorRow_ = -1;
    int inputColumn_ = -1;
    TVlCustomColumn* sortedColumn_ = nullptr;
    int updateCount_ = 0;
    bool loading_ = false;
    std::array<int, 5> gridSpace_{};
    TGridState gridState_;
    int selectedColumn_ = 0;
    int selectedRow_ = -1;
    classlib::TPoint editingCell_{-1, -1};
    TVlCustomEdit* inplaceEdit_ = nullptr;
    bool inputSelected_ = false;
    TColor slideCaptionColor_ = classlib::clGrayText;
    bool alive_ = false;
    bool updatingBars_ = false;
    bool resizePending_ = false;
    int lastClientWidth_ = 0;
    int lastClientHeight_ = 0;
    QSize lastFrameSize_;

    // Painting pass.
    bool painting_ = false;
    std::exception_ptr paintError_;
    std::optional<classlib::TRegion> paintRegion_;
    // Row tops of the pass, computed on from the last one asked for.
    int cachedTopIndex_ = -1;
    int cachedTop_ = 0;

    // Properties.
    TAppearanceOptions appearanceOptions_ =
        TAppearanceOption::aoHideSelection | TAppearanceOption::aoHighlightSlideCells;
    bool autoScroll_ = false;
    bool enableVisualStyles_ = true;
    int fixedCols_ = 0;
    int footerSize_ = 18;
    TGridStyle gridStyle_ = TGridStyle::gsReport;
    TColor gridLinesColor_ = classlib::clBtnFace;
    TGridLinesStyle gridLinesStyle_ = TGridLinesStyle::lsNormal;
    int headerSize_ = 18;
    THeaderStyle headerStyle_ = THeaderStyle::hsAuto;
    bool hideScrollBar_ = true;
    TColor highlightedTextColor_ = classlib::clHighlightText;
    THomeEndBehaviour homeEndBehaviour_ = THomeEndBehaviour::hebTopBottom;
    TColor inactiveSelectionColor_ = classlib::clBtnFace;
    TInputEnterMode inputEnterMode_ = TInputEnterMode::imEditing;
    int inputSize_ = 16;
    TGridOptions options_ = TGridOption::goHeader;
    bool readOnly_ = false;
    int rowSize_ = 16;
    TColor selectionColor_ = classlib::clHighlight;
    TSelectionMoveDirection selectionMoveDirection_ = TSelectionMoveDirection::mdDown;
    TSlideOptions slidesOptions_ = TSlideOption::soFrame | TSlideOption::soHideSelection;
    TColor slideSelectionColor_ = classlib::clWindow;
    int slideSize_ = 80;
    TSortedStyle sortedStyle_ = TSortedStyle::soDefault;
    bool wantReturns_ = false;
    bool wantTabs_ = false;
};

} // namespace grid
