#pragma once
// The per-cell companions of a column: the cell painter (TColumnDisplay) and the interaction
// object (TColumnPlay). Both are short-lived views of the cell being handled: the grid loads the
// cell's value, canvas and rectangle into their fields, then has the painter paint or measure, or
// passes a mouse or key event to the interaction object. The painter base also holds the text
// layout every text-drawing painter shares.
#include "classlib/canvas/canvas.h"
#include "classlib/component/component.h"
#include "classlib/controls/control_types.h"
#include "grid/controls/base/common.h"
#include "grid/engine/columns/column_types.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

namespace grid {

using classlib::TCanvas;
using classlib::TMouseButton;
using classlib::TShiftState;
using classlib::TSize;

// The fields the grid writes before each use; none is owned.
class TVirtualColElement : public classlib::PersistentObject {
    Q_OBJECT
public:
    explicit TVirtualColElement(TVlCustomColumn* column) : Column(column) {}

    bool AsBoolean = false;
    double AsDateTime = 0;
    double AsFloat = 0;
    int AsInteger = 0; // also the row index for ctAutoInc
    std::u16string AsString;
    TCanvas* Canvas = nullptr;
    TRect ClientRect; // the cell in grid client coordinates
    TVlCustomColumn* Column;
    classlib::TGraphic* ObjectReference = nullptr;
    QWidget* Handle = nullptr; // the grid's window
};

// Steps from a row to its parent: (Row, Parent) in, the row's next sibling (or -1) and the
// parent out. The grid's routine, for the tree lines.
using TParentRowProc = std::function<void(int& row, int& parent)>;

class TColumnDisplay : public TVirtualColElement {
    Q_OBJECT
public:
    explicit TColumnDisplay(TVlCustomColumn* column) : TVirtualColElement(column) {}

    // Tree fields (the in-memory grid fills them for a tree column).
    int ChildCount = 0;
    bool Expanded = false;
    bool LastSibling = false;
    int Level = 0;
    TParentRowProc ParentRowProc;
    int Row = 0;
    bool FirstRow = false;
    // Painting state.
    TColor HighlightedTextColor = classlib::clHighlightText;
    bool Highlighted = false;
    bool Selected = false;
    // Set by the grid's fit check, which asks only whether the text is wider than this: a wider
    // text is measured as one pixel wider, read no further (a cell may hold a megabyte). -1
    // measures it whole.
    int WidthLimit = -1;

    // ClientRect 2 pixels narrower on each side.
    virtual TRect GetTextRect();
    // The text in the rectangle with the column's alignment, wrapping and reading order.
    virtual void DrawTextRect(const std::u16string& text, const TRect& rect);
    // A 5-pixel red triangle in the cell's top right corner.
    virtual void DrawHintMark();
    virtual int GetContentHeight();
    virtual int GetContentWidth();
    // AsString measured in the text rectangle with the column's layout (no ellipsis).
    virtual TSize GetTextSize();
    virtual void Paint() = 0;

    // Fills ClientRect with the colour, or only frames it.
    void PaintBackground(TColor color, bool fill);
    // The DrawText flags of the column's layout. Ellipses only when drawing; one line unless
    // the column wraps or its kind shows several lines, and then a block not aligned to the top
    // is placed in the rectangle beforehand.
    void PrepareDrawText(const std::u16string& text, TRect& rect, uint32_t& flags, bool forDrawing);
    // Places a block of several lines at the bottom or in the middle of the rectangle.
    void AdjustTextRect(TRect& rect, uint32_t& flags, const std::u16string& text,
                        TVerticalAlignment alignment);
};

class TColumnPlay : public TVirtualColElement {
    Q_OBJECT
public:
    explicit TColumnPlay(TVlCustomColumn* column) : TVirtualColElement(column) {}

    int Col = 0;
    int Level = 0;
    int Row = 0;
    void SetCol(int value) { Col = value; }
    void SetRow(int value) { Row = value; }

    // The play changed the cell's value (in its value fields).
    classlib::TNotifyEvent OnChange;
    // The play asks to expand or collapse the row.
    classlib::TNotifyEvent OnExpand;

    // The base versions do nothing.
    virtual void KeyPress(char16_t& key);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseLeave();
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // Takes the painter's AsBoolean, then has the column's painter paint with its own canvas,
    // rectangle and values. For the program; the engine does not call it.
    virtual void Show();

protected:
    virtual void DoChange();
    virtual void DoExpand();
};

} // namespace grid
