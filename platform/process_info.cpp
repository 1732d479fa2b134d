/*
 * Answers questions about the running process from the loader, the thread library and /proc: its
 * modules, readable memory, stack, command line and debugger. Both module queries run the same
 * loader callback, steered by a state object. The memory checks let the kernel try the access, so
 * that a bad address gives a result and not a fault; where the kernel refuses the call, the
 * process's memory map decides. The page size, the own module's base and the main thread's stack
 * are kept once found.
 */
#include "platform/process_info.h"

#include "platform/file_bytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <optional>
#include <pthread.h>
#include <sys/uio.h>
#include <string_view>
#include <unistd.h>

namespace platform {
namespace {

// Debugger override for tests: -1 none, 0 absent, 1 present.
std::atomic<int> debuggerOverride{-1};

size_t pageSize() {
    static const size_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        // Falls back to 4096 when the system gives no size, since the value is used as a divisor.
        return s > 0 ? static_cast<size_t>(s) : size_t{4096};
    }();
    return size;
}

// The limits start reversed so that the first segment sets both; a low still at UINTPTR_MAX means
// that no loadable segment was found.
struct ModuleExtent {
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
};

ModuleExtent extentOf(const dl_phdr_info* info) {
    ModuleExtent e;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        // Segments are mapped in whole pages, so the start is rounded down: with 4096-byte pages a
        // p_vaddr of 0x1234 counts from 0x1000. The end is not rounded.
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr - (ph.p_vaddr % pageSize());
        e.low = std::min(e.low, start);
        e.high =
            std::max(e.high, static_cast<uintptr_t>(info->dlpi_addr + ph.p_vaddr + ph.p_memsz));
    }
    return e;
}

// Tests segment by segment, because an address between low and high may lie in a gap between
// segments.
bool segmentHolds(const dl_phdr_info* info, uintptr_t address) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        // Subtracting after the first test avoids the sum of start and size, which could overflow.
        if (address >= start && address - start < ph.p_memsz)
            return true;
    }
    return false;
}

struct WalkState {
    std::vector<TLoadedModule> modules;
    int index = 0;
    uintptr_t wanted = 0;
    bool findOne = false;
};

// Called by dl_iterate_phdr once for each module; a result other than 0 ends the walk.
int collect(dl_phdr_info* info, size_t, void* data) {
    auto* state = static_cast<WalkState*>(data);
    // Counted before any return, so that "first" stands for the loader's first entry, the main
    // program, even when the search skips it.
    const bool first = state->index++ == 0;
    if (state->findOne && !segmentHolds(info, state->wanted))
        return 0;
    const char* name = info->dlpi_name;
    std::string path;
    if (name && *name)
        path = name;
    else if (first)
        path = executablePath();
    // The kernel's virtual shared object has a name but no file.
    if (path.empty() || path.find('/') == std::string::npos)
        return state->findOne ? 1 : 0;
    const ModuleExtent e = extentOf(info);
    if (e.low == UINTPTR_MAX)
        return 0;
    state->modules.push_back({path, e.low, e.high - e.low, first});
    return state->findOne ? 1 : 0;
}

// Readable ranges from /proc/self/maps, for kernels that refuse to read our own memory.
bool mapsSayReadable(uintptr_t address, size_t length) {
    // The map lists ranges by rising address, and need moves to the end of each readable range
    // that holds it. For 0x2000 to 0x4000 over ranges ending at 0x3000 and 0x5000 it goes to
    // 0x3000 and then 0x5000, which covers the request. At a hole need stops moving and the result
    // is false. The caller makes sure that address + length does not wrap.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    uintptr_t need = address;
    const uintptr_t end = address + length;
    while (need < end && std::getline(maps, line)) {
        unsigned long lo = 0, hi = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) != 3)
            continue;
        if (need >= lo && need < hi) {
            if (perms[0] != 'r')
                return false;
            need = hi;
        }
    }
    return need >= end;
}

enum class ReadOutcome { Done, Failed, Unsupported };

