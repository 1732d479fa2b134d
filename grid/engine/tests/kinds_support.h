#pragma once
// A shown in-memory grid for the column kinds' tests: keys and clicks reach it as from the
// keyboard and mouse, exceptions that reach the application's handler are collected, and
// pictures of it are saved for a look.
#include "grid/engine/memory/vela_grid.h"
#include "grid/engine/tests/memory_support.h"
#include "platform/app_exception.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

namespace kinds_testing {

// The colour of a picture of the grid at a point in client coordinates.
inline classlib::TColor pixel(const QImage& image, const QPoint& clientOrigin, int x, int y) {
    const QRgb p = image.pixel(x + clientOrigin.x(), y + clientOrigin.y());
    return static_cast<classlib::TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

struct KindsScreen {
    QWidget window;
    grid::TVelaGrid* g = new grid::TVelaGrid(nullptr, &window);
    std::vector<std::string> errors;
    platform::ApplicationExceptionHandler previous;

    KindsScreen(int width = 360, int height = 200) {
        memory_testing::prepareGrid(*g);
        window.resize(width + 10, height + 10);
        g->SetBounds(0, 0, width, height);
        previous = platform::setApplicationExceptionHandler(
            [this](std::exception_ptr e) { errors.push_back(platform::exceptionMessage(e)); });
    }
    ~KindsScreen() { platform::setApplicationExceptionHandler(previous); }
    KindsScreen(const KindsScreen&) = delete;
    KindsScreen& operator=(const KindsScreen&) = delete;

    // Shows the window and gives the grid the keyboard.
    void show() {
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) {
            QApplication::setActiveWindow(&window);
            g->SetFocus();
        }
        memory_testing::settle();
    }
    void key(Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        memory_testing::settle();
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*c)));
            memory_testing::settle();
        }
    }
    // A point of a cell, from its top-left corner.
    classlib::TPoint at(int col, int row, int dx, int dy) {
        const classlib::TRect r = g->GetCellRect(col, row);
        return classlib::TPoint(r.Left + dx, r.Top + dy);
    }
    QImage picture(const char* name) {
        QImage image(g->size(), QImage::Format_RGB32);
        g->render(&image);
        const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures/grid-kinds");
        QDir().mkpath(dir);
        image.save(dir + "/" + name + ".png");
        return image;
    }
};

} // namespace kinds_testing
