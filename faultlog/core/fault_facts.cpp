/*
 * Turns the facts of one fault into a tagged binary file and back, and copies this process's
 * memory for it without faulting. Writers compute a record's length first, send the head, then
 * send exactly that many bytes through the buffer of TFactsWriter, whose first failure sticks
 * until Flush or Error is asked. The parser steps from head to head by those lengths, so writer
 * and parser must change together, field by field and limit by limit. Order matters as well: the
 * header comes before register records, and a thread's registers come directly after its thread
 * record. ParseFaultFacts keeps the records that are sound and names the first damage, while
 * ReadFaultFacts puts the checks on the file itself in front of it.
 */
#include "faultlog/core/fault_facts.h"

#include "faultlog/core/byte_stream.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace faultlog {
namespace {

// Memory protection applies to whole pages, so ReadableRunAround needs one probe for each step of
// this size.
constexpr uint64_t kPage = 4096;

// The kernel does the copy, so an unmapped address gives a short count here instead of a signal.
bool readableByte(uint64_t address) {
    uint8_t b;
    return CopyOwnMemory(&b, address, 1) == 1;
}

// A text no longer than `limit`: a longer one is damage.
bool readString(TByteReader& r, std::string& out, size_t limit) {
    uint32_t length = 0;
    // Checked before the resize, so a damaged length cannot ask for a huge allocation. On failure
    // `out` keeps its old value.
    if (!r.U32(length) || length > r.Left() || length > limit)
        return false;
    out.resize(length);
    return r.Bytes(out.data(), length);
}

// The part of a text that a record may hold.
size_t boundedSize(const std::string& text, size_t limit) {
    // Used for the length in a record's head and again for the bytes themselves, so that the two
    // agree. The cut counts bytes, not characters.
    return std::min(text.size(), limit);
}

// Fills a local array first, so `regs` stays untouched when the record ends early.
bool readRegisters(TByteReader& r, platform::TRegisters& regs) {
    uint64_t v[platform::kRegisterCount];
    for (auto& x : v)
        if (!r.Bytes(&x, 8))
            return false;
    // Registers travel as the raw bytes of the struct. This stops the build if the struct gains
    // padding or a field that kRegisterCount does not count.
    static_assert(sizeof(platform::TRegisters) == sizeof v);
    std::memcpy(&regs, v, sizeof v);
    return true;
}

std::string recordDamage(uint32_t tag) {
    return "Record " + std::to_string(tag) + " of the facts file is damaged.";
}

std::string countDamage(uint32_t tag) {
    return "The facts file has more records " + std::to_string(tag) + " than a report holds.";
}

// Texts are looked up under this context; Qt gives back the source text when it finds no
// translation.
QString readerText(const char* text) {
    return QCoreApplication::translate("MishapLog", text);
}

} // namespace

// ---- In-memory facts

const TMemoryBlock* TFaultFacts::Block(TBlockRole role, pid_t thread) const {
    // Thread 0 stands for the thread that raised. When several blocks match, the first in file
    // order wins.
    const pid_t wanted = thread ? thread : ThreadId;
    for (const auto& b : Blocks)
        if (b.Role == role && b.ThreadId == wanted)
            return &b;
    return nullptr;
}

const TThreadFacts* TFaultFacts::Thread(pid_t thread) const {
    for (const auto& t : Threads)
        if (t.ThreadId == thread)
            return &t;
    return nullptr;
}

const TModuleFacts* TFaultFacts::ModuleOf(uint64_t address) const {
    // Subtracting after the first test avoids Base + Size, which could wrap. With Base 0x1000 and
    // Size 0x200, 0x11ff is inside and 0x1200 is not; a module of size 0 holds no address.
    for (const auto& m : Modules)
        if (address >= m.Base && address - m.Base < m.Size)
            return &m;
    return nullptr;
}

