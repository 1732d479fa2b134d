// Lexmill: the language-file editor.
#include "lexmill/main_frm.h"
#include "platform/widgets/program_icons.h"
#include "platform/widgets/qt_dialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Lexmill");
    QApplication::setWindowIcon(
        platform::widgets::programIcon(platform::widgets::ProgramIcon::Lexmill));
    platform::widgets::UseQtDialogs();
    TMainFrm MainFrm;
    MainFrm.show();
    return application.exec();
}
