#pragma once
// The store behind the in-memory grid: cells in columns, one row record per row.
//
// Values live in one array per column (a number or a text per row, and the class of each cell);
// a TCell is a view that the store binds to a row when GetCell hands it out. The arrays keep
// their own order: each row names its place in them, so that sorting and moving rows reorder
// those places instead of every array. As the grid's cells always were, a cell knows no position
// of its own: everything position-dependent (the change notice, the actual colours, the row
// number of an increment cell) uses the coordinates of the most recent GetCell. Style fields
// (colour, font style, hint, object) are kept per cell only once a column needs them.
#include "classlib/canvas/graphics_objects.h"
#include "classlib/format/date_time.h"
#include "classlib/format/guid.h"
#include "grid/engine/columns/column_types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace classlib {
class TGraphic;
}

namespace grid {

using classlib::TColor;

class TCells;
class TVlColumns;
class TVlCustomColumn;
class TVlCustomGridControl;
class TVlVirtualColumn;

// The cell classes; the store picks one by the column's type when it creates a cell.
enum class TCellKind : uint8_t {
    ckString,
    ckInteger,
    ckFloat,
    ckDateTime,
    ckBoolean,
    ckIncrement,
    ckGuid,
    ckVirtual,
};
constexpr size_t kCellKindCount = 8;

// What makes a cell: the class of an auto-increment column's cell depends on it.
enum class TCellOrigin { coAddRow, coAddChildRow, coInsertRow, coInsertColumn };

TCellKind CellKindFor(TColumnType type, TCellOrigin origin);

// The four numbers of a dotted address text as the IP sort reads them: digits make a number, a
// '.' ends one, other characters are skipped; an empty part is 0, parts past the fourth are
// ignored, a number too large stops at the integer maximum.
std::array<int64_t, 4> ParseIPAddress(const std::u16string& text);

// One row's record: tree level and links, expansion, height, selection, visibility.
class TRow {
public:
    int ChildCount = 0;
    bool Expanded = true;
    int Level = 0;
    TRow* Parent = nullptr;
    int Height = 0;
    bool Selected = false;
    bool Shown = true;
    bool Visible = true;

    void AddChild() { ++ChildCount; }
    void DeleteChild() { --ChildCount; }
    void Clear() { ChildCount = 0; }
};

struct TCellColumn;

// The base of the cell classes: the five typed accessors and the cell's style.
class TCell {
public:
    explicit TCell(TCells* owner) : Cells(owner) {}
    virtual ~TCell() = default;
    TCell(const TCell&) = delete;
    TCell& operator=(const TCell&) = delete;

    TCells* const Cells;

    virtual TColor GetActualColor();
    virtual TColor GetActualFontColor();
    virtual bool GetAsBoolean() = 0;
    virtual classlib::TDateTime GetAsDateTime() = 0;
    virtual double GetAsFloat() = 0;
    virtual int GetAsInteger() = 0;
    virtual std::u16string GetAsString() = 0;
    virtual void Changed();
    virtual void SetAsBoolean(bool) { Changed(); }
    virtual void SetAsDateTime(classlib::TDateTime) { Changed(); }
    virtual void SetAsFloat(double) { Changed(); }
    virtual void SetAsInteger(int) { Changed(); }
    virtual void SetAsString(const std::u16string&) { Changed(); }
    virtual void Clear() { Changed(); }

    bool AsBoolean() { return GetAsBoolean(); }
    classlib::TDateTime AsDateTime() { return GetAsDateTime(); }
    double AsFloat() { return GetAsFloat(); }
    int AsInteger() { return GetAsInteger(); }
    std::u16string AsString() { return GetAsString(); }

    // Style: a change raises Changed unless the cell is locked.
    classlib::TFontStyles FontStyle() const;
    void SetFontStyle(classlib::TFontStyles value);
    TColor Color() const;
    void SetColor(TColor value);
    std::u16string Hint() const;
    void SetHint(const std::u16string& value);
    classlib::TGraphic* ObjectReference() const;
    void SetObjectReference(classlib::TGraphic* value);
    bool GetLocked() const;
    void SetLocked(bool value);
    bool GetEmpty() const;
    // Raises Changed, locked or not.
    void SetEmpty(bool value);
    bool GetHighlighted();
    // The coordinates of the store's most recent GetCell.
    int GetColumnIndex() const;
    int GetRowIndex() const;

