#include "faultlog/core/log_file.h"

#include "classlib/component/stream_value.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/events.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "platform/dialogs.h"
#include "platform/file_writer.h"
#include "platform/process_info.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace faultlog {
namespace {

constexpr std::string_view kLogCrLf = "\r\n";
constexpr std::string_view kFourLineEnds = "\r\n\r\n\r\n\r\n";

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// An item line of the General section starts with exactly two blanks and a digit.
bool startsItemLine(const std::string& text, size_t at) {
    return at + 2 < text.size() && text[at] == ' ' && text[at + 1] == ' ' &&
           isDecimalDigit(text[at + 2]);
}

// Where the value of item `key` lies in a report: from after the first ": " behind the key to
// the end of its last continuation line (before that line's CR LF).
struct TValueSpan {
    size_t KeyLine = 0; // the two blanks before the key
    size_t Start = 0;
    size_t End = 0;
};

std::optional<TValueSpan> findValue(const std::string& report, const std::string& key) {
    const std::string marker = "\r\n  " + key + " ";
    const size_t at = report.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t colon = report.find(": ", at + 2);
    if (colon == std::string::npos)
        return std::nullopt;
    TValueSpan span;
    span.KeyLine = at + 2;
    span.Start = colon + 2;
    size_t end = report.find(kLogCrLf, span.Start);
    if (end == std::string::npos)
        end = report.size();
    // Continuation lines follow until a blank line or the next item line.
    while (end + 2 < report.size()) {
        const size_t next = end + 2;
        if (report.compare(next, 2, kLogCrLf) == 0 || startsItemLine(report, next))
            break;
        size_t lineEnd = report.find(kLogCrLf, next);
        if (lineEnd == std::string::npos)
            lineEnd = report.size();
        end = lineEnd;
    }
    span.End = end;
    return span;
}

// A value as the report writes it at a place whose values start `width` characters into the
// line: one line as it is; several lines with ": " as ":_", empty lines as "." and every line
// after the first indented to the value's column.
std::string encodeValue(const std::string& value, size_t width) {
    std::string normalized;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r') {
            normalized += kLogCrLf;
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else if (value[i] == '\n') {
            normalized += kLogCrLf;
        } else {
            normalized += value[i];
        }
    }
    if (normalized.find(kLogCrLf) == std::string::npos)
        return normalized;
    const std::string coded = ReplaceAll(normalized, ": ", ":_");
    std::string out;
    size_t start = 0;
    for (bool first = true;; first = false) {
        const size_t end = coded.find(kLogCrLf, start);
        std::string line = coded.substr(start, end == std::string::npos ? end : end - start);
        if (!first) {
            if (Trim(line).empty())
                line = ".";
            out += std::string(kLogCrLf) + std::string(width, ' ');
        }
        out += line;
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return out;
}

// Trims blanks and control characters.
std::string trimValue(const std::string& text) {
    return Trim(text);
}

// The usable form of a log path: variables expanded, and when the file cannot be used there,
// the same name in the library's per-user folder (when that one can be used).
std::string usableLogPath(const std::string& fileName, bool readOnly) {
    const std::string expanded = ExpandVariables(fileName);
    const std::string usable = WritablePath(expanded, true, readOnly);
    return usable.empty() ? expanded : usable;
}

// ---- Library state: one shared object, open only inside the procedures below.

std::unique_ptr<TLogFile> currentLog;
std::string currentLogName;
// A batch keeps the log open for its reads, and writes what it added over what the file holds
// then: as it goes (once a second, less often for a log that takes long to write), and at its
// end.
int batchDepth = 0;
struct TLogChange {
    std::string Report;  // added
    int32_t MaxCount = 0;
    std::string CountOf; // or the count raised of the newest report of this bug identifier
};
std::vector<TLogChange> batchChanges;
std::string batchLogName;
std::string batchAsked;
bool batchChosen = false;
std::chrono::steady_clock::time_point batchWritten;
std::chrono::steady_clock::duration batchInterval = std::chrono::seconds(1);
// Counts the shared objects made: an event handler's call may close the log between retries.
uint64_t logGeneration = 0;
bool duplicateReport = false;
bool logSaveExecute = false;
bool logSaveRetry = false;
// The whole log for the sending, when the options ask for it; kept for the report it belongs to.
std::optional<std::string> entireLogText;
std::string entireLogReport;

struct TCloseLog {
    ~TCloseLog() { CloseLogFile(); }
};

void recordLogError(std::exception_ptr error) {
    if (IsValidObject(ExceptionObjectRef(error)))
        WarningFromException(eeLogError, "Log", error);
    else
        GeneralWarning(eeLogError, "Log");
}

} // namespace

