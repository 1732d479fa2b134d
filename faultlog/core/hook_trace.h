#pragma once
// A build's trace log at the library's hooks: the throw, the start, run and end of threads, the
// event loop's boundary and an exception nobody catches. Off until a build sets its routine; the
// hooks then hand it their entry's name and arguments (a throw pays one load while it is off).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace faultlog {

struct THookTraceArg {
    enum class Kind : uint8_t { Integer, Boolean, Pointer, Type };
    static THookTraceArg Integer(long long v) { return {Kind::Integer, v, nullptr}; }
    static THookTraceArg Boolean(bool v) { return {Kind::Boolean, v, nullptr}; }
    static THookTraceArg Pointer(const void* p) {
        return {Kind::Pointer, static_cast<long long>(reinterpret_cast<uintptr_t>(p)), nullptr};
    }
    // An object by its class: the name of the type (nil without one).
    static THookTraceArg Type(const std::type_info* t) { return {Kind::Type, 0, t}; }

    Kind kind;
    long long value;
    const std::type_info* type;
};

// name, arguments, and the change of indentation (negative before the entry, positive after).
using THookTrace = void (*)(const char* name, const THookTraceArg* args, size_t count,
                            int indentChange);

inline std::atomic<THookTrace> hookTraceRoutine{nullptr};

inline void SetHookTrace(THookTrace trace) {
    hookTraceRoutine.store(trace, std::memory_order_release);
}

// Whether a build traces the hooks: the hot hooks ask before they gather their arguments.
inline bool HookTraceOn() {
    return hookTraceRoutine.load(std::memory_order_relaxed) != nullptr;
}

// Writes an entry when a build traces the hooks.
template <size_t N>
inline void TraceHook(const char* name, const THookTraceArg (&args)[N], int indentChange = 0) {
    if (const THookTrace trace = hookTraceRoutine.load(std::memory_order_relaxed))
        trace(name, args, N, indentChange);
}
inline void TraceHook(const char* name, int indentChange = 0) {
    if (const THookTrace trace = hookTraceRoutine.load(std::memory_order_relaxed))
        trace(name, nullptr, 0, indentChange);
}

} // namespace faultlog
