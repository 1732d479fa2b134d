#pragma once
// The screenshot of a report: the screen area the program's windows occupy (widened to whole
// monitors), or its active window alone, with a red frame around the control that had the
// focus and the mouse cursor drawn in, taken before any dialog shows. Written on demand as an
// 8-bit palette PNG ("Screenshot.png" in the send's private folder when the report is sent).
//
// The screen is read with QScreen::grabWindow; where that gives a blank picture (Wayland, or a
// platform without a screen), the program's own windows are composed from their widgets. The
// reporter process takes the area and the focused control from the facts of the faulting
// process. One capture exists at a time, on the GUI thread.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <string>

namespace faultlog {

class TMishapModuleOptions;
struct TFaultFacts;

// The union widened to whole monitors: the left and top of the monitor nearest its top-left
// corner, the right and bottom of the monitor nearest its bottom-right corner.
QRect WidenToMonitors(const QRect& area, const QList<QRect>& monitors);
// The monitor nearest a point: the one that holds it, else the closest.
QRect NearestMonitor(const QPoint& point, const QList<QRect>& monitors);

// Takes the capture (on the GUI thread; elsewhere nothing is taken). `facts` are the faulting
// process's when this is the reporter process, else this process's.
void CaptureScreenshot(const TMishapModuleOptions& options, const TFaultFacts& facts,
                       bool otherProcess);
bool ScreenshotTaken();
QImage CapturedScreenshot();
// Reduces the capture to 256 colours and writes the PNG file, a new private file (mode 0600,
// never over an existing name nor through a link); an empty name or no capture does nothing.
// True when the file was written; a file that could not be written sets `writeError` (when
// given) to the system's reason.
bool SaveScreenshot(const std::string& fileName, int* writeError = nullptr);
// The file written for the current capture; empty when none was.
std::string SavedScreenshotFile();
// Forgets the capture (and, with `deleteFile`, removes its file).
void FreeScreenshot(bool deleteFile);

// The pieces drawn into a capture whose top-left corner is `origin` on the screen.
void DrawFocusFrame(QImage& capture, const QPoint& origin, const QRect& focus);
void DrawMouseCursor(QImage& capture, const QPoint& origin, const QPoint& mouse);

} // namespace faultlog
