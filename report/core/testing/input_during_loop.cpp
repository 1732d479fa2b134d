/*
 * Plays a user's input into a nested event loop: a zero timer set by the constructor fires once
 * events are processed, closes the window and then repeats the command.
 */
#include "report/core/testing/input_during_loop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

namespace report::testing {

void ClickAsUser(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, w->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &click);
    }
}

TInputDuringLoop::TInputDuringLoop(QWidget* window, QWidget* button)
    : TInputDuringLoop(window, [target = QPointer<QWidget>(button)] {
          if (target)
              ClickAsUser(target);
      }) {}

TInputDuringLoop::TInputDuringLoop(QWidget* window, std::function<void()> again) {
    // With context_ as receiver, the timer call is dropped if this object dies first, so the
    // captured this is not used afterwards. The delivered flag is set first because closing or
    // repeating may itself run long or nest.
    QTimer::singleShot(0, &context_, [this, target = QPointer<QWidget>(window), again] {
        delivered_ = true;
        if (target)
            target->close();
        if (again)
            again();
    });
}

} // namespace report::testing
