#pragma once
// The facts of one fault: what a report is built from. In the process the dispatch gathers them
// from the raise snapshot and the threads; a fault handler writes them to a facts file that the
// reporter process reads back. The file is a magic and a list of records (tag, length, bytes),
// closed by an end record. Reading trusts nothing: every length and count is checked against
// what a real report needs, a cut or damaged file keeps what could be read and says what was
// wrong, and a file that is no facts file (or not the user's own) is refused whole.
#include "platform/thread_capture.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace faultlog {

enum class TFactsKind : uint8_t { Signal = 0, Freeze = 1, Exception = 2 };
// Stack: a thread's stack. Code: the bytes around the exception address. Dump: the bytes at a
// fault's address. CreatorStack: the stack of a thread's creator when it created the thread.
// StackBase: the part of a stack by its top, kept beside the snapshot from the stack pointer when
// the stack is deeper than that snapshot reaches (the callers that led into a deep recursion).
// ErrorStack and ErrorCode: the stack and code of the error that was being reported when the
// fault came (see TErrorInHand).
enum class TBlockRole : uint8_t {
    Stack = 0,
    Code = 1,
    Dump = 2,
    CreatorStack = 3,
    StackBase = 4,
    ErrorStack = 5,
    ErrorCode = 6,
};

// Bytes of the process's memory at their original address.
struct TMemoryBlock {
    TBlockRole Role = TBlockRole::Stack;
    pid_t ThreadId = 0;
    uint64_t Address = 0;
    std::vector<uint8_t> Bytes;
};

enum : uint8_t {
    tfMain = 0x01,        // the program's main thread
    tfClassThread = 0x02, // has a thread object of the class library (a QThread)
    tfException = 0x04,   // the thread that raised
    tfStopped = 0x08,     // its registers and stack were taken
};

// A thread's priority that was not taken: the report asks the system when it needs it.
constexpr int32_t kUnknownPriority = INT32_MIN;

struct TThreadFacts {
    pid_t ThreadId = 0;
    pid_t CreatorId = 0; // 0 when unknown
    uint8_t Flags = 0;
    uint64_t StackTop = 0;
    std::string Name;
    int32_t Priority = kUnknownPriority; // the nice value
    std::string ClassName;               // of its thread object (a QThread subclass)
    std::optional<platform::TRegisters> Registers;
    // The creator's registers at the call that created it, where its CreatorStack block starts:
    // Rip is that call's return address; rsp, rbp, rbx and r12 to r15 are known.
    std::optional<platform::TRegisters> CreatorRegisters;
};

struct TModuleFacts {
    uint64_t Base = 0;
    uint64_t Size = 0;
    std::string Path;
};

// Rectangles as left, top, right, bottom; all -1 when unknown.
struct TWindowFacts {
    int32_t Main[4] = {-1, -1, -1, -1};
    int32_t Focus[4] = {-1, -1, -1, -1};
    std::string FocusClass;
    std::string FocusText;
    // The active window's class and caption.
    std::string FormClass;
    std::string FormText;
};

// A leak the leak catcher found when the program ended: the class of its object ("Data" for
// other memory), the total size and count of its blocks, and the code addresses of their
// allocation, the creating call first.
struct TLeakFacts {
    std::string Type;
    uint64_t Size = 0;
    uint32_t Count = 0;
    std::vector<uint64_t> Stack;
};
constexpr size_t kMaxLeakStack = 64;

// The error a fault came upon while it was being reported (in the report's own making): what
// its report is made of, so that the fault does not replace it.
struct TErrorInHand {
    pid_t ThreadId = 0;
    uint64_t Address = 0;
    uint64_t RaiseFramePointer = 0;
    bool Language = true;
    std::string Class;
    std::string Message;
};

// An error the program had taken and not logged yet when the fault came (kept to be reported
// later, waiting its turn, or in hand with its report made): the fault's reporter logs it.
struct TPendingFacts {
    uint8_t Kind = 0; // TPendingKind
    pid_t ThreadId = 0;
    double Time = 0;
    uint64_t Address = 0;
    std::string Class;
    std::string Message;
    std::string Report; // the report made already; empty when none was
};

