#pragma once
// A dialog's answer is the first one the user gives. Input that reaches it after it has taken
// an answer (Escape typed right behind Enter, a second click as it closes) is dropped: the
// window system still hands it to the dialog that had the keyboard, and Qt would turn it into
// another answer, given after the first and taken in its place.
class QDialog;

namespace platform::widgets {

// Holds the dialog to its first answer each time it is shown.
void KeepFirstAnswer(QDialog& dialog);

} // namespace platform::widgets
