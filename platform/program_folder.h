#pragma once
// The program folder: "Language", "DefaultConfig", "FirmwareUpdates" and "MyConfig", and the
// logs. A program run from its build tree keeps all of them beside its executable. An installed
// program (its executable in <prefix>/bin, its shipped files in <prefix>/share/kanterix) cannot
// write there: it reads the shipped files from the install location and writes into a folder of
// the user's, $XDG_DATA_HOME/kanterix (default ~/.local/share/kanterix), where a user's copy of a
// shipped file wins over the shipped one. Kanterix and Lexmill share both folders: Lexmill
// edits Kanterix's language files.
#include <string>

namespace platform {

// Where the programs write (and find what they wrote), with a trailing '/'.
std::string programFolder();

// Where the shipped files are, with a trailing '/': the executable's folder, or the install
// location of an installed program.
std::string shippedFolder();

// The path of a file of the program folder ("Language/Main.lng"): the user's copy when there is
// one, else the shipped file (which may not exist either).
std::string programFile(const std::string& relativePath);

// The path at which to write a file that may have been opened from the shipped folder: a path
// inside the shipped folder of an installed program becomes the same path in the user's folder
// (its folders made); any other path stays.
std::string writablePathOf(const std::string& path);

// True when `path` lies in the installation of an installed program: below its install prefix
// (<prefix>/bin, <prefix>/share...), symbolic links followed. An installed program writes
// nothing there, whoever runs it (root could): the package manager owns it, and a file left
// there outlives the package. False for a program run from its build tree.
bool insideInstallation(const std::string& path);

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share (no trailing '/').
std::string userDataHome();

// The user's home folder: $HOME when it is an absolute path, else the account's.
std::string homeFolder();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config (no trailing '/').
std::string userConfigHome();

// Run first in a program's main, before anything asks for a folder: one home for everything the
// program and its libraries (Qt) write. HOME unset, empty or relative becomes the account's home
// from the password database (Qt would take the root of the file system); relative XDG base
// folders are dropped. Root with the home or base folders of another user (sudo -E) takes its
// own: files made there would be root's, and the user could no longer change them.
void settleHomeFolders();

// Makes a folder and the folders above it that are missing, as "mkdir -p" does, but nothing in
// a home folder that is not there (HOME naming a folder that was removed, or never made): a
// program run so writes nothing rather than a home of its own making, which root could make
// anywhere. False (errno set) when the folder is not there afterwards.
bool makeFolders(const std::string& path);

// Whether the path lies in a home folder that is not there (the home itself included).
bool insideMissingHome(const std::string& path);

// Tests point the programs at a folder of their own (shipped and written files together); an
// empty path restores the normal folders.
void setProgramFolder(const std::string& folder);
// Tests run the rule of an installed program on an executable of their choice; an empty path
// restores the running executable.
void setExecutableForTesting(const std::string& executable);

} // namespace platform
