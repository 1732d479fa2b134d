#pragma once
// Window messages posted or sent between threads (WM_USER 0x400 and up): a QEvent of one custom
// type carrying the message number and its two parameters. Receivers handle it in event().
#include <QEvent>
#include <QObject>
#include <cstdint>

namespace platform {

constexpr uint32_t WM_USER = 0x400;

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
        : QEvent(eventType()), Msg(msg), WParam(wParam), LParam(lParam) {}
    static QEvent::Type eventType();

    uint32_t Msg;
    uintptr_t WParam;
    intptr_t LParam;
    intptr_t Result = 0; // set by the receiver of a sent message
};

// The message in `e`, or null when `e` is another kind of event.
inline WindowMessageEvent* asWindowMessage(QEvent* e) {
    return e && e->type() == WindowMessageEvent::eventType() ? static_cast<WindowMessageEvent*>(e)
                                                            : nullptr;
}

// Queues the message for `target`'s thread and returns at once (false when there is no target).
bool PostMessage(QObject* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// Delivers the message on `target`'s thread and waits for its result.
intptr_t SendMessage(QObject* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

} // namespace platform
