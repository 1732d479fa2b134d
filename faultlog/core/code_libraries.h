#pragma once
// The libraries that read code and its debug data (the DWARF and ELF readers, the disassembler)
// are opened at their first use. A report is made while the program's other threads may be held,
// one of them perhaps inside the loader: so a report opens them before it holds any thread, and a
// program with a window opens them once its window is on the screen (opening the first two costs
// some milliseconds, which its start has no use for).
namespace faultlog {

// Opens them (once; later calls return at once). A library that cannot be opened is named on
// the error output; its first call ends the program.
void OpenCodeLibraries();
// Opens them once the program's first window is on the screen (at once when it has one already);
// a program without windows opens them at its first report.
void OpenCodeLibrariesOnceAWindowShows();

} // namespace faultlog
