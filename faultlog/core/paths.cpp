/*
 * Expands %name% variables in texts and finds places where the library can read or write its
 * files. A name is looked up in the variables of the current handling first, then in the
 * environment, then among Linux counterparts of Windows names. Paths go through the same
 * expansion: WritablePath tries the expanded path and, when it cannot be used, moves the file name
 * into the per-user log folder. The settings functions build on that, so they work on whichever
 * place was found. The handling variables are the shared state: one set for the process under a
 * lock, and one per thread that goes before it.
 */
#include "faultlog/core/paths.h"

#include "faultlog/core/text_helpers.h"
#include "platform/file_writer.h"
#include "platform/ini_file.h"
#include "platform/process_info.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace faultlog {
namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An empty HOME counts as unset; the user database comes next and the root last, so the result is
// never empty unless the database entry is.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// The error-code form is used so that a working folder that has been removed gives an empty string
// instead of an exception.
std::string currentFolder() {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

// Linux values of the Windows variables the library's texts may name.
std::string windowsVariable(const std::string& name) {
    // Names are compared in lower case, so the caller must lower them first. An empty result means
    // "not known here" and lets VariableValue go on.
    if (name == "appdata" || name == "localappdata")
        return PerUserDataFolder();
    // Without its slash, so that "%temp%/a" does not get two.
    if (name == "temp" || name == "tmp")
        return ExcludeTrailingSlash(TempFolder());
    if (name == "username")
        return UserName();
    if (name == "computername")
        return ComputerName();
    if (name == "userprofile" || name == "homepath")
        return homeFolder();
    if (name == "userdomain") {
        // The zeroed buffer and the byte held back keep the name terminated even when it is cut.
        // Linux reports "(none)" when no domain is set, and the computer name stands in for it.
        char domain[256] = {};
        if (getdomainname(domain, sizeof domain - 1) == 0 && *domain &&
            std::string(domain) != "(none)")
            return domain;
        return ComputerName();
    }
    if (name == "allusersprofile")
        return "/etc/xdg";
    if (name == "programfiles")
        return "/opt";
    if (name == "systemroot" || name == "windir")
        return "/";
    // Drive letters have no counterpart: paths begin at the root.
    return {};
}

bool isVariableChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Guards the pointer in the shared slot only; the sets are const and are read without it.
std::mutex handlingVariablesLock;
// Never destroyed: a report may be made while the program's static objects go.
std::shared_ptr<const THandlingVariables>& handlingVariablesSlot() {
    // The pointer is built in raw static storage, so no destructor is registered for it at exit.
    // The static `slot` makes the first call build it exactly once, even with several threads.
    alignas(std::shared_ptr<const THandlingVariables>) static unsigned char
        storage[sizeof(std::shared_ptr<const THandlingVariables>)];
    static auto* const slot = new (storage) std::shared_ptr<const THandlingVariables>;
    return *slot;
}
// Set only through THandlingVariablesOnThread. Each thread sees its own, so no lock is needed.
thread_local std::shared_ptr<const THandlingVariables> threadHandlingVariables;

// Expects a lowered name; the first match wins. A set on the thread hides the shared one
// completely, even for names it lacks.
bool handlingVariableValue(const std::string& lowered, std::string& value) {
    std::shared_ptr<const THandlingVariables> variables = threadHandlingVariables;
    if (!variables) {
        // Only the pointer is copied under the lock. The copy keeps the set alive during the
        // search if another thread replaces it meanwhile.
        std::lock_guard lock(handlingVariablesLock);
        variables = handlingVariablesSlot();
    }
    if (!variables)
        return false;
    for (const auto& [name, text] : *variables)
        if (lower(name) == lowered) {
            value = text;
            return true;
        }
    return false;
}
} // namespace

// `old` is declared outside the locked block, so a set that is let go here is destroyed after the
// lock is released. A null pointer removes the shared set.
void SetHandlingVariables(std::shared_ptr<const THandlingVariables> variables) {
    std::shared_ptr<const THandlingVariables> old;
    {
        std::lock_guard lock(handlingVariablesLock);
        old = std::exchange(handlingVariablesSlot(), std::move(variables));
    }
}

// Keeps the thread's former set and puts it back on destruction, so uses can nest. The object must
// end on the thread that made it, in reverse order of creation. A null set makes the thread use
// the shared one.
THandlingVariablesOnThread::THandlingVariablesOnThread(
    std::shared_ptr<const THandlingVariables> variables)
    : previous_(std::exchange(threadHandlingVariables, std::move(variables))) {}

THandlingVariablesOnThread::~THandlingVariablesOnThread() {
    threadHandlingVariables = std::move(previous_);
}

// The first source that knows the name decides, even with an empty value from the handling
// variables or the environment. The environment is asked with the name as written, the other
// sources ignore case. An unknown name gives an empty string.
std::string VariableValue(std::string_view name) {
    if (name.empty())
        return {};
    const std::string n(name);
    if (std::string value; handlingVariableValue(lower(n), value))
        return value;
    if (const char* v = std::getenv(n.c_str()))
        return v;
    const std::string l = lower(name);
    if (std::string v = windowsVariable(l); !v.empty())
        return v;
    const QLocale locale = QLocale::system();
    if (l == "date")
        return platform::toAnsi(locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    if (l == "time")
        return platform::toAnsi(locale.toString(QTime::currentTime(), QLocale::ShortFormat));
    if (l == "cd")
        return currentFolder();
    return {};
}

// One pass from left to right; inserted values are not expanded again. "%nosuch%/a" becomes "/a"
// if nothing defines the name, while "100% done" stays as it is.
std::string ExpandVariables(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && isVariableChar(text[j]))
            ++j;
        if (j < text.size() && text[j] == '%' && j > i + 1) {
            out += VariableValue(text.substr(i + 1, j - i - 1));
            i = j + 1;
        } else {
            // Only this one sign is copied, and the scan goes on right behind it, so the second
            // sign of "%%temp%" can still open a variable: the result is "%" and the temporary
            // folder.
            out += '%';
            ++i;
        }
    }
    return out;
}

