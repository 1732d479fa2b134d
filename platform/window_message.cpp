/*
 * Carries numbered messages to a QObject through Qt's event system, either queued or delivered
 * while the caller waits.
 */
#include "platform/window_message.h"

#include "platform/thread_call.h"

#include <QCoreApplication>

namespace platform {

QEvent::Type WindowMessageEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostMessage(QObject* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (!target)
        return false;
    // Qt's queue owns the event from here and deletes it after delivery.
    QCoreApplication::postEvent(target, new WindowMessageEvent(msg, wParam, lParam));
    return true;
}

intptr_t SendMessage(QObject* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (!target)
        return 0;
    // Can live on the stack because the call below blocks; Result stays 0 unless the receiver sets
    // it.
    WindowMessageEvent e(msg, wParam, lParam);
    runBlockingOn(target, [&] { QCoreApplication::sendEvent(target, &e); });
    return e.Result;
}

} // namespace platform