    // The store's binding of this view to a row and its place in the arrays (not for
    // programs).
    void Bind(TCellColumn* column, int slot, int row) {
        column_ = column;
        slot_ = slot;
        row_ = row;
    }

protected:
    friend class TCells;
    double& number();
    std::u16string& text();

    TCellColumn* column_ = nullptr;
    int slot_ = 0; // the place of the values in the column's arrays
    int row_ = 0;
};

class TBooleanCell : public TCell {
public:
    using TCell::TCell;
    bool GetAsBoolean() override;
    classlib::TDateTime GetAsDateTime() override { return 0; }
    double GetAsFloat() override;
    int GetAsInteger() override;
    std::u16string GetAsString() override;
    void SetAsBoolean(bool value) override;
    void SetAsDateTime(classlib::TDateTime value) override;
    void SetAsFloat(double value) override;
    void SetAsInteger(int value) override;
    void SetAsString(const std::u16string& value) override;
    void Clear() override;
};

class TDateTimeCell : public TCell {
public:
    using TCell::TCell;
    bool GetAsBoolean() override { return false; }
    classlib::TDateTime GetAsDateTime() override;
    double GetAsFloat() override;
    int GetAsInteger() override;
    std::u16string GetAsString() override;
    void SetAsBoolean(bool value) override;
    void SetAsDateTime(classlib::TDateTime value) override;
    void SetAsFloat(double value) override;
    void SetAsInteger(int value) override;
    void SetAsString(const std::u16string& value) override;
    void Clear() override;
};

class TFloatCell : public TCell {
public:
    using TCell::TCell;
    bool GetAsBoolean() override { return false; }
    classlib::TDateTime GetAsDateTime() override;
    double GetAsFloat() override;
    int GetAsInteger() override;
    std::u16string GetAsString() override;
    void SetAsBoolean(bool value) override;
    void SetAsDateTime(classlib::TDateTime value) override;
    void SetAsFloat(double value) override;
    void SetAsInteger(int value) override;
    void SetAsString(const std::u16string& value) override;
    void Clear() override;
};

class TIntegerCell : public TCell {
public:
    using TCell::TCell;
    bool GetAsBoolean() override;
    classlib::TDateTime GetAsDateTime() override { return 0; }
    double GetAsFloat() override;
    int GetAsInteger() override;
    std::u16string GetAsString() override;
    void SetAsBoolean(bool value) override;
    void SetAsDateTime(classlib::TDateTime value) override;
    void SetAsFloat(double value) override;
    void SetAsInteger(int value) override;
    void SetAsString(const std::u16string& value) override;
    void Clear() override;
};

class TStringCell : public TCell {
public:
    using TCell::TCell;
    bool GetAsBoolean() override;
    classlib::TDateTime GetAsDateTime() override;
    double GetAsFloat() override;
    int GetAsInteger() override;
    std::u16string GetAsString() override;
    void SetAsBoolean(bool value) override;
    void SetAsDateTime(classlib::TDateTime value) override;
    void SetAsFloat(double value) override;
    void SetAsInteger(int value) override;
    void SetAsString(const std::u16string& value) override;
    void Clear() override;
};

// Holds nothing: shows the number of its row (the row of the last GetCell, plus one).
class TIncrementCell : public TCell {
public:
    using TCell::TCell;
    bool GetAsBoolean() override { return false; }
    classlib::TDateTime GetAsDateTime() override { return 0; }
    double GetAsFloat() override { return GetRowIndex() + 1; }
    int GetAsInteger() override { return GetRowIndex() + 1; }
    std::u16string GetAsString() override;
    void Clear() override {}
};

// Holds a globally unique identifier, made when the cell is made; its text is the registry form.
// Any other text (numbers and Booleans too) raises EConvertError and the identifier stays.
class TGuidCell : public TCell {
public:
    using TCell::TCell;
    bool GetAsBoolean() override;
    classlib::TDateTime GetAsDateTime() override;
    double GetAsFloat() override;
    int GetAsInteger() override;
    std::u16string GetAsString() override;
    void SetAsBoolean(bool value) override;
    void SetAsDateTime(classlib::TDateTime value) override;
    void SetAsFloat(double value) override;
    void SetAsInteger(int value) override;
    void SetAsString(const std::u16string& value) override;
    // Only the change notice: the identifier stays.
    void Clear() override { Changed(); }
    classlib::TGUID GetAsGuid();
    // Without a change notice.
    void SetAsGuid(const classlib::TGUID& value);
};

// Holds nothing: its text comes from its virtual column's OnGetText and goes to its OnSetText,
// with the cell's column and row. Reading a number from a text that is none raises
// EConvertError.
class TVirtualCell : public TCell {
public:
    using TCell::TCell;
    bool GetAsBoolean() override;
    classlib::TDateTime GetAsDateTime() override;
    double GetAsFloat() override;
    int GetAsInteger() override;
    std::u16string GetAsString() override;
    void SetAsBoolean(bool value) override;
    void SetAsDateTime(classlib::TDateTime value) override;
    void SetAsFloat(double value) override;
    void SetAsInteger(int value) override;
    void SetAsString(const std::u16string& value) override;
    void Clear() override { Changed(); }

private:
    TVlVirtualColumn* column(int& col);
};

// Per-cell style, kept per column once any cell of it differs from the column's first style.
struct TCellStyle {
    TColor color = 0;
    classlib::TFontStyles fontStyle = 0;
    uint8_t state = 0;
    bool operator==(const TCellStyle&) const = default;
};

// One column's cells: the class and value of each row, the style when needed, and the views.
struct TCellColumn {
    std::vector<TCellKind> kinds;
    std::vector<double> numbers; // integer, float, date, Boolean (0/1) values
    bool hasNumbers = false;
    std::vector<std::u16string> texts;
    bool hasTexts = false;
    TCellStyle uniform; // the style of every cell while `styles` is not kept
    std::vector<TCellStyle> styles;
    bool hasStyles = false;
    std::vector<std::u16string> hints;
    bool hasHints = false;
    std::vector<classlib::TGraphic*> objects;
    bool hasObjects = false;
    std::array<std::unique_ptr<TCell>, kCellKindCount> views;

