#include "report/core/nested_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

namespace report {

namespace {

// Sees the program's quit go by (it goes on to the application as before).
class QuitWatch : public QObject {
public:
    QuitWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool quit = false;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Quit && target == QCoreApplication::instance())
            quit = true;
        return false;
    }
};

} // namespace

bool BkRunUntil(const std::function<bool()>& done) {
    if (done())
        return true;
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return false;
    QuitWatch watch;
    // `done` is asked before every round of events, as a loop of its own would.
    while (!done()) {
        if (watch.quit)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace report
