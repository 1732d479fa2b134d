/*
 * Collects trace entries as text lines in memory and writes them to a log file named after the
 * program. One process-wide state behind a mutex holds the lines, the switches and the file name:
 * StartTraceLog sets it up from the command line, InternalLog adds lines, and a save writes all
 * lines collected so far. Entries that come while the log is inactive are dropped. Library hooks
 * enter through TraceLibraryHook, which converts their arguments and keeps an entry from tracing
 * itself.
 */
#include "faultlog/config-build/trace_log.h"

#include "faultlog/core/class_tests.h"
#include "platform/file_writer.h"
#include "platform/numbers.h"
#include "platform/program_folder.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace faultlog_config {
namespace {
struct TraceLogState {
    // Guards all other fields. It is not recursive, so code that holds it must not call a public
    // function that locks it again.
    std::mutex lock;
    std::vector<std::string> lines;
    bool active = false;
    // Asks for a save after each entry, but has no effect unless savingAllowed is set as well.
    bool saveEveryEntry = false;
    // Set by StartTraceLog only; switching the log on later does not grant it.
    bool savingAllowed = false;
    // The spaces before the next entry's name, one indentation for the whole process and not one
    // per thread.
    std::string indent;
    std::string fileName;
    // While empty, entries take the time from NowLocal.
    std::function<faultlog::TDateTime()> clock;
    // A save that failed was said; cleared by the next one that succeeds.
    bool failureSaid = false;
};

TraceLogState& traceLog() {
    // Built at the first call, and only once even when several threads come first together.
    static TraceLogState state;
    return state;
}

std::string upperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string formatFloat(double v) {
    // The decimal sign must be a point whatever the C locale is, so printf is not used here.
    return platform::generalText(v, 15);
}

std::string formatArgument(const TLogArg& a) {
    switch (a.kind) {
    case TLogArg::Kind::Integer:
        return std::to_string(a.integer);
    case TLogArg::Kind::Boolean:
        return a.integer ? "True" : "False";
    case TLogArg::Kind::Character:
        return a.text;
    case TLogArg::Kind::Float:
    case TLogArg::Kind::Currency:
        return formatFloat(a.number);
    case TLogArg::Kind::Text:
        return "'" + a.text + "'";
    case TLogArg::Kind::Pointer: {
        if (a.integer == 0)
            return "nil";
        char buffer[32];
        // Eight digits are the least, not the most: 0x1234 gives $00001234, and a longer address
        // keeps all its digits.
        std::snprintf(buffer, sizeof buffer, "$%08llX", static_cast<unsigned long long>(a.integer));
        return buffer;
    }
    case TLogArg::Kind::Object:
        return a.text.empty() ? "nil" : a.text;
    case TLogArg::Kind::Unknown:
        break;
    }
    return "Unknown";
}

std::string lineDate(faultlog::TDateTime now) {
    const faultlog::TDecodedDateTime d = faultlog::DecodeDateTime(now);
    char buffer[32];
    // The day comes before the month and the year keeps two digits: 7 March 2026 gives 07/03/26.
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d %02d:%02d:%02d", d.Day, d.Month,
                  d.Year % 100, d.Hour, d.Minute, d.Second);
    return buffer;
}

// Caller holds the lock. The file is replaced whole: a temporary file renamed over it; when
// that fails the old one stays as it was.
void writeLogFile(TraceLogState& s) {
    if (s.fileName.empty())
        return;
    // The text is built from all lines at every save, so entries whose own save failed are written
    // by the next one that succeeds.
    std::string text;
    for (const std::string& line : s.lines)
        text += line + "\r\n";
    try {
        // The program's writing folder is made on a first run, as the other files there are.
        const size_t slash = s.fileName.rfind('/');
        // A name without a slash, or with its only slash at the start, needs no folder made. A
        // folder that fails is thrown into the catch below, so it is reported like a failed write.
        if (slash != std::string::npos && slash > 0 &&
            !platform::makeFolders(s.fileName.substr(0, slash)))
            throw platform::EFileWriteError(s.fileName, errno, true);
        platform::writeFileAtomically(s.fileName, text);
        s.failureSaid = false;
    } catch (const platform::EFileWriteError& e) {
        // Said on the error output, where the one who asked for the log on the command line
        // reads; once, not at every entry, until a save succeeds again. A box could not be shown
        // from every entry (a throw, a thread's start).
        if (!s.failureSaid)
            std::fprintf(stderr, "The trace log could not be saved: %s\n", e.what());
        s.failureSaid = true;
    }
}

// The caller holds the lock here too. Both switches are needed: the log must be active and the
// start must have allowed saving.
void saveLocked(TraceLogState& s) {
    if (s.active && s.savingAllowed)
        writeLogFile(s);
}
} // namespace

TLogArg TLogArg::Object(std::string className) {
    TLogArg a;
    a.kind = Kind::Object;
    a.text = std::move(className);
    return a;
}

TLogArg TLogArg::Currency(long long tenThousandths) {
    TLogArg a;
    a.kind = Kind::Currency;
    // 125000 ten-thousandths become 12.5, so a currency can later be printed like any other
    // floating-point number.
    a.number = static_cast<double>(tenThousandths) / 10000.0;
    return a;
}

TLogArg TLogArg::Unknown() {
    return TLogArg();
}

std::string FormatLogArguments(std::span<const TLogArg> args) {
    std::string text;
    for (const TLogArg& a : args) {
        if (!text.empty())
            text += ", ";
        text += formatArgument(a);
    }
    // Without arguments there are no brackets at all, so an entry such as "Inner=" ends with its
    // name.
    return text.empty() ? text : "(" + text + ")";
}

