#pragma once
// Image canvases and pixel checks shared by the drawing tests.
#include "classlib/canvas/canvas.h"

#include <QImage>
#include <memory>

namespace canvas_testing {

struct ImageCanvas {
    QImage image;
    std::unique_ptr<classlib::TPainterCanvas> canvas;

    explicit ImageCanvas(int w = 200, int h = 100) : image(w, h, QImage::Format_RGB32) {
        image.fill(Qt::white);
        canvas = std::make_unique<classlib::TPainterCanvas>(
            &image, classlib::TPainterCanvas::imageCaps(image));
    }
    classlib::TCanvas& operator*() { return *canvas; }
    classlib::TCanvas* operator->() { return canvas.get(); }
    // Ends the painter so the image holds everything drawn.
    const QImage& done() {
        canvas->release();
        return image;
    }
    classlib::TColor at(int x, int y) {
        canvas->release();
        return classlib::fromQColor(QColor(image.pixel(x, y)));
    }
    // Bounding box of every pixel that is not white.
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

// Share of pixels whose colours differ by more than `tolerance` in any channel.
inline double differingShare(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size())
        return 1.0;
    int64_t differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differ;
        }
    return static_cast<double>(differ) / (a.width() * a.height());
}

} // namespace canvas_testing
