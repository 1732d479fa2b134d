// Kanterix entry: the application object, the windows in their order, the message loop.
#include "app/entry.h"
#include "app/hid_receiver.h"
#include "app/hooks.h"
#include "app/main_form.h"
#include "app/report_forms_setup.h"
#include "editors/register_all.h"
#include "language/form_language.h"
#include "platform/widgets/qt_dialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Kanterix");
    platform::widgets::UseQtDialogs();
    app::StartComponentLibraries();
    editors::RegisterAll();
    app::InstallReportForms();
    app::hooks().translateForm = [](QWidget* form, const QString& languageFile) {
        language::LanguageResult r = language::LoadFormLanguage(form, languageFile);
        return app::TranslationResult{r.LanguageList, r.LanguageName};
    };
    app::hooks().startHid = [](TMainForm* form) { app::StartHidReceiver(form); };
    app::CreateApplicationForms();
    MainForm->show();
    application.exec();
    app::DestroyApplicationForms();
    return 0;
}
