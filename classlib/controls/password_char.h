#pragma once
// An edit's password character: each typed character shows as the chosen one ('*' in the
// programs' forms) rather than the platform's bullet; 0 shows the text plainly again.
//
// An edit that hides its text keeps it on every way out the toolkit opens: the accessibility
// interface's text events carry what the screen shows (a mask character each) instead of the
// text, as its tree does; an input method is told the mask; no typed character shows for a
// moment before its mask. (Copy, cut and drag out of a hidden text the toolkit refuses itself.)
// Every edit of the programs that hides a value is made so here, the grid library's too.
#include <QLineEdit>
#include <memory>

class QAccessibleEvent;

namespace classlib {

void SetPasswordChar(QLineEdit* edit, char16_t c);
// Whether the edit hides its text from the screen: a hidden value, whatever set it so.
bool HidesText(const QLineEdit* edit);

// The accessibility event as it may leave the program: `event` itself, or, for the text of an
// edit that hides it, a copy with that text masked (kept in `masked`), or nullptr when the
// screen shows no change (the masks before and after are the same).
QAccessibleEvent* EventAsShown(QAccessibleEvent* event, std::unique_ptr<QAccessibleEvent>& masked);

} // namespace classlib
