#pragma once
// The class library's blocking cross-thread call: a worker hands a routine to the main thread
// (or to the thread of any QObject) and waits until it has run. Exceptions thrown by the routine
// travel back to the caller. Called on the target thread itself, the routine simply runs.
#include <QObject>
#include <functional>

namespace platform {

// Blocks until `fn` has run on the thread that owns `context`.
void runBlockingOn(QObject* context, const std::function<void()>& fn);
// Same, on the application's main thread.
void runOnMainThread(const std::function<void()>& fn);
// Queues `fn` for the main thread and returns at once; nothing travels back.
void queueOnMainThread(std::function<void()> fn);

bool isMainThread();

} // namespace platform
