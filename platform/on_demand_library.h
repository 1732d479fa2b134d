#pragma once
// A shared library opened by its soname at the first call into it rather than at the program's
// start: the loader maps, relocates and faults in every library a program names, and most starts
// call into few of them. The calls a program makes are defined next to their users with the
// library header's own prototypes (the compiler checks them against the header), each forwarding
// to the library's routine:
//
//     constinit platform::TOnDemandLibrary libfoo("libfoo.so.1");
//     KX_ON_DEMAND_DEFINITION int foo_open(const char* name) {
//         return KX_ON_DEMAND_CALL(libfoo, foo_open)(name);
//     }
//
// The definitions are hidden: a program that also links the real library (a test, a tool) keeps
// the library's calls among its own routines inside the library, never through these.
#include <cstddef>
#include <mutex>

namespace platform {

class TOnDemandLibrary {
public:
    explicit constexpr TOnDemandLibrary(const char* soname) : soname_(soname) {}
    TOnDemandLibrary(const TOnDemandLibrary&) = delete;
    TOnDemandLibrary& operator=(const TOnDemandLibrary&) = delete;

    // Opens the library once, whichever thread asks first; false when it cannot be opened, with
    // the loader's reason in Error(). Never from a signal handler: the loader is not safe there.
    bool Open();
    // The address of a routine or variable of the library; nullptr when the library cannot be
    // opened or does not have it.
    void* Symbol(const char* name);
    // As Symbol, but a library or routine that is not there ends the program with a message that
    // names both and the loader's reason: a call that cannot be made has no result to return.
    void* Required(const char* name);
    const char* Soname() const { return soname_; }
    // The loader's reason why the library could not be opened; empty while nothing failed.
    const char* Error() const { return error_; }

private:
    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    char error_[512] = {};
};

} // namespace platform

// The routine `name` of `library`, looked up on its first call and kept.
#define KX_ON_DEMAND_CALL(library, name)                                                           \
    ([]() -> decltype(&name) {                                                                     \
        static const auto routine = reinterpret_cast<decltype(&name)>((library).Required(#name));  \
        return routine;                                                                            \
    }())

// A definition of a library's routine that the program keeps to itself.
#define KX_ON_DEMAND_DEFINITION extern "C" __attribute__((visibility("hidden")))
