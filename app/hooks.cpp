#include "app/hooks.h"

#include "app/main_form.h"
#include "link/serial_errors.h"
#include "platform/app_exception.h"
#include "platform/dialogs.h"

#include <exception>

namespace app {

AppHooks& hooks() {
    static AppHooks h;
    return h;
}

void ShowException(const std::exception& e) {
    QString text = QString::fromLocal8Bit(e.what());
    // A port that did not open is told in the user's language, with what to do about it.
    if (auto* port = dynamic_cast<const devlink::ESerialPort*>(&e); port && MainForm) {
        if (const QString words = MainForm->PortFailureText(*port); !words.isEmpty())
            text = words;
    }
    platform::MessageBox(text, QStringLiteral("Kanterix"),
                         platform::MB_OK | platform::MB_ICONERROR);
}

void RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        // In the words of the application's handler, which shows what escapes elsewhere.
        platform::MessageBox(
            QString::fromStdString(platform::exceptionMessage(std::current_exception())),
            QStringLiteral("Kanterix"), platform::MB_OK | platform::MB_ICONERROR);
    }
}

} // namespace app
