// Every form of the global operator new and delete, replaced for the whole process: plain,
// array, nothrow, sized and aligned. Each passes its own frame, whose return address leads into
// the code that allocates. The C library's malloc family stays untracked: the C library and Qt
// allocate with it directly.
#include "faultlog/editor-build/leak_blocks.h"

#include <new>

namespace {

// operator new's failure: the new-handler is asked until it gives up.
__attribute__((noinline)) void* allocateOrThrow(std::size_t size, std::size_t alignment,
                                                void* const* frame) {
    // Leaves only by returning a block or by an exception. A handler that returns sends the loop
    // round again, so it must have freed memory, installed another handler or cleared it, or the
    // loop never ends.
    for (;;) {
        // Size 0 still yields a block, as the previous allocator is then asked for at least one
        // byte.
        if (void* p = faultlog::LeakGetMem(size, alignment, frame))
            return p;
        // Read anew on each pass, because a handler may have replaced itself.
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

// Runs the same new-handler loop, then turns whatever it or the handler throws into null; an
// exception leaving the noexcept operators would end the program.
__attribute__((noinline)) void* allocateOrNull(std::size_t size, std::size_t alignment,
                                               void* const* frame) noexcept {
    try {
        return allocateOrThrow(size, alignment, frame);
    } catch (...) {
        return nullptr;
    }
}

// The allocation function's own frame.
#define KX_LEAK_FRAME static_cast<void* const*>(__builtin_frame_address(0))

} // namespace

// The frame is taken here and not in the helpers: the word above it must be the return address
// into the allocating code, where the recorded stack begins. Alignment 0 selects malloc.
void* operator new(std::size_t size) {
    void* p = allocateOrThrow(size, 0, KX_LEAK_FRAME);
    asm volatile("" ::: "memory"); // not a tail call: the frame stays while it is read
    return p;
}

// Does not forward to the plain form, whose return address would lead into this operator and not
// to the caller.
void* operator new[](std::size_t size) {
    void* p = allocateOrThrow(size, 0, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
    return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = allocateOrNull(size, 0, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
    return p;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    void* p = allocateOrNull(size, 0, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
    return p;
}

// Alignments up to 16 still go to malloc. Above that the lead is rounded up: with alignment 64 and
// three stack words, 24 + 48 header bytes become 128, so the program's bytes stay aligned.
void* operator new(std::size_t size, std::align_val_t alignment) {
    void* p = allocateOrThrow(size, static_cast<std::size_t>(alignment), KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
    return p;
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    void* p = allocateOrThrow(size, static_cast<std::size_t>(alignment), KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
    return p;
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    void* p = allocateOrNull(size, static_cast<std::size_t>(alignment), KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
    return p;
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    void* p = allocateOrNull(size, static_cast<std::size_t>(alignment), KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
    return p;
}

// The frame serves only to name the caller when an overrun or a repeated free is reported; null is
// ignored.
void operator delete(void* p) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

void operator delete[](void* p) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

// The size is not needed: the block is found by its pointer, and its header holds the size
// requested.
void operator delete(void* p, std::size_t) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

void operator delete[](void* p, std::size_t) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

// The alignment can be dropped, since free takes blocks of both malloc and posix_memalign.
void operator delete(void* p, std::align_val_t) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

void operator delete[](void* p, std::align_val_t) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

// Called by the language when a constructor throws within a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    faultlog::LeakFreeMem(p, KX_LEAK_FRAME);
    asm volatile("" ::: "memory");
}