bool TFaultFacts::ReadCaptured(uint64_t address, void* out, size_t count) const {
    for (const auto& b : Blocks) {
        // One block must hold the whole range; pieces from two blocks are not joined. The
        // subtractions cannot wrap because each is guarded by the test before it. For 16 bytes at
        // 0x1000, reading 4 from 0x100c passes (12 <= 16, 4 <= 4) and reading 5 fails.
        if (address >= b.Address && address - b.Address <= b.Bytes.size() &&
            count <= b.Bytes.size() - (address - b.Address)) {
            std::memcpy(out, b.Bytes.data() + (address - b.Address), count);
            return true;
        }
    }
    return false;
}

// ---- Memory of this process

size_t CopyOwnMemory(void* out, uint64_t from, size_t count) {
    size_t done = 0;
    // A short transfer is resumed where it stopped, and the first call that brings nothing ends
    // the loop. The result is therefore the length of an unbroken prefix, which callers compare
    // with what they asked for.
    while (done < count) {
        iovec local{static_cast<uint8_t*>(out) + done, count - done};
        iovec remote{reinterpret_cast<void*>(from + done), count - done};
        const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Narrows the caller's range in place. Say the range is 0x1800 to 0x5000 and the anchor 0x3010,
// with the pages from 0x1000 up to 0x4000 readable and the one at 0x4000 not: `low` goes 0x3000,
// 0x2000, 0x1000, `high` stays 0x4000, and the clamp gives 0x1800 to 0x4000.
void ReadableRunAround(uint64_t anchor, uint64_t& from, uint64_t& to) {
    if (anchor < from || anchor >= to || !readableByte(anchor)) {
        from = to = anchor;
        return;
    }
    uint64_t low = anchor - anchor % kPage;
    // Probes the last byte of the page below. `low - 1` cannot wrap, since `low` is above `from`
    // here.
    while (low > from && readableByte(low - 1))
        low -= kPage;
    uint64_t high = anchor - anchor % kPage + kPage;
    while (high < to && readableByte(high))
        high += kPage;
    // Whole pages were walked, so either end may have passed the caller's bounds and is brought
    // back.
    from = std::max(from, low);
    to = std::min(to, high);
}

// ---- Writer

void TFactsWriter::Magic() {
    Bytes(kFactsMagic, sizeof kFactsMagic);
}

// The caller must follow with exactly `length` bytes: the parser finds the next head by this
// number, and a wrong one shifts all that comes after it.
void TFactsWriter::Record(uint32_t tag, size_t length) {
    U32(tag);
    U32(static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX)));
}

// Does not cut the text. The caller bounds `length` beforehand, because the head that counts it is
// already written.
void TFactsWriter::Str(const char* text, size_t length) {
    U32(static_cast<uint32_t>(length));
    Bytes(text, length);
}

void TFactsWriter::Bytes(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The buffer goes out when more bytes arrive and find it full, so the tail of the data waits
    // for a final Flush. 5000 bytes into an empty buffer copy 4096, flush, then leave 904 waiting.
    // With a count of 0 the pointer is not touched, so it may be null.
    while (count > 0) {
        if (used_ == sizeof buffer_ && !Flush())
            return;
        const size_t n = std::min(count, sizeof buffer_ - used_);
        std::memcpy(buffer_ + used_, p, n);
        used_ += n;
        p += n;
        count -= n;
    }
}

bool TFactsWriter::Flush() {
    size_t done = 0;
    // Once a write has failed, no later call writes again, so the file cannot go on behind a gap.
    while (!failed_ && done < used_) {
        const ssize_t n = write(fd_, buffer_ + done, used_ - done);
        // A signal that interrupted the write before it took anything is no failure; the same
        // bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;
            // A write that took nothing of a regular file found no room for it.
            error_ = n < 0 ? errno : ENOSPC;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    // Emptied after a failure too. Later Bytes calls then find room and their data is dropped, so
    // the record writers need not check each step.
    used_ = 0;
    return !failed_;
}

// The record names its thread, but the parser also goes by position: it accepts the thread of the
// header or the thread record read last, and drops any other.
void WriteRegistersRecord(TFactsWriter& w, pid_t thread, const platform::TRegisters& r) {
    w.Record(ftRegisters, 4 + sizeof r);
    w.U32(static_cast<uint32_t>(thread));
    w.Bytes(&r, sizeof r);
}

void WriteLiveBlockRecord(TFactsWriter& w, TBlockRole role, pid_t thread, uint64_t from,
                          uint64_t to, uint64_t anchor) {
    // Narrowed before the head is written, because the length cannot be corrected once it has gone
    // out. With an unreadable anchor the record still appears, holding no bytes.
    ReadableRunAround(anchor, from, to);
    // A run longer than kMaxFactsBlock loses its upper end.
    const uint64_t size = std::min<uint64_t>(to - from, kMaxFactsBlock);
    // 13 is the role (1), the thread (4) and the address (8).
    w.Record(ftBlock, 13 + size);
    w.U8(static_cast<uint8_t>(role));
    w.U32(static_cast<uint32_t>(thread));
    w.U64(from);
    // A small buffer on the stack carries the bytes across, so nothing is allocated.
    uint8_t chunk[1024];
    for (uint64_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size - at));
        const size_t got = CopyOwnMemory(chunk, from + at, n);
        if (got < n) // unmapped meanwhile: the record keeps its length
            std::memset(chunk + got, 0, n - got);
        w.Bytes(chunk, n);
        at += n;
    }
}

