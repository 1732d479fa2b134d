/*
 * Brings exceptions that nobody caught to one process-wide handler, or to a message box if none is
 * set. RunGuarded catches what a command throws and passes it to HandleApplicationException, which
 * delivers it on the main thread. The handler is looked up at delivery, so a queued error goes to
 * whichever one is installed by then.
 */
#include "platform/app_exception.h"

#include "platform/dialogs.h"
#include "platform/thread_call.h"

#include <QCoreApplication>
#include <mutex>

namespace platform {

namespace {
std::mutex handlerMutex;
ApplicationExceptionHandler& handlerSlot() {
    static ApplicationExceptionHandler handler;
    return handler;
}

} // namespace

void ShowApplicationException(std::exception_ptr error) {
    const QString caption = QCoreApplication::applicationName();
    MessageBox(QString::fromStdString(exceptionMessage(error)), caption, MB_OK | MB_ICONERROR);
}

ApplicationExceptionHandler setApplicationExceptionHandler(ApplicationExceptionHandler handler) {
    std::lock_guard lock(handlerMutex);
    return std::exchange(handlerSlot(), std::move(handler));
}

void HandleApplicationException(std::exception_ptr error) {
    if (!error)
        return;
    // Holds its own exception_ptr, which keeps the exception alive until a queued call runs.
    auto deliver = [error] {
        ApplicationExceptionHandler handler;
        {
            // Copied under the lock and called outside it, so a handler may install another
            // without deadlock.
            std::lock_guard lock(handlerMutex);
            handler = handlerSlot();
        }
        try {
            if (handler)
                handler(error);
            else
                ShowApplicationException(error);
        } catch (...) {
            // The handler of last resort must not throw into the event loop.
        }
    };
    // Without an application object there is no event loop to queue to, so the error is delivered
    // on the spot.
    if (isMainThread() || !QCoreApplication::instance())
        deliver();
    else
        queueOnMainThread(deliver);
}

void RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

std::string exceptionMessage(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
    // Reached for a null pointer, which gives an empty text.
    return {};
}

} // namespace platform
