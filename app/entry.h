#pragma once
// The program's start: creates its windows in their order and takes them down again.
#include <functional>

class QWidget;

namespace app {

// The start-up of the component libraries Kanterix carries, which their units cannot run by
// themselves from a static library: the grid foundation (themes, the scheme notification list)
// and the serial setup dialog as the port component's setup. Once, before the windows are made.
void StartComponentLibraries();

// MainForm, AboutBox, Form2, Form1, the two report forms and the zone dialog, in this order.
void CreateApplicationForms();
// Frees them in the reverse order.
void DestroyApplicationForms();

// Runs `fn` once from the event loop after `window` was first exposed (shown on the screen):
// for work that start-up has no use for. Nothing runs when the window goes before that.
void AfterFirstExpose(QWidget* window, std::function<void()> fn);

} // namespace app
