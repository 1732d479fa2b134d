#pragma once
// The data-aware grid: the interactive grid bound to a data set through a data source. Its rows
// are the data set's records and its columns data-aware columns bound to fields; it keeps no
// cells: every cell is read from, and written to, the data set when needed.
//
// Two record modes. Buffered: the link's record window holds every record and grid row N is
// window index N. Windowed (the default): the window holds one screenful of records, the
// vertical scroll bar stands for the whole data set (its position is the number of the record in
// the first row), and scrolling moves the data set's current record so that the window starts at
// the scroll position. A million records cost no more to scroll than a hundred.
#include "classlib/data/datasource.h"
#include "classlib/graphics/graphic.h"
#include "grid/engine/core/custom_grid.h"
#include "grid/engine/data/db_columns.h"

#include <QFlags>
#include <functional>
#include <memory>
#include <vector>

namespace grid {

class TVelaDBGrid;

class TDBGridEnums {
    Q_GADGET
public:
    enum class TDataAwareOption : uint32_t {
        doAddColumns = 1u << 0,
        doAddIncrementColumn = 1u << 1,
        doAutoAssignFieldName = 1u << 2,
        doBufferRecords = 1u << 3,
        doClearColumnsOnDeactivate = 1u << 4,
        doRetrieveRecords = 1u << 5,
        doSetColumnWidth = 1u << 6,
        doInsDelKeys = 1u << 7,
    };
    Q_DECLARE_FLAGS(TDataAwareOptions, TDataAwareOption)
    Q_FLAG(TDataAwareOptions)
};
using TDataAwareOption = TDBGridEnums::TDataAwareOption;
using TDataAwareOptions = TDBGridEnums::TDataAwareOptions;
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridEnums::TDataAwareOptions)

using TDBCellFormatingEvent =
    std::function<void(QObject* Sender, int ACol, int ARow, const std::u16string& Value,
                       TColor& TextColor, classlib::TFontStyles& FontStyle, TCellState CellState)>;
using TColumnAddedEvent = std::function<void(QObject* Sender, TVlDBCustomColumn* Column)>;
using TColumnCreateEvent = std::function<void(QObject* Sender, classlib::TField* Field,
                                              TVlDBColumnClass& ColumnClass, bool& AddColumn)>;
using TDeleteRecordEvent = std::function<void(QObject* Sender, bool& Accept)>;
using TRowVisibleEvent = std::function<void(QObject* Sender, int ARow, bool& Visible)>;

// The rows picked in multi-selection, newest first, each at most once.
class TVlSelectionList {
public:
    void Clear() { rows_.clear(); }
    // Index of the row's entry from the front; -1 when absent.
    int Find(int row) const;
    void Put(int row) { rows_.insert(rows_.begin(), row); }
    int Count() const { return int(rows_.size()); }
    bool Selected(int row) const { return Find(row) != -1; }
    void SetSelected(int row, bool value);

private:
    std::vector<int32_t> rows_;
};

class TVlGridDataLink : public classlib::TDataLink {
public:
    explicit TVlGridDataLink(TVelaDBGrid* grid) : FGrid(grid) {}

    void DataEvent(classlib::TDataEvent event, intptr_t info) override;
    void ActiveChanged() override;
    void DataSetScrolled(int distance) override;
    void EditingChanged() override;
    void RecordChanged(classlib::TField* field) override;
    void UpdateData() override;
    // Sizes the window for the grid's record mode.
    void RecountBufferCount();
    // Window size 0, editing ended, the grid's own columns deleted and the others unbound.
    void DeactivateDataSet();
    // The thumb where the current record is.
    void UpdateScrollBarPosition();

    bool FEditingChange = false;
    bool FApplying = false;
    TVelaDBGrid* FGrid;
    int FCurrentRecord = 0;
    int FRecordCount = 0;
};

