#pragma once
// The debugger's output channel (OutputDebugString): one line at a time for someone watching the
// program. Silent unless KX_DEBUG_OUTPUT names where the lines go: "stderr" (or "1") for standard
// error, anything else is a file the lines are appended to. Tests install a sink of their own.
#include <functional>
#include <string_view>

namespace platform {

void OutputDebugString(std::string_view line);

using DebugOutputSink = std::function<void(std::string_view line)>;

// Installs a sink that receives every line whatever KX_DEBUG_OUTPUT says; an empty one restores
// the variable's rule. Returns the previous sink.
DebugOutputSink setDebugOutputSink(DebugOutputSink sink);

} // namespace platform
