#pragma once
// The caret: one blinking block per application, owned by the control that created it, drawn
// inverted over the control's painting. It starts hidden; ShowCaret and HideCaret count, so a
// caret hidden twice needs two shows.
#include "classlib/canvas/gdi.h"

class QPainter;

namespace classlib {

class TCustomControl;

// Replaces any caret there is. Position (0, 0) of the client area.
bool CreateCaret(TCustomControl* control, int width, int height);
bool DestroyCaret();
bool SetCaretPos(int x, int y);
bool GetCaretPos(TPoint& pos);
// `control` must own the caret (null: whichever does).
bool ShowCaret(TCustomControl* control);
bool HideCaret(TCustomControl* control);
// Blink half-period in milliseconds; 0 keeps the caret steadily on.
void SetCaretBlinkTime(int milliseconds);
int GetCaretBlinkTime();

// Whether the control's caret is on screen now (created, shown, and in the on half of a blink).
bool CaretShowing(const TCustomControl* control);
// Inverts the caret's pixels when the control owns a showing caret (client coordinates).
void paintCaret(const TCustomControl* control, QPainter& painter);

} // namespace classlib
