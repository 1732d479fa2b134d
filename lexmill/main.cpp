// Lexmill: the language-file editor.
#include "lexmill/main_frm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Lexmill");
    TMainFrm MainFrm;
    MainFrm.show();
    return application.exec();
}
