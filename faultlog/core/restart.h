#pragma once
// Ending the program after an exception: at once, or by starting it again first. A new start
// runs the same program with the same arguments in the folder the program started in.
#include <string>
#include <vector>

namespace faultlog {

struct TRestartCommand {
    std::string Program;                // the running executable
    std::vector<std::string> Arguments; // the program's name first
    std::string Folder;                 // where it started
};

// Notes the working folder; done at start, again by the installation.
void NoteStartFolder();
std::string StartFolder();

// The command that starts the program again; with `removeVshost` every ".vshost" leaves the
// program's name.
TRestartCommand RestartCommand(bool removeVshost);
// Starts the command as a new process; false when it could not be started.
bool StartProgram(const TRestartCommand& command);
// Starts the program again when asked, then ends this process with exit code 1 without running
// its clean-up (the library's shared files are removed first).
[[noreturn]] void RestartOrTerminate(bool restart, bool removeVshost = false);

} // namespace faultlog
