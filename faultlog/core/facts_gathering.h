#pragma once
// Gathering the facts of a fault in the running process (outside a signal handler): the
// process's threads with what the library knows of them, the stacks of other threads (each
// stopped for the moment it takes to copy), the modules and the windows.
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/threads_list.h"

#include <vector>

namespace faultlog {

// The header facts of this process: ids, module, start time.
void AddProcessHeader(TFaultFacts& facts, uintptr_t moduleHandle);
// The threads (from /proc/self/task, with creator, stack top and the creators' stack copies
// from the list), the modules and the windows.
void AddThreadsModulesWindows(TFaultFacts& facts, const std::vector<TThreadEntry>& threads,
                              pid_t exceptionThread);
// A thread's nice value: of this process, or of another process through /proc;
// kUnknownPriority when it cannot be read.
int32_t ThreadPriority(pid_t thread);
int32_t ThreadPriorityOf(pid_t process, pid_t thread);
// The readable run of [from, to) around `anchor` of this process's memory, as a block.
void AddLiveBlock(TFaultFacts& facts, TBlockRole role, pid_t thread, uint64_t from, uint64_t to,
                  uint64_t anchor);
// Registers and stack tops of the other threads: class-library threads when `callStackFlags`
// has 0x04, the others when it has 0x08. The threads in `skip` and the library's own are left
// alone. Nothing is allocated while a thread is stopped.
void AddOtherThreadStacks(TFaultFacts& facts, uint8_t callStackFlags,
                          const std::vector<pid_t>& skip);
// Stops a thread and takes its registers and the top of its stack.
bool CaptureThread(pid_t thread, uint64_t stackTop, size_t maxStack, platform::TRegisters& regs,
                   TMemoryBlock& stack, int waitMs = 200);

constexpr size_t kOtherStackSize = 65536;

} // namespace faultlog
