#pragma once
// Pieces of Kanterix that live in other modules (translation, the USB receiver, the zone dialog,
// the report forms) are plugged in here by the program's entry before the windows are created.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class TMainForm;

namespace devlink {
class SerialLink;
}

namespace app {



struct TranslationResult {
    QStringList languageList;
    QString languageName;
};

struct AppHooks {
    // The main window's serial port; without it the port object of the link module is used.
    std::function<std::unique_ptr<devlink::SerialLink>()> createSerialLink;
    // Translates a window from a language file of the "Language" folder, in the language named.
    std::function<TranslationResult(QWidget* form, const QString& languageFile,
                                    const QString& language)>
        translateForm;
    // Creates the USB receiver, binds its callbacks to the main window and starts it.
    std::function<void(TMainForm*)> startHid;
    // Windows the entry creates after the progress window, in this order.
    std::function<QWidget*()> createReportHX2;
    std::function<QWidget*()> createReportHX3;
    std::function<QWidget*()> createZoneDialog;
};

AppHooks& hooks();

// The class library's default handler: shows the message of an exception that escaped a handler.
void ShowException(const std::exception& e);
// Runs a user command; an exception it raises is shown instead of leaving the event loop.
void RunGuarded(const std::function<void()>& fn);

} // namespace app
