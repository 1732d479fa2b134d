// Kanterix entry: the application object, the windows in their order, the message loop.
#include "app/entry.h"
#include "app/main_form.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Kanterix");
    app::CreateApplicationForms();
    MainForm->show();
    application.exec();
    app::DestroyApplicationForms();
    return 0;
}
