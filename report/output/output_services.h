#pragma once
// Registers the engine's windows of this library with the run engine: the progress form, the
// print dialog and the standard preview in place of the engine's stand-ins.
namespace report {

void RegisterBkOutputServices();

} // namespace report