void WriteCopiedBlockRecord(TFactsWriter& w, TBlockRole role, pid_t thread, uint64_t address,
                            const uint8_t* bytes, size_t size) {
    size = std::min(size, kMaxFactsBlock);
    w.Record(ftBlock, 13 + size);
    w.U8(static_cast<uint8_t>(role));
    w.U32(static_cast<uint32_t>(thread));
    w.U64(address);
    // `address` is what the record states; `bytes` is where the data is read now, again through
    // CopyOwnMemory so that a bad page costs zeros and not a second fault.
    const auto from = reinterpret_cast<uint64_t>(bytes);
    uint8_t chunk[1024];
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(sizeof chunk, size - at);
        const size_t got = CopyOwnMemory(chunk, from + at, n);
        if (got < n)
            std::memset(chunk + got, 0, n - got);
        w.Bytes(chunk, n);
        at += n;
    }
}

void WriteErrorInHandRecord(TFactsWriter& w, pid_t thread, uint64_t address,
                            uint64_t raiseFramePointer, bool language, const char* className,
                            size_t classLength, const char* message, size_t messageLength) {
    // Both lengths are cut before the head is computed from them. A class of 5 bytes and a message
    // of 11 give 21 + 9 + 15 = 45.
    classLength = std::min(classLength, kMaxFactsName);
    messageLength = std::min(messageLength, kMaxFactsMessage);
    w.Record(ftErrorInHand, 4 + 8 + 8 + 1 + TFactsWriter::StrSize(classLength) +
                                TFactsWriter::StrSize(messageLength));
    w.U32(static_cast<uint32_t>(thread));
    w.U64(address);
    w.U64(raiseFramePointer);
    w.U8(language);
    w.Str(className, classLength);
    w.Str(message, messageLength);
}

void WritePendingRecord(TFactsWriter& w, uint8_t kind, pid_t thread, double time,
                        uint64_t address, const char* className, size_t classLength,
                        const char* message, size_t messageLength, const char* report,
                        size_t reportLength) {
    classLength = std::min(classLength, kMaxFactsName);
    messageLength = std::min(messageLength, kMaxFactsMessage);
    // A null report is written as an empty text: its four length bytes are still there, as the
    // parser requires.
    reportLength = report ? std::min(reportLength, kMaxFactsReport) : 0;
    w.Record(ftPending, 1 + 4 + 8 + 8 + TFactsWriter::StrSize(classLength) +
                            TFactsWriter::StrSize(messageLength) +
                            TFactsWriter::StrSize(reportLength));
    w.U8(kind);
    w.U32(static_cast<uint32_t>(thread));
    w.F64(time);
    w.U64(address);
    w.Str(className, classLength);
    w.Str(message, messageLength);
    w.Str(report, reportLength);
}

