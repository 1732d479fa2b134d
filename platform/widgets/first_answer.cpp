/*
 * Swallows the user input that still arrives for a dialog after it has finished, until it is shown
 * again. A filter object owned by the dialog stays on the dialog to see its Show event, and sits
 * on the whole application only between the finished signal and that event. Even then, events
 * other than the listed key, mouse, wheel and touch ones pass.
 */
#include "platform/widgets/first_answer.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>

namespace platform::widgets {

namespace {

bool userInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Watches the application's input once the dialog has answered, until it shows again.
class FirstAnswer : public QObject {
public:
    explicit FirstAnswer(QDialog& dialog) : QObject(&dialog), dialog_(dialog) {
        dialog.installEventFilter(this);
        connect(&dialog, &QDialog::finished, this, [this] {
            if (!watching_) {
                watching_ = true;
                qApp->installEventFilter(this);
            }
        });
    }
    ~FirstAnswer() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (target == &dialog_ && event->type() == QEvent::Show && watching_) {
            watching_ = false;
            qApp->removeEventFilter(this);
            return false;
        }
        if (!watching_ || !userInput(event->type()))
            return false;
        // isAncestorOf stops at the window's edge, so another window the dialog owns, such as a
        // message box, keeps its input.
        if (auto* widget = qobject_cast<QWidget*>(target))
            return widget == &dialog_ || dialog_.isAncestorOf(widget);
        return target == dialog_.windowHandle();
    }

private:
    QDialog& dialog_;
    bool watching_ = false;
};

} // namespace

void KeepFirstAnswer(QDialog& dialog) {
    new FirstAnswer(dialog);
}

} // namespace platform::widgets