// "app.vshost.exe" becomes "app.exe".
std::string RemoveVshost(std::string_view fileName) {
    return ReplaceAll(fileName, ".vshost", "");
}

std::string PerUserDataFolder() {
    return platform::userDataHome();
}

std::string MishapLogFolder() {
    return PerUserDataFolder() + "/MishapLog";
}

std::string TempFolder() {
    return IncludeTrailingSlash(QDir::tempPath().toStdString());
}

std::string ComputerName() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return {};
    return host;
}

// The effective user's database entry goes before USER, which the environment can set to anything.
std::string UserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return pw->pw_name;
    if (const char* user = std::getenv("USER"))
        return user;
    return {};
}

// The deleted mark is taken off first, as it would otherwise end up in the name or the extension.
std::string ProgramName() {
    return ChangeFileExt(ExtractFileName(platform::withoutDeletedMark(platform::executablePath())),
                         "");
}

// An empty path becomes "/", the root, not the current folder.
std::string IncludeTrailingSlash(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

// A lone "/" is kept; "/tmp//" becomes "/tmp".
std::string ExcludeTrailingSlash(std::string_view path) {
    std::string out(path);
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string ExtractFileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The slash stays on the result, so a name can be appended directly; a bare file name gives an
// empty string.
std::string ExtractFilePath(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// Looks only at the last part of the path, so dots in folder names do not count. "a.tar.gz" gives
// ".gz", and ".profile" has no extension.
std::string ExtractFileExt(std::string_view path) {
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// The extension is always the tail of the path, so cutting by its length is enough. Without one,
// the new extension is simply appended.
std::string ChangeFileExt(std::string_view path, std::string_view extension) {
    const std::string ext = ExtractFileExt(path);
    std::string out(path.substr(0, path.size() - ext.size()));
    out += extension;
    return out;
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Paths shorter than three characters, such as "/" or an empty one, are reported as done without a
// look at the disk. An existing folder is accepted even inside the installation; only making a new
// one there is refused.
bool ForceFolders(std::string_view path) {
    const std::string p = ExcludeTrailingSlash(ExpandVariables(path));
    if (p.size() < 3 || FolderExists(p))
        return true;
    if (platform::insideInstallation(p))
        return false;
    platform::makeFolders(p);
    return FolderExists(p);
}

bool CanWrite(const std::string& fileName) {
    return WriteError(fileName) == 0;
}

// Gives 0 when the file can be written, else an errno value. An existing file is opened for
// reading and writing but never created or cut, so asking does not change it.
int WriteError(const std::string& fileName) {
    if (fileName.empty())
        return ENOENT;
    // An installed program's folders are the package's, even for a user who may write there.
    if (platform::insideInstallation(fileName))
        return EACCES;
    int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    // Only a missing file leads on to the question about its folder; any other error is the
    // answer.
    if (errno != ENOENT)
        return errno;
    // Whether the folder takes a new file, asked without making one at the file's name: a probe
    // killed there would leave an empty log, and one that removed its name afterwards could take
    // a log another program put there meanwhile.
    return platform::newFileRefusal(ExtractFilePath(fileName));
}

bool CanRead(const std::string& fileName) {
    if (fileName.empty())
        return false;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// With `readOnly` the file must exist and open in one of the two places; otherwise a place that
// would take a new file is enough. An empty result means that neither place works. The per-user
// folder is made only once the first place has failed.
std::string WritablePath(std::string_view path, bool programFolder, bool readOnly) {
    const std::string p = ExpandVariables(path);
    auto usable = [readOnly](const std::string& f) { return readOnly ? CanRead(f) : CanWrite(f); };
    if (usable(p))
        return p;
    std::string folder = MishapLogFolder();
    if (programFolder)
        folder += "/" + ProgramName();
    const std::string name = ExtractFileName(p);
    if (name.empty() || !ForceFolders(folder))
        return {};
    const std::string moved = folder + "/" + name;
    return usable(moved) ? moved : std::string();
}

namespace {
// A bare file name belongs in the log folder. The folder is made first, because WritablePath would
// otherwise refuse a new file in a folder that does not exist.
std::string settingsPath(const std::string& fileName) {
    const std::string full =
        fileName.find('/') == std::string::npos ? MishapLogFolder() + "/" + fileName : fileName;
    ForceFolders(ExtractFilePath(full));
    return WritablePath(full, false, false);
}
} // namespace

// Goes through the same writable path as SettingsWrite, so both look at the same file. Without
// such a path the default comes back; a value that was read is cut to 2047 bytes.
std::string SettingsRead(const std::string& fileName, const std::string& section,
                         const std::string& key, const std::string& defaultValue) {
    const std::string path = settingsPath(fileName);
    if (path.empty())
        return defaultValue;
    std::string value = platform::TIniFile(path).ReadString(section, key, defaultValue);
    if (value.size() > 2047)
        value.resize(2047);
    return value;
}

bool SettingsWrite(const std::string& fileName, const std::string& section, const std::string& key,
                   const std::string& value) {
    const std::string path = settingsPath(fileName);
    if (path.empty())
        return false;
    try {
        platform::TIniFile(path).WriteString(section, key, value);
        return true;
    } catch (const platform::EIniFileException&) {
        return false;
    }
}

} // namespace faultlog