bool WriteFaultFacts(int fd, const TFaultFacts& f, int* error) {
    TFactsWriter w(fd);
    // Hands out the error when the function returns. The destructor runs after the returned Flush
    // has been evaluated, so a failure of that last write is included.
    struct TError {
        const TFactsWriter& Writer;
        int* Out;
        ~TError() {
            if (Out)
                *Out = Writer.Error();
        }
    } reason{w, error};
    w.Magic();
    // 41 is 1 + 3 * 4 + 3 * 8 + 4. The header goes first because the parser compares the thread of
    // each register record with the one read here.
    w.Record(ftHeader, 41);
    w.U8(static_cast<uint8_t>(f.Kind));
    w.U32(static_cast<uint32_t>(f.ProcessId));
    w.U32(static_cast<uint32_t>(f.ThreadId));
    w.U32(static_cast<uint32_t>(f.MainThreadId));
    w.U64(f.ModuleHandle);
    w.F64(f.StartTime);
    w.F64(f.ExceptionTime);
    w.U32(f.ExceptionCount);
    // Every text and count is cut to what the reader takes.
    const auto text = [&w](const std::string& t, size_t limit) {
        w.Str(t.data(), boundedSize(t, limit));
    };
    const auto textSize = [](const std::string& t, size_t limit) {
        return TFactsWriter::StrSize(boundedSize(t, limit));
    };
    // Signal 0 means there was none, and the parser then keeps its defaults. The fixed part of 26
    // is 4 + 4 + 8 + 1 + 1 + 4 + 4.
    if (f.Signal) {
        w.Record(ftSignal, 26 + textSize(f.SenderName, kMaxSenderName));
        w.I32(f.Signal);
        w.I32(f.SignalCode);
        w.U64(f.FaultAddress);
        w.U8(f.WriteAccess);
        w.U8(f.StackGuard);
        w.I32(f.SenderPid);
        w.U32(f.SenderUid);
        text(f.SenderName, kMaxSenderName);
    }
    // The last 8 bytes are the frame pointer. It stands at the end because the parser accepts a
    // record that stops before it.
    w.Record(ftException, 9 + textSize(f.ExceptionClass, kMaxFactsName) +
                              textSize(f.ExceptionMessage, kMaxFactsMessage) + 8);
    w.U64(f.ExceptionAddress);
    w.U8(f.Language);
    text(f.ExceptionClass, kMaxFactsName);
    text(f.ExceptionMessage, kMaxFactsMessage);
    w.U64(f.RaiseFramePointer);
    if (f.Registers)
        WriteRegistersRecord(w, f.ThreadId, *f.Registers);
    if (const auto& e = f.ErrorInHand)
        WriteErrorInHandRecord(w, e->ThreadId, e->Address, e->RaiseFramePointer, e->Language,
                               e->Class.data(), e->Class.size(), e->Message.data(),
                               e->Message.size());
    // Entries past the limit are left out here; the parser would drop them and report damage.
    for (size_t i = 0; i < f.Pending.size() && i < kMaxFactsPending; ++i) {
        const TPendingFacts& p = f.Pending[i];
        WritePendingRecord(w, p.Kind, p.ThreadId, p.Time, p.Address, p.Class.data(),
                           p.Class.size(), p.Message.data(), p.Message.size(), p.Report.data(),
                           p.Report.size());
    }
    if (!f.Parameters.empty()) {
        const size_t size = boundedSize(f.Parameters, kMaxFactsParameters);
        w.Record(ftParameters, size);
        w.Bytes(f.Parameters.data(), size);
    }
    for (size_t i = 0; i < f.Threads.size() && i < kMaxFactsThreads; ++i) {
        const TThreadFacts& t = f.Threads[i];
        // 17 is two thread ids (4 each), the flags (1) and the stack top (8); the 4 further on is
        // the priority. The creator's registers have no flag of their own: the parser knows them
        // by bytes left in the record, so they must stay last.
        w.Record(ftThread, 17 + textSize(t.Name, kMaxFactsName) + 4 +
                               textSize(t.ClassName, kMaxFactsName) +
                               (t.CreatorRegisters ? sizeof(platform::TRegisters) : 0));
        w.U32(static_cast<uint32_t>(t.ThreadId));
        w.U32(static_cast<uint32_t>(t.CreatorId));
        w.U8(t.Flags);
        w.U64(t.StackTop);
        text(t.Name, kMaxFactsName);
        w.I32(t.Priority);
        text(t.ClassName, kMaxFactsName);
        if (t.CreatorRegisters)
            w.Bytes(&*t.CreatorRegisters, sizeof(platform::TRegisters));
        // The raising thread's registers were written above from f.Registers. After reading they
        // are found there, and that thread's own entry in Threads has none.
        if (t.Registers && t.ThreadId != f.ThreadId)
            WriteRegistersRecord(w, t.ThreadId, *t.Registers);
    }
    for (size_t i = 0; i < f.Blocks.size() && i < kMaxFactsBlocks; ++i) {
        const TMemoryBlock& b = f.Blocks[i];
        const size_t size = std::min(b.Bytes.size(), kMaxFactsBlock);
        w.Record(ftBlock, 13 + size);
        w.U8(static_cast<uint8_t>(b.Role));
        w.U32(static_cast<uint32_t>(b.ThreadId));
        w.U64(b.Address);
        w.Bytes(b.Bytes.data(), size);
    }
    for (size_t i = 0; i < f.Modules.size() && i < kMaxFactsModules; ++i) {
        const TModuleFacts& m = f.Modules[i];
        w.Record(ftModule, 16 + textSize(m.Path, kMaxFactsPath));
        w.U64(m.Base);
        w.U64(m.Size);
        text(m.Path, kMaxFactsPath);
    }
    const TWindowFacts& win = f.Windows;
    // Written even when nothing is known about the windows. 32 is the eight coordinates of 4 bytes
    // each.
    w.Record(ftWindows, 32 + textSize(win.FocusClass, kMaxFactsName) +
                            textSize(win.FocusText, kMaxFactsMessage) +
                            textSize(win.FormClass, kMaxFactsName) +
                            textSize(win.FormText, kMaxFactsMessage));
    for (int32_t v : win.Main)
        w.I32(v);
    for (int32_t v : win.Focus)
        w.I32(v);
    text(win.FocusClass, kMaxFactsName);
    text(win.FocusText, kMaxFactsMessage);
    text(win.FormClass, kMaxFactsName);
    text(win.FormText, kMaxFactsMessage);
    if (!f.Report.empty()) {
        const size_t size = boundedSize(f.Report, kMaxFactsReport);
        w.Record(ftReport, size);
        w.Bytes(f.Report.data(), size);
    }
    for (size_t i = 0; i < f.Leaks.size() && i < kMaxFactsLeaks; ++i) {
        const TLeakFacts& leak = f.Leaks[i];
        const size_t depth = std::min(leak.Stack.size(), kMaxLeakStack);
        // 16 is the size (8), the count (4) and the depth (4). A leak of type "Data" with three
        // addresses takes 16 + 8 + 24 = 48 bytes.
        w.Record(ftLeak, 16 + textSize(leak.Type, kMaxFactsName) + 8 * depth);
        w.U64(leak.Size);
        w.U32(leak.Count);
        text(leak.Type, kMaxFactsName);
        w.U32(static_cast<uint32_t>(depth));
        for (size_t i = 0; i < depth; ++i)
            w.U64(leak.Stack[i]);
    }
    // Without this empty record the parser calls the file damaged, which is how a file cut between
    // two records is noticed.
    w.Record(ftEnd, 0);
    return w.Flush();
}

