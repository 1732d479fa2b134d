// The interactive grid's own hint windows (header, footer, cell hints and the whole text of a
// cell that does not fit) and its answers to the window's size, focus, font and pointer notices.
#include "classlib/controls/popup.h"
#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/core/custom_grid.h"

#include <QContextMenuEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace grid {

using classlib::TPoint;

namespace {

bool applicationShowsHints() {
    return classlib::ApplicationHints().ShowHint;
}

// The rectangle moved so that its top-left corner lies on the screen point.
TRect placedAt(TRect r, const TPoint& screen) {
    return TRect(screen.X, screen.Y, screen.X + r.Width(), screen.Y + r.Height());
}

} // namespace

// ---- the hint window ----------------------------------------------------------------------------

void TVlCustomGrid::RecreateHintWnd() {
    const classlib::THintWindowClass& kind = classlib::HintWindowClass();
    if (hintWindow_ && hintWindow_->metaObject() != kind.Type) {
        delete hintWindow_;
        hintWindow_ = nullptr;
    }
    if (!hintWindow_) {
        hintWindow_ = kind.Create(this);
        hintWindow_->SetColor(classlib::ApplicationHints().HintColor);
        hintWindow_->installEventFilter(this);
    }
}

bool TVlCustomGrid::eventFilter(QObject* watched, QEvent* e) {
    // Where the window system still gives the pointer to the hint over a cell, what the pointer
    // does there is the grid's: moves, clicks, the wheel and the popup menu's request reach the
    // grid at the same screen point, and leaving the hint anywhere but onto the grid leaves the
    // grid.
    if (watched != hintWindow_ || !hintWindow_)
        return TVlCustomGridControl::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        QMouseEvent forwarded(m->type(), mapFromGlobal(m->globalPosition()), m->globalPosition(),
                              m->button(), m->buttons(), m->modifiers());
        QCoreApplication::sendEvent(this, &forwarded);
        return true;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        QWheelEvent forwarded(mapFromGlobal(w->globalPosition()), w->globalPosition(),
                              w->pixelDelta(), w->angleDelta(), w->buttons(), w->modifiers(),
                              w->phase(), w->inverted());
        QCoreApplication::sendEvent(this, &forwarded);
        return true;
    }
    case QEvent::ContextMenu: {
        auto* c = static_cast<QContextMenuEvent*>(e);
        QContextMenuEvent forwarded(c->reason(), mapFromGlobal(c->globalPos()), c->globalPos(),
                                    c->modifiers());
        QCoreApplication::sendEvent(this, &forwarded);
        return true;
    }
    case QEvent::Leave:
        if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(this, &leave);
        }
        return false;
    default:
        return TVlCustomGridControl::eventFilter(watched, e);
    }
}

void TVlCustomGrid::HideHint() {
    DeactivateHint(hintWindow_);
}

void TVlCustomGrid::withdrawHint(THintPosition kind) {
    if (hintPosition_ != kind)
        return;
    HideHint();
    if (kind == THintPosition::hpHeader)
        headerHintColumn_ = nullptr;
    else if (kind == THintPosition::hpFooter)
        footerHintColumn_ = nullptr;
}

void TVlCustomGrid::ShowColumnHint(int X, int Y, const std::u16string& text) {
    if (!ParentFormActive(this) || !applicationShowsHints()) {
        HideHint();
        return;
    }
    RecreateHintWnd();
    const TRect r = CalcHintRect(hintWindow_, ClientWidth(), text);
    ActivateHint(hintWindow_, placedAt(r, ClientToScreen(TPoint(X, Y))), text);
}

void TVlCustomGrid::ShowCellHint(int ACol, int ARow, const std::u16string& text) {
    if (!ParentFormActive(this) || !applicationShowsHints()) {
        hintPosition_ = THintPosition::hpNone;
        HideHint();
        return;
    }
    RecreateHintWnd();
    hintPosition_ = THintPosition::hpCellHint;
    const TVlCustomColumn* column = (*Columns())[ACol];
    const TRect cell = GetCellRect(ACol, ARow);
    const int width =
        GridStyle() == TGridStyle::gsReport ? column->Width() : column->SlideBounds().Width();
    const TRect r = CalcHintRect(hintWindow_, 250, text);
    ActivateHint(hintWindow_, placedAt(r, ClientToScreen(TPoint(cell.Left + width, cell.Top - 20))),
                 text);
}

