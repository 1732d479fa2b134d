#pragma once
// What a column collection and its columns need of the grid that owns them. The grid implements
// this interface; nothing else of the grid is reached from the columns.
//
// How the grid uses it:
// - It creates its collection with itself as the owner: `new TVlColumns(this)`. The collection
//   checks that its owner is a host, installs its update-columns routine here
//   (SetUpdateColumnsHandler) and reads the grid's component state from its owner (reading a
//   stream, designing, being destroyed). The grid then sets the collection's three events
//   (OnColumnChange, OnChange, OnRepaint) to its own handlers.
// - A column read from a stream as the grid's child joins Columns().
// - Freeing the collection raises no event and calls nothing here, so the grid may free it at
//   any point of its own destruction.
// - Every query answers from the grid's current state; none may change it.
#include "classlib/canvas/canvas.h"
#include "classlib/controls/cursors.h"

#include <functional>

namespace grid {

class TVlColumns;
class TVlCustomColumn;

using classlib::TColor;
using classlib::TRect;

// The parts of the grid's client area: what to repaint, and what lies under the mouse.
enum class TGridArea { gaNone, gaBody, gaFooter, gaHeader, gaIndicator, gaInput };

class TVlColumnHost {
public:
    // The grid's column collection (a streamed column joins it).
    virtual TVlColumns* Columns() = 0;

    // ---- geometry, in client coordinates ------------------------------------------------------
    // Body, header, input-row and footer rectangles of the report style.
    virtual TRect GetBodyRect() const = 0;
    virtual TRect GetHeaderRect() const = 0;
    virtual TRect GetInputRect() const = 0;
    virtual TRect GetFooterRect() const = 0;
    // The width the columns share: the client width less the row indicator.
    virtual int GetInnerWidth() const = 0;
    virtual int GridClientHeight() const = 0;
    virtual int HeaderSize() const = 0;
    // Leading columns in display order that do not scroll sideways.
    virtual int FixedCols() const = 0;
    // Whether the 12-pixel row indicator is shown (goIndicator).
    virtual bool IndicatorShown() const = 0;
    // Pixels scrolled sideways (the horizontal bar's position).
    virtual int HorzScrollPosition() const = 0;

    // ---- what new columns take from the grid ----------------------------------------------------
    virtual const classlib::TFont& GridFont() const = 0;
    virtual TColor GridColor() const = 0;
    virtual classlib::TCursor GridCursor() const = 0;

    // ---- selection and mouse ----------------------------------------------------------------
    // Index (in the collection's index order) of the selected cell's column.
    virtual int SelectedColumn() const = 0;
    // The column whose header the mouse presses, and the one whose header it is over; null when
    // none.
    virtual TVlCustomColumn* PressedHeaderColumn() const = 0;
    virtual TVlCustomColumn* HoverColumn() const = 0;

    // ---- requests -----------------------------------------------------------------------------
    // Repaints the column's part of the area (gaNone: its whole height); nothing while the
    // grid is inside an update.
    virtual void RefreshColumn(TVlCustomColumn* column, TGridArea area) = 0;
    // The collection installs the routine that recomputes the columns' left edges; the grid
    // calls it after its own geometry changed (the indicator shown or hidden, a resize). An
    // empty function removes it.
    virtual void SetUpdateColumnsHandler(std::function<void()> handler) = 0;

protected:
    ~TVlColumnHost() = default;
};

} // namespace grid
