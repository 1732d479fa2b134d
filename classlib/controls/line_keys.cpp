/*
 * Moves a line edit's caret on Ctrl+Home and Ctrl+End and accepts the key; for other keys it
 * answers false and leaves edit and event untouched.
 */
#include "classlib/controls/line_keys.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace classlib {

bool MoveLineCaret(QLineEdit* edit, QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                            Qt::MetaModifier);
    // Shift may join Ctrl, but Alt or Meta rules the key out.
    if ((key->key() != Qt::Key_Home && key->key() != Qt::Key_End) ||
        !(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool select = modifiers & Qt::ShiftModifier;
    if (key->key() == Qt::Key_Home)
        edit->home(select);
    else
        edit->end(select);
    key->accept();
    return true;
}

} // namespace classlib
