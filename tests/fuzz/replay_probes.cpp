// Targets of the replay's own tests, not of any reader: how the replay and the limits end a run
// that goes wrong. Each stops the process on its one seed; CTest reads what the stop said.
//   limit_under_alarm: passes the heap limit while a timer ticks whose handler prints a
//     stack, as libFuzzer's per-input alarm does; the run must end, not wait for good.
//   undefined_behaviour: an overflow that the undefined-behaviour checks stop; the stop must
//     name the input.
#include "fuzz_target.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

namespace replay_probes {
namespace {

void say(const char* text) {
    (void)!write(2, text, strlen(text));
}

// libFuzzer's alarm: once an input is past its bound, the first to claim the crash prints
// where it stands and ends the process; anyone later leaves it to the first. It acts from the
// third tick after the limit was found passed, a few milliseconds on: the first tick comes at
// once, while the limit's message is written, before anything that takes its time (printing a
// stack) has begun; a real alarm comes at any moment. The ticks go to the thread that passes the
// limit, where they meet whatever it is doing then: a stack printed in the allocator's hook holds
// the symboliser's lock while the symboliser answers (CTest gives this probe one that answers
// after a pause, tests/fuzz/slow_symbolizer), and the alarm's own stack then waits on it.
std::atomic<int> ticksPast{0};

void onTick(int) {
    if (!kxfuzz::LimitPassed() || ticksPast.fetch_add(1, std::memory_order_relaxed) < 3 ||
        !__sanitizer_acquire_crash_state())
        return;
    say("replay probe: the timer found the input past its limit:\n");
    __sanitizer_print_stack_trace();
    _exit(70);
}

void limitUnderAlarm(kxfuzz::Input) {
    const timer_t timer = kxfuzz::SignalTimer(CLOCK_MONOTONIC, SIGUSR2, onTick, gettid());
    itimerspec every = {};
    every.it_value.tv_nsec = every.it_interval.tv_nsec = 1000000;
    timer_settime(timer, 0, &every, nullptr);
    // Past the limit at once; the bytes are never touched (the pointer is kept where the
    // optimiser cannot see it, so that the allocation stays).
    char* volatile held = new char[kxfuzz::kInputHeapBytes * 2];
    delete[] held;
    say("replay probe: the heap limit did not stop the input\n");
    std::exit(3);
}

void undefinedBehaviour(kxfuzz::Input input) {
    volatile int most = INT_MAX;
    volatile int sum = most + static_cast<int>(input.size());
    (void)sum;
    say("replay probe: the overflow was not stopped\n");
    std::exit(3);
}

const kxfuzz::Registration limit("limit_under_alarm", limitUnderAlarm, [] {
    return kxfuzz::Seeds{{"twice-the-heap-limit", kxfuzz::ToBytes("x")}};
});
const kxfuzz::Registration overflow("undefined_behaviour", undefinedBehaviour, [] {
    return kxfuzz::Seeds{{"signed-overflow", kxfuzz::ToBytes("x")}};
});
} // namespace
} // namespace replay_probes
