#include "platform/widgets/application.h"

#include "platform/app_exception.h"

#include <cxxabi.h>
#include <exception>

namespace platform::widgets {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (abi::__forced_unwind&) {
        throw; // a thread being cancelled must unwind to its end
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    return false;
}

} // namespace platform::widgets
