#pragma once
// Work put off until a program's first window is on the screen.
#include <functional>

class QWidget;

namespace platform::widgets {

// Runs `fn` once from the event loop after `window` was first exposed (shown on the screen):
// for work that start-up has no use for. Nothing runs when the window goes before that.
void AfterFirstExpose(QWidget* window, std::function<void()> fn);

} // namespace platform::widgets
