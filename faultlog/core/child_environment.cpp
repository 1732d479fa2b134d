#include "faultlog/core/child_environment.h"

#include <cstring>

extern char** environ;

namespace faultlog {
namespace {

// The kernel's bound on one variable or argument, its closing null among it (MAX_ARG_STRLEN).
constexpr size_t kLongestVariable = 32 * 4096;

bool handlingVariable(const char* entry) {
    for (const char* name : kHandlingVariables) {
        const size_t length = std::strlen(name);
        if (std::strncmp(entry, name, length) == 0 && entry[length] == '=')
            return true;
    }
    return false;
}

} // namespace

char** ChildEnvironment(char** out, size_t capacity) {
    size_t n = 0;
    for (char** e = environ; e && *e && n + 1 < capacity; ++e)
        if (!handlingVariable(*e) && strnlen(*e, kLongestVariable) < kLongestVariable)
            out[n++] = *e;
    if (capacity > 0)
        out[n] = nullptr;
    return out;
}

} // namespace faultlog
