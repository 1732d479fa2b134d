// Serial receive path over a pseudo-terminal: bytes per second through the event thread into
// OnRxChar on the main thread, and the time from a byte written by the far side to its OnRxChar.
#include "link/serial_port.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[256];
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = name;
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // A write may take fewer bytes than asked, so the pointer and the count move on by what was
    // taken. With nobody draining the slave side the call blocks once the terminal's buffer is
    // full.
    void send(const char* p, size_t n) const {
        while (n > 0) {
            const ssize_t w = ::write(master, p, n);
            if (w <= 0)
                continue;
            p += w;
            n -= static_cast<size_t>(w);
        }
    }
};

// Pumps the main thread's events until `done` holds (bounded).
template <typename F> bool pumpUntil(F&& done, int ms = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // The condition is looked at again after the events ran, and the poll of zero milliseconds
    // returns at once. The loop therefore spins rather than sleeps, and no sleep interval is added
    // to the times measured.
    while (!done() && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done())
            ::poll(nullptr, 0, 0);
    }
    // Asked once more, so a condition that came true just as the time ran out still counts.
    return done();
}

void BM_SerialPtyThroughput(benchmark::State& state) {
    Pty pty;
    devlink::TSerialPort port;
    port.SetPort(pty.path);
    port.SetBaudRate(devlink::br115200);
    size_t received = 0;
    std::vector<char> sink(65536);
    port.OnRxChar = [&](QObject*, int count) {
        while (count > 0) {
            // A count above the sink's size is taken in several reads: 100000 bytes become 65536
            // and then 34464.
            const int n = port.Read(sink.data(), std::min<int>(count, int(sink.size())));
            if (n <= 0)
                break;
            received += size_t(n);
            count -= n;
        }
    };
    port.Open();
    const size_t total = size_t(state.range(0));
    const std::vector<char> data(total, 'x');
    for (auto _ : state) {
        received = 0;
        // The far side writes from a thread of its own: a terminal buffers far less than 1 MiB, so
        // writing it all here would block before pumpUntil could drain anything.
        std::thread farSide([&] { pty.send(data.data(), data.size()); });
        if (!pumpUntil([&] { return received >= total; }))
            state.SkipWithError("bytes were lost");
        farSide.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_SerialPtyThroughput)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerialPtyLatency(benchmark::State& state) {
    Pty pty;
    devlink::TSerialPort port;
    port.SetPort(pty.path);
    port.SetBaudRate(devlink::br115200);
    std::atomic<bool> arrived{false};
    Clock::time_point seen;
    port.OnRxChar = [&](QObject*, int count) {
        // Taken before ReadStr, so the reading itself is not part of the latency.
        seen = Clock::now();
        std::string s;
        port.ReadStr(s, count);
        arrived = true;
    };
    port.Open();
    std::vector<double> samples;
    for (auto _ : state) {
        arrived = false;
        const auto sent = Clock::now();
        // One byte is under way at a time; the next round starts only after this one was seen, so
        // no sample includes waiting behind another byte.
        pty.send("L", 1);
        if (!pumpUntil([&] { return arrived.load(); })) {
            state.SkipWithError("byte was lost");
            break;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(seen - sent).count());
    }
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        state.counters["median_us"] = samples[samples.size() / 2];
        // With all 2000 samples the median is element 1000 and this is element 1980 of the sorted
        // list.
        state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
}
BENCHMARK(BM_SerialPtyLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
