#pragma once
// Walking a captured stack frame by frame with the call-frame information of the modules'
// files (".eh_frame", the rules the compiler leaves for exception unwinding): each frame's
// return address is where the rules say, so values that only look like return addresses (left
// over from calls that have returned) are never taken for frames.
#include "faultlog/core/facts_memory.h"
#include "platform/thread_capture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace faultlog {

// Which registers of a walk's start are known: all of them (a thread stopped or faulting), or
// the stack pointer alone, or it and the frame pointer (a throw's, noted at the raise), or those
// a call preserves with the stack pointer (a creator's at the call that created a thread).
enum class TKnownRegisters { StackPointer, StackAndFramePointer, All, Preserved };

struct TUnwound {
    std::vector<uint64_t> ReturnAddresses; // the callers' frames, innermost first
    uint64_t StopStack = 0;                // the stack position of the last frame reached
    bool Complete = false;                 // the outermost frame was reached
};

// The rules of the modules of a facts' memory, read from their files on first use.
class TFrameRules {
public:
    explicit TFrameRules(const TFactsMemory& memory);
    ~TFrameRules();
    TFrameRules(const TFrameRules&) = delete;
    TFrameRules& operator=(const TFrameRules&) = delete;

    // Unwinds from the instruction at `pc` with the `known` registers of `registers`. Stops
    // where a frame's module, its rules, a register or the memory the rules read are missing,
    // or the stack does not grow.
    TUnwound Unwind(uint64_t pc, const platform::TRegisters& registers, TKnownRegisters known,
                    size_t maxFrames = 512);

private:
    class TModuleFrames;
    const TFactsMemory& memory_;
    std::map<uint64_t, std::unique_ptr<TModuleFrames>> files_; // by module base
};

// The same with rules read for this walk alone.
TUnwound UnwindStack(const TFactsMemory& memory, uint64_t pc, const platform::TRegisters& registers,
                     TKnownRegisters known, size_t maxFrames = 512);

} // namespace faultlog
