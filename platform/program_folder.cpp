#include "platform/program_folder.h"

#include "platform/process_info.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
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
    const fs::path bin = fs::path(exe).parent_path();
    // Installed: <prefix>/bin/<program> with <prefix>/share/kanterix beside.
    if (bin.filename() == "bin") {
        const fs::path data = bin.parent_path() / "share" / kDataName;
        std::error_code ec;
        if (fs::is_directory(data, ec))
            return {withSlash(data.lexically_normal().string()), userDataFolder(), true,
                    bin.parent_path()};
    }
    const std::string own = withSlash(bin.string());
    return {own, own, false, {}};
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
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
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    std::string data;
    if (const char* value = std::getenv("XDG_DATA_HOME"); value && *value == '/')
        data = value;
    else
        data = withSlash(homeFolder()) + ".local/share";
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    return data;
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
