#pragma once
// An event loop inside a handler that waits for something the user does in another window (a
// preview or a viewer to close). Every queued event is delivered meanwhile: the caller holds
// what it uses after the loop by guarded pointers, and takes an end by the program's quit as
// "nothing happened".
#include <functional>

namespace report {

// Delivers the program's events until `done` holds (asked before every round of events) or the
// program is told to quit; true when `done` ended it.
bool BkRunUntil(const std::function<bool()>& done);

} // namespace report
