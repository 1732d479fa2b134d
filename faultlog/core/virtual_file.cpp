/*
 * Shares a module's options through a named shared memory block, and gives that block its name
 * back after a fault. A store serializes the options behind a flag byte, closes the block kept
 * before and keeps the new one open in a single static holder guarded by keptLock; a load opens
 * the block by name, copies it out and parses the copy. The kept block's name, address and size
 * are also noted outside the lock for RepublishSharedOptions. The two setters at the end report
 * changes of the one watched options object to a callback.
 */
#include "faultlog/core/virtual_file.h"

#include "faultlog/core/version.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace faultlog {
namespace {
std::mutex keptLock;
std::atomic<const TMishapModuleOptionsEx*> watchedOptions{nullptr};
std::atomic<void (*)()> watchChanged{nullptr};
// Closed at the latest when the process ends normally.
TVirtualFile& keptFile() {
    static TVirtualFile file;
    return file;
}

uint32_t readSize(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void writeSize(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// The kept file's name and block, for a fault's handler that gives it its name again.
char keptObject[64];
std::atomic<const uint8_t*> keptBlock{nullptr};
std::atomic<size_t> keptBlockSize{0};

// The address is cleared first and set last, so a reader that finds it non-null also finds the
// name and size that belong to it. A name that does not fit with its slash and terminator leaves
// the address null, and nothing can be republished. The noted range starts 4 bytes before Data to
// include the size field.
void noteKept(const TVirtualFile& file) {
    keptBlock = nullptr;
    if (!file)
        return;
    const std::string object = "/" + file.Memory.Name();
    if (object.size() >= sizeof keptObject)
        return;
    std::memcpy(keptObject, object.c_str(), object.size() + 1);
    keptBlockSize = file.DataSize + 4;
    keptBlock = file.Data - 4;
}

} // namespace

// Process 4660 with module handle 0x400000 gives 000012340000000000400000. The 24 digits and the
// terminator fit the 32-byte buffer.
std::string VirtualFileName(uintptr_t moduleHandle, pid_t processId) {
    char name[32];
    std::snprintf(name, sizeof name, "%08X%016llX", static_cast<unsigned>(processId),
                  static_cast<unsigned long long>(moduleHandle));
    return name;
}

TVirtualFile CreateVirtualFile(uintptr_t moduleHandle, size_t dataSize, pid_t processId) {
    return OpenVirtualFileNamed(VirtualFileName(moduleHandle, processId ? processId : getpid()),
                                dataSize);
}

TVirtualFile OpenVirtualFileNamed(const std::string& name, size_t dataSize) {
    TVirtualFile file;
    // The size field has 32 bits and counts itself, so larger data cannot be described and gives
    // an empty result.
    if (dataSize > UINT32_MAX - 4)
        return file;
    bool existed = false;
    if (dataSize == 0) {
        file.Memory = platform::TSharedMemory::Open(name);
        existed = true;
    } else {
        file.Memory = platform::TSharedMemory::Create(name, dataSize + 4, &existed);
    }
    if (!file.Memory.Valid())
        return {};
    uint8_t* block = file.Memory.Map();
    const size_t actual = file.Memory.Size();
    if (!block || actual < 4)
        return {};
    uint32_t size = static_cast<uint32_t>(dataSize + 4);
    // With an object of 4096 bytes, a stored size of 104 is taken and DataSize becomes 100; a
    // stored 5000 or 2 is replaced by 4096 and DataSize becomes 4092. This keeps Data plus
    // DataSize inside the mapping.
    if (existed) {
        // The size another holder stored; the object itself bounds it.
        const uint32_t stored = readSize(block);
        size = stored >= 4 && stored <= actual
                   ? stored
                   : static_cast<uint32_t>(std::min<size_t>(actual, UINT32_MAX));
    }
    writeSize(block, size);
    file.Data = block + 4;
    file.DataSize = size - 4;
    return file;
}

void DeleteVirtualFile(TVirtualFile& file) {
    file.Memory.Close();
    file.Data = nullptr;
    file.DataSize = 0;
}

bool RemoveVirtualFile(uintptr_t moduleHandle, pid_t processId) {
    return platform::TSharedMemory::Remove(VirtualFileName(moduleHandle, processId));
}

size_t RemoveStaleVirtualFiles() {
    size_t removed = 0;
    for (const std::string& name : platform::TSharedMemory::OwnNames()) {
        // 8 upper-case hex digits of the process, 16 of the module, then letters or nothing.
        if (name.size() < 24)
            continue;
        const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
        if (!std::all_of(name.begin(), name.begin() + 24, hex) ||
            !std::all_of(name.begin() + 24, name.end(),
                         [](char c) { return c >= 'A' && c <= 'Z'; }))
            continue;
        const auto pid = static_cast<pid_t>(std::strtoul(name.substr(0, 8).c_str(), nullptr, 16));
        // Signal 0 only asks whether the process exists. ESRCH alone proves that it is gone; a
        // failure such as EPERM means that it runs under another user, and its file stays. Values
        // of 0 or below are refused first because kill would take them as process groups.
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        if (platform::TSharedMemory::Remove(name))
            ++removed;
    }
    return removed;
}

void CloseSharedOptionsFile() {
    std::lock_guard lock(keptLock);
    // Cleared before the unmapping, so that a later RepublishSharedOptions returns early instead
    // of reading memory that is gone.
    keptBlock = nullptr;
    DeleteVirtualFile(keptFile());
}

void RepublishSharedOptions() {
    const uint8_t* block = keptBlock.load();
    if (!block)
        return;
    // O_EXCL makes this fail while the name still exists, so a present file is never overwritten.
    // The contents come from the kept mapping, which outlives the removal of its name.
    const int fd = shm_open(keptObject, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // still there
    const size_t size = keptBlockSize.load();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, block + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

TMishapModuleOptionsEx::TMishapModuleOptionsEx(const std::string& moduleName)
    : TMishapModuleOptions(moduleName) {
    // The base made its defaults before this class could share them.
    SaveToSharedData();
}

void TMishapModuleOptionsEx::StoreSharedData() {
    if (ModuleHandle == 0)
        return;
    TByteWriter stream;
    stream.U8(1);
    SaveToStream(stream);
    const std::vector<uint8_t>& bytes = stream.Data();
    // The options are already serialized here, so the lock covers only the exchange of the kept
    // file. The old file is closed before the new one is created; otherwise the creation could
    // open the old block and keep its size.
    std::lock_guard lock(keptLock);
    keptBlock = nullptr;
    DeleteVirtualFile(keptFile());
    TVirtualFile file = CreateVirtualFile(ModuleHandle, bytes.size());
    if (!file)
        return;
    if (file.DataSize < bytes.size()) {
        // An older, smaller block that someone still holds: mark it empty rather than write
        // past its end.
        if (file.DataSize > 0)
            file.Data[0] = 0;
        DeleteVirtualFile(file);
        return;
    }
    std::memcpy(file.Data, bytes.data(), bytes.size());
    keptFile() = std::move(file);
    noteKept(keptFile());
}

void TMishapModuleOptionsEx::LoadSharedData() {
    if (ModuleHandle == 0)
        return;
    // Size 0 opens without creating, and the omitted process id stands for the calling process. A
    // first byte of 0 marks a block without options.
    TVirtualFile file = CreateVirtualFile(ModuleHandle, 0);
    if (!file || file.DataSize < 1 || file.Data[0] == 0)
        return;
    // Copied out first: the owner may rewrite its block while this one reads.
    const std::vector<uint8_t> bytes(file.Data + 1, file.Data + file.DataSize);
    DeleteVirtualFile(file);
    TByteReader reader(bytes);
    LoadFromStream(reader, kMishapVersion);
}

} // namespace faultlog

namespace faultlog {

void WatchOptions(const TMishapModuleOptionsEx* options, void (*changed)()) {
    // The callback is set before the object, so a setter that recognizes itself as watched finds
    // the callback that came with it.
    watchChanged = changed;
    watchedOptions = options;
}

void TMishapModuleOptionsEx::SetActive(bool value) {
    // Compared before the base setter runs, because the old value may be gone afterwards. The
    // callback comes last, once the base has handled the new value; setting an equal value calls
    // nothing.
    const bool watched = this == watchedOptions.load() && value != Active;
    TMishapModuleOptions::SetActive(value);
    if (auto changed = watchChanged.load(); watched && changed)
        changed();
}

void TMishapModuleOptionsEx::SetFreezeActivate(bool value) {
    const bool watched = this == watchedOptions.load() && value != FreezeActivate;
    TMishapModuleOptions::SetFreezeActivate(value);
    if (auto changed = watchChanged.load(); watched && changed)
        changed();
}

} // namespace faultlog