ReadOutcome readOwn(const void* address, void* out, size_t length) {
    iovec local{out, length};
    iovec remote{const_cast<void*>(address), length};
    // The kernel does the copying, so an unmapped address comes back as an error instead of
    // raising a signal.
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n == static_cast<ssize_t>(length))
        return ReadOutcome::Done;
    // These errors concern the call and not the address, so the caller may still try another way.
    // A short count is a failure, though part of the buffer may be filled by then.
    if (n < 0 && (errno == ENOSYS || errno == EPERM))
        return ReadOutcome::Unsupported;
    return ReadOutcome::Failed;
}

} // namespace

std::vector<TLoadedModule> loadedModules() {
    WalkState state;
    dl_iterate_phdr(collect, &state);
    // A member of a local object is not moved by itself on return; without the move the vector
    // would be copied.
    return std::move(state.modules);
}

std::optional<TLoadedModule> moduleOfAddress(const void* address) {
    WalkState state;
    state.findOne = true;
    state.wanted = reinterpret_cast<uintptr_t>(address);
    dl_iterate_phdr(collect, &state);
    if (state.modules.empty())
        return std::nullopt;
    return state.modules.front();
}

uintptr_t ownModuleBase() {
    static const uintptr_t base = [] {
        // The function's own address lies in the module this code is linked into, be it the
        // program or a shared library. The base is 0 if no module is found.
        auto m = moduleOfAddress(reinterpret_cast<const void*>(&ownModuleBase));
        return m ? m->Base : uintptr_t{0};
    }();
    return base;
}

bool readMemory(const void* address, void* out, size_t length) {
    if (length == 0)
        return true;
    const auto a = reinterpret_cast<uintptr_t>(address);
    // Refuses a range that wraps past the top of the address space.
    if (!address || a + length < a)
        return false;
    switch (readOwn(address, out, length)) {
    case ReadOutcome::Done:
        return true;
    case ReadOutcome::Failed:
        return false;
    case ReadOutcome::Unsupported:
        break;
    }
    // The plain copy below would fault on unreadable memory, so the map is asked first.
    if (!mapsSayReadable(a, length))
        return false;
    std::memcpy(out, address, length);
    return true;
}

size_t readableLength(const void* address, size_t length) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    if (!address || length == 0)
        return 0;
    // Shortens a range that would wrap, so that end stays above the start.
    if (a + length < a)
        length = UINTPTR_MAX - a;
    const size_t page = pageSize();
    // One byte of every page of the range, in batches the kernel takes in one call.
    size_t readable = 0;
    uintptr_t cursor = a;
    const uintptr_t end = a + length;
    char sink[64];
    while (cursor < end) {
        iovec local[64], remote[64];
        int count = 0;
        uintptr_t probe = cursor;
        // Access rights hold for whole pages, so one byte for each is enough. The first probe is
        // the address itself, the rest are page starts: from 0x1FF0 they are 0x1FF0, 0x2000,
        // 0x3000.
        while (count < 64 && probe < end) {
            local[count] = {&sink[count], 1};
            remote[count] = {reinterpret_cast<void*>(probe), 1};
            ++count;
            probe = (probe / page + 1) * page;
        }
        const ssize_t n = process_vm_readv(getpid(), local, count, remote, count, 0);
        if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
            // Without the call, the map of the process decides, page by page.
            uintptr_t p = cursor;
            while (p < end && mapsSayReadable(p, 1)) {
                const uintptr_t next = (p / page + 1) * page;
                readable += std::min(next, end) - p;
                p = next;
            }
            return readable;
        }
        // Each probe is one byte and the kernel stops at the first that fails, so the byte count
        // is the number of readable pages in a row.
        const int ok = n < 0 ? 0 : static_cast<int>(n);
        uintptr_t p = cursor;
        for (int i = 0; i < ok; ++i) {
            // Adds only the part of each page inside the range. For 0x1FF0 to 0x3010 with two good
            // probes that is 0x10 + 0x1000 = 0x1010 bytes.
            const uintptr_t next = std::min((p / page + 1) * page, end);
            readable += next - p;
            p = next;
        }
        // A failed probe ends the readable stretch; pages behind it do not count.
        if (ok < count)
            return readable;
        cursor = probe;
    }
    return readable;
}