void TVlCustomGrid::ShowCellTextFitHint(int ACol, int ARow) {
    // The whole text is no hint the user switched off: the application's switch is not asked.
    // No hint shows for an inactive window, nor stays with another cell's text.
    if (!ParentFormActive(this)) {
        hintPosition_ = THintPosition::hpNone;
        HideHint();
        return;
    }
    RecreateHintWnd();
    hintPosition_ = THintPosition::hpTextFit;
    std::u16string text = GetHintText(ACol, ARow);
    DoApplyCell(ACol, ARow, text);
    if (text.empty()) {
        HideHint();
        return;
    }
    const TRect cell = GetCellRect(ACol, ARow);
    const TRect r = CalcHintRect(hintWindow_, ClientWidth(), text);
    // Moved, not copied: a cell may hold a megabyte.
    ActivateHint(hintWindow_, placedAt(r, ClientToScreen(TPoint(cell.Left, cell.Top))),
                 std::move(text));
}

bool TVlCustomGrid::IsTextFit(int ACol, int ARow) {
    TVlCustomColumn* column = (*Columns())[ACol];
    TColumnDisplay* display = column->Display();
    classlib::TCanvas& canvas = Canvas();
    display->Handle = this;
    display->Canvas = &canvas;
    display->ClientRect = GetCellRect(ACol, ARow);
    std::u16string text = GetDrawText(ACol, ARow);
    DoApplyCell(ACol, ARow, text);
    // Moved, not copied: a cell may hold a megabyte.
    display->AsString = std::move(text);
    const TCellState state = GetCellState(ACol, ARow);
    canvas.SetFont(column->Font());
    ApplyCellFormating(ACol, ARow, display->AsString, state);
    if (state.testFlag(TCellStateFlag::csBoldTextSelection))
        canvas.Font().SetStyle(canvas.Font().Style() | classlib::fsBold);
    const int available =
        GridStyle() == TGridStyle::gsReport ? column->Width() : column->SlideBounds().Width();
    // Only whether the content is wider than what fits is asked: a text is measured no further.
    struct Limit {
        TColumnDisplay* display;
        ~Limit() { display->WidthLimit = -1; }
    } limit{display};
    display->WidthLimit = std::max(0, available - 5);
    return available >= display->GetContentWidth() + 5;
}

// ---- which hint follows the pointer -------------------------------------------------------------

void TVlCustomGrid::headerHint() {
    TVlCustomColumn* column = hoverColumn_;
    if (!column || column->Header().Hint().empty()) {
        HideHint();
        headerHintColumn_ = nullptr;
        return;
    }
    if (column == headerHintColumn_)
        return;
    hintPosition_ = THintPosition::hpHeader;
    headerHintColumn_ = column;
    ShowColumnHint(column->AbsoluteLeft(), HeaderSize() + 2, column->Header().Hint());
}

void TVlCustomGrid::footerHint(int x, int y) {
    TVlCustomColumn* column = GetColumnAtPos(TPoint(x, y));
    if (!column || column->Footer().Hint().empty()) {
        HideHint();
        footerHintColumn_ = nullptr;
        return;
    }
    if (column == footerHintColumn_)
        return;
    hintPosition_ = THintPosition::hpFooter;
    footerHintColumn_ = column;
    ShowColumnHint(column->AbsoluteLeft(), ClientHeight() + 2, column->Footer().Hint());
}

void TVlCustomGrid::cellHint(const TPoint& oldHover) {
    const TPoint cell = hoverCell_;
    if (!CellBounds(cell.X, cell.Y)) {
        hintPosition_ = THintPosition::hpNone;
        HideHint();
        return;
    }
    const bool sameCell = cell == oldHover;
    if (cell == EditingCell()) {
        HideHint();
    } else {
        if (sameCell)
            return;
        const TVlCustomColumn* column = (*Columns())[cell.X];
        if (column->Options().testFlag(TColumnOption::coShowTextFitHint) &&
            !IsTextFit(cell.X, cell.Y)) {
            ShowCellTextFitHint(cell.X, cell.Y);
            return;
        }
    }
    if (sameCell)
        return;
    // Out of a cell whose whole text showed, the next cell's own hint waits for the cell after.
    if (hintPosition_ != THintPosition::hpTextFit) {
        const std::u16string text = GetCellHint(cell.X, cell.Y);
        if (!text.empty()) {
            ShowCellHint(cell.X, cell.Y, text);
            return;
        }
    }
    hintPosition_ = THintPosition::hpNone;
    HideHint();
}

bool TVlCustomGrid::DesignHitTest(const TPoint& p) {
    const TGridState state = GridState();
    return classlib::PtInRect(GetHeaderRect(), p) ||
           state.testFlag(TGridStateFlag::gtColumnResizing) ||
           state.testFlag(TGridStateFlag::gtColumnHeaderDown);
}

