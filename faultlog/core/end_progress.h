#pragma once
// The program's end logs what waited to be reported (the crash limit's end, a terminate's, the
// program's own): a report each, which takes a while for many. Meanwhile the main window keeps
// answering, and a window of the library beside it says how far the logging is.
#include <cstddef>

namespace faultlog {

inline constexpr char kEndProgressName[] = "MH_END_PROGRESS";

// From any thread: the logging of `count` more errors begins, one more is logged, it is over.
void AddEndProgress(size_t count);
void StepEndProgress();
void FinishEndProgress();
// On the GUI thread: shows the window once the logging has taken a moment (while the program has
// its main window and no session's signal ends it), keeps it up to date, and closes it when the
// logging is over.
void ShowEndProgress();

} // namespace faultlog
