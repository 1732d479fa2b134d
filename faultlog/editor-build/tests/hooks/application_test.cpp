// The program's application object hands an event handler's exception to the application's
// exception handler, and the event loop goes on.
#include "platform/app_exception.h"
#include "platform/widgets/application.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// Throws on one event type and counts the next, so a single object shows both the failure and that
// delivery continued.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("from an event handler");
        if (e->type() == QEvent::User + 1)
            ++later;
        return QObject::event(e);
    }
    int later = 0;
};
} // namespace

TEST(Application, AnEventHandlersExceptionGoesToTheHandlerAndTheLoopGoesOn) {
    // The catching is done by this application class, so the test program has to have created one;
    // under a plain QCoreApplication the rest would prove nothing.
    ASSERT_NE(dynamic_cast<platform::widgets::Application*>(QCoreApplication::instance()), nullptr);
    std::vector<std::string> seen;
    // The lambda refers to the local seen, so the previous handler is put back before the test
    // ends.
    auto previous = platform::setApplicationExceptionHandler(
        [&](std::exception_ptr e) { seen.push_back(platform::exceptionMessage(e)); });
    Thrower thrower;
    // postEvent takes ownership of the events and keeps their order. One processEvents call
    // handles both, so later is 1 only if the loop survived the exception.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::processEvents();
    platform::setApplicationExceptionHandler(previous);
    EXPECT_EQ(seen, std::vector<std::string>{"from an event handler"});
    EXPECT_EQ(thrower.later, 1);
}