// ---- window notices -----------------------------------------------------------------------------

void TVlCustomGrid::Resize() {
    TVlCustomGridControl::Resize();
    const int w = ClientWidth();
    const int h = ClientHeight();
    const bool changed = w != lastClientWidth_ || h != lastClientHeight_;
    if (h != lastClientHeight_) {
        lastClientHeight_ = h;
        UpdateVertScrollBar();
    }
    if (w != lastClientWidth_) {
        lastClientWidth_ = w;
        UpdateHorzScrollBar();
        // Auto-sized columns share the new width.
        TVlColumns& columns = *Columns();
        std::vector<int> widths;
        for (int i = 0; i < columns.Count(); ++i)
            widths.push_back(columns[i]->Width());
        columns.ResizeColumns(nullptr, false);
        for (int i = 0; i < columns.Count(); ++i)
            if (columns[i]->Width() != widths[static_cast<size_t>(i)]) {
                UpdateHorzScrollBar();
                Invalidate();
                break;
            }
    }
    // An edit under way ends with what was typed kept.
    if (changed && GridState().testFlag(TGridStateFlag::gtEdit)) {
        try {
            ApplyEditing();
        } catch (const EEditRefused&) {
            throw;
        } catch (...) {
            EndEditing();
            throw;
        }
        EndEditing();
    }
}

void TVlCustomGrid::DoEnter() {
    TVlCustomGridControl::DoEnter();
    if (GetRowCount() == 0 && Options().testFlag(TGridOption::goInput)) {
        SetInputSelected(true);
        RefreshArea(TGridArea::gaInput);
    }
}

void TVlCustomGrid::FontChanged() {
    TVlCustomGridControl::FontChanged();
    if (!Columns())
        return;
    TVlColumns& columns = *Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i]->ParentFont())
            columns[i]->SetParentFont(true);
}

bool TVlCustomGrid::event(QEvent* e) {
    // A key pressed while the cell being edited is scrolled out of view (the wheel or the scroll
    // bar moved it away) brings the cell back and goes to its editor: what is typed is edited
    // where it shows, never kept unseen and stored later.
    if (e->type() == QEvent::KeyPress && EditorScrolledAway()) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool modifierOnly = k->key() == Qt::Key_Shift || k->key() == Qt::Key_Control ||
                                  k->key() == Qt::Key_Alt || k->key() == Qt::Key_Meta ||
                                  k->key() == Qt::Key_AltGr;
        if (!modifierOnly) {
            const TPoint cell = EditingCell();
            BringCellIntoView(cell.X, cell.Y);
            TVlCustomEdit* editor = InplaceEdit();
            QWidget* target = QApplication::focusWidget();
            if (editor && editor->isVisible() && target &&
                (target == editor || editor->isAncestorOf(target))) {
                QCoreApplication::sendEvent(target, e);
                return true;
            }
        }
    }
    const bool handled = TVlCustomGridControl::event(e);
    // Its window's (de)activation reaches the grid inside the window as well as a grid that is a
    // window of its own.
    if (e->type() != QEvent::WindowActivate && e->type() != QEvent::WindowDeactivate)
        return handled;
    // Back in the window, the pointer finds the hint of the cell it rests on again.
    hoverCell_ = TPoint(-1, -1);
    if (e->type() == QEvent::WindowActivate)
        return handled;
    // Another window became active (of this program or another; the grid need not have had the
    // keyboard): a hint would float over it.
    hintPosition_ = THintPosition::hpNone;
    HideHint();
    headerHintColumn_ = nullptr;
    footerHintColumn_ = nullptr;
    return handled;
}

void TVlCustomGrid::MouseLeave() {
    // The whole-text hint opens over the cell under the pointer. A window system may let the
    // new window take the pointer for a moment before it passes the pointer through: the grid
    // then hears the mouse leave while the pointer is still on the hint over it. That is no
    // leaving (else the hint goes at once and never comes back while the pointer rests).
    if (hintWindow_ && hintWindow_->isVisible()) {
        const QPoint at = QCursor::pos();
        if (hintWindow_->geometry().contains(at) && rect().contains(mapFromGlobal(at)))
            return;
    }
    RefreshRowPosition();
    hintPosition_ = THintPosition::hpNone;
    HideHint();
    headerHintColumn_ = nullptr;
    setHoverColumn(nullptr);
    // Back on the cell it left (a popup menu took the pointer for a while), the pointer finds
    // the cell's hint again.
    hoverCell_ = TPoint(-1, -1);
    TVlCustomGridControl::MouseLeave();
}

} // namespace grid