// ---- TLogFile

TLogFile::TLogFile(const std::string& fileName, bool readOnly)
    : fileName_(usableLogPath(fileName, readOnly)), readOnly_(readOnly),
      items_(ReadReports(fileName_)) {}

std::vector<std::string> TLogFile::ReadReports(const std::string& path) {
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    const bool cut = size > static_cast<qint64>(kMaxLogFileBytes);
    if (cut)
        file.seek(size - static_cast<qint64>(kMaxLogFileBytes));
    // As much as is there: a buffer of the largest tail for every read would be made and
    // freed at every logged report.
    const QByteArray data = file.read(std::min(size, static_cast<qint64>(kMaxLogFileBytes)));
    std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    if (cut) {
        // The tail starts inside a report: reading begins after the first report's end.
        const size_t end = bytes.find(kFourLineEnds);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end);
    }
    return ParseLogText(bytes);
}

std::vector<std::string> TLogFile::ParseLogText(std::string_view bytes) {
    std::vector<std::string> items;
    if (bytes.size() < 8)
        return items;
    // NUL bytes (a file system's zero blocks after a crash) would hide every later report.
    std::string raw;
    raw.reserve(bytes.size() + 8);
    for (char c : bytes)
        if (c != '\0')
            raw += c;

    // A lone CR or LF becomes CR LF (an LF that opens the file stays as it is).
    std::string text;
    text.reserve(raw.size() + raw.size() / 16);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' && (i + 1 >= raw.size() || raw[i + 1] != '\n'))
            text += kLogCrLf;
        else if (c == '\n' && i > 0 && raw[i - 1] != '\r')
            text += kLogCrLf;
        else
            text += c;
    }
    // The last report may lack its closing line ends.
    if (text.size() < 8 || text.compare(text.size() - 8, 8, kFourLineEnds) != 0)
        text += kFourLineEnds;

    // Reports end at a run of four or more CR LF pairs. The last pair of the run is the list's
    // line end; the others stay with the report (one more when the report ended with its own
    // line break), so that the next report starts with its own text.
    size_t start = 0;
    for (;;) {
        const size_t run = text.find(kFourLineEnds, start);
        if (run == std::string::npos)
            break;
        size_t runEnd = run + kFourLineEnds.size();
        while (text.compare(runEnd, 2, kLogCrLf) == 0)
            runEnd += 2;
        const size_t entryEnd = std::min(runEnd - 2, run + 8);
        std::string entry = text.substr(start, entryEnd - start);
        if (entry.find("-\r\n|") != std::string::npos)
            items.push_back(entry.size() > kMaxLogEntryBytes
                                ? BoundLogEntry(entry) + kLogReportSeparator
                                : std::move(entry));
        start = runEnd;
    }
    return items;
}

void TLogFile::DropOldest(std::vector<std::string>& items, int32_t maxCount) {
    if (maxCount == 0 || maxCount < -1)
        maxCount = 1;
    const auto count = static_cast<int64_t>(items.size());
    if (maxCount != -1 && count >= maxCount)
        items.erase(items.begin(), items.begin() + (count - maxCount + 1));
}

void TLogFile::Add(const std::string& text, int32_t maxCount) {
    DropOldest(items_, maxCount);
    items_.push_back(BoundLogEntry(text) + kLogReportSeparator);
}

