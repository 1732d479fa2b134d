#pragma once
// Variables, folders and files of the library. Paths use "/". The variables that texts name are
// those of the process environment; the Windows names the library's texts use (AppData, Temp,
// UserName, ComputerName...) stand for their Linux counterparts when the environment lacks them.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace faultlog {

// The handling's variables ("_BugReport", "_ExceptMsg"...: the texts of the exception in hand,
// which option texts name). They are the library's own and never go into the process's
// environment: one holds the whole report, which would pass the kernel's bound on what a child
// starts with, and setting the environment while other threads read it is no safe change.
using THandlingVariables = std::vector<std::pair<std::string, std::string>>;
// Those in force on every thread while a handling runs; null: none.
void SetHandlingVariables(std::shared_ptr<const THandlingVariables> variables);
// Those of a report that a thread of its own sends, in force on that thread while it lives.
class THandlingVariablesOnThread {
public:
    explicit THandlingVariablesOnThread(std::shared_ptr<const THandlingVariables> variables);
    ~THandlingVariablesOnThread();
    THandlingVariablesOnThread(const THandlingVariablesOnThread&) = delete;
    THandlingVariablesOnThread& operator=(const THandlingVariablesOnThread&) = delete;

private:
    std::shared_ptr<const THandlingVariables> previous_;
};

// The handling's variable (any case) while one is in force; else the environment variable; else
// the Linux value of a Windows name; else "date", "time" and "cd" (any case) give today's date,
// the time and the current folder in the locale's short forms. Empty when unknown.
std::string VariableValue(std::string_view name);
// Every "%" followed by letters, digits or "_" up to a closing "%" becomes the variable's value;
// a "%" without a closing one stays.
std::string ExpandVariables(std::string_view text);
// The name with every ".vshost" removed.
std::string RemoveVshost(std::string_view fileName);

// The user's data folder (platform::userDataHome), and the library's folder below it.
std::string PerUserDataFolder();
std::string MishapLogFolder();
// The temporary folder ($TMPDIR or the system's) with a trailing "/".
std::string TempFolder();
std::string ComputerName();
std::string UserName();
// The running program's file name without folder and extension.
std::string ProgramName();

std::string IncludeTrailingSlash(std::string_view path);
std::string ExcludeTrailingSlash(std::string_view path);
std::string ExtractFileName(std::string_view path);
// The folder part with its trailing "/"; empty when the path has none.
std::string ExtractFilePath(std::string_view path);
// The extension with its dot, of the file part only; empty when there is none.
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view extension);

bool FolderExists(const std::string& path);
// Creates the folder and its parents after expanding variables; paths shorter than 3
// characters count as done. Nothing is made inside an installed program's installation.
bool ForceFolders(std::string_view path);
// The file can be opened for reading and writing (a missing file is created and removed again),
// and it does not lie inside an installed program's installation (platform::insideInstallation).
bool CanWrite(const std::string& fileName);
// Why the file cannot be written (errno), or 0 when it can: as CanWrite decides.
int WriteError(const std::string& fileName);
bool CanRead(const std::string& fileName);
// The path (variables expanded) when the file can be used; else the same file name in the
// library's folder (below it, in a folder named after the program when asked); empty when
// neither can be used.
std::string WritablePath(std::string_view path, bool programFolder, bool readOnly);

// Settings files: a name without a folder lives in the library's folder; the file must pass the
// writable-path test. Values are at most 2047 characters.
std::string SettingsRead(const std::string& fileName, const std::string& section,
                         const std::string& key, const std::string& defaultValue);
// False when the file cannot be written.
bool SettingsWrite(const std::string& fileName, const std::string& section, const std::string& key,
                   const std::string& value);

} // namespace faultlog
