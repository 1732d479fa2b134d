#include "platform/program_folder.h"

#include "platform/process_info.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
namespace fs = std::filesystem;

// The name of the folder of shipped files below <prefix>/share, and of the user's below
// $XDG_DATA_HOME.
constexpr const char* kDataName = "kanterix";

std::mutex folderLock;
std::string overrideFolder;
std::string testExecutable;

std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string userDataFolder() {
    return userDataHome() + "/" + kDataName + "/";
}

struct Folders {
    std::string shipped;
    std::string written;
    bool installed = false;
    fs::path prefix; // of an installed program
};

Folders folders() {
    std::string exe;
    {
        std::lock_guard lock(folderLock);
        if (!overrideFolder.empty())
            return {overrideFolder, overrideFolder, false, {}};
        exe = testExecutable;
    }
    if (exe.empty())
        exe = executablePath();
    if (exe.empty()) {
        std::error_code ec;
        const std::string cwd = withSlash(fs::current_path(ec).string());
        return {cwd, cwd, false, {}};
    }
    // A program whose file was removed while it runs (its package removed) was installed where
    // it stood: it writes into the user's folder, nothing where the package was. One replaced
    // (upgraded) is where its path says.
    const std::string started = withoutDeletedMark(exe);
    std::error_code ec;
    const bool removed = started != exe && !fs::exists(started, ec);
    const fs::path bin = fs::path(started).parent_path();
    // Installed: <prefix>/bin/<program> with <prefix>/share/kanterix beside.
    if (bin.filename() == "bin") {
        const fs::path data = bin.parent_path() / "share" / kDataName;
        if (fs::is_directory(data, ec) || removed)
            return {withSlash(data.lexically_normal().string()), userDataFolder(), true,
                    bin.parent_path()};
    }
    const std::string own = withSlash(bin.string());
    return {own, own, false, {}};
}

// The home the password database gives the account; empty when it names none.
std::string accountHome() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
        return pw->pw_dir;
    return {};
}

// A base folder of the user's: the variable when it names an absolute path (a relative one is
// invalid and ignored, as the base-directory rules say), else its place below the home; no
// trailing '/'.
std::string baseFolder(const char* variable, const char* belowHome) {
    std::string folder;
    if (const char* value = std::getenv(variable); value && *value == '/')
        folder = value;
    else
        folder = withSlash(homeFolder()) + belowHome;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    const std::string account = accountHome();
    return account.empty() ? "/" : account;
}

std::string userConfigHome() {
    return baseFolder("XDG_CONFIG_HOME", ".config");
}

void settleHomeFolders() {
    const bool root = ::geteuid() == 0;
    // The owner of a folder, or of the nearest folder above it that is there.
    const auto ownerOf = [](const std::string& path) -> std::optional<uid_t> {
        for (fs::path at = fs::path(path).lexically_normal();; at = at.parent_path()) {
            struct stat st {};
            if (::stat(at.c_str(), &st) == 0)
                return st.st_uid;
            if (at == at.parent_path())
                return std::nullopt;
        }
    };
    const auto someoneElses = [&](const char* value) {
        const std::optional<uid_t> owner = ownerOf(value);
        return root && owner && *owner != 0;
    };
    const char* home = std::getenv("HOME");
    if (!home || *home != '/' || someoneElses(home)) {
        const std::string account = accountHome();
        if (!account.empty())
            ::setenv("HOME", account.c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        if (value && (*value != '/' || someoneElses(value)))
            ::unsetenv(name);
    }
}

bool makeFolders(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::error_code ec;
    const fs::path wanted = fs::absolute(path, ec).lexically_normal();
    if (fs::is_directory(wanted, ec))
        return true;
    if (insideMissingHome(wanted.string())) {
        errno = ENOENT;
        return false;
    }
    fs::create_directories(wanted, ec);
    if (ec) {
        errno = ec.value();
        return false;
    }
    return true;
}

bool insideMissingHome(const std::string& path) {
    std::error_code ec;
    const fs::path home = fs::path(homeFolder()).lexically_normal();
    if (home == home.root_path() || fs::is_directory(home, ec))
        return false;
    const fs::path wanted = fs::absolute(path, ec).lexically_normal();
    const auto [end, at] = std::mismatch(home.begin(), home.end(), wanted.begin(), wanted.end());
    // A trailing separator of the home counts for none.
    return end == home.end() || (std::next(end) == home.end() && end->empty());
}

std::string userDataHome() {
    return baseFolder("XDG_DATA_HOME", ".local/share");
}

std::string programFolder() {
    return folders().written;
}

std::string shippedFolder() {
    return folders().shipped;
}

std::string programFile(const std::string& relativePath) {
    const Folders f = folders();
    if (f.installed) {
        std::error_code ec;
        const std::string own = f.written + relativePath;
        if (fs::exists(own, ec))
            return own;
    }
    return f.shipped + relativePath;
}

std::string writablePathOf(const std::string& path) {
    const Folders f = folders();
    if (!f.installed)
        return path;
    const std::string normal = fs::path(path).lexically_normal().string();
    if (!startsWith(normal, f.shipped))
        return path;
    const std::string moved = f.written + normal.substr(f.shipped.size());
    makeFolders(fs::path(moved).parent_path().string());
    return moved;
}

bool insideInstallation(const std::string& path) {
    const Folders f = folders();
    if (!f.installed || path.empty())
        return false;
    std::error_code ec;
    const fs::path prefix = fs::weakly_canonical(f.prefix, ec);
    if (ec)
        return false;
    const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        return true; // a path that cannot be resolved is not written
    // Installed under the root itself, only the folders an install fills are the program's.
    std::vector<fs::path> owned{prefix};
    if (prefix == prefix.root_path())
        owned = {prefix / "bin", prefix / "lib", prefix / "share"};
    for (const fs::path& folder : owned) {
        const auto [end, at] =
            std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
        if (end == folder.end())
            return true;
    }
    return false;
}

void setProgramFolder(const std::string& folder) {
    std::lock_guard lock(folderLock);
    overrideFolder = folder.empty() ? std::string() : withSlash(folder);
}

void setExecutableForTesting(const std::string& executable) {
    std::lock_guard lock(folderLock);
    testExecutable = executable;
}

} // namespace platform
