#include "faultlog/core/code_libraries.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <atomic>

namespace faultlog {
namespace {

// Watches the application's events for the first expose of a window, then opens the libraries
// from the event loop, after the window has painted.
class FirstWindowWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                OpenCodeLibraries();
                deleteLater();
            });
        }
        return false;
    }
};

void watchForFirstWindow() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app->inherits("QGuiApplication"))
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isExposed()) {
                OpenCodeLibraries();
                return;
            }
    app->installEventFilter(new FirstWindowWatch); // it goes once it has opened them
}

} // namespace

void OpenCodeLibrariesOnceAWindowShows() {
    static std::atomic<bool> asked{false};
    if (asked.exchange(true))
        return;
    // Called from the application object's constructor, or at once when there is one already.
    qAddPreRoutine(watchForFirstWindow);
}

} // namespace faultlog
