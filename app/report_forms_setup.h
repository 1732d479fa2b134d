#pragma once
// Kanterix's configuration reports: the hooks that create the two report forms and the HX2
// editor's report command.
namespace app {

// Registers the report classes and the engine's windows (preview, print dialogs), sets the hooks
// createReportHX2 and createReportHX3, and binds the HX2 editor's PrintReport to the report fill.
// Call after editors::RegisterAll.
void InstallReportForms();

} // namespace app