std::string BoundLogEntry(std::string_view report) {
    if (report.size() <= kMaxLogEntryBytes)
        return std::string(report);
    while (report.size() >= 2 && report.substr(report.size() - 2) == kLogCrLf)
        report.remove_suffix(2);
    const std::string note = "\r\n[The report was cut: it had " + std::to_string(report.size()) +
                             " bytes.]";
    const size_t room = kMaxLogEntryBytes - note.size();
    std::string out;
    size_t at = 0;
    while (at < report.size()) {
        const size_t end = report.find(kLogCrLf, at);
        const size_t lineEnd = end == std::string_view::npos ? report.size() : end;
        const std::string_view line =
            report.substr(at, std::min(lineEnd - at, kMaxLogLineBytes));
        if (out.size() + line.size() + kLogCrLf.size() > room)
            break;
        out += line;
        out += kLogCrLf;
        at = end == std::string_view::npos ? report.size() : end + kLogCrLf.size();
    }
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, kLogCrLf) == 0)
        out.resize(out.size() - 2);
    return out + note;
}

std::string TLogFile::GetText() const {
    std::string text;
    for (const std::string& item : items_) {
        text += item;
        text += kLogCrLf;
    }
    return text;
}

void TLogFile::Save() {
    if (readOnly_)
        throw ELogWriteError("Cannot create file \"" + fileName_ +
                                 "\". The log was opened for reading only.",
                             platform::systemErrorText(EBADF));
    // The path was checked when the log was opened, but a log that nowhere else could take
    // keeps the path it was given: an installed program's folders are still not written.
    if (platform::insideInstallation(fileName_))
        throw ELogWriteError("Cannot create file \"" + fileName_ +
                                 "\". It lies in the program's installation.",
                             platform::systemErrorText(EACCES));
    std::string text = GetText();
    // A text that ends with five or more pairs (a report that ended with its own line break)
    // loses the last one, so that the file ends with four.
    if (text.size() >= 10 && text.compare(text.size() - 10, 2, kLogCrLf) == 0 &&
        text.compare(text.size() - 8, 8, kFourLineEnds) == 0)
        text.resize(text.size() - 2);
    // A log in a folder that is not writable is still written in place.
    try {
        platform::writeFileAtomically(fileName_, text, platform::TInPlace::WhenFolderLocked);
    } catch (const platform::EFileWriteError& e) {
        throw ELogWriteError(e.what(), platform::systemErrorText(e.Error()));
    }
}

