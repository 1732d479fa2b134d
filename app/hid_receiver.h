#pragma once
// The main window's USB receiver: created on the system's hidraw tree by the program, on a fake
// one by tests.
#include "platform/hid/hidraw.h"

class TMainForm;

namespace app {

// Creates `form->Hid`, binds its status and data callbacks to the window and starts it.
void StartHidReceiver(TMainForm* form, const platform::hid::HidrawPaths& paths = {});

} // namespace app
