/*
 * Publishes two small shared-memory blocks for a module, so that other code, here or in a process
 * named by its id, can read the module's options and the exception it noted last. Both blocks open
 * with a flag byte: a full write sets it to 1, and readers refuse a block whose flag is 0. The
 * writing side keeps its open blocks in one static object behind a mutex and closes the old block
 * before it asks for a new one. The reading side opens blocks by name with size 0 and doesn't
 * touch that object.
 */
#include "faultlog/config-build/virtual_files.h"

#include "faultlog/core/class_tests.h"
#include "faultlog/core/virtual_file.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>
#include <unistd.h>

namespace faultlog_config {
namespace {
// The lock covers both members: each function here that assigns one of them holds it. A block
// moved in here stays open after the writing function returns.
struct OwnFiles {
    std::mutex lock;
    TOldVirtualFile except;
    TOldVirtualFile module;
};

OwnFiles& ownFiles() {
    static OwnFiles files;
    return files;
}

// A length can follow the one-byte flag or a text of any size, so its address may be unaligned;
// hence memcpy and not a cast.
void putSize(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

uint32_t getSize(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// A text whose first CR LF is its end loses it.
std::string withoutTrailingLineBreak(std::string text) {
    const size_t crlf = text.find("\r\n");
    if (crlf != std::string::npos && crlf + 2 == text.size())
        text.resize(crlf);
    return text;
}

void putText(uint8_t*& p, const std::string& text) {
    putSize(p, static_cast<uint32_t>(text.size()));
    std::memcpy(p + 4, text.data(), text.size());
    p += 4 + text.size();
}

bool takeText(const uint8_t* data, size_t size, size_t& at, std::string& text) {
    // The position never passes the size: the caller starts at 1 in a block of at least one byte,
    // and each step is checked first. So this subtraction can't wrap below zero.
    if (size - at < 4)
        return false;
    const uint32_t length = getSize(data + at);
    at += 4;
    if (length > size - at)
        return false;
    text.assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return true;
}
} // namespace

std::string OldVirtualFileName(uintptr_t moduleHandle, const char* suffix, pid_t processId) {
    return faultlog::VirtualFileName(moduleHandle, processId ? processId : getpid()) + suffix;
}

TOldVirtualFile CreateOldVirtualFile(uintptr_t moduleHandle, const char* suffix, size_t dataSize,
                                     pid_t processId) {
    return faultlog::OpenVirtualFileNamed(OldVirtualFileName(moduleHandle, suffix, processId),
                                          dataSize);
}

void WriteExceptFile(uintptr_t moduleHandle, const std::string& className,
                     const std::string& message) {
    const std::string name = withoutTrailingLineBreak(className);
    const std::string text = withoutTrailingLineBreak(message);
    OwnFiles& own = ownFiles();
    std::lock_guard guard(own.lock);
    own.except = {};
    // One flag byte, two 4-byte lengths and the texts: "EFoo" with "bad" needs 1 + 8 + 4 + 3 = 16
    // bytes. The name's length lies at offset 1, the name at 5, the message's length at 9 and the
    // message at 13.
    TOldVirtualFile file =
        CreateOldVirtualFile(moduleHandle, kExceptSuffix, 1 + 8 + name.size() + text.size());
    if (!file || file.DataSize < 1 + 8 + name.size() + text.size())
        return;
    uint8_t* p = file.Data;
    *p++ = 1;
    putText(p, name);
    putText(p, text);
    own.except = std::move(file);
}

void WriteExceptFile(uintptr_t moduleHandle, const std::exception_ptr& exception) {
    std::string className = "Unknown exception type.";
    std::string message = "Unknown error message.";
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            className = faultlog::DemangledName(typeid(e));
            message = e.what();
        } catch (...) {
            // A thrown int, for example, has no message, but the runtime still knows its type, so
            // the class name becomes "int" and the message keeps its placeholder. A null type
            // leaves both placeholders.
            if (const std::type_info* type = std::current_exception().__cxa_exception_type())
                className = faultlog::DemangledName(*type);
        }
    }
    WriteExceptFile(moduleHandle, className, message);
}

void CreateOwnVirtualFiles(uintptr_t moduleHandle) {
    OwnFiles& own = ownFiles();
    std::lock_guard guard(own.lock);
    own.except = {};
    own.module = {};
    for (auto [file, suffix] :
         {std::pair{&own.except, kExceptSuffix}, {&own.module, kModuleSuffix}}) {
        *file = CreateOldVirtualFile(moduleHandle, suffix, 1);
        // Flag 0 lets a reader open the block and find nothing to take until a real write.
        if (*file)
            file->Data[0] = 0;
    }
}

void CloseOwnVirtualFiles() {
    OwnFiles& own = ownFiles();
    std::lock_guard guard(own.lock);
    own.except = {};
    own.module = {};
}

bool TakeExceptFile(uintptr_t moduleHandle, std::string& className, std::string& message,
                    pid_t processId) {
    TOldVirtualFile file = CreateOldVirtualFile(moduleHandle, kExceptSuffix, 0, processId);
    if (!file || file.DataSize < 1 || file.Data[0] == 0)
        return false;
    size_t at = 1;
    std::string name, text;
    const bool whole = takeText(file.Data, file.DataSize, at, name) &&
                       takeText(file.Data, file.DataSize, at, text);
    // Cleared even when the texts were damaged, so a bad block is refused at once the next time.
    // The caller's strings are assigned only after the check below and keep their values on false.
    file.Data[0] = 0;
    if (!whole)
        return false;
    className = std::move(name);
    message = std::move(text);
    return true;
}

TMishapModuleOptionsEx::TMishapModuleOptionsEx(const std::string& moduleName,
                                               uintptr_t moduleHandle)
    : TMishapModuleOptions(moduleName, true), ModuleHandle(moduleHandle) {}

TMishapModuleOptionsEx::~TMishapModuleOptionsEx() = default;

void TMishapModuleOptionsEx::StoreSharedData() {
    TMishapModuleOptions::StoreSharedData();
    const std::vector<uint8_t> stream = StreamBytes();
    OwnFiles& own = ownFiles();
    std::lock_guard guard(own.lock);
    own.module = {};
    TOldVirtualFile file = CreateOldVirtualFile(ModuleHandle, kModuleSuffix, 1 + stream.size());
    if (!file)
        return;
    if (file.DataSize < 1 + stream.size()) {
        // A smaller block that someone still holds: mark it stale rather than write past it.
        file.Data[0] = 0;
        return;
    }
    file.Data[0] = 1;
    std::memcpy(file.Data + 1, stream.data(), stream.size());
    own.module = std::move(file);
}

bool LoadSharedOptions(uintptr_t moduleHandle, TMishapModuleOptions& options, uint16_t version,
                       pid_t processId) {
    TOldVirtualFile file = CreateOldVirtualFile(moduleHandle, kModuleSuffix, 0, processId);
    if (!file || file.DataSize < 1 || file.Data[0] == 0)
        return false;
    // Copied out first: the owner may write its block again meanwhile.
    const std::vector<uint8_t> bytes(file.Data + 1, file.Data + file.DataSize);
    faultlog::TByteReader reader(bytes);
    return options.LoadFromStream(reader, version);
}

} // namespace faultlog_config
