#include "app/hooks.h"

#include "platform/dialogs.h"

#include <exception>

namespace app {

AppHooks& hooks() {
    static AppHooks h;
    return h;
}

void ShowException(const std::exception& e) {
    platform::MessageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Kanterix"),
                         platform::MB_OK | platform::MB_ICONERROR);
}

void RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        platform::MessageBox(QStringLiteral("Unknown error"), QStringLiteral("Kanterix"),
                             platform::MB_OK | platform::MB_ICONERROR);
    }
}

} // namespace app
