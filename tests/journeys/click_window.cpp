// What the programs take for a double click, asked of Qt as the programs ask it, in the world the
// harness starts them in (the journey's X server and environment):
//   kx_journey_clicks --hints
// prints one line and ends:
//   interval <ms> distance <pixels>
// Without options it shows a window titled "Clicks" that prints, once shown, where it lies:
//   window <left> <top> <width> <height>
// and for each press of a mouse button that reaches it, as Qt hands it over:
//   press <button> <x> <y> <time>     a press (time: the event's, in ms)
//   double <button> <x> <y> <time>    a press that Qt made a double click
// Ctrl+W closes the window, which ends the program.
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QShortcut>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace click_window {

class ClickWindow : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* event) override { say("press", event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { say("double", event); }

private:
    static void say(const char* what, const QMouseEvent* event) {
        const QPoint at = event->globalPosition().toPoint();
        std::printf("%s %d %d %d %llu\n", what, static_cast<int>(event->button()), at.x(),
                    at.y(), static_cast<unsigned long long>(event->timestamp()));
        std::fflush(stdout);
    }
};

} // namespace click_window

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--hints") == 0) {
        const QStyleHints* hints = QGuiApplication::styleHints();
        std::printf("interval %d distance %d\n", hints->mouseDoubleClickInterval(),
                    hints->mouseDoubleClickDistance());
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: kx_journey_clicks [--hints]\n");
        return 2;
    }
    click_window::ClickWindow window;
    window.setWindowTitle("Clicks");
    window.resize(300, 200);
    window.move(100, 100);
    QObject::connect(new QShortcut(QKeySequence("Ctrl+W"), &window), &QShortcut::activated,
                     &window, &QWidget::close);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        const QPoint at = window.mapToGlobal(QPoint(0, 0));
        std::printf("window %d %d %d %d\n", at.x(), at.y(), window.width(), window.height());
        std::fflush(stdout);
    });
    return application.exec();
}
