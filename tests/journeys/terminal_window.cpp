// A window with the serial terminal control on a serial port, for the journey of the terminal:
//   kx_journey_terminal <device path>
// Once shown it prints where its first character cell lies on the screen and the cells' size:
//   cells <left> <top> <width> <height>
#include "link/serial_port.h"
#include "serialui/serial_terminal.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kx_journey_terminal <device path>\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle("Terminal");
    window.resize(660, 420);
    devlink::TSerialPort port;
    port.SetPort(argv[1]);
    auto* terminal = new serialui::TSerialTerminal(nullptr, &window);
    terminal->SetBounds(10, 10, 640, 400);
    terminal->SetSerialPort(&port);
    terminal->SetConnected(true);
    window.show();
    QTimer::singleShot(0, [terminal] {
        const classlib::TPoint at = terminal->ClientToScreen(classlib::TPoint(0, 0));
        std::printf("cells %d %d %d %d\n", at.X, at.Y, terminal->CharWidth(),
                    terminal->CharHeight());
        std::fflush(stdout);
    });
    return application.exec();
}
