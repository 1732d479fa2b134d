#pragma once
// The start of a program that carries the library (program_start.cpp): it wraps the program's
// main, and answers as the reporter of another process when started with a facts file.
namespace faultlog {

// Puts the reporter's dialogs on the screen when it has one. Qt's dialogs unless a test program
// installs its own handler here, from a static object (the reporter never runs main).
using TReporterDialogs = void (*)();
void SetReporterDialogs(TReporterDialogs install);

} // namespace faultlog
