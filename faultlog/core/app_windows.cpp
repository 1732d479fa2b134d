/*
 * Answers questions about the program's Qt windows by filtering the application's top-level
 * widgets, and puts text on the clipboard. Except for IsWindowInList, which gets its list from the
 * caller, the window functions start from ProcessTopLevelWindows, so without a QApplication they
 * see an empty list and return null, false or the default bounds.
 */
#include "faultlog/core/app_windows.h"

#include "faultlog/core/dispatch.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>

namespace faultlog {
namespace {
bool isToolWindow(const QWidget* w) {
    // Qt::Tool shares bits with Qt::Popup and Qt::Dialog, so the whole masked value is compared; a
    // bit test would match dialogs too.
    return (w->windowType() & Qt::WindowType_Mask) == Qt::Tool;
}

bool hasOwner(const QWidget* w) {
    for (const QWidget* owner = w->parentWidget(); owner; owner = owner->parentWidget()) {
        if (!isToolWindow(owner))
            return true;
    }
    return false;
}
} // namespace

QList<QWidget*> ProcessTopLevelWindows() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    return QApplication::topLevelWidgets();
}

QWidget* MainWindowOfProcess() {
    for (QWidget* w : ProcessTopLevelWindows()) {
        if (!w->isVisible() || w->frameGeometry().isEmpty() || isToolWindow(w) || hasOwner(w))
            continue;
        return w;
    }
    return nullptr;
}

TWindowBounds ProcessWindowsBounds() {
    QRect all;
    for (QWidget* w : ProcessTopLevelWindows())
        if (w->isVisible())
            all = all.united(w->frameGeometry());
    if (all.isNull())
        return {};
    // QRect::right() is left + width - 1, so the sums give exclusive edges: left 10 and width 100
    // yield Right 110, not 109.
    return {all.left(), all.top(), all.left() + all.width(), all.top() + all.height()};
}

bool IsProcessWindow(const QWidget* window) {
    return window && ProcessTopLevelWindows().contains(const_cast<QWidget*>(window));
}

bool IsWindowInList(const QWidget* window, const QList<QWidget*>& windows) {
    return windows.contains(const_cast<QWidget*>(window));
}

bool CopyTextToClipboard(const std::string& ansiText) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QString text = platform::fromAnsi(ansiText);
    // The GUI thread may be the one that waits for the handling: it takes the call as a
    // waiting thread takes one (a plain blocking call would never be taken).
    try {
        return RunOnGuiThread([&text] { QGuiApplication::clipboard()->setText(text); });
    } catch (...) {
        return false;
    }
}

} // namespace faultlog
