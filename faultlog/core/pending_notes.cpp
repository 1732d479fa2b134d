/*
 * Keeps a fixed table of exceptions not yet logged, written under a mutex and read without one, so
 * that a signal handler can walk it. NotePending fills a free place and returns its serial, by
 * which the caller later attaches a report text or frees the place. Serials come from one rising
 * counter, so a single number, the highest one reported, tells which notes a reporter took;
 * raising it frees no place.
 */
#include "faultlog/core/pending_notes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace faultlog {
namespace {

// A place: free while its serial is 0. A writer takes it under the lock, fills it and then
// publishes the serial; a reader (a fault's handler, which takes no lock) copies what it finds
// and keeps the copy only when the serial has not changed meanwhile.
struct TPendingPlace {
    std::atomic<uint32_t> Serial{0};
    TPendingNote Note;
    std::atomic<const std::string*> Report{nullptr};
};

constexpr size_t kPendingPlaces = 256;
TPendingPlace pendingPlaces[kPendingPlaces];
std::mutex pendingPlacesLock;
std::atomic<uint32_t> lastPendingSerial{0};
std::atomic<uint32_t> pendingUpTo{0};

// `size` must be at least 1. Longer text is cut to size - 1 bytes: a 300-byte message keeps 256 in
// its 257-byte field.
void copyNoteText(char* out, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

TPendingPlace* pendingPlaceOf(uint32_t serial) {
    // 0 marks a free place, so a search for it would return one as if it held a note.
    if (serial == 0)
        return nullptr;
    for (TPendingPlace& p : pendingPlaces)
        if (p.Serial.load(std::memory_order_acquire) == serial)
            return &p;
    return nullptr;
}

} // namespace

uint32_t NotePending(TPendingKind kind, pid_t thread, double time, uint64_t address,
                     const std::string& className, const std::string& message) {
    std::lock_guard lock(pendingPlacesLock);
    for (TPendingPlace& p : pendingPlaces) {
        if (p.Serial.load(std::memory_order_relaxed) != 0)
            continue;
        p.Note.Kind = kind;
        p.Note.ThreadId = thread;
        p.Note.Time = time;
        p.Note.Address = address;
        copyNoteText(p.Note.ClassName, sizeof p.Note.ClassName, className);
        copyNoteText(p.Note.Message, sizeof p.Note.Message, message);
        p.Report.store(nullptr, std::memory_order_relaxed);
        // Adds 1 to the counter's earlier value: the first note gets 1, and 0 stays free to mean
        // no note.
        const uint32_t serial = lastPendingSerial.fetch_add(1) + 1;
        p.Note.Serial = serial;
        // Stored last, with release: a reader that sees this serial also sees the fields filled
        // above.
        p.Serial.store(serial, std::memory_order_release);
        return serial;
    }
    return 0;
}

void ForgetPending(uint32_t serial) {
    std::lock_guard lock(pendingPlacesLock);
    if (TPendingPlace* p = pendingPlaceOf(serial)) {
        p->Report.store(nullptr, std::memory_order_release);
        p->Serial.store(0, std::memory_order_release);
    }
}

void NotePendingReport(uint32_t serial, const std::string* report) {
    std::lock_guard lock(pendingPlacesLock);
    if (TPendingPlace* p = pendingPlaceOf(serial))
        p->Report.store(report, std::memory_order_release);
}

void ForgetPendingReport(uint32_t serial) {
    NotePendingReport(serial, nullptr);
}

uint32_t VisitPendingNotes(uint32_t after, bool withInHand, TPendingVisit each, void* context) {
    uint32_t highest = after;
    for (TPendingPlace& p : pendingPlaces) {
        const uint32_t serial = p.Serial.load(std::memory_order_acquire);
        if (serial == 0 || serial <= after)
            continue;
        TPendingNote note = p.Note;
        const std::string* report = p.Report.load(std::memory_order_acquire);
        if (p.Serial.load(std::memory_order_acquire) != serial || note.Serial != serial)
            continue; // taken again meanwhile
        note.ClassName[sizeof note.ClassName - 1] = 0;
        note.Message[sizeof note.Message - 1] = 0;
        // Raised before the kind is checked, so skipped notes in hand count too: with `after` 4
        // and places holding 3, 6 (in hand) and 5, a call without those in hand visits only 5 and
        // returns 6.
        highest = std::max(highest, serial);
        if (note.Kind == TPendingKind::InHand && !withInHand)
            continue;
        each(note, report ? report->data() : nullptr, report ? report->size() : 0, context);
    }
    return highest;
}

void MarkPendingReported(uint32_t serial) {
    uint32_t was = pendingUpTo.load();
    // A failed exchange reloads `was`, so the mark only rises: marking 9 and then 7 leaves 9.
    while (serial > was && !pendingUpTo.compare_exchange_weak(was, serial)) {
    }
}

uint32_t PendingReportedUpTo() {
    return pendingUpTo.load();
}

bool PendingReported(uint32_t serial) {
    return serial != 0 && serial <= pendingUpTo.load();
}

size_t UnreportedPendingCount() {
    const uint32_t upTo = pendingUpTo.load();
    size_t n = 0;
    for (const TPendingPlace& p : pendingPlaces) {
        const uint32_t serial = p.Serial.load(std::memory_order_acquire);
        // With notes 3, 5 and 7 held and the mark at 5, only 7 counts.
        n += serial != 0 && serial > upTo;
    }
    return n;
}

} // namespace faultlog