struct TFaultFacts {
    TFactsKind Kind = TFactsKind::Exception;
    pid_t ProcessId = 0;
    pid_t ThreadId = 0; // the thread that raised
    pid_t MainThreadId = 0;
    uint64_t ModuleHandle = 0; // the module whose options apply (the library's, in the process)
    double StartTime = 0;      // local date-times
    double ExceptionTime = 0;
    uint32_t ExceptionCount = 0;
    std::string Parameters; // the command line after the program's path

    // A signal. One sent by a process (SignalCode <= 0) names its sender; its FaultAddress is 0.
    int32_t Signal = 0;
    int32_t SignalCode = 0;
    uint64_t FaultAddress = 0;
    bool WriteAccess = false;
    bool StackGuard = false;
    pid_t SenderPid = 0;
    uint32_t SenderUid = 0;
    std::string SenderName;

    // The exception (for a signal the reporter fills these in).
    uint64_t ExceptionAddress = 0;
    // A throw has no registers; the frame pointer (rbp) of the raising code, when noted, lets the
    // walk of its stack pass frames that address their data through it. 0: not known.
    uint64_t RaiseFramePointer = 0;
    bool Language = true;
    std::string ExceptionClass;
    std::string ExceptionMessage;

    std::optional<platform::TRegisters> Registers; // of the thread that raised
    std::vector<TMemoryBlock> Blocks;
    std::vector<TThreadFacts> Threads;
    std::vector<TModuleFacts> Modules;
    TWindowFacts Windows;
    std::string Report; // a report made already
    std::vector<TLeakFacts> Leaks;
    // A fault's: the error it came upon while that was being reported (its blocks are among
    // Blocks, as ErrorStack and ErrorCode).
    std::optional<TErrorInHand> ErrorInHand;
    // A fault's: the errors that waited to be logged.
    std::vector<TPendingFacts> Pending;

    // Empty when the file was whole; else what was wrong with it.
    std::string Damage;
    // Nothing to report: no facts file, or not one the reporter may trust. Damage says why,
    // for the user.
    bool Refused = false;
    // The folder the file was read from, with its "/" (files written beside it live there too).
    std::string Folder;

    const TMemoryBlock* Block(TBlockRole role, pid_t thread = 0) const;
    const TThreadFacts* Thread(pid_t thread) const;
    const TModuleFacts* ModuleOf(uint64_t address) const;
    // Copies captured bytes; false unless every byte of the range was captured.
    bool ReadCaptured(uint64_t address, void* out, size_t count) const;
};

// Record tags of the facts file.
enum : uint32_t {
    ftHeader = 1,
    ftSignal = 2,
    ftException = 3,
    ftRegisters = 4,
    ftBlock = 5,
    ftThread = 6,
    ftModule = 7,
    ftWindows = 8,
    ftReport = 9,
    ftParameters = 10,
    ftLeak = 11,
    ftErrorInHand = 12,
    ftPending = 13,
    ftEnd = 0xFFFF,
};
inline constexpr char kFactsMagic[8] = {'M', 'H', 'F', 'A', 'C', 'T', 'S', '1'};
// Bounds of what the reader believes: what the writers write at most, with room to spare. A
// record beyond them is damage and is dropped.
constexpr size_t kMaxFactsFile = size_t{64} << 20;
constexpr size_t kMaxFactsBlock = size_t{1} << 20;
constexpr size_t kMaxFactsName = 1024;       // class names, thread names, leak types
constexpr size_t kMaxFactsPath = 4096;       // module paths
constexpr size_t kMaxFactsMessage = 65536;   // the exception's message, window texts
constexpr size_t kMaxFactsParameters = 8192; // the command line after the program's path
constexpr size_t kMaxFactsReport = size_t{1} << 20;
constexpr size_t kMaxFactsThreads = 1024;
constexpr size_t kMaxFactsModules = 4096;
constexpr size_t kMaxFactsBlocks = 2 * kMaxFactsThreads + 16;
constexpr size_t kMaxFactsLeaks = 2048;
constexpr size_t kMaxFactsPending = 1024;
// The longest sender name a signal record keeps (a process's command name is shorter).
constexpr size_t kMaxSenderName = 64;