class TVelaDBGrid : public TVlCustomGrid {
    Q_OBJECT
public:
    explicit TVelaDBGrid(classlib::TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TVelaDBGrid() override;

    // ---- published ----------------------------------------------------------------------------
    TVlDBColumns DBColumns() { return TVlDBColumns(Columns()); }
    TDataAwareOptions DataAwareOptions() const { return dataAwareOptions_; }
    void SetDataAwareOptions(TDataAwareOptions value);
    classlib::TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(classlib::TDataSource* value);
    // Thumb positioning by record number over a sequenced data set.
    bool SequencedScroll() const { return sequencedScroll_; }
    void SetSequencedScroll(bool value) { sequencedScroll_ = value; }
    // Whether dragging the thumb moves the data set while the thumb moves.
    bool Tracking() const { return tracking_; }
    void SetTracking(bool value) { tracking_ = value; }
    TDBCellFormatingEvent OnCellFormatting;
    TColumnAddedEvent OnColumnAdded;
    TColumnCreateEvent OnColumnCreate;
    TDeleteRecordEvent OnDeleteRecord;
    // Not published: the application assigns it in code.
    TRowVisibleEvent OnRowVisible;

    // ---- state ----------------------------------------------------------------------------------
    TVlGridDataLink& DataLink() { return *dataLink_; }
    TVlSelectionList& SelectionList() { return selectionList_; }
    bool IsDataSetActive() const;
    bool BufferedMode() const {
        return dataAwareOptions_.testFlag(TDataAwareOption::doBufferRecords);
    }
    bool CellWriting() const { return cellWriting_; }
    // Rows that fit in the body (wholly when OnlyFull); sets RowsHeight.
    int GetVisibleRecordsCount(bool onlyFull);
    int RowsHeight() const { return rowsHeight_; }

    // ---- columns from fields and footers --------------------------------------------------------
    virtual void CreateColumns();
    virtual double CalculateColumn(TVlDBCustomColumn* column, TFormulaKind kind);
    void AssignFieldNames();
    void SetFieldObjects();
    TVlDBCustomColumn* GetColumnByFieldName(const std::string& name);

    // ---- cells and records ----------------------------------------------------------------------
    QVariant GetCellValue(int ACol, int ARow);
    void SetCellValue(int ACol, int ARow, const QVariant& value);
    classlib::TField* GetCellField(int ACol, int ARow);
    void MoveToRecord(int ARow);
    void RecordChanged(classlib::TField* field);
    void FillDefaultValues();

    // ---- the engine's part ----------------------------------------------------------------------
    TCellInfo GetCellInfo(int ACol, int ARow) override;
    std::u16string GetCells(int ACol, int ARow) override;
    std::u16string GetEditText(int ACol, int ARow) override;
    void CheckTypedText(int ACol, int ARow, const std::u16string& typed) override;
    void SetCells(int ACol, int ARow, const std::u16string& value) override;
    std::u16string GetDrawText(int ACol, int ARow) override;
    std::u16string GetHintText(int ACol, int ARow) override;
    int GetRowCount() override;
    int GetVisibleRows() override;
    int GetFirstVisibleRow() override;
    int GetLastVisibleRow() override;
    bool GetSelected(int index) override;
    void SetSelected(int index, bool value) override;
    void SelectRange(int fromRow, int toRow, bool value) override;
    void AddRow(int count) override;
    void CalculateFooter(bool visibleOnly) override;
    int GetVertMax() override;
    bool IntegralHeight() override;
    int GetRowHeight(int index) override;
    bool GetRowVisible(int index) override;
    int GetSelectedCount() override { return selectionList_.Count(); }
    int GetSelectedRow() override;
    TColor GetCellColor(int ACol, int ARow) override;
    bool CanEdit() override;
    void PrepareEdit() override;
    void CompleteEdit(int ACol, int ARow, const std::u16string& value) override;
    void EndEditing() override;
    bool DrawCellData(int ACol, int ARow, TCellState cellState) override;
    void ApplyCellFormating(int ACol, int ARow, const std::u16string& value,
                            TCellState cellState) override;
    void DrawCell(int ACol, int ARow) override;
    void GridStyleChanged() override;
    void UpdateVertScrollBar() override;
    void CellsScrolled(int count) override;
    void ClearRows() override;
    void ClearSelection() override;
    void DeleteRow(int index) override;
    void InsertRow(int index) override;
    void AddRowFromInput() override;
    void MoveSelectionDown(TShiftState shift, bool wrapToNext) override;
    void MoveSelectionUp(TShiftState shift) override;
    void SelectFirstRow(TShiftState shift) override;
    void SelectLastRow(TShiftState shift) override;
    void SortColumn(TVlCustomColumn* column, bool ascending) override;
    void SetColumnPlayAttributes(TColumnPlay* play) override;
    void DoColumnPlayChange(QObject* sender) override;
    void PostRow() override;
    void ProcessKeyDown(uint16_t& key, TShiftState shift) override;
    void DoSelectCell(int ACol, int ARow) override;
    // In windowed mode the record window widens to every record for the walk and comes back to
    // the records and the current record it held.
    void BeginRowWalk() override;
    void EndRowWalk() override;
    // Field reads address the row's record (a window index as rows are counted).
    void SetActiveRow(int ARow) override;

    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

protected:
    void Paint() override;
    void Resize() override;
    void BeforeScroll(TScrollBarKind kind) override;
    void WMVScroll(TMessage& message) override;
    void ColumnsChange(TColumnsOperation operation, int value1, int value2) override;
    virtual void DoCellFormating(int ACol, int ARow, TCellState cellState,
                                 classlib::TFontStyles& fontStyle, TColor& textColor,
                                 const std::u16string& value);
    virtual void DoColumnAdded(TVlDBCustomColumn* column);
    virtual void DoColumnCreate(classlib::TField* field, TVlDBColumnClass& columnClass,
                                bool& addColumn);
    virtual void DoDeleteRecord(bool& accept);
    virtual void DoRowVisible(int ARow, bool& visible);

private:
    friend class TVlGridDataLink;
    // Window index of a row for reading: ARow in buffered mode, ARow less the scroll position in
    // windowed mode.
    int windowIndex(int ARow) const;
    // Points field reads at the row's record; the destructor puts the active record back.
    class RowReader;
    // Windowed, on an active data set: a record being inserted is posted (dropped when nothing
    // was typed into it), so that a move of the window goes on from its place among the records.
    void leaveInsert();
    // Moves the data set so that its window starts at the vertical scroll position.
    void syncWindowToScroll();
    // Puts the scroll position and the top row at the window's first record.
    void followWindow();
    // The first record of the window, counted from 0.
    int windowFirst();
    TVlDBCustomColumn* dbColumn(int ACol) const;
    // One write of a cell: a virtual column gets the text, a field that can be written gets
    // `apply` inside an edit that is posted.
    void writeCell(int ACol, int ARow, const std::u16string& virtualText,
                   const std::function<void(TVlDBCustomColumn&, classlib::TField&)>& apply);
    TCellInfo cellInfo(int ACol, int ARow, bool withVariant);
    // A column's text of a cell (drawn or hint); the null text for a null field.
    using TColumnText = std::u16string (TVlCustomColumn::*)(TCellInfo);
    std::u16string columnText(int ACol, int ARow, TColumnText text);
    void refreshRowOrSlide(int ARow);
    TColumnClass columnClassFor(const classlib::TField& field, TColumnClass previous) const;

    std::unique_ptr<TVlGridDataLink> dataLink_;
    TVlSelectionList selectionList_;
    classlib::TDataSource* dataSource_ = nullptr;
    TDataAwareOptions dataAwareOptions_ = TDataAwareOption::doAddColumns;
    bool sequencedScroll_ = false;
    bool tracking_ = true;
    bool cellWriting_ = false;
    bool recounting_ = false;
    int rowsHeight_ = 0;
    // The picture of the graphic cell read last; it lives until the next one is read.
    std::unique_ptr<classlib::TGraphic> cellPicture_;
    // An export's walk over the rows: how deep, whether the window was widened, and what the
    // link held before.
    struct RowWalk {
        int depth = 0;
        bool widened = false;
        int bufferCount = 0;
        int first = 0;
        int activeRecord = 0;
    } walk_;
};

// Field reads address the row's record while it lives; the active record comes back afterwards,
// also when the read raises. A row outside the window reads nothing (valid false).
class TVelaDBGrid::RowReader {
public:
    RowReader(TVelaDBGrid& grid, int ARow) : link_(grid.DataLink()) {
        link_.FCurrentRecord = link_.ActiveRecord();
        saved_ = link_.FCurrentRecord;
        const int index = grid.windowIndex(ARow);
        valid = index >= 0 && index < link_.RecordCount();
        if (valid && index != saved_)
            link_.SetActiveRecord(index);
    }
    ~RowReader() {
        if (link_.ActiveRecord() != saved_)
            link_.SetActiveRecord(saved_);
    }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;
    bool valid = false;

private:
    TVlGridDataLink& link_;
    int saved_ = 0;
};

} // namespace grid
