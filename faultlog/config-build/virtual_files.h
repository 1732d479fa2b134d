#pragma once
// The two virtual files of a module in the older build: "MODULE" holds the module's shared options
// (a flag byte, 1 when fresh, then the options stream) and "EXCEPT" the class name and message of
// the exception its hooks noted last (a flag byte, then each text as an int32 length and its
// bytes), which the module that handles the exception takes once. Names: the core's name of the
// module's virtual file followed by the suffix.
#include "faultlog/config-build/options.h"
#include "faultlog/core/virtual_file.h"
#include "platform/shared_memory.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace faultlog_config {

inline constexpr char kModuleSuffix[] = "MODULE";
inline constexpr char kExceptSuffix[] = "EXCEPT";

std::string OldVirtualFileName(uintptr_t moduleHandle, const char* suffix, pid_t processId = 0);

// The older build's files are the core's virtual files under other names.
using TOldVirtualFile = faultlog::TVirtualFile;

// Creates the file with room for `dataSize` bytes (0 only opens an existing one).
TOldVirtualFile CreateOldVirtualFile(uintptr_t moduleHandle, const char* suffix, size_t dataSize,
                                     pid_t processId = 0);

// The running module's "EXCEPT" file, written again for each noted exception: the previous one
// is closed first. Without an object the class name is "Unknown exception type."; an object
// that is no std::exception gives the message "Unknown error message.".
void WriteExceptFile(uintptr_t moduleHandle, const std::string& className,
                     const std::string& message);
void WriteExceptFile(uintptr_t moduleHandle, const std::exception_ptr& exception);
// Creates the running module's two files, one byte each holding the flag 0.
void CreateOwnVirtualFiles(uintptr_t moduleHandle);
// Closes the running module's files.
void CloseOwnVirtualFiles();

// Takes the texts of the module's "EXCEPT" file once: false when there is none, it is not fresh
// or it is damaged; a read clears its flag.
bool TakeExceptFile(uintptr_t moduleHandle, std::string& className, std::string& message,
                    pid_t processId = 0);

// The running options of a module: they publish themselves in its "MODULE" file.
class TMishapModuleOptionsEx : public TMishapModuleOptions {
public:
    TMishapModuleOptionsEx(const std::string& moduleName, uintptr_t moduleHandle);
    ~TMishapModuleOptionsEx() override;
    void StoreSharedData() override;

    uintptr_t ModuleHandle = 0;
};

// Loads the options a module published in its "MODULE" file, in the layout of `version`; false
// when it has none that are fresh.
bool LoadSharedOptions(uintptr_t moduleHandle, TMishapModuleOptions& options, uint16_t version,
                       pid_t processId = 0);

} // namespace faultlog_config