std::string FormatLogArguments(std::initializer_list<TLogArg> args) {
    return FormatLogArguments(std::span<const TLogArg>(args.begin(), args.size()));
}

void InternalLog(std::string_view name, std::initializer_list<TLogArg> args, int indentChange) {
    // The span only points into the list, which lives until this call returns.
    InternalLog(name, std::span<const TLogArg>(args.begin(), args.size()), indentChange);
}

void TraceLibraryHook(const char* name, const faultlog::THookTraceArg* args, size_t count,
                      int indentChange) {
    // The entry's own work may throw or start a thread: those hooks do not trace again.
    static thread_local bool inside = false;
    // The mark is tested before the log is asked: a nested call may come while this thread holds
    // the log's lock, and IsInterlanLogActive would take it a second time.
    if (inside || !IsInterlanLogActive())
        return;
    inside = true;
    try {
        std::vector<TLogArg> logged;
        for (size_t i = 0; i < count; ++i) {
            const faultlog::THookTraceArg& a = args[i];
            switch (a.kind) {
            case faultlog::THookTraceArg::Kind::Integer:
                logged.emplace_back(a.value);
                break;
            case faultlog::THookTraceArg::Kind::Boolean:
                logged.emplace_back(a.value != 0);
                break;
            case faultlog::THookTraceArg::Kind::Pointer:
                logged.emplace_back(
                    reinterpret_cast<const void*>(static_cast<uintptr_t>(a.value)));
                break;
            case faultlog::THookTraceArg::Kind::Type:
                // A missing type gives an empty class name, which is printed as nil.
                logged.push_back(
                    TLogArg::Object(a.type ? faultlog::DemangledName(*a.type) : std::string()));
                break;
            }
        }
        InternalLog(name, logged, indentChange);
    } catch (...) {
        // A trace entry that cannot be written is left out.
    }
    // Reached after a failed entry as well, since the catch does not throw on. Otherwise this
    // thread would never trace again.
    inside = false;
}

void InternalLog(std::string_view name, std::span<const TLogArg> args, int indentChange) {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    if (!s.active)
        return;
    // Going back happens before the line is built, so a closing entry stands level with its
    // opening one. The amount is limited to what is there: -2 at indent 0 stays at 0 instead of
    // wrapping round.
    if (indentChange < 0)
        s.indent.resize(s.indent.size() - std::min(s.indent.size(), size_t(-indentChange)));
    // The time is read under the lock, so lines stand in the order in which their times were
    // taken.
    const faultlog::TDateTime now = s.clock ? s.clock() : faultlog::NowLocal();
    s.lines.push_back(lineDate(now) + "  " + s.indent + std::string(name) +
                      FormatLogArguments(args));
    // Going in happens after the line is stored and so affects only later entries.
    if (indentChange > 0)
        s.indent.append(static_cast<size_t>(indentChange), ' ');
    if (s.saveEveryEntry)
        saveLocked(s);
}

void SaveLog() {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    saveLocked(s);
}

void ForceSaveLog() {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    // Passes over savingAllowed, unlike SaveLog, but an inactive log still writes nothing.
    if (s.active)
        writeLogFile(s);
}

bool IsInterlanLogActive() {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    return s.active;
}

void ActivateInterlanLog() {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    s.active = true;
}

void ActivateInterlanLogAndSaving() {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    s.active = true;
    // savingAllowed is left as the start set it, so a program started without DEBUG collects from
    // here on but writes only through ForceSaveLog.
    s.saveEveryEntry = true;
}

void StartTraceLog(const std::vector<std::string>& arguments, const std::string& programFile) {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    // Only a real argument counts: the program's own path may well contain either word.
    const std::string last = arguments.size() > 1 ? upperCase(arguments.back()) : std::string();
    s.active = last.find("DEBUG") != std::string::npos;
    s.savingAllowed = s.active;
    // SAVE alone sets this switch without effect, as the log is then inactive and saving is not
    // allowed. "DEBUGSAVE" sets all three.
    s.saveEveryEntry = last.find("SAVE") != std::string::npos;
    // A new start forgets the earlier lines and the failure already said. The clock is kept.
    s.lines.clear();
    s.indent.clear();
    s.fileName.clear();
    s.failureSaid = false;
    if (!programFile.empty()) {
        const size_t slash = programFile.rfind('/');
        const size_t dot = programFile.rfind('.');
        // The dot must lie behind the first character of the file name. In "/opt/x.y/prog" the dot
        // is at 6 and the slash at 8, so there is no extension; in "/opt/x.y/prog.bin" 13 is
        // greater than 9, so ".bin" goes. A name like ".prog" is kept whole.
        const bool hasExtension =
            dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
        s.fileName = (hasExtension ? programFile.substr(0, dot) : programFile) + ".log";
    }
}

std::vector<std::string> TraceLogLines() {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    // A copy made under the lock, so later entries do not change what the caller holds.
    return s.lines;
}

void ResetTraceLogForTesting() {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    s.lines.clear();
    s.active = s.saveEveryEntry = s.savingAllowed = s.failureSaid = false;
    s.indent.clear();
    s.fileName.clear();
    // The clock goes too, unlike at a start, so a test has to set its own after the reset.
    s.clock = nullptr;
}

void SetTraceLogClockForTesting(std::function<faultlog::TDateTime()> clock) {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    s.clock = std::move(clock);
}

std::string TraceLogFileName() {
    TraceLogState& s = traceLog();
    std::lock_guard guard(s.lock);
    return s.fileName;
}

} // namespace faultlog_config