std::string TLogFile::GetValue(const std::string& key, int index) const {
    if (index < 0 || index >= Count())
        return {};
    const std::string& report = items_[static_cast<size_t>(index)];
    const auto span = findValue(report, key);
    if (!span)
        return {};
    const std::string stretch = report.substr(span->Start, span->End - span->Start);
    std::string value;
    size_t start = 0;
    bool several = false;
    for (bool first = true;; first = false) {
        const size_t end = stretch.find(kLogCrLf, start);
        std::string line = stretch.substr(start, end == std::string::npos ? end : end - start);
        if (!first) {
            several = true;
            line.erase(0, line.find_first_not_of(' ') == std::string::npos
                              ? line.size()
                              : line.find_first_not_of(' '));
            if (line == ".")
                line.clear();
            value += kLogCrLf;
        }
        value += line;
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    if (several)
        value = ReplaceAll(value, ":_", ": ");
    return trimValue(value);
}

void TLogFile::SetValue(const std::string& key, const std::string& value, const std::string& label,
                        int index) {
    if (index < 0 || index >= Count())
        return;
    std::string report = items_[static_cast<size_t>(index)];
    if (const auto span = findValue(report, key)) {
        report.replace(span->Start, span->End - span->Start,
                       encodeValue(value, span->Start - span->KeyLine));
        if (report.size() < 6 || report.compare(report.size() - 6, 6, kLogReportSeparator) != 0)
            report += kLogCrLf;
        items_[static_cast<size_t>(index)] = std::move(report);
        return;
    }
    const size_t dot = key.find('.');
    if (dot == std::string::npos)
        return;
    const std::string prefix = key.substr(0, dot + 1);
    size_t last = std::string::npos;
    for (int n = 1; n <= 19; ++n) {
        const size_t at = report.find("\r\n  " + prefix + std::to_string(n) + " ");
        if (at != std::string::npos)
            last = at;
    }
    if (last == std::string::npos)
        return;
    const size_t keyStart = last + 4;
    const size_t colon = report.find(": ", keyStart);
    const size_t sectionEnd = report.find("\r\n\r\n", keyStart);
    if (colon == std::string::npos || sectionEnd == std::string::npos)
        return;
    const size_t width = colon - keyStart;
    const std::string line = "  " + PadRight(key + " " + label, width) + ": " +
                             encodeValue(value, width + 4) + std::string(kLogCrLf);
    report.insert(sectionEnd + 2, line);
    items_[static_cast<size_t>(index)] = std::move(report);
}

int TLogFile::FindReport(const std::vector<std::string>& keys,
                         const std::vector<std::string>& values, int lastKey) const {
    const int keyCount =
        std::min({lastKey + 1, static_cast<int>(keys.size()), static_cast<int>(values.size())});
    int found = -1;
    for (int i = 0; i < Count(); ++i) {
        const std::string& report = items_[static_cast<size_t>(i)];
        for (int k = 0; k < keyCount; ++k) {
            const std::string marker = "\r\n  " + keys[static_cast<size_t>(k)] + " ";
            const size_t at = report.find(marker);
            if (at == std::string::npos)
                continue;
            const size_t colon = report.find(": ", at + 2);
            if (colon == std::string::npos)
                continue;
            const size_t start = colon + 2;
            const std::string expected =
                encodeValue(values[static_cast<size_t>(k)], start - (at + 2)) +
                std::string(kLogCrLf);
            if (report.compare(start, expected.size(), expected) == 0) {
                found = i;
                break;
            }
        }
    }
    return found;
}

// ---- Turns

namespace {
// The turn this process holds, for a fault's handler on the thread that holds it.
std::atomic<int> heldTurnFd{-1};
std::atomic<pid_t> heldTurnThread{0};
constexpr int kLogTurnSeconds = 20;
} // namespace

namespace {
// The folder whose turn this thread holds, and how deep its turns nest there.
struct THeldTurn {
    std::string Folder;
    int Depth = 0;
};
thread_local THeldTurn heldTurn;
} // namespace

TLogTurn::TLogTurn(const std::string& logPath) {
    std::string folder = ExtractFilePath(logPath);
    if (folder.empty())
        folder = ".";
    // The thread's turns in one folder nest: the lock is one per open of the folder.
    if (heldTurn.Depth > 0 && heldTurn.Folder == folder) {
        ++heldTurn.Depth;
        nested_ = true;
        return;
    }
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // No folder: nothing is written there, by this writer or another.
    if (fd_ >= 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLogTurnSeconds);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                break; // a file system without locks: nobody takes turns there
            if (std::chrono::steady_clock::now() > until) {
                ::close(fd_);
                fd_ = -1;
                const std::string reason = platform::toAnsi(
                    QCoreApplication::translate("MishapLog",
                                                "another program kept it for %1 seconds")
                        .arg(kLogTurnSeconds));
                throw ELogWriteError("Cannot write file \"" + logPath + "\": " + reason + ".",
                                     reason);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int none = -1;
        if (heldTurnFd.compare_exchange_strong(none, fd_))
            heldTurnThread = platform::CurrentThreadId();
    }
    if (heldTurn.Depth == 0) {
        heldTurn.Folder = folder;
        heldTurn.Depth = 1;
        counted_ = true;
    }
}

TLogTurn::~TLogTurn() {
    if (nested_ || counted_)
        --heldTurn.Depth;
    if (nested_ || fd_ < 0)
        return;
    int own = fd_;
    if (heldTurnFd.compare_exchange_strong(own, -1)) {
        heldTurnThread = 0;
        ::close(fd_);
    } else if (own != -1) {
        ::close(fd_); // a second folder's, not the one noted for a fault's handler
    }
    // else a fault's handler on this thread let it go already
}

void ReleaseLogTurnOfThread(pid_t thread) {
    if (thread == 0 || heldTurnThread.load() != thread)
        return;
    const int fd = heldTurnFd.exchange(-1);
    heldTurnThread = 0;
    if (fd >= 0)
        ::close(fd);
}

// ---- Where a report went

namespace {
std::mutex outcomeLock;
TLogOutcome lastOutcome;

void noteOutcome(const TLogOutcome& outcome) {
    std::lock_guard lock(outcomeLock);
    lastOutcome = outcome;
}

// The library's per-user folder for the log of that name: where a log that cannot be written in
// its own folder goes. Empty when it is that folder already, or none can be made.
std::string fallbackLogPath(const std::string& path) {
    const std::string folder = MishapLogFolder() + "/" + ProgramName();
    const std::string moved = folder + "/" + ExtractFileName(path);
    if (moved == path || ExtractFileName(path).empty() || !ForceFolders(folder))
        return {};
    return moved;
}
} // namespace

void NoteLogOutcome(const TLogOutcome& outcome) {
    noteOutcome(outcome);
}

TLogOutcome TakeLogOutcome() {
    std::lock_guard lock(outcomeLock);
    return std::exchange(lastOutcome, TLogOutcome{});
}

void SayLogOutcome(const TLogOutcome& o, bool quietly) {
    // Written where asked; or, for the log beside the program, in the user's folder, as an
    // installed program's always is.
    if (o.Asked.empty() || o.Written == o.Asked || (!o.Written.empty() && !o.Chosen))
        return;
    static std::mutex saidLock;
    static std::set<std::string> said;
    {
        std::lock_guard lock(saidLock);
        if (!said.insert(o.Written + '\n' + o.Asked + '\n' + o.Reason).second)
            return;
    }
    const QString asked = QString::fromLocal8Bit(o.Asked.c_str());
    const QString reason = QString::fromLocal8Bit(o.Reason.c_str());
    const QString text =
        o.Written.empty()
            ? QCoreApplication::translate("MishapLog",
                                          "The error report could not be kept: the log file "
                                          "\"%1\" could not be written (%2).")
                  .arg(asked, reason)
            : QCoreApplication::translate("MishapLog",
                                          "The error report was kept in \"%1\": the log file "
                                          "\"%2\" could not be written (%3).")
                  .arg(QString::fromLocal8Bit(o.Written.c_str()), asked, reason);
    if (quietly) {
        std::fprintf(stderr, "MishapLog: %s\n", text.toLocal8Bit().constData());
        return;
    }
    LibraryMessageBox(text, QCoreApplication::translate("MishapLog", "Error report"),
                      platform::MB_OK | platform::MB_ICONWARNING);
}

// ---- The shared object and the log stages

std::string LogFilePathOf(const TMishapModuleOptions& options) {
    return ExpandVariables(options.OutputLogFile(""));
}

namespace {
// Where the options put the log, before a folder that takes none is left for the user's.
std::string askedLogPath(const TMishapModuleOptions& options) {
    return ExpandVariables(options.OutputLogFile("", true));
}
} // namespace

namespace {

int32_t countOf(const std::string& text) {
    try {
        size_t used = 0;
        const int count = std::stoi(text, &used);
        return used == text.size() ? count : 1;
    } catch (...) {
        return 1;
    }
}

void applyChange(TLogFile& log, const TLogChange& c) {
    if (c.CountOf.empty()) {
        log.Add(c.Report, c.MaxCount);
        return;
    }
    const int found = log.FindReport({"2.7"}, {c.CountOf}, 0);
    if (found != -1)
        log.SetValue("2.8", std::to_string(countOf(log.GetValue("2.8", found)) + 1), "Count",
                     found);
}

// Writes the log, read under its turn with the changes made since; where it cannot be written,
// the changes go into the log of that name in the library's per-user folder. What happened is
// noted; throws when neither took them.
void writeLog(TLogFile& log, const std::vector<TLogChange>& changes, const std::string& asked,
              bool chosen) {
    TLogOutcome o;
    o.Asked = asked;
    o.Chosen = chosen;
    // A log the folder would not take was opened in the user's folder already.
    if (log.FileName() != o.Asked)
        o.Reason = platform::systemErrorText(WriteError(o.Asked));
    try {
        log.Save();
        o.Written = log.FileName();
        noteOutcome(o);
        return;
    } catch (const ELogWriteError& e) {
        o.Reason = e.Reason();
        const std::string fallback = fallbackLogPath(log.FileName());
        if (!fallback.empty()) {
            try {
                const TLogTurn turn(fallback);
                TLogFile moved(fallback, false);
                for (const TLogChange& c : changes)
                    applyChange(moved, c);
                moved.Save();
                o.Written = moved.FileName();
                noteOutcome(o);
                return;
            } catch (...) {
            }
        }
        noteOutcome(o);
        throw;
    }
}

// Writes the batch's changes over what the log holds now.
void writeBatch() {
    if (batchChanges.empty())
        return;
    const auto began = std::chrono::steady_clock::now();
    struct TWritten {
        std::chrono::steady_clock::time_point Began;
        ~TWritten() {
            // A large log takes a while to write: it is written no more than a fifth of the time.
            const auto now = std::chrono::steady_clock::now();
            batchInterval = std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(1),
                                                                          4 * (now - Began));
            batchWritten = now;
        }
    } written{began};
    const TLogTurn turn(usableLogPath(batchLogName, false));
    auto fresh = std::make_unique<TLogFile>(batchLogName, false);
    for (const TLogChange& c : batchChanges)
        applyChange(*fresh, c);
    writeLog(*fresh, batchChanges, batchAsked, batchChosen);
    batchChanges.clear();
    // Later reads see what the other writers added.
    if (currentLog && currentLogName == batchLogName) {
        currentLog = std::move(fresh);
        ++logGeneration;
    }
}

void noteBatchChange(const std::string& logName, const std::string& asked, bool chosen,
                     TLogChange change) {
    if (!batchChanges.empty() && logName != batchLogName)
        writeBatch();
    batchLogName = logName;
    batchAsked = asked;
    batchChosen = chosen;
    batchChanges.push_back(std::move(change));
    // Written as it goes: a program killed meanwhile keeps what was logged, and the other
    // writers of the log wait no longer than one write.
    if (std::chrono::steady_clock::now() - batchWritten >= batchInterval)
        writeBatch();
}

} // namespace

