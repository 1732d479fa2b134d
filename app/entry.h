#pragma once
// The program's start: creates its windows in their order and takes them down again.
namespace app {

// MainForm, AboutBox, Form2, Form1, the two report forms and the zone dialog, in this order.
void CreateApplicationForms();
// Frees them in the reverse order.
void DestroyApplicationForms();

} // namespace app
