#pragma once
// The older build's trace log: a list of dated lines that the library's entry points write while
// the log is on, for a developer to follow what the library did. The last command-line argument
// turns it on ("DEBUG") and makes it save after every line ("SAVE"); a debugger turns it on too.
// It is saved beside the program as "<program>.log".
#include "faultlog/core/date_time.h"
#include "faultlog/core/hook_trace.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace faultlog_config {

// One argument of a trace-log entry, printed by its kind.
struct TLogArg {
    enum class Kind {
        Integer,
        Boolean,
        Character,
        Float,
        Text,
        Pointer,
        Object,
        Currency,
        Unknown
    };

    TLogArg(int v) : kind(Kind::Integer), integer(v) {}
    TLogArg(long v) : kind(Kind::Integer), integer(v) {}
    TLogArg(long long v) : kind(Kind::Integer), integer(v) {}
    TLogArg(unsigned v) : kind(Kind::Integer), integer(v) {}
    TLogArg(unsigned long v) : kind(Kind::Integer), integer(static_cast<long long>(v)) {}
    TLogArg(bool v) : kind(Kind::Boolean), integer(v) {}
    TLogArg(char v) : kind(Kind::Character), text(1, v) {}
    TLogArg(double v) : kind(Kind::Float), number(v) {}
    TLogArg(const char* v) : kind(Kind::Text), text(v ? v : "") {}
    TLogArg(std::string_view v) : kind(Kind::Text), text(v) {}
    TLogArg(const std::string& v) : kind(Kind::Text), text(v) {}
    TLogArg(const void* v)
        : kind(Kind::Pointer), integer(static_cast<long long>(reinterpret_cast<uintptr_t>(v))) {}
    TLogArg(std::nullptr_t) : kind(Kind::Pointer) {}

    // An object by its class name; an empty name is nil.
    static TLogArg Object(std::string className);
    // A currency value in ten-thousandths.
    static TLogArg Currency(long long tenThousandths);
    static TLogArg Unknown();

    Kind kind;
    long long integer = 0;
    double number = 0;
    std::string text;

private:
    TLogArg() : kind(Kind::Unknown) {}
};

// "(a, b)" for the arguments, empty without any.
std::string FormatLogArguments(std::initializer_list<TLogArg> args);
std::string FormatLogArguments(std::span<const TLogArg> args);

// Adds a line while the log is on. A negative indent change shortens the indentation before the
// line, a positive one lengthens it after.
void InternalLog(std::string_view name, std::initializer_list<TLogArg> args = {},
                 int indentChange = 0);
void InternalLog(std::string_view name, std::span<const TLogArg> args, int indentChange);

// The entries of the library's hooks (the throw, threads, the event loop's boundary, an
// exception nobody catches), as the core hands them over; a class is written by its name.
void TraceLibraryHook(const char* name, const faultlog::THookTraceArg* args, size_t count,
                      int indentChange);
// Writes the log when it is on and was switched on at the program's start.
void SaveLog();
// Writes the log whenever it is on.
void ForceSaveLog();
bool IsInterlanLogActive();
void ActivateInterlanLog();
void ActivateInterlanLogAndSaving();

// The unit's start: reads the switches of the program's arguments (the program's name first)
// and names the log file after the program ("<program>.log").
void StartTraceLog(const std::vector<std::string>& arguments, const std::string& programFile);

// The lines so far, and a fresh state for tests.
std::vector<std::string> TraceLogLines();
void ResetTraceLogForTesting();
// Tests set the clock of the lines (local time).
void SetTraceLogClockForTesting(std::function<faultlog::TDateTime()> clock);
std::string TraceLogFileName();

} // namespace faultlog_config
