#pragma once
// The dialogs of the dialog hook shown on the screen with Qt: message boxes, input boxes, file
// dialogs and the print dialogs. A program with a screen installs them once at its start.
#include "platform/dialogs.h"

namespace platform::widgets {

// Shows the request modally and gives the user's answer.
DialogAnswer ShowQtDialog(const DialogRequest& request);
// Makes ShowQtDialog the presenter of the dialog hook.
void UseQtDialogs();

} // namespace platform::widgets