bool isReadable(const void* address, size_t length) {
    if (length == 0)
        return true;
    return readableLength(address, length) == length;
}

TStackBounds currentThreadStack() {
    // The thread library finds the main thread's stack in the process's mappings, which take
    // about a millisecond to read here, and the start asks for it more than once: its answer is
    // kept. Other threads' answers come from their own descriptors.
    static std::atomic<bool> mainKnown{false};
    static TStackBounds mainStack;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The acquire pairs with the release below, so a thread that sees the flag also sees complete
    // bounds. The address test sends threads on other stacks on to their own lookup.
    if (mainKnown.load(std::memory_order_acquire) && here >= mainStack.Low &&
        here < mainStack.High)
        return mainStack;
    TStackBounds bounds;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return bounds;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
        bounds.Low = reinterpret_cast<uintptr_t>(low);
        bounds.High = bounds.Low + size;
    }
    // pthread_getattr_np may allocate memory for the attributes, so they are released on this path
    // whether or not the stack was found.
    pthread_attr_destroy(&attr);
    if (!mainKnown.load(std::memory_order_relaxed) && bounds.High > bounds.Low &&
        gettid() == getpid()) {
        mainStack = bounds; // only the main thread writes it, once
        mainKnown.store(true, std::memory_order_release);
    }
    return bounds;
}

uintptr_t currentStackPosition() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

std::string executablePath() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

namespace {
constexpr std::string_view kDeletedMark = " (deleted)";
} // namespace

std::string withoutDeletedMark(std::string path) {
    // Linux adds this mark to the /proc/self/exe link once the program's file has been removed or
    // replaced.
    if (path.ends_with(kDeletedMark))
        path.resize(path.size() - kDeletedMark.size());
    return path;
}

std::string openablePath(const std::string& path) {
    // The link still opens the running program after its file is gone. Comparing with the
    // program's own path leaves alone other files whose names really end this way.
    if (path.ends_with(kDeletedMark) && path == executablePath())
        return "/proc/self/exe";
    return path;
}

std::vector<std::string> commandLine() {
    // Read whole, without a stream: the exception library notes it at the program's start.
    std::vector<std::string> args;
    const std::optional<std::string> bytes = readFileBytes("/proc/self/cmdline");
    if (!bytes)
        return args;
    constexpr size_t kLimit = 1 << 20;
    // At most 1048576 bytes are split, so an argument across that limit is cut.
    const std::string_view all = std::string_view(*bytes).substr(0, kLimit);
    size_t from = 0;
    while (from < all.size()) {
        // Each argument ends in a zero byte, and empty ones are kept: "a", 0, 0, "b", 0 gives "a",
        // "" and "b".
        size_t end = all.find('\0', from);
        if (end == std::string_view::npos)
            end = all.size();
        args.emplace_back(all.substr(from, end - from));
        from = end + 1;
    }
    return args;
}

bool debuggerPresent() {
    // A value set for testing wins over the kernel's answer.
    const int forced = debuggerOverride.load();
    if (forced >= 0)
        return forced == 1;
    const std::optional<std::string> text = readFileBytes("/proc/self/status");
    // The line break in the search text ties the match to the start of a line.
    const size_t at = text ? text->find("\nTracerPid:") : std::string::npos;
    // The 11 skips the search text itself, and strtol skips the blank before the number. A tracer
    // number of 0 means that no process is tracing; an unreadable status also gives false.
    return at != std::string::npos && std::strtol(text->c_str() + at + 11, nullptr, 10) != 0;
}

void setDebuggerPresentForTesting(std::optional<bool> present) {
    // An empty option stores -1, which brings back the real check.
    debuggerOverride.store(present ? (*present ? 1 : 0) : -1);
}

} // namespace platform