    // Applies f to every per-row array in use.
    template <class F> void eachArray(F&& f) {
        f(kinds);
        if (hasNumbers)
            f(numbers);
        if (hasTexts)
            f(texts);
        if (hasStyles)
            f(styles);
        if (hasHints)
            f(hints);
        if (hasObjects)
            f(objects);
    }
    TCellStyle style(int row) const {
        return hasStyles ? styles[static_cast<size_t>(row)] : uniform;
    }
    TCellStyle& ownStyle(int row);
};

using TCellChangeEvent = std::function<void(TCells* Sender, int ACol, int ARow)>;
using TCellCompareEvent =
    std::function<void(TCells* Sender, TCell* Cell1, TCell* Cell2, int& Compare)>;

class TCells {
public:
    // A grid has room for this many columns; a further one is refused.
    static constexpr int MaxColumns = 1024;

    TCells(TVlCustomGridControl* grid, TVlColumns* columns);
    virtual ~TCells();
    TCells(const TCells&) = delete;
    TCells& operator=(const TCells&) = delete;

    TCell* GetCell(int ACol, int ARow);
    TRow* GetRow(int index);
    int GetRowIndex(const TRow* row) const;
    // The row whose values are at this place of the column arrays: going through the rows in
    // this order reads the arrays from start to end.
    int GetRowAt(int place) const { return rowOfSlot_.at(static_cast<size_t>(place)); }
    // The place of the row's values in the column arrays (sorts leave it where it is).
    int GetPlaceOf(int row) const { return slots_.at(static_cast<size_t>(row)); }
    int GetCellColumnIndex(const TCell* cell) const;
    int GetCellRowIndex(const TCell* cell) const;
    // All descendants of the row (the rows after it that are deeper).
    int GetChildCount(int index) const;
    // Its direct children.
    int GetChildsCount(int index) const;
    // The absolute row of the parent's direct child number Child (0 first); -1 when the parent
    // has no such child.
    int GetAbsoluteIndex(int index, int child) const;