bool SaveFaultFacts(const std::string& fileName, const TFaultFacts& facts, int* error) {
    int failure = 0;
    const int fd = CreatePrivateFile(fileName.c_str());
    if (fd < 0) {
        // Taken at once, before another call can change errno.
        failure = errno;
    } else {
        WriteFaultFacts(fd, facts, &failure);
        // A delayed write error may first show at close, but it must not replace an earlier
        // reason. EINTR is not counted, as Linux has released the descriptor by then. A file that
        // failed halfway is left in place.
        if (close(fd) != 0 && failure == 0 && errno != EINTR)
            failure = errno;
    }
    if (error)
        *error = failure;
    return failure == 0;
}

// ---- Reader

TFaultFacts ParseFaultFacts(const std::vector<uint8_t>& bytes) {
    TFaultFacts f;
    // The size is tested first, so the comparison never reads past a short input.
    if (bytes.size() < sizeof kFactsMagic ||
        std::memcmp(bytes.data(), kFactsMagic, sizeof kFactsMagic) != 0) {
        f.Damage = "This is not a facts file.";
        f.Refused = true;
        return f;
    }
    TByteReader r(std::span<const uint8_t>(bytes).subspan(sizeof kFactsMagic));
    bool ended = false;
    bool header = false;
    // A record beyond its count is dropped and named.
    const auto room = [&f](size_t count, size_t limit, uint32_t tag) {
        // When this returns false, the `continue` at the call goes straight to the next head,
        // since the record was already stepped over.
        if (count < limit)
            return true;
        if (f.Damage.empty())
            f.Damage = countDamage(tag);
        return false;
    };
    while (!r.AtEnd() && !ended) {
        uint32_t tag = 0, length = 0;
        // Without a whole head there is no way to find the next record, so reading stops here.
        // What was parsed before is kept.
        if (!r.U32(tag) || !r.U32(length)) {
            if (f.Damage.empty())
                f.Damage = "The facts file is cut inside a record head.";
            break;
        }
        // A length beyond the end also stops the reading, whatever the tag, because the place of
        // the next head is lost.
        if (length > r.Left()) {
            if (f.Damage.empty())
                f.Damage = "The facts file is cut: record " + std::to_string(tag) + " needs " +
                           std::to_string(length) + " bytes, " + std::to_string(r.Left()) +
                           " are left.";
            break;
        }
        // Each record gets a reader of its own that ends where the record ends, and the outer one
        // moves on before any field is parsed. A bad field therefore costs one record and cannot
        // shift the next.
        TByteReader p(r.Rest().first(length));
        r.Skip(length);
        bool ok = true;
        switch (tag) {
        case ftHeader: {
            uint8_t kind = 0;
            uint32_t pid = 0, tid = 0, main = 0;
            // The range of `kind` is tested before the cast to the enum: 2 passes, 3 is damage.
            // `header` stays false on failure, which refuses the whole result below.
            ok = p.U8(kind) && p.U32(pid) && p.U32(tid) && p.U32(main) &&
                 p.Bytes(&f.ModuleHandle, 8) && p.F64(f.StartTime) && p.F64(f.ExceptionTime) &&
                 p.U32(f.ExceptionCount) && kind <= static_cast<uint8_t>(TFactsKind::Exception);
            if (ok) {
                f.Kind = static_cast<TFactsKind>(kind);
                f.ProcessId = static_cast<pid_t>(pid);
                f.ThreadId = static_cast<pid_t>(tid);
                f.MainThreadId = static_cast<pid_t>(main);
                header = true;
            }
            break;
        }
        case ftSignal: {
            uint8_t write = 0, guard = 0;
            ok = p.I32(f.Signal) && p.I32(f.SignalCode) && p.Bytes(&f.FaultAddress, 8) &&
                 p.U8(write) && p.U8(guard);
            f.WriteAccess = write != 0;
            f.StackGuard = guard != 0;
            // The sender of a signal that was sent; older files end before it.
            if (ok && !p.AtEnd()) {
                int32_t pid = 0;
                ok =
                    p.I32(pid) && p.U32(f.SenderUid) && readString(p, f.SenderName, kMaxSenderName);
                f.SenderPid = pid;
            }
            break;
        }
        case ftException: {
            // Starts as 1, so a record too short to hold the byte leaves the same value as the
            // default of the field.
            uint8_t language = 1;
            ok = p.Bytes(&f.ExceptionAddress, 8) && p.U8(language) &&
                 readString(p, f.ExceptionClass, kMaxFactsName) &&
                 readString(p, f.ExceptionMessage, kMaxFactsMessage);
            if (ok && !p.AtEnd()) // older files end before it
                ok = p.Bytes(&f.RaiseFramePointer, 8);
            f.Language = language != 0;
            break;
        }
        case ftRegisters: {
            uint32_t tid = 0;
            platform::TRegisters regs;
            ok = p.U32(tid) && readRegisters(p, regs);
            if (ok) {
                // The raising thread is known from the header, another thread by being the last
                // one read. Registers that fit neither are dropped without being called damage.
                if (static_cast<pid_t>(tid) == f.ThreadId)
                    f.Registers = regs;
                else if (!f.Threads.empty() && f.Threads.back().ThreadId == static_cast<pid_t>(tid))
                    f.Threads.back().Registers = regs;
            }
            break;
        }
        case ftBlock: {
            if (!room(f.Blocks.size(), kMaxFactsBlocks, tag))
                continue;
            TMemoryBlock b;
            uint8_t role = 0;
            uint32_t tid = 0;
            // What is left after the 13 fixed bytes is the block's memory, so its size needs no
            // field of its own.
            ok = p.U8(role) && p.U32(tid) && p.Bytes(&b.Address, 8) &&
                 role <= static_cast<uint8_t>(TBlockRole::ErrorCode) && p.Left() <= kMaxFactsBlock;
            if (ok) {
                b.Role = static_cast<TBlockRole>(role);
                b.ThreadId = static_cast<pid_t>(tid);
                const auto rest = p.Rest();
                b.Bytes.assign(rest.begin(), rest.end());
                f.Blocks.push_back(std::move(b));
            }
            break;
        }
        case ftThread: {
            if (!room(f.Threads.size(), kMaxFactsThreads, tag))
                continue;
            TThreadFacts t;
            uint32_t tid = 0, creator = 0;
            ok = p.U32(tid) && p.U32(creator) && p.U8(t.Flags) && p.Bytes(&t.StackTop, 8) &&
                 readString(p, t.Name, kMaxFactsName);
            // Priority and class came later, the creator's registers after them: a record
            // without them keeps the defaults.
            if (ok && !p.AtEnd())
                ok = p.I32(t.Priority) && readString(p, t.ClassName, kMaxFactsName);
            if (ok && !p.AtEnd()) {
                platform::TRegisters regs;
                ok = readRegisters(p, regs);
                if (ok)
                    t.CreatorRegisters = regs;
            }
            // Added only when whole, so a thread record that fails leaves no half-filled entry.
            if (ok) {
                t.ThreadId = static_cast<pid_t>(tid);
                t.CreatorId = static_cast<pid_t>(creator);
                f.Threads.push_back(std::move(t));
            }
            break;
        }
        case ftModule: {
            if (!room(f.Modules.size(), kMaxFactsModules, tag))
                continue;
            TModuleFacts m;
            ok = p.Bytes(&m.Base, 8) && p.Bytes(&m.Size, 8) && readString(p, m.Path, kMaxFactsPath);
            if (ok)
                f.Modules.push_back(std::move(m));
            break;
        }
        case ftWindows: {
            TWindowFacts w;
            // After the first failed read `ok` stops the remaining ones.
            for (int32_t& v : w.Main)
                ok = ok && p.I32(v);
            for (int32_t& v : w.Focus)
                ok = ok && p.I32(v);
            ok = ok && readString(p, w.FocusClass, kMaxFactsName) &&
                 readString(p, w.FocusText, kMaxFactsMessage);
            if (ok && !p.AtEnd())
                ok = readString(p, w.FormClass, kMaxFactsName) &&
                     readString(p, w.FormText, kMaxFactsMessage);
            // A damaged record leaves the defaults in place, so the rectangles stay at -1 and read
            // as unknown.
            if (ok)
                f.Windows = std::move(w);
            break;
        }
        case ftReport: {
            const auto rest = p.Rest();
            // The report is the entire record with no length in front, so the bound is tested on
            // the record itself.
            ok = rest.size() <= kMaxFactsReport;
            if (ok)
                f.Report.assign(rest.begin(), rest.end());
            break;
        }
        case ftParameters: {
            const auto rest = p.Rest();
            ok = rest.size() <= kMaxFactsParameters;
            if (ok)
                f.Parameters.assign(rest.begin(), rest.end());
            break;
        }
        case ftLeak: {
            if (!room(f.Leaks.size(), kMaxFactsLeaks, tag))
                continue;
            TLeakFacts leak;
            uint32_t depth = 0;
            // The depth must account for the remaining bytes exactly: 3 needs 24. It is computed
            // as size_t, so the product cannot wrap at 32 bits.
            ok = p.Bytes(&leak.Size, 8) && p.U32(leak.Count) &&
                 readString(p, leak.Type, kMaxFactsName) && p.U32(depth) &&
                 depth <= kMaxLeakStack && p.Left() == size_t{8} * depth;
            for (uint32_t i = 0; ok && i < depth; ++i) {
                uint64_t address = 0;
                ok = p.Bytes(&address, 8);
                leak.Stack.push_back(address);
            }
            if (ok)
                f.Leaks.push_back(std::move(leak));
            break;
        }
        case ftErrorInHand: {
            TErrorInHand e;
            uint32_t tid = 0;
            uint8_t language = 1;
            ok = p.U32(tid) && p.Bytes(&e.Address, 8) && p.Bytes(&e.RaiseFramePointer, 8) &&
                 p.U8(language) && readString(p, e.Class, kMaxFactsName) &&
                 readString(p, e.Message, kMaxFactsMessage);
            if (ok) {
                e.ThreadId = static_cast<pid_t>(tid);
                e.Language = language != 0;
                // If a file holds several of these records, the last sound one stays.
                f.ErrorInHand = std::move(e);
            }
            break;
        }
        case ftPending: {
            if (!room(f.Pending.size(), kMaxFactsPending, tag))
                continue;
            TPendingFacts e;
            uint32_t tid = 0;
            // Here the record must end right after the report; extra bytes are damage, so a field
            // added later would make this parser drop the record.
            ok = p.U8(e.Kind) && p.U32(tid) && p.F64(e.Time) && p.Bytes(&e.Address, 8) &&
                 readString(p, e.Class, kMaxFactsName) &&
                 readString(p, e.Message, kMaxFactsMessage) &&
                 readString(p, e.Report, kMaxFactsReport) && p.AtEnd();
            if (ok) {
                e.ThreadId = static_cast<pid_t>(tid);
                f.Pending.push_back(std::move(e));
            }
            break;
        }
        // Whatever follows the end record is not looked at.
        case ftEnd:
            ended = true;
            break;
        // An unknown tag is stepped over by its length and is not damage.
        default:
            break; // a record of a later build
        }
        // The first damage is the one kept, and the loop goes on with the next record.
        if (!ok && f.Damage.empty())
            f.Damage = recordDamage(tag);
    }
    if (!ended && f.Damage.empty())
        f.Damage = "The facts file ends before its end record.";
    // Without its header nothing tells whose fault this was.
    if (!header) {
        if (f.Damage.empty())
            f.Damage = "The facts file has no header.";
        f.Refused = true;
    }
    return f;
}