TLogFile& OpenLogFile(const std::string& fileName) {
    if (currentLog && currentLogName != fileName) {
        // A batch's reports of another log are written first.
        if (batchDepth > 0 && !batchChanges.empty() && batchLogName == currentLogName)
            writeBatch();
        currentLog.reset();
    }
    if (!currentLog) {
        currentLog = std::make_unique<TLogFile>(fileName, false);
        currentLogName = fileName;
        ++logGeneration;
    }
    return *currentLog;
}

void CloseLogFile() {
    if (batchDepth > 0)
        return;
    currentLog.reset();
}

TLogBatch::TLogBatch() {
    if (batchDepth++ == 0) {
        batchWritten = std::chrono::steady_clock::now();
        batchInterval = std::chrono::seconds(1);
    }
}

TLogBatch::~TLogBatch() {
    if (--batchDepth > 0)
        return;
    try {
        writeBatch();
    } catch (...) {
        recordLogError(std::current_exception());
    }
    batchChanges.clear();
    currentLog.reset();
}

TLogFile* CurrentLogFile() {
    return currentLog.get();
}

bool IsDuplicateReport() {
    return duplicateReport;
}

void CheckDuplicateReport(const TMishapExceptionRecord& record, bool updateCount) {
    if (updateCount)
        entireLogText.reset();
    if (!record.ModuleOptions)
        return;
    const TMishapModuleOptions& options = *record.ModuleOptions;
    if (!(options.LogOptions & loNoDuplicateErrors)) {
        duplicateReport = false;
        return;
    }
    TCloseLog close;
    try {
        const std::string path = LogFilePathOf(options);
        const TLogTurn turn(usableLogPath(path, false));
        TLogFile& log = OpenLogFile(path);
        const int found = log.FindReport({"2.7"}, {BugIdentifier()}, 0);
        duplicateReport = found != -1;
        if (found != -1 && updateCount) {
            TLogChange change;
            change.CountOf = BugIdentifier();
            applyChange(log, change);
            if (batchDepth > 0)
                noteBatchChange(path, askedLogPath(options), !options.OutputPath.empty(),
                                std::move(change));
            else
                writeLog(log, {change}, askedLogPath(options), !options.OutputPath.empty());
        }
    } catch (...) {
        // The report is still shown and sent when its count cannot be kept.
        recordLogError(std::current_exception());
    }
}

