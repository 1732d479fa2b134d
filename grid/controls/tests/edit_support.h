#pragma once
// Helpers of the editor tests: a window to put editors on, the pixels of a widget, the left
// edge of the ink in a pixel row, and the hint in view.
#include "classlib/controls/popup.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace grid_testing {

// A top-level window that the editors sit on.
class Form : public QWidget {
public:
    Form() { resize(400, 300); }
    // Shows the window and gives `focus` the keyboard.
    void showAndFocus(QWidget* focus = nullptr) {
        show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(this);
        QApplication::setActiveWindow(this); // focus changes need an active window
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        if (focus)
            focus->setFocus();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

// The pointer comes over the widget (a popup then lets its own buttons have the mouse).
inline void pointerEnters(QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
}

inline QImage pixels(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The first x in row y (within [x0, x1)) whose pixel is dark; -1 for none.
inline int firstDark(const QImage& image, int y, int x0, int x1, int level = 128) {
    for (int x = x0; x < x1 && x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < level)
            return x;
    return -1;
}

// The text of the hint in view (why a key was refused, say); empty when none is.
inline QString shownHint() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* hint = qobject_cast<classlib::THintWindow*>(w); hint && hint->isVisible())
            return QString::fromStdU16String(hint->Caption());
    return QString();
}

} // namespace grid_testing
