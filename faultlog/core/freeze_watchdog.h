#pragma once
// The freeze watchdog: a thread that probes the GUI thread's event loop with a no-op and, when
// the program's main window has not answered for FreezeTimeout seconds, reports the main thread
// as frozen: it stops the main thread for the moment it takes to copy its registers and stack,
// lets the reporter process report, and applies its answer (go on, terminate, restart). A
// FreezeTimeout of 0 or less keeps the watchdog idle.
#include <cstdint>

namespace faultlog {

// The count of unanswered probes. Each probe waits 50 ms; an answer starts the count again.
class TFreezeCounter {
public:
    static constexpr int kProbeMs = 50;
    void Answered() { unansweredMs_ = 0; }
    // Counts an unanswered probe; true when the program counts as frozen.
    bool Unanswered(int32_t timeoutSeconds) {
        unansweredMs_ += kProbeMs;
        return Frozen(timeoutSeconds);
    }
    bool Frozen(int32_t timeoutSeconds) const {
        return timeoutSeconds > 0 &&
               unansweredMs_ >= static_cast<int64_t>(timeoutSeconds) * 1000;
    }
    int64_t UnansweredMs() const { return unansweredMs_; }

private:
    int64_t unansweredMs_ = 0;
};

// Held on the main thread while the library itself works there (a report made, shown or sent
// while the program waits): the watchdog counts none of that time.
class TMainThreadHold {
public:
    TMainThreadHold();
    ~TMainThreadHold();
    TMainThreadHold(const TMainThreadHold&) = delete;
    TMainThreadHold& operator=(const TMainThreadHold&) = delete;

private:
    bool held_ = false;
};

void StartWatchdog();
void StopWatchdog();
bool WatchdogRunning();
// Starts or stops it as the running options' Active and FreezeActivate say.
void UpdateWatchdog();
// The same, from the application's event loop: nothing counts as a freeze before the loop answers
// the watchdog's first probe, and a thread started earlier only held up the program's start.
void UpdateWatchdogOnceTheEventLoopRuns();
// How many freezes it reported (tests).
uint32_t WatchdogReports();

} // namespace faultlog
