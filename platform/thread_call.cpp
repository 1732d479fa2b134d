/*
 * Hands routines to another thread through Qt's event queue, either waiting for the end and
 * rethrowing what was thrown, or just queueing them.
 */
#include "platform/thread_call.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <stdexcept>

namespace platform {

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runBlockingOn(QObject* context, const std::function<void()>& fn) {
    // A blocking queued call to the own thread would wait for itself forever.
    if (!context || context->thread() == QThread::currentThread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    bool ran = QMetaObject::invokeMethod(
        context,
        [&] {
            try {
                fn();
            } catch (...) {
                // The exception is carried by hand, as it must not escape into the target's event
                // loop.
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!ran)
        throw std::runtime_error("cross-thread call could not be delivered");
    if (error)
        std::rethrow_exception(error);
}

void runOnMainThread(const std::function<void()>& fn) {
    runBlockingOn(QCoreApplication::instance(), fn);
}

void queueOnMainThread(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued even when called on the main thread.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace platform
