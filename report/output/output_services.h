#pragma once
// Registers the engine's windows of this library with the run engine: the progress form, the
// print dialog, the standard preview and the XML document viewer in place of the engine's stand-ins.
namespace report {

void RegisterBkOutputServices();

} // namespace report
