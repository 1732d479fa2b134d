/*
 * Wraps POSIX shared-memory objects in a movable handle that owns a descriptor and at most one
 * mapping. Create and Open turn a checked name into a descriptor and reject an existing object
 * unless it is private to the effective user. Map then sizes the view from the object itself, and
 * Close undoes everything, using the created flag to decide whether the name goes too. Failures
 * come back as an invalid handle, null, zero, false or an empty list, without an error code.
 */
#include "platform/shared_memory.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {
std::string objectName(const std::string& name) {
    return "/" + name;
}

// At most 249 characters pass, so with the leading slash the name stays below the 255-byte file
// name limit of Linux.
bool usableName(const std::string& name) {
    return !name.empty() && name.size() < 250 && name.find('/') == std::string::npos;
}

// The names are known to everyone: an object that another user made, or that others may read or
// change, is not one of ours to share data through.
bool ownPrivateObject(int fd) {
    // Mode 0600 passes; 0640 fails because 0640 & 0077 leaves 0040, the group's read bit.
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}
} // namespace

// The source is left without descriptor, view or created flag, so its destructor neither unmaps
// the memory nor removes the name.
TSharedMemory::TSharedMemory(TSharedMemory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), created_(std::exchange(other.created_, false)),
      name_(std::move(other.name_)), view_(std::exchange(other.view_, nullptr)),
      viewSize_(std::exchange(other.viewSize_, 0)) {}

TSharedMemory& TSharedMemory::operator=(TSharedMemory&& other) noexcept {
    if (this != &other) {
        // Must come before name_ is overwritten, since Close builds the name to unlink from it.
        Close();
        fd_ = std::exchange(other.fd_, -1);
        created_ = std::exchange(other.created_, false);
        name_ = std::move(other.name_);
        view_ = std::exchange(other.view_, nullptr);
        viewSize_ = std::exchange(other.viewSize_, 0);
    }
    return *this;
}

TSharedMemory TSharedMemory::Create(const std::string& name, size_t size, bool* existed) {
    if (existed)
        *existed = false;
    TSharedMemory m;
    if (!usableName(name))
        return m;
    const std::string path = objectName(name);
    // O_EXCL makes success proof that this call made the object, which is what created_ records.
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // Growing the new object with ftruncate fills it with zeros; if that fails, the name is
        // removed again so that no empty object stays behind.
        if (size == 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            shm_unlink(path.c_str());
            return m;
        }
        m.created_ = true;
    } else {
        if (errno != EEXIST)
            return m;
        // Without O_CREAT, a name that vanished since the first attempt yields an invalid handle,
        // not a new empty object.
        fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return m;
        if (!ownPrivateObject(fd)) {
            ::close(fd);
            return m;
        }
        if (existed)
            *existed = true;
    }
    m.fd_ = fd;
    m.name_ = name;
    return m;
}

TSharedMemory TSharedMemory::Open(const std::string& name) {
    TSharedMemory m;
    if (!usableName(name))
        return m;
    const int fd = shm_open(objectName(name).c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return m;
    if (!ownPrivateObject(fd)) {
        ::close(fd);
        return m;
    }
    m.fd_ = fd;
    m.name_ = name;
    return m;
}

size_t TSharedMemory::Size() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<size_t>(st.st_size);
}

uint8_t* TSharedMemory::Map() {
    if (view_)
        return view_;
    const size_t size = Size();
    if (size == 0)
        return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED)
        return nullptr;
    view_ = static_cast<uint8_t*>(p);
    // Kept because munmap needs the length that was mapped, whatever the object's size is by then.
    viewSize_ = size;
    return view_;
}

void TSharedMemory::Unmap() {
    if (view_)
        munmap(view_, viewSize_);
    view_ = nullptr;
    viewSize_ = 0;
}

void TSharedMemory::Close() {
    Unmap();
    if (fd_ >= 0) {
        ::close(fd_);
        if (created_)
            shm_unlink(objectName(name_).c_str());
    }
    fd_ = -1;
    created_ = false;
    name_.clear();
}

bool TSharedMemory::Exists(const std::string& name) {
    if (!usableName(name))
        return false;
    const int fd = shm_open(objectName(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool TSharedMemory::Remove(const std::string& name) {
    if (!usableName(name))
        return false;
    const std::string path = objectName(name);
    const int fd = shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool own = ownPrivateObject(fd);
    ::close(fd);
    return own && shm_unlink(path.c_str()) == 0;
}

std::vector<std::string> TSharedMemory::OwnNames() {
    std::vector<std::string> names;
    // Where the C library keeps the objects of shm_open.
    const int fd = ::open("/dev/shm", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    // On success the stream owns the descriptor and closedir closes it; only the failure path
    // closes it directly.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        // Symbolic links are judged themselves and so fail the regular-file test.
        if (e->d_name[0] != '.' && fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == geteuid())
            names.emplace_back(e->d_name);
    }
    closedir(dir);
    return names;
}

} // namespace platform
