#pragma once
// What a process can learn about itself: its loaded modules (the program and its shared
// libraries, each with the address where its ELF header is mapped), which module holds an
// address, whether memory can be read (tested without ever faulting), its threads' stacks, its
// command line and whether a debugger is tracing it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TLoadedModule {
    std::string Path;   // full file name; the program's own comes from /proc/self/exe
    uintptr_t Base = 0; // where the ELF header is mapped: the module handle
    uintptr_t Size = 0; // from Base to the end of the last loadable segment
    bool MainProgram = false;
};

// Every module with a file behind it, in load order (the program first). The kernel's virtual
// shared object has no file and is left out.
std::vector<TLoadedModule> loadedModules();
// The module whose segments hold `address`.
std::optional<TLoadedModule> moduleOfAddress(const void* address);
// The base of the module that holds this code (the running module's handle).
uintptr_t ownModuleBase();

// Copies `length` bytes from `address` without faulting; false (and nothing promised about
// `out`) when any of them cannot be read.
bool readMemory(const void* address, void* out, size_t length);
// True when every byte of the range can be read.
bool isReadable(const void* address, size_t length);
// How many bytes from `address` on can be read, at most `length`.
size_t readableLength(const void* address, size_t length);

struct TStackBounds {
    uintptr_t Low = 0;
    uintptr_t High = 0; // the stack's top: it grows down from here
};
TStackBounds currentThreadStack();
uintptr_t currentStackPosition();

// The running program's file, as the kernel names it: a file removed or replaced since the
// program started (its package removed or upgraded) is named "<path> (deleted)".
std::string executablePath();
// The path without that mark: where the file was when the program started.
std::string withoutDeletedMark(std::string path);
// The path to open for a file named so: the running program's own file, removed or replaced
// since it started, is opened through /proc/self/exe, which the kernel keeps while the program
// runs (a program started from it again is the same file); any other path is opened as it is.
std::string openablePath(const std::string& path);
// The arguments the program was started with, the program's own name first.
std::vector<std::string> commandLine();

// A tracer is attached (TracerPid of /proc/self/status).
bool debuggerPresent();
// Tests pretend a debugger is (or is not) there; nullopt restores the real answer.
void setDebuggerPresentForTesting(std::optional<bool> present);

} // namespace platform
