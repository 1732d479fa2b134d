/*
 * Each line goes to the installed sink or, when there is none, to the target that KX_DEBUG_OUTPUT
 * names, which is read afresh on each call. One mutex guards both the sink slot and the writing.
 */
#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace platform {
namespace {
std::mutex sinkLock;
DebugOutputSink& sinkSlot() {
    static DebugOutputSink sink;
    return sink;
}

void writeLine(FILE* out, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), out);
    if (line.empty() || line.back() != '\n')
        std::fputc('\n', out);
    std::fflush(out);
}
} // namespace

void OutputDebugString(std::string_view line) {
    // The sink is copied under the lock and called after its release, so it may itself call
    // setDebugOutputSink without deadlocking.
    DebugOutputSink sink;
    {
        std::lock_guard lock(sinkLock);
        sink = sinkSlot();
    }
    if (sink) {
        sink(line);
        return;
    }
    const char* target = std::getenv("KX_DEBUG_OUTPUT");
    if (!target || !*target)
        return;
    const std::string where(target);
    std::lock_guard lock(sinkLock); // keeps lines of several threads apart
    if (where == "stderr" || where == "1") {
        writeLine(stderr, line);
        return;
    }
    // A file that cannot be opened drops the line silently.
    if (FILE* file = std::fopen(where.c_str(), "ae")) {
        writeLine(file, line);
        std::fclose(file);
    }
}

DebugOutputSink setDebugOutputSink(DebugOutputSink sink) {
    std::lock_guard lock(sinkLock);
    return std::exchange(sinkSlot(), std::move(sink));
}

} // namespace platform
