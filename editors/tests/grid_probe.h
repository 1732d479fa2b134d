#pragma once
// Looking at an editor grid as the user sees it (a cell's picture from an offscreen render) and
// typing as the user does.
#include "classlib/dbctrls/db_grid.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

namespace testing_editors {

// The drawn cell (its inside, without the grid lines) of `row` and the model column `col`.
inline QImage cellImage(classlib::TDBGrid* grid, int row, int col) {
    grid->scrollTo(grid->Model()->index(row, col));
    const QImage all = grid->grab().toImage();
    return all.copy(grid->CellRect(col, row).adjusted(1, 1, -2, -2));
}

// The model column of a field.
inline int columnOf(classlib::TDBGrid* grid, const char* field) {
    for (const auto& c : grid->Columns())
        if (c->FieldName == field)
            return c->Index();
    return -1;
}

// Whether the grid's own in-place editor (a line edit or a drop-down) is open on a cell.
inline bool cellEditorOpen(classlib::TDBGrid* grid) {
    for (QWidget* w : grid->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            return true;
    return false;
}

// A key as the user types it into `w`.
inline void typeKey(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// The old text selected and deleted, then `keys` one character at a time.
inline void typeInto(QLineEdit* e, const QString& keys) {
    e->selectAll();
    e->del();
    for (QChar c : keys)
        e->insert(c);
}

} // namespace testing_editors
