/*
 * Opens a shared library with dlopen at the first request and finds its routines with dlsym. Both
 * lookups go through Open, so callers need not call it first.
 */
#include "platform/on_demand_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace platform {

bool TOnDemandLibrary::Open() {
    // A failed open also counts as the one call, so it is not tried again.
    std::call_once(opened_, [this] {
        // Local: the library's names stay out of the search of everything opened later.
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* reason = dlerror();
            // Copied because later loader calls may overwrite dlerror's text; longer reasons are
            // cut to 511 characters.
            std::snprintf(error_, sizeof error_, "%s", reason ? reason : "unknown reason");
        }
    });
    return handle_ != nullptr;
}

void* TOnDemandLibrary::Symbol(const char* name) {
    // A null handle must not reach dlsym, which could take it as a request to search the whole
    // program.
    return Open() ? dlsym(handle_, name) : nullptr;
}

void* TOnDemandLibrary::Required(const char* name) {
    if (!Open()) {
        std::fprintf(stderr, "The library %s could not be opened: %s\n", soname_, error_);
        std::abort();
    }
    void* routine = dlsym(handle_, name);
    if (!routine) {
        const char* reason = dlerror();
        std::fprintf(stderr, "The library %s has no routine %s: %s\n", soname_, name,
                     reason ? reason : "unknown reason");
        std::abort();
    }
    return routine;
}

} // namespace platform
