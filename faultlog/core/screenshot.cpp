/*
 * Takes one picture of the screen area around a fault, marks the focused control and the mouse on
 * it, and keeps it in memory until it is saved as a palette PNG or freed. CaptureScreenshot picks
 * the area, grabs it and stores the result in a single static record that the save, query and free
 * functions share under one lock. Saving needs an earlier capture that succeeded. A new capture
 * replaces the picture and forgets the saved file's name.
 */
#include "faultlog/core/screenshot.h"

#include "faultlog/core/app_windows.h"
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/options.h"
#include "faultlog/core/png_writer.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/screenshot_palette.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <mutex>

namespace faultlog {
namespace {

struct TScreenshotCapture {
    QImage Image;
    QPoint Origin;
    std::string File;
};

// Guards the record below. The mutex is not recursive, so code that holds it must not call the
// public functions that take it as well.
std::mutex captureLock;
TScreenshotCapture& screenshotCapture() {
    static TScreenshotCapture state;
    return state;
}

bool screenshotOnGuiThread() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

QList<QRect> monitorRects() {
    QList<QRect> rects;
    for (QScreen* s : QGuiApplication::screens())
        rects.push_back(s->geometry());
    return rects;
}

QRect desktopRect() {
    QRect all;
    for (QScreen* s : QGuiApplication::screens())
        all = all.united(s->geometry());
    return all;
}

// Four -1 values mean no rectangle and give an empty one. Right and bottom are exclusive, while
// QRect's corner points are inclusive: 0, 0, 100, 50 becomes the corners (0,0) and (99,49), which
// is 100 by 50.
QRect factsRect(const int32_t r[4]) {
    if (r[0] == -1 && r[1] == -1 && r[2] == -1 && r[3] == -1)
        return {};
    return QRect(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1));
}

// The area of this process's visible windows that have a positive width.
QRect ownWindowsRect() {
    QRect all;
    for (QWidget* w : ProcessTopLevelWindows())
        if (w->isVisible() && w->frameGeometry().width() > 0)
            all = all.united(w->frameGeometry());
    return all;
}

// Falls back to the main window when none is active. An empty result makes the capture take the
// whole desktop.
QRect activeWindowRect() {
    QWidget* w = QApplication::activeWindow();
    if (!w)
        w = MainWindowOfProcess();
    return w ? w->frameGeometry() : QRect();
}

// What the screens show of the area; pixels no screen covers stay black.
QImage grabScreens(const QRect& area) {
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect part = s->geometry().intersected(area);
        if (part.isEmpty())
            continue;
        // The offsets count from the screen's own corner: for a screen starting at x 1920, an area
        // part at x 2000 is grabbed from 80.
        const QPixmap grabbed =
            s->grabWindow(0, part.x() - s->geometry().x(), part.y() - s->geometry().y(),
                          part.width(), part.height());
        if (!grabbed.isNull())
            painter.drawPixmap(part.topLeft() - area.topLeft(), grabbed);
    }
    return image;
}

// Blank means that every pixel equals the first, whatever its colour. The row cast relies on
// 32-bit pixels, which grabScreens supplies.
bool isBlank(const QImage& image) {
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] != first)
                return false;
    }
    return true;
}

// The program's own windows drawn from their widgets, the active one last.
QImage composeOwnWindows(const QRect& area) {
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(QColor(58, 110, 165));
    QPainter painter(&image);
    QWidget* active = QApplication::activeWindow();
    auto draw = [&](QWidget* w) {
        if (!w->isVisible() || w->geometry().isEmpty())
            return;
        painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    };
    for (QWidget* w : ProcessTopLevelWindows())
        if (w != active)
            draw(w);
    if (active)
        draw(active);
    return image;
}

} // namespace

// A monitor that contains the point wins at once; otherwise the smallest squared distance to an
// edge decides, and a tie keeps the earlier monitor. With monitors at x 0 to 1919 and 1920 to
// 3839, the point (-10, 500) is 10 from the first, so that one is taken. An empty list gives an
// empty rectangle.
QRect NearestMonitor(const QPoint& point, const QList<QRect>& monitors) {
    QRect best;
    long bestDistance = -1;
    for (const QRect& m : monitors) {
        if (m.contains(point))
            return m;
        const long dx = point.x() < m.left()    ? m.left() - point.x()
                        : point.x() > m.right() ? point.x() - m.right()
                                                : 0;
        const long dy = point.y() < m.top()      ? m.top() - point.y()
                        : point.y() > m.bottom() ? point.y() - m.bottom()
                                                 : 0;
        const long d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = m;
        }
    }
    return best;
}

