#pragma once
// Named shared memory (a file mapping on the paging file): a POSIX shared-memory object "/<name>"
// that any process may open by name. As with a mapping that vanishes with its last handle, the
// name lives only as long as the handle that created it: closing that handle removes the name,
// while views that others still hold stay valid. A handle that only opened the object leaves it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TSharedMemory {
public:
    TSharedMemory() = default;
    ~TSharedMemory() { Close(); }
    TSharedMemory(TSharedMemory&& other) noexcept;
    TSharedMemory& operator=(TSharedMemory&& other) noexcept;
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;

    // Creates `name` with `size` zero bytes, readable and writable by this user alone. When it
    // exists already it is opened instead, keeps the size it has, and `existed` is set. An invalid
    // handle on failure (or for size 0 when the object does not exist), and for an existing object
    // of another user or one that others may read or write.
    static TSharedMemory Create(const std::string& name, size_t size, bool* existed = nullptr);
    // Opens an existing object of this user that no one else may read or write; an invalid
    // handle otherwise.
    static TSharedMemory Open(const std::string& name);

    bool Valid() const { return fd_ >= 0; }
    bool Created() const { return created_; }
    const std::string& Name() const { return name_; }
    // The object's real size in bytes (0 for an invalid handle).
    size_t Size() const;

    // Maps the whole object for reading and writing; the same view on later calls. nullptr when
    // it cannot be mapped or is empty.
    uint8_t* Map();
    void Unmap();
    // Unmaps, closes, and removes the name when this handle created the object.
    void Close();

    // True when an object of that name exists (tests).
    static bool Exists(const std::string& name);
    // Removes the name of an object of this user that no one else may read or write (views
    // and handles that others hold stay valid); false when there is no such object.
    static bool Remove(const std::string& name);
    // The names of the objects that belong to this user.
    static std::vector<std::string> OwnNames();

private:
    int fd_ = -1;
    bool created_ = false;
    std::string name_;
    uint8_t* view_ = nullptr;
    size_t viewSize_ = 0;
};

} // namespace platform
