// Lexmill: the language-file editor.
#include "lexmill/main_frm.h"
#include "platform/widgets/first_expose.h"
#include "platform/widgets/font_loader.h"
#include "platform/widgets/program_icons.h"
#include "platform/widgets/qt_dialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    // fontconfig's files are read beside the application object's start.
    platform::widgets::TFontLoader fonts;
    QApplication application(argc, argv);
    QApplication::setApplicationName("Lexmill");
    platform::widgets::UseQtDialogs();
    TMainFrm MainFrm;
    MainFrm.show();
    // The window icon follows the window onto the screen: its sizes are painted when it is set.
    platform::widgets::AfterFirstExpose(&MainFrm, [] {
        QApplication::setWindowIcon(
            platform::widgets::programIcon(platform::widgets::ProgramIcon::Lexmill));
    });
    return application.exec();
}