// Stretches from the top-left of the monitor nearest the area's first corner to the bottom-right
// of the one nearest its last. With two 1920 by 1080 monitors side by side, an area from (100,100)
// to (2000,500) becomes (0,0) to (3839,1079).
QRect WidenToMonitors(const QRect& area, const QList<QRect>& monitors) {
    if (monitors.isEmpty() || area.isEmpty())
        return area;
    const QRect first = NearestMonitor(area.topLeft(), monitors);
    const QRect last = NearestMonitor(area.bottomRight(), monitors);
    return QRect(QPoint(first.left(), first.top()), QPoint(last.right(), last.bottom()));
}

void DrawFocusFrame(QImage& image, const QPoint& origin, const QRect& focus) {
    if (focus.isEmpty())
        return;
    QPainter painter(&image);
    painter.setPen(QColor(255, 0, 0));
    painter.setBrush(Qt::NoBrush);
    const QRect r = focus.translated(-origin);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1.
    // The second rectangle lies one pixel further in, so the frame is two pixels thick and stays
    // inside the focus area.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.drawRect(r.adjusted(1, 1, -2, -2));
}

void DrawMouseCursor(QImage& image, const QPoint& origin, const QPoint& mouse) {
    // The arrow's hot spot is its tip.
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 16);
    arrow.lineTo(4, 12);
    arrow.lineTo(7, 19);
    arrow.lineTo(9, 18);
    arrow.lineTo(6, 11);
    arrow.lineTo(11, 11);
    arrow.closeSubpath();
    QPainter painter(&image);
    painter.translate(mouse - origin);
    painter.setClipRect(0, 0, 32, 32);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(arrow.translated(0.5, 0.5));
}

void CaptureScreenshot(const TMishapModuleOptions& options, const TFaultFacts& facts,
                       bool otherProcess) {
    std::lock_guard lock(captureLock);
    // Cleared before the checks, so that a capture that cannot run leaves no older picture to be
    // reported.
    screenshotCapture() = {};
    if (!screenshotOnGuiThread() || QGuiApplication::screens().isEmpty())
        return;
    const bool activeOnly = options.SendFlags & sndScreenshotActiveWindowOnly;
    QRect area;
    // Windows of another process are known only from its facts; this process's widgets say nothing
    // about them.
    if (otherProcess) {
        area = factsRect(facts.Windows.Main);
        if (!activeOnly && !area.isEmpty())
            area = WidenToMonitors(area, monitorRects());
    } else if (activeOnly) {
        area = activeWindowRect();
    } else {
        area = ownWindowsRect();
        if (!area.isEmpty())
            area = WidenToMonitors(area, monitorRects());
    }
    if (area.isEmpty())
        area = desktopRect();
    // At least one pixel each way, since an image of no size could not be painted on.
    area.setWidth(std::max(area.width(), 1));
    area.setHeight(std::max(area.height(), 1));

    QImage image = grabScreens(area);
    // Only this process's widgets can be redrawn here, so a blank grab for another process is kept
    // as it is.
    if (isBlank(image) && !otherProcess)
        image = composeOwnWindows(area);
    DrawFocusFrame(image, area.topLeft(), factsRect(facts.Windows.Focus));
    DrawMouseCursor(image, area.topLeft(), QCursor::pos());
    screenshotCapture().Image = image;
    screenshotCapture().Origin = area.topLeft();
}

bool ScreenshotTaken() {
    std::lock_guard lock(captureLock);
    return !screenshotCapture().Image.isNull();
}

QImage CapturedScreenshot() {
    std::lock_guard lock(captureLock);
    return screenshotCapture().Image;
}

bool SaveScreenshot(const std::string& fileName, int* writeError) {
    if (fileName.empty())
        return false;
    QImage image;
    {
        // Only the copy is made under the lock; the slow reduction, encoding and writing run
        // without it.
        std::lock_guard lock(captureLock);
        image = screenshotCapture().Image;
    }
    if (image.isNull())
        return false;
    const std::vector<uint8_t> png = EncodePalettePng(ReduceTo256Colors(image));
    if (png.empty())
        return false;
    if (!WritePrivateFile(fileName, png.data(), png.size(), writeError))
        return false;
    // The name is noted only after the write succeeded, so FreeScreenshot never removes a file
    // that this code failed to write.
    std::lock_guard lock(captureLock);
    screenshotCapture().File = fileName;
    return true;
}

std::string SavedScreenshotFile() {
    std::lock_guard lock(captureLock);
    return screenshotCapture().File;
}

void FreeScreenshot(bool deleteFile) {
    std::lock_guard lock(captureLock);
    if (deleteFile && !screenshotCapture().File.empty())
        std::remove(screenshotCapture().File.c_str());
    screenshotCapture() = {};
}

} // namespace faultlog
