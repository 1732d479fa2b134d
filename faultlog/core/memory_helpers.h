#pragma once
// Memory of the running process as the library reads it: readability tests that never fault,
// import stubs followed to the routine behind them, the current thread's stack, and a stream
// laid over memory that it does not own.
#include <cstddef>
#include <cstdint>

namespace faultlog {

// Every byte of the range can be read.
bool IsReadableMemory(const void* address, size_t length);

// The routine an import stub jumps to: a PLT entry (an optional end-branch marker and bound
// prefix, then "jmp *cell(%rip)") whose cell can be read gives the cell's value; any other
// address is given back unchanged.
uintptr_t FollowJumpThunk(uintptr_t address);

// The top of the current thread's stack (it grows down from there) and the current position.
uintptr_t StackTop();
uintptr_t CurrentStackPosition();

// A read-only stream over memory it does not own: a loaded module, a resource. Any offset may
// be asked for; a read says false instead of faulting when the bytes are not readable.
class THModuleStream {
public:
    explicit THModuleStream(const void* memory) : base_(static_cast<const uint8_t*>(memory)) {}

    uint64_t Position() const { return position_; }
    void Seek(uint64_t position) { position_ = position; }
    // Copies `count` bytes and moves on; false (position unchanged) when they cannot be read.
    bool ReadChecked(void* out, size_t count);

private:
    const uint8_t* base_;
    uint64_t position_ = 0;
};

} // namespace faultlog
