#pragma once
// The program's windows as the library looks at them: its main window, the area its windows
// cover, and the clipboard. Only windows of this process are known here.
#include <QList>
#include <QRect>
#include <string>

class QWidget;

namespace faultlog {

// The first visible top-level window with a non-empty rectangle that has no owner (an owner
// that is a tool window counts as its own owner) and is not itself a tool window.
QWidget* MainWindowOfProcess();
// Top-level windows of the program, in the application's order.
QList<QWidget*> ProcessTopLevelWindows();
// The rectangle around all visible windows; (-1, -1, -1, -1) as left, top, right, bottom when
// there is none.
struct TWindowBounds {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
};
TWindowBounds ProcessWindowsBounds();
bool IsProcessWindow(const QWidget* window);
bool IsWindowInList(const QWidget* window, const QList<QWidget*>& windows);

// Puts the text on the clipboard (on the GUI thread); false without an application.
bool CopyTextToClipboard(const std::string& ansiText);

} // namespace faultlog
