#pragma once
// The program's start: creates its windows in their order and takes them down again.

namespace app {

// The start-up of the component libraries Kanterix carries, which their units cannot run by
// themselves from a static library: the grid foundation (themes, the scheme notification list)
// and the serial setup dialog as the port component's setup. Once, before the windows are made.
void StartComponentLibraries();

// MainForm, AboutBox, Form2, Form1, the two report forms and the zone dialog, in this order.
void CreateApplicationForms();
// Frees them in the reverse order.
void DestroyApplicationForms();

} // namespace app
