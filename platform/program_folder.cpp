#include "platform/program_folder.h"

#include <filesystem>
#include <mutex>

namespace platform {
namespace {
std::mutex folderLock;
std::string overrideFolder;

std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}
} // namespace

std::string programFolder() {
    {
        std::lock_guard lock(folderLock);
        if (!overrideFolder.empty())
            return overrideFolder;
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return withSlash(std::filesystem::current_path().string());
    return withSlash(exe.parent_path().string());
}

void setProgramFolder(const std::string& folder) {
    std::lock_guard lock(folderLock);
    overrideFolder = folder.empty() ? std::string() : withSlash(folder);
}

} // namespace platform
