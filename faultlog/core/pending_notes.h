#pragma once
// The exceptions the library has taken and not logged yet (kept for later, waiting their turn,
// in hand), noted where a fault's handler can read them: a fault that ends the program hands
// them to its reporter process, which logs them beside the fault. What the reporter took is
// not logged again here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace faultlog {

enum class TPendingKind : uint8_t { Kept = 1, Waiting = 2, InHand = 3 };

struct TPendingNote {
    uint32_t Serial = 0;
    TPendingKind Kind = TPendingKind::InHand;
    pid_t ThreadId = 0;
    double Time = 0; // days, as TDateTime
    uint64_t Address = 0;
    char ClassName[65] = {};
    char Message[257] = {};
};

// Notes an exception; its serial (0 when every place is taken).
uint32_t NotePending(TPendingKind kind, pid_t thread, double time, uint64_t address,
                     const std::string& className, const std::string& message);
void ForgetPending(uint32_t serial);
// The report text of a note in hand, read in place: it must stay as it is until the note is
// forgotten or ForgetPendingReport is called.
void NotePendingReport(uint32_t serial, const std::string* report);
void ForgetPendingReport(uint32_t serial);

// Async-signal-safe. Calls `each` for every note with a serial above `after` (with its report
// text when it has one), but for the notes in hand when `withInHand` is false; returns the
// highest serial seen (`after` when none).
using TPendingVisit = void (*)(const TPendingNote& note, const char* report, size_t reportLength,
                               void* context);
uint32_t VisitPendingNotes(uint32_t after, bool withInHand, TPendingVisit each, void* context);
// The notes up to `serial` went to a fault's reporter: logged there, not here.
// Async-signal-safe.
void MarkPendingReported(uint32_t serial);
uint32_t PendingReportedUpTo();
// A note the reporter took.
bool PendingReported(uint32_t serial);
// How many notes that no reporter took are not logged yet. Async-signal-safe.
size_t UnreportedPendingCount();

} // namespace faultlog
