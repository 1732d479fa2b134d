#pragma once
// The files a program hands to its reporter process (facts, options for the leak report) pass
// through the shared temporary folder, where anyone may have planted a name first. They live in
// a folder of their own (mode 0700, a random name) and are always created new, never through a
// link; the reader takes only a regular file of its own user that nobody else may write.
#include <QString>
#include <cstddef>
#include <string>

namespace faultlog {

// Makes "<parent><prefix><16 random hex digits>/" (`parent` ends with "/", `prefix` starts
// with "mishap-") with mode 0700 and writes its path, with the trailing "/", to `out`, with its
// mark (SweepLeftFolders) held until the folder is removed through this library. False when no
// folder could be made. Async-signal-safe.
bool MakePrivateFolder(const char* parent, char* out, size_t size, const char* prefix = "mishap-");
// The folder of the files a process hands to its reporter (facts, options):
// "<parent>mishap-<process id>-<16 random hex digits>/", made as MakePrivateFolder makes it.
// Async-signal-safe.
bool MakeProcessFolder(const char* parent, char* out, size_t size);
// The same in the temporary folder; empty when none could be made.
std::string NewPrivateFolder();
// The folder of one send's files (its copies of the log, the screenshot, the archive):
// "mishap-send-<process id>-<random>/" in the temporary folder, empty when none could be made
// (the system's reason in `error` when given).
std::string NewSendFolder(int* error = nullptr);
// Removes the folders of this process's sends still under way: the program ends now, and cuts
// them off. Async-signal-safe.
void RemoveLiveSendFolders();
// Removes the folders of both kinds that processes of this user left in the temporary folder
// when they were killed or crashed: those whose maker no longer lives, told by a lock on a mark
// in the folder that its maker holds while it lives (never by the process number in its name).
// A folder the library did not make (no mark bound to its name), another user's folders, links
// and folders others may enter are left alone. Every report and every send sweeps.
void SweepLeftFolders();
// Removes a private folder of this user (mode 0700 or stricter) with the files in it; links
// in it are removed, never followed. Anything else (another user's folder, one that others may
// enter, a link to a folder) is left as it is.
void RemovePrivateFolder(const std::string& folder);
// Writes the bytes to a new private file (see CreatePrivateFile); false, and no file left,
// when it cannot, with the system's reason in `error` when given.
bool WritePrivateFile(const std::string& path, const void* data, size_t size, int* error = nullptr);

// Creates a new file for writing, mode 0600: never an existing file, never through a link.
// -1 when it cannot. Async-signal-safe.
int CreatePrivateFile(const char* path);
// Removes the file, then its folder when that is a private folder left empty.
// Async-signal-safe.
void RemovePrivateFile(const char* path);

// Opens a file for reading when it is a regular file owned by this user that no one else may
// write; else -1, and `why` (when given) says what is wrong with it, for the user.
int OpenOwnFile(const std::string& path, QString* why = nullptr);

} // namespace faultlog
