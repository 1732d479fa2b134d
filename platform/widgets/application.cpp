#include "platform/widgets/application.h"

#include "platform/app_exception.h"
#include "platform/program_folder.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cxxabi.h>
#include <exception>

namespace platform::widgets {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt keeps settings of its own (the file dialogs' last folders) in the user's configuration
    // folder, which it makes when it is missing. A home that is not there is never made: those
    // settings live for this run in a private folder instead, gone when the program ends.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (insideMissingHome(config.toStdString())) {
        static QTemporaryDir runFolder;
        if (runFolder.isValid()) {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, runFolder.path());
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, runFolder.path());
        }
    }
}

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
