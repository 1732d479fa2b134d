#include "faultlog/core/log_file.h"

#include "classlib/component/stream_value.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/events.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/text_helpers.h"
#include "platform/file_writer.h"
#include "platform/program_folder.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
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
// A batch keeps the log open and writes it once, at its end.
int batchDepth = 0;
bool batchUnsaved = false;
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

// The writers of one log in several processes take turns: a program and its reporter (which
// logs what the program had taken when it faulted, while the program logs what comes meanwhile)
// each read the whole file, add to it and write it back. The turn is a lock on the log's folder,
// which leaves nothing behind; one not had within a few seconds is gone without.
class TLogTurn {
public:
    explicit TLogTurn(const std::string& logPath) {
        // The process's turns nest: the lock is one per open of the folder.
        if (turnDepth++ > 0)
            return;
        const std::string folder = ExtractFilePath(logPath);
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; fd_ >= 0 && i < 500 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~TLogTurn() {
        --turnDepth;
        if (fd_ >= 0)
            ::close(fd_);
    }
    TLogTurn(const TLogTurn&) = delete;
    TLogTurn& operator=(const TLogTurn&) = delete;

private:
    static thread_local int turnDepth;
    int fd_ = -1;
};
thread_local int TLogTurn::turnDepth = 0;
// The turn a batch holds from its first report to its end.
std::unique_ptr<TLogTurn> batchTurn;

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
        throw classlib::EStreamError("Cannot create file \"" + fileName_ +
                                     "\". The log was opened for reading only.");
    // The path was checked when the log was opened, but a log that nowhere else could take
    // keeps the path it was given: an installed program's folders are still not written.
    if (platform::insideInstallation(fileName_))
        throw classlib::EStreamError("Cannot create file \"" + fileName_ +
                                     "\". It lies in the program's installation.");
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
        throw classlib::EStreamError(e.what());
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

// ---- The shared object and the log stages

std::string LogFilePathOf(const TMishapModuleOptions& options) {
    return ExpandVariables(options.OutputLogFile(""));
}

TLogFile& OpenLogFile(const std::string& fileName) {
    if (currentLog && currentLogName != fileName) {
        // A batch's reports of another log are written first.
        if (batchUnsaved) {
            batchUnsaved = false;
            currentLog->Save();
        }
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
    ++batchDepth;
}

TLogBatch::~TLogBatch() {
    if (--batchDepth > 0)
        return;
    if (batchUnsaved && currentLog) {
        try {
            currentLog->Save();
        } catch (...) {
            recordLogError(std::current_exception());
        }
    }
    batchUnsaved = false;
    currentLog.reset();
    batchTurn.reset();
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
    const TLogTurn turn(LogFilePathOf(options));
    TCloseLog close;
    try {
        TLogFile& log = OpenLogFile(LogFilePathOf(options));
        const int found = log.FindReport({"2.7"}, {BugIdentifier()}, 0);
        duplicateReport = found != -1;
        if (found != -1 && updateCount) {
            const std::string text = log.GetValue("2.8", found);
            int count = 1;
            try {
                size_t used = 0;
                count = std::stoi(text, &used);
                if (used != text.size())
                    count = 1;
            } catch (...) {
                count = 1;
            }
            log.SetValue("2.8", std::to_string(count + 1), "Count", found);
            log.Save();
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
    // the report goes into a log object only once.
    const bool execute = logSaveExecute;
    uint64_t addedTo = 0;
    // A batch holds the turn from its first report to its end.
    if (batchDepth > 0 && !batchTurn)
        batchTurn = std::make_unique<TLogTurn>(LogFilePathOf(options));
    const TLogTurn turn(LogFilePathOf(options));
    do {
        logSaveExecute = execute;
        ClearLastMishapLogError();
        try {
            TLogFile& log = OpenLogFile(LogFilePathOf(options));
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
                    if (batchDepth > 0)
                        batchUnsaved = true;
                    else
                        log.Save();
                }
            }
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