TFaultFacts ReadFaultFacts(const std::string& fileName) {
    const QString name = QString::fromLocal8Bit(fileName.c_str());
    // Starts from fresh facts, so nothing read from a refused file travels with the message.
    const auto refused = [&name](const QString& text) {
        TFaultFacts f;
        f.Refused = true;
        f.Damage = platform::toAnsi(text.arg(name));
        return f;
    };
    // The temporary folder is shared: what another user planted or may change is not read.
    QString why;
    const int fd = OpenOwnFile(fileName, &why);
    if (fd < 0)
        return refused(readerText("The file %1 is not reported: ") + why + ".");
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    bool tooLarge = false;
    for (;;) {
        // A failed read ends the loop just as the end of the file does. The parser then decides
        // from the end record whether the bytes are whole.
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Tested before the bytes are added, so the vector stays within kMaxFactsFile; a file of
        // exactly that size still passes.
        if (bytes.size() + static_cast<size_t>(n) > kMaxFactsFile) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    if (tooLarge)
        return refused(readerText("The file %1 is not reported: it is larger than a facts file "
                                  "can be."));
    TFaultFacts f = ParseFaultFacts(bytes);
    // The parser's own wording is replaced by a translated one that names the file. Damaged facts
    // that still have a header pass on with their Damage text.
    if (f.Refused)
        return refused(readerText("The file %1 is not reported: it holds no facts of a fault."));
    // Set here because the parser sees bytes and knows no file name; facts from ParseFaultFacts
    // alone have an empty Folder.
    f.Folder = ExtractFilePath(fileName);
    return f;
}

} // namespace faultlog
