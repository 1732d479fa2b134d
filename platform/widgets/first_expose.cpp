/*
 * Runs a function once, after a window's first expose. A watch object filters the events of the
 * window's handle, and at the first Expose that finds it exposed queues the function on a zero
 * timer, then deletes itself. The handle owns the watch, so a window destroyed earlier takes the
 * pending call with it.
 */
#include "platform/widgets/first_expose.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace platform::widgets {
namespace {

class FirstExposeWatch : public QObject {
public:
    FirstExposeWatch(QWindow* window, std::function<void()> fn)
        : QObject(window), fn_(std::move(fn)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            // Removed before the timer fires, so a further expose cannot queue the function twice.
            watched->removeEventFilter(this);
            // After the expose is handled, the window painted.
            QTimer::singleShot(0, this, [this] {
                std::exchange(fn_, nullptr)();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> fn_;
};

} // namespace

void AfterFirstExpose(QWidget* window, std::function<void()> fn) {
    window->winId(); // the window's handle, also before it is shown
    new FirstExposeWatch(window->windowHandle(), std::move(fn));
}

} // namespace platform::widgets
