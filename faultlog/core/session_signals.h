#pragma once
// The signals that end a process by default and that a user's session sends it: SIGTERM (a
// logout, a shutdown, a session manager or `kill`), SIGHUP (the terminal or the session that
// started the program goes), SIGINT and SIGQUIT (Ctrl-C and Ctrl-\ in that terminal). Without
// the library they end the program at once and what waits to be reported is lost. With it, the
// handler only writes the signal's number into a pipe; a thread of the library reads it and
// ends the program as a terminate does, without a window: the library's dialog ends unanswered,
// a send under way ends (its folder goes), everything kept or waiting its turn is logged, and
// then the program ends by that signal (never restarts). A signal the program started with
// ignored (nohup, a background job) stays ignored.
#include <cstddef>
#include <span>
#include <sys/types.h>

namespace faultlog {

// The signals above, in that order.
std::span<const int> SessionEndSignals();

// Installs the handlers and starts the thread that ends the program (once); `reporter`: in the
// reporter process of another, whose own flow logs what it holds and ends it.
bool InstallSessionSignals(bool reporter);
void RemoveSessionSignals();
// A reporter starts with the signals blocked, so that one that comes before its handlers stand
// waits for them; its handlers' installation unblocks them, and so does a reporter's flow that
// installs none (a signal that waited then ends it by default).
void UnblockSessionSignals();
// The signal that ends the program; 0 while none came. Async-signal-safe.
int SessionEndSignal();
// Ends the process: by the session's signal once one came (in the reporter process with
// `code`), else with `code`. Async-signal-safe.
[[noreturn]] void EndProcess(int code);

} // namespace faultlog
