#pragma once
// Virtual files: named shared memory, one per process and module, through which the modules of
// a process (and a reporter started for it) share a module's options. A block holds its size
// (data + 4) in its first 4 bytes, then the data.
#include "faultlog/core/options.h"
#include "platform/shared_memory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace faultlog {

// 8 upper-case hex digits of the process id, then 16 of the module handle.
std::string VirtualFileName(uintptr_t moduleHandle, pid_t processId);

struct TVirtualFile {
    platform::TSharedMemory Memory;
    uint8_t* Data = nullptr; // just after the size
    size_t DataSize = 0;     // what the block holds after its size field

    explicit operator bool() const { return Data != nullptr; }
};

// Creates the module's virtual file with room for `dataSize` bytes, or opens it when it exists
// (keeping the size it has). With size 0 it only opens an existing file. An empty result when
// there is none or it cannot be mapped.
TVirtualFile CreateVirtualFile(uintptr_t moduleHandle, size_t dataSize, pid_t processId = 0);
// The same for a virtual file of any name.
TVirtualFile OpenVirtualFileNamed(const std::string& name, size_t dataSize);
// Unmaps and closes; the file goes when its creator closes it.
void DeleteVirtualFile(TVirtualFile& file);
// Removes the name of another process's virtual file once it has been read (a process that
// crashed or was killed never removes its own); false when there was none of this user.
bool RemoveVirtualFile(uintptr_t moduleHandle, pid_t processId);
// Removes the virtual files (this build's and the older build's, whose names carry a suffix)
// that processes of this user left behind when they ended without closing them; the number
// removed.
size_t RemoveStaleVirtualFiles();

// The running module keeps its shared options in one virtual file from its first store until
// the library stops; this closes it.
void CloseSharedOptionsFile();
// Gives that file its name again once a reporter removed it after reading (a second fault's
// reporter reads it too). Async-signal-safe.
void RepublishSharedOptions();

// The running copy of a module's options: it publishes itself in the module's virtual file and
// reads back what the owning module published there.
class TMishapModuleOptionsEx : public TMishapModuleOptions {
public:
    explicit TMishapModuleOptionsEx(const std::string& moduleName);

    // Writes the flag byte 1 and the options stream into a new virtual file of the module. When
    // an older file of the module is still open elsewhere and too small, nothing is shared.
    void StoreSharedData() override;
    // Loads the options that the module published, when there are any.
    void LoadSharedData() override;
    // The running options start and stop the freeze watchdog when either changes.
    void SetActive(bool value) override;
    void SetFreezeActivate(bool value) override;
};

// The options object whose Active and FreezeActivate drive the watchdog, and what a change of
// either calls; null for none.
void WatchOptions(const TMishapModuleOptionsEx* options, void (*changed)());

} // namespace faultlog
