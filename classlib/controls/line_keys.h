#pragma once
// Keys a one-line edit of the platform takes that Qt's line edit leaves to its parent: Ctrl+Home
// and Ctrl+End go to the start and the end of the text (with Shift they select up to there). Left
// to the parent, an editor in a grid cell would move the grid to its first or last record.
class QKeyEvent;
class QLineEdit;

namespace classlib {

// Moves the caret of `edit` for the key and answers true when the key is one of these.
bool MoveLineCaret(QLineEdit* edit, QKeyEvent* key);

} // namespace classlib