    void ColumnsChange(TColumnsOperation operation, int index1, int index2);

    void AddRow(int count);
    void InsertRow(int index);
    void DeleteRow(int index);
    void MoveRow(int curIndex, int newIndex);
    void SwapRows(int index1, int index2);
    void ClearRows();
    void AddChildRow(int parentIndex, int index);
    void MoveChildRow(int index, TRow* row);
    void ExpandRow(int index, bool value);
    void ShowRow(int index, bool value);
    // Refused with an exception, and no column added, when the table is full.
    void AddColumn();
    void InsertColumn(int index);
    void DeleteColumn(int index);
    void MoveColumn(int curIndex, int newIndex);
    void ClearColumns();

    // Reorders the rows by one column; rows with equal keys keep their order. A request for the
    // sorted column in the other direction reverses the rows unless forced.
    void SortColumn(int ACol, TSortType sortType, TSortKind sortKind, bool force);

    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    int RowCount() const { return static_cast<int>(slots_.size()); }
    int VisibleCount() const { return visibleCount_; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int value) { defaultRowHeight_ = value; }
    bool Sorted() const { return sorted_; }
    int SortedColumn() const { return sortedColumn_; }
    TSortKind SortKind() const { return sortKind_; }
    TVlCustomGridControl* Grid() const { return grid_; }
    TVlColumns* Columns() const { return columnsOwner_; }
    // The index of a column's cells in the store; -1 when they are not there.
    int IndexOfCellColumn(const TCellColumn* column) const;
    int LastColumn() const { return lastCol_; }
    int LastRow() const { return lastRow_; }

    TCellChangeEvent OnCellChange;
    TCellCompareEvent OnCellCompare;

    // Raised by every cell change: the grid's notice, then the order is no longer the sort's.
    virtual void Changed();
    virtual void DoCellCompare(TCell* cell1, TCell* cell2, int& compare);

private:
    friend class TCell;
    TCell* view(TCellColumn& column, TCellKind kind);
    std::unique_ptr<TCell> newCell(TCellKind kind);
    TVlCustomColumn* columnAt(int index) const;
    // Appends one new cell to the column's arrays.
    void placeCell(TCellColumn& store, TVlCustomColumn* column, TCellOrigin origin);
    std::unique_ptr<TCellColumn> makeColumn(TVlCustomColumn* column, TCellOrigin origin);
    void eraseRow(int index);
    // A new row's place: the end of every column's arrays and of the record list.
    int newSlot() const { return static_cast<int>(slots_.size()); }
    // Brings rowOfSlot_ up to date for the rows from `from` to `to` (excluded).
    void reindex(size_t from, size_t to);
    // Rows ahead whose places are fetched early where places are told their rows: such writes
    // land all over the array, and one waiting on its line holds up the next.
    static constexpr size_t kTellAhead = 32;
    void clearSlots();
    TRow* record(size_t index) const { return records_[static_cast<size_t>(slots_[index])].get(); }
    void swapRows(int index1, int index2);
    void reverseRows();
    void permuteRows(const std::vector<int>& order);

    TVlCustomGridControl* grid_;
    TVlColumns* columnsOwner_;
    std::vector<std::unique_ptr<TCellColumn>> columns_;
    // Each row's place in the column arrays and the record list, and the row at each place.
    std::vector<int> slots_;
    std::vector<int> rowOfSlot_;
    // The row records by place; a record keeps its address while its row exists.
    std::vector<std::unique_ptr<TRow>> records_;
    // For reordering the places: new memory costs more than the copies.
    std::vector<int> spareSlots_;
    int visibleCount_ = 0;
    int defaultRowHeight_ = 0;
    int lastCol_ = 0;
    int lastRow_ = 0;
    bool sorted_ = false;
    int sortedColumn_ = 0;
    TSortKind sortKind_ = TSortKind::skAscending;
};

} // namespace grid
