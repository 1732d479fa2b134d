#pragma once
// Helpers of the engine tests on the test grid: pictures of a grid's client area, pixel colours
// in 0x00BBGGRR, real keyboard focus on the offscreen screen, and where pictures are left.
#include "classlib/canvas/canvas.h"
#include "grid/engine/tests/support/test_grid.h"
#include "platform/app_exception.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTest>

namespace engine_testing {

inline void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

inline QString pictureFolder() {
    const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures/grid-engine");
    QDir().mkpath(dir);
    return dir;
}

// What a paint leaves alone shows in this colour in the pictures below.
constexpr QRgb kUnpainted = 0xFFFF00FF;

// The grid painted whole onto a ground of kUnpainted, cut to its client area (client
// coordinates = picture coordinates).
inline QImage clientPicture(grid::TVlCustomGridControl& g) {
    QImage whole(g.size(), QImage::Format_RGB32);
    whole.fill(kUnpainted);
    g.render(&whole);
    const QPoint o = g.clientOrigin();
    return whole.copy(o.x(), o.y(), g.ClientWidth(), g.ClientHeight());
}

// What the shown grid's window holds: moved pixels stay moved, as on the screen.
inline QImage screenPicture(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

inline classlib::TColor colorAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return static_cast<classlib::TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

// The colour as the screen shows it (system colours resolved).
inline classlib::TColor rgbOf(classlib::TColor color) {
    return static_cast<classlib::TColor>(classlib::ColorToRGB(color));
}

// Shows the grid in its own window and gives it the keyboard focus.
inline bool focusGrid(grid::TVlCustomGridControl& g) {
    g.show();
    if (!QTest::qWaitForWindowExposed(&g))
        return false;
    QApplication::setActiveWindow(&g);
    g.SetFocus();
    settle();
    return g.Focused();
}

// Exceptions that reached the application's handler while installed.
struct CaughtErrors {
    std::vector<std::string> messages;
    platform::ApplicationExceptionHandler previous;
    CaughtErrors() {
        previous = platform::setApplicationExceptionHandler(
            [this](std::exception_ptr e) { messages.push_back(platform::exceptionMessage(e)); });
    }
    ~CaughtErrors() { platform::setApplicationExceptionHandler(previous); }
};

} // namespace engine_testing
