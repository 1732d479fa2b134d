// Kanterix entry: the application object, the windows in their order, the message loop.
#include "app/entry.h"
#include "app/hid_receiver.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/report_forms_setup.h"
#include "classlib/printing/printer_device.h"
#include "editors/register_all.h"
#include "faultlog/config-build/installation.h"
#include "faultlog/config-build/trace_log.h"
#include "language/form_language.h"
#include "platform/app_exception.h"
#include "platform/process_info.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "platform/widgets/application.h"
#include "platform/widgets/first_expose.h"
#include "platform/widgets/font_loader.h"
#include "platform/widgets/program_icons.h"
#include "platform/widgets/qt_dialogs.h"

#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // One home for every file the program and Qt write, before anything asks for a folder.
    platform::settleHomeFolders();
    // 8-bit texts (the language files, the panels' names) are in the desktop language's code
    // page.
    platform::setActiveCodePage(platform::desktopCodePage());
    // The trace log's switches are read from the arguments as given, before Qt takes its own.
    // Its file is named after the program, in the folder where the program writes.
    faultlog_config::StartTraceLog(
        std::vector<std::string>(argv, argv + argc),
        platform::programFolder() +
            std::filesystem::path(platform::executablePath()).filename().string());
    // Kanterix carries no module data: the library stays dormant and only the trace log acts.
    faultlog_config::StartMishapLog();
    // fontconfig's files are read beside the application object's start.
    platform::widgets::TFontLoader fonts;
    // An exception that a handler lets escape is shown and the program goes on: unsaved edits
    // are not lost to it.
    platform::widgets::Application application(argc, argv);
    QApplication::setApplicationName("Kanterix");
    platform::widgets::UseQtDialogs();
    app::StartComponentLibraries();
    editors::RegisterAll();
    app::InstallReportForms();
    app::hooks().translateForm = [](QWidget* form, const QString& languageFile,
                                    const QString& language) {
        language::LanguageResult r = language::LoadFormLanguage(form, languageFile, language);
        return app::TranslationResult{r.LanguageList, r.LanguageName};
    };
    // The receiver starts once the main window is on the screen (below): its thread and device
    // watch would otherwise hold up the window they report to.
    static TMainForm* hidForm = nullptr;
    app::hooks().startHid = [](TMainForm* form) { hidForm = form; };
    // The windows are made before the event loop runs. What they read is guarded where it is
    // read; anything else that escapes their making is shown rather than ending the program
    // without a word.
    try {
        app::CreateApplicationForms();
    } catch (...) {
        platform::ShowApplicationException(std::current_exception());
        return 1;
    }
    // The icon goes to the screen with the window: a task bar never shows a generic one first.
    QApplication::setWindowIcon(
        platform::widgets::programIcon(platform::widgets::ProgramIcon::Kanterix));
    MainForm->show();
    // Nothing at start prints: the printing support loads, and the printers are listed, beside
    // the event loop once the main window is on the screen, not while the windows are built and
    // fight it for the loader. The first report then finds them known.
    platform::widgets::AfterFirstExpose(MainForm, [] {
        if (hidForm == MainForm)
            app::StartHidReceiver(MainForm);
        classlib::PreparePrinters();
    });
    application.exec();
    app::DestroyApplicationForms();
    faultlog_config::StopMishapLog();
    return 0;
}
