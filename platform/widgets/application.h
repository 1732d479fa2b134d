#pragma once
// The program's application object. An exception that an event handler or a slot lets escape
// does not unwind through the event loop: it is handed to the application's exception handler
// (platform::HandleApplicationException) and the loop goes on.
#include <QApplication>

namespace platform::widgets {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform::widgets
