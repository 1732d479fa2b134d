#pragma once
// The ordered set of a grid's columns. It keeps two orders of the same columns: the index order
// (Items: the column numbers every API and the cell store use) and the display order
// (PositionItems: left to right, a column's Position is its place there). It computes each
// column's left edge and visible index, shares the free width among the auto-size columns, and
// turns every change into the events the grid handles.
#include "grid/engine/columns/column.h"

#include <string>
#include <string_view>
#include <vector>

namespace grid {

class TVlColumns : public classlib::ComponentObject {
    Q_OBJECT
public:
    // The owner is the grid, which must implement TVlColumnHost (EComponentError otherwise).
    // The collection installs its update-columns routine in the grid.
    explicit TVlColumns(classlib::TComponent* owner);
    // Frees every column, the last index first, without raising events.
    ~TVlColumns() override;

    TVlColumnHost& Host() const { return *host_; }

    // ---- the two orders -------------------------------------------------------------------------
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    // By index; the list-index error outside the list.
    virtual TVlCustomColumn* GetItem(int index) const;
    TVlCustomColumn* Item(int index) const { return GetItem(index); }
    TVlCustomColumn* operator[](int index) const { return GetItem(index); }
    // By display place; the list-index error outside the list.
    TVlCustomColumn* GetPositionItem(int position) const;
    TVlCustomColumn* PositionItem(int position) const { return GetPositionItem(position); }
    void SetPositionItem(int position, TVlCustomColumn* column);
    // The first column of that name in index order, letter case ignored; null when none.
    TVlCustomColumn* GetColumn(std::string_view name) const;
    TVlCustomColumn* Column(std::string_view name) const { return GetColumn(name); }
    int IndexOf(const TVlCustomColumn* column) const;
    bool Exists(int index) const { return Count() > 0 && index >= 0 && index < Count(); }
    // First and last visible column in display order; null when none is visible.
    TVlCustomColumn* GetFirst() const;
    TVlCustomColumn* GetLast() const;
    TVlCustomColumn* First() const { return GetFirst(); }
    TVlCustomColumn* Last() const { return GetLast(); }
    // From the column's own place, the next (previous) column the keyboard's selection goes to:
    // enabled, visible and of some width; the column itself when there is none.
    TVlCustomColumn* GetNextColumn(TVlCustomColumn* column) const;
    TVlCustomColumn* GetPrevColumn(TVlCustomColumn* column) const;
    // The first and last such column in display order; null when there is none.
    TVlCustomColumn* GetFirstSelectable() const;
    TVlCustomColumn* GetLastSelectable() const;
    int GetVisibleCount() const;
    int VisibleCount() const { return GetVisibleCount(); }
    // The sum of the visible columns' widths.
    int GetClientWidth() const;
    int ClientWidth() const { return GetClientWidth(); }
    // Whether the column lies wholly under the fixed columns.
    bool Clipped(const TVlCustomColumn* column) const;

    // ---- changes --------------------------------------------------------------------------------
    // A new column of the class with the caption; it takes the grid's colour, cursor and (while
    // ParentFont) font. A step that fails frees the column and passes the error on.
    TVlCustomColumn* Add(TColumnClass columnClass, const std::u16string& caption = {});
    template <class T> T* Add(const std::u16string& caption = {}) {
        return static_cast<T*>(Add(ColumnClassOf<T>(), caption));
    }
    void AddColumns(TColumnClass columnClass, int count);
    // Appends to both orders.
    virtual void AddColumn(TVlCustomColumn* column);
    // A new column at the index, shown last; it takes the grid's colour, cursor and font.
    TVlCustomColumn* Insert(TColumnClass columnClass, int index);
    void InsertColumn(TVlCustomColumn* column, int index);
    // Frees the column at the index (the list-index error outside the list).
    void Delete(int index);
    // Takes the column out of both orders; its destructor calls this.
    void Remove(TVlCustomColumn* column);
    void Clear();
    // Changes the index order only; nothing unless both indexes are in the list.
    void Move(int curIndex, int newIndex);
    // Changes the display order only and renumbers the positions.
    void ChangePosition(int curPos, int newPos);
    void HideAll();
    // Base name and the smallest number from 1 that no component of the grid's owner bears.
    std::string UniqueName(const std::string& baseName) const;

    // ---- layout ---------------------------------------------------------------------------------
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int value);
    int FixedWidth() const { return fixedWidth_; }
    bool IsReadingState() const;
    // Left edges and visible indexes in display order; renumbers the positions when asked.
    void UpdateColumns(bool updatePositions);
    void UpdateFixedWidth();
    // Places a column that was just read by its stored position; a column of the same name
    // already in the display order takes its properties instead.
    void UpdatePositionList(TVlCustomColumn* column);
    // Shares the free width among the visible auto-size columns from a starting place: the
    // column's own (fromColumn) or the one after it; everything when no column is given.
    void ResizeColumns(TVlCustomColumn* column, bool fromColumn);
    void UpdateColumn(TVlCustomColumn* column, TGridArea area);
    void DoUpdateColumns(QObject* sender);

    // ---- events ---------------------------------------------------------------------------------
    TColumnChangeEvent OnColumnChange;
    TColumnsChangeEvent OnChange;
    TColumnsChangeEvent OnRepaint;

    virtual void DoColumnChange(TVlCustomColumn* column, TColumnChangeKind changeKind, int param);
    // The column type is not passed on; callers pass ctNone.
    virtual void DoChange(TColumnsOperation operation, TColumnType columnType, int value1,
                          int value2);
    virtual void DoRepaint(TColumnsOperation operation, TColumnType columnType, int value1,
                           int value2);

private:
    friend class TVlCustomColumn;
    TVlCustomColumn* newColumn(TColumnClass columnClass);
    bool gridDestroying() const;

    TVlColumnHost* host_;
    std::vector<TVlCustomColumn*> items_;
    std::vector<TVlCustomColumn*> positionItems_;
    int fixedCols_ = 0;
    int fixedWidth_ = 0;
};

// The list-index error of the class library.
[[noreturn]] void ListIndexError(int index);

} // namespace grid
