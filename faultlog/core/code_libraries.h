#pragma once
// The libraries that read code and its debug data (the DWARF and ELF readers, the disassembler)
// are opened at their first use. A report is made while the program's other threads may be held,
// one of them perhaps inside the loader: so they are opened ahead, when the library becomes
// active, on the thread that activates it.
namespace faultlog {

// Opens them (once; later calls return at once). A library that cannot be opened is named on
// the error output; its first call ends the program.
void OpenCodeLibraries();

} // namespace faultlog