std::string LoggedApplicationVersion(const TMishapExceptionRecord& record) {
    if (!record.ModuleOptions)
        return {};
    TCloseLog close;
    TLogFile& log = OpenLogFile(LogFilePathOf(*record.ModuleOptions));
    return log.GetValue("1.3", log.Count() - 1);
}

void DeleteLogFile(const TMishapExceptionRecord& record) {
    if (!record.ModuleOptions)
        return;
    const std::string path = usableLogPath(LogFilePathOf(*record.ModuleOptions), false);
    struct stat s {};
    if (::stat(path.c_str(), &s) == 0)
        ::chmod(path.c_str(), s.st_mode | S_IWUSR);
    std::remove(path.c_str());
}

void SaveReportToLog(const TMishapExceptionRecord& record) {
    if (!record.ModuleOptions)
        return;
    const TMishapModuleOptions& options = *record.ModuleOptions;
    logSaveExecute = true;
    ClearLastMishapLogError();
    if (options.SaveLogFile)
        RunInRaisingThread([] { FireActionNotify(atSavingLogFile, logSaveExecute); });
    // A retry saves again, as the action event left the execute flag (a failure clears it);
    // the report goes into a log object only once, and into a batch's changes only once.
    const bool execute = logSaveExecute;
    const std::string path = LogFilePathOf(options);
    const std::string asked = askedLogPath(options);
    const bool chosen = !options.OutputPath.empty();
    uint64_t addedTo = 0;
    bool inBatch = false;
    do {
        logSaveExecute = execute;
        ClearLastMishapLogError();
        TakeLogOutcome();
        try {
            // The log is read and written in one turn; a batch's reads are its own, and its
            // writes take their turns.
            std::optional<TLogTurn> turn;
            if (batchDepth == 0)
                turn.emplace(usableLogPath(path, false));
            TLogFile& log = OpenLogFile(path);
            if (!IsDuplicateReport()) {
                if (addedTo != logGeneration) {
                    log.Add(record.LogText, options.ErrorsNumberToSave);
                    addedTo = logGeneration;
                }
                if (options.SendFlags & sndSendEntireLog) {
                    entireLogText = log.GetText();
                    entireLogReport = record.LogText;
                }
                if (logSaveExecute && options.SaveLogFile) {
                    const TLogChange change{record.LogText, options.ErrorsNumberToSave, {}};
                    if (batchDepth > 0) {
                        if (!std::exchange(inBatch, true))
                            noteBatchChange(path, asked, chosen, change);
                    } else {
                        writeLog(log, {change}, asked, chosen);
                    }
                }
            }
        } catch (const ELogWriteError& e) {
            // Its turn not had: not written anywhere.
            std::lock_guard lock(outcomeLock);
            if (lastOutcome.Asked.empty())
                lastOutcome = {asked, {}, e.Reason(), chosen};
            recordLogError(std::current_exception());
            logSaveExecute = false;
        } catch (...) {
            recordLogError(std::current_exception());
            logSaveExecute = false;
        }
        logSaveRetry = false;
        if (options.SaveLogFile && !logSaveExecute)
            RunInRaisingThread([] { FireErrorNotify(eeLogError, logSaveRetry); });
    } while (logSaveRetry);
    CloseLogFile();
    if (options.SaveLogFile)
        RunInRaisingThread([] { FireActionNotify(atSavedLogFile, logSaveExecute); });
}

std::string TextToSend(const TMishapExceptionRecord& record) {
    if (entireLogText && entireLogReport == record.LogText)
        return *entireLogText;
    return record.LogText;
}

} // namespace faultlog
