#pragma once
// The environment the library's children start with (its reporter, the program started again,
// the mail and web openers): the process's, less the names of the handling's variables (which
// the handling keeps to itself, paths.h; a program started by another that set them has them
// still) and any variable longer than the kernel takes: no program would start at all.
// Async-signal-safe.
#include <cstddef>

namespace faultlog {

// The names of the handling's variables.
inline constexpr const char* kHandlingVariables[] = {
    "_MainModuleName",   "_MainModuleDesc",   "_MainModuleVer",
    "_ExceptModuleName", "_ExceptModuleDesc", "_ExceptModuleVer",
    "_ExceptMsg",        "_BugReport",        "_LineBreak"};

// Fills `out`, room for `capacity` pointers with the closing null, with the process's variables
// that a child takes: neither the handling's nor one longer than the kernel takes. Returns out.
char** ChildEnvironment(char** out, size_t capacity);

} // namespace faultlog
