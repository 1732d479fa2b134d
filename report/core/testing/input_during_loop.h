#pragma once
// What a user does while a command waits in a nested event loop, given the first time the loop
// delivers events: the window is asked to close (as its close button asks), and the command is
// given again (a click on its button, pressed and released as the window system delivers it, or
// the call a second click of it would make).
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace report::testing {

// Pressed and released on the middle of `w`, as the window system delivers a click.
void ClickAsUser(QWidget* w);

class TInputDuringLoop {
public:
    TInputDuringLoop(QWidget* window, QWidget* button);
    TInputDuringLoop(QWidget* window, std::function<void()> again);
    // The loop ran and the input was given in it.
    bool Delivered() const { return delivered_; }

private:
    QObject context_;
    bool delivered_ = false;
};

} // namespace report::testing
