// The yardstick of the first-window bench: a bare Qt main window with a menu and a status bar.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare");
    window.menuBar()->addMenu("&File")->addAction("E&xit", &window, &QWidget::close);
    window.statusBar()->showMessage("Ready");
    window.resize(800, 560);
    window.show();
    return application.exec();
}