// Writes records to a file descriptor through a fixed buffer: no allocation, only write(2), so
// that a signal handler can use it.
class TFactsWriter {
public:
    explicit TFactsWriter(int fd) : fd_(fd) {}
    TFactsWriter(const TFactsWriter&) = delete;
    TFactsWriter& operator=(const TFactsWriter&) = delete;

    void Magic();
    void Record(uint32_t tag, size_t length); // the record's head; its bytes follow
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U32(uint32_t v) { Bytes(&v, 4); }
    void I32(int32_t v) { Bytes(&v, 4); }
    void U64(uint64_t v) { Bytes(&v, 8); }
    void F64(double v) { Bytes(&v, 8); }
    void Str(const char* text, size_t length); // uint32 length, then the bytes
    void Bytes(const void* data, size_t count);
    // Writes the buffer out; false when any write failed.
    bool Flush();
    bool Failed() const { return failed_; }
    // Why the first write that failed did (a write that took nothing: no space); 0 while none
    // failed. Kept at once: the calls after it change errno.
    int Error() const { return error_; }

    // Sizes of the fixed records, for Record().
    static size_t StrSize(size_t length) { return 4 + length; }

private:
    int fd_;
    bool failed_ = false;
    int error_ = 0;
    size_t used_ = 0;
    uint8_t buffer_[4096];
};

// Fixed records.
void WriteRegistersRecord(TFactsWriter& w, pid_t thread, const platform::TRegisters& r);
// A block of this process's memory: the readable bytes of [from, to) around `anchor` (the
// range shrinks to the readable run that holds the anchor). Safe in a signal handler.
void WriteLiveBlockRecord(TFactsWriter& w, TBlockRole role, pid_t thread, uint64_t from,
                          uint64_t to, uint64_t anchor);
// A block whose bytes were copied to `bytes` from their original `address` (bytes that can no
// longer be read are written as zeros). Safe in a signal handler.
void WriteCopiedBlockRecord(TFactsWriter& w, TBlockRole role, pid_t thread, uint64_t address,
                            const uint8_t* bytes, size_t size);
// An error that waited to be logged. Safe in a signal handler.
void WritePendingRecord(TFactsWriter& w, uint8_t kind, pid_t thread, double time,
                        uint64_t address, const char* className, size_t classLength,
                        const char* message, size_t messageLength, const char* report,
                        size_t reportLength);
// The error in hand (its record alone). Safe in a signal handler.
void WriteErrorInHandRecord(TFactsWriter& w, pid_t thread, uint64_t address,
                            uint64_t raiseFramePointer, bool language, const char* className,
                            size_t classLength, const char* message, size_t messageLength);

// The whole record, for facts gathered outside a signal handler. `error` receives the reason of
// the write that failed.
bool WriteFaultFacts(int fd, const TFaultFacts& facts, int* error = nullptr);
// Writes the facts to a new file: never over an existing one, never through a link. `error`
// receives the reason of the call that failed (the file's creation, a write, its close).
bool SaveFaultFacts(const std::string& fileName, const TFaultFacts& facts, int* error = nullptr);
// Reads a facts file, only a regular file of this user that no one else may write. One that is
// not, or that is no facts file, gives facts that are Refused.
TFaultFacts ReadFaultFacts(const std::string& fileName);
TFaultFacts ParseFaultFacts(const std::vector<uint8_t>& bytes);

// The readable run of this process's memory around `anchor`, within [from, to). Empty (from ==
// to) when the anchor itself cannot be read. Safe in a signal handler.
void ReadableRunAround(uint64_t anchor, uint64_t& from, uint64_t& to);
// Copies memory of this process without faulting (process_vm_readv); the bytes copied.
size_t CopyOwnMemory(void* out, uint64_t from, size_t count);

} // namespace faultlog
