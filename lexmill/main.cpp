// Lexmill: the language-file editor.
#include "lexmill/main_frm.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "platform/widgets/application.h"
#include "platform/widgets/font_loader.h"
#include "platform/widgets/program_icons.h"
#include "platform/widgets/qt_dialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    // One home for every file the program and Qt write, before anything asks for a folder.
    platform::settleHomeFolders();
    // The language files hold 8-bit texts of the desktop's language, as Kanterix reads them.
    platform::setActiveCodePage(platform::desktopCodePage());
    // fontconfig's files are read beside the application object's start.
    platform::widgets::TFontLoader fonts;
    // An exception that a handler lets escape goes to the exception library (installed before
    // main), then to the message box, and the program goes on with its table as it was.
    platform::widgets::Application application(argc, argv);
    QApplication::setApplicationName("Lexmill");
    platform::widgets::UseQtDialogs();
    TMainFrm MainFrm;
    // The icon goes to the screen with the window: a task bar never shows a generic one first.
    QApplication::setWindowIcon(
        platform::widgets::programIcon(platform::widgets::ProgramIcon::Lexmill));
    MainFrm.show();
    return application.exec();
}
