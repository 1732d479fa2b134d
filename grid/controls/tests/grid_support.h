#pragma once
// Helpers of the grid foundation tests: a scrolling control of 10-pixel rows, pictures of what is
// on the screen, and an image canvas with pixel probes.
#include "classlib/canvas/canvas.h"
#include "grid/controls/base/scroll_control.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <memory>
#include <vector>

namespace grid_testing {

inline void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Where the tests leave the pictures they make, so they can be looked at.
inline QString pictureFolder() {
    const QString dir = (QString(KX_BINARY_DIR) + "/test-pictures/grid");
    QDir().mkpath(dir);
    return dir;
}

inline QImage screenPixels(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The colour of content row `row`.
inline classlib::TColor rowColor(int row) {
    return static_cast<classlib::TColor>(classlib::RGB(row * 37 % 256, row * 91 % 256, 128));
}

// Rows of 10 pixels, one per position of the vertical bar; notes what it repaints.
class RowControl : public grid::TVlScrollControl {
public:
    RowControl() {
        SetBounds(0, 0, 120, 100);
        VertScrollBar()->SetPageSize(10);
        VertScrollBar()->SetMax(100);
    }
    std::vector<classlib::TRect> painted;
    std::vector<std::pair<int, int>> offsets; // (old, new) asked for

    int GetVertOffset(int oldPosition, int newPosition) override {
        offsets.emplace_back(oldPosition, newPosition);
        return (oldPosition - newPosition) * 10;
    }

protected:
    void Resize() override {
        TVlScrollControl::Resize();
        SetVertScrollRect(ClientRect());
    }
    void Paint() override {
        classlib::TCanvas& c = Canvas();
        painted.push_back(c.ClipRect());
        for (int y = 0; y < ClientHeight(); y += 10) {
            c.Brush().SetColor(rowColor(VertScrollBar()->Position() + y / 10));
            c.FillRect(classlib::TRect(0, y, ClientWidth(), y + 10));
        }
    }
};

// A white image with a canvas on it.
struct ImageCanvas {
    QImage image;
    std::unique_ptr<classlib::TPainterCanvas> canvas;

    explicit ImageCanvas(int w = 200, int h = 100) : image(w, h, QImage::Format_RGB32) {
        image.fill(Qt::white);
        canvas = std::make_unique<classlib::TPainterCanvas>(
            &image, classlib::TPainterCanvas::imageCaps(image));
        canvas->Font().SetNameW(u"Arial");
        canvas->Font().SetSize(10);
    }
    classlib::TCanvas& operator*() { return *canvas; }
    classlib::TCanvas* operator->() { return canvas.get(); }
    const QImage& done() {
        canvas->release();
        return image;
    }
    classlib::TColor at(int x, int y) {
        canvas->release();
        return classlib::fromQColor(QColor(image.pixel(x, y)));
    }
    // Bounding box of the pixels that are not white.
    QRect ink() {
        canvas->release();
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

} // namespace grid_testing
