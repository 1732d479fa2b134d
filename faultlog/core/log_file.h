#pragma once
// The module's log file (".mhf"): the most recent reports one after the other, each followed by
// three CR LF pairs and the line end of the list. Values are read back out of a report by the
// item numbers of its General section ("2.7"), so a repeated error is recognised and its count
// raised in the stored report. The library-level procedures below are the dispatch's log stages.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace faultlog {

class TMishapModuleOptions;
struct TMishapExceptionRecord;

// What follows every report in the list.
inline constexpr char kLogReportSeparator[] = "\r\n\r\n\r\n";

class TLogFile {
public:
    // Makes the path usable (variables expanded; a path that cannot be used moves into the
    // library's per-user folder when that one can), then reads the file when it exists.
    TLogFile(const std::string& fileName, bool readOnly);
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Of enciphered names; only the XML export reads it.
    std::string Password;

    const std::string& FileName() const { return fileName_; }
    bool ReadOnly() const { return readOnly_; }

    // Appends a report; the oldest go beyond `maxCount` (-1: no limit; 0 and other negative
    // values count as 1).
    void Add(const std::string& text, int32_t maxCount);
    // Writes every report to a temporary file that then replaces the log, so that a failure
    // never leaves half a log. Throws classlib::EStreamError when it cannot (and for a log
    // opened read-only).
    void Save();
    int Count() const { return static_cast<int>(items_.size()); }
    // The report with its separator; index 0 is the oldest.
    const std::string& Items(int index) const { return items_.at(static_cast<size_t>(index)); }
    // All reports as the file holds them, each entry followed by one more CR LF pair.
    std::string GetText() const;

    // The value of item `key` ("2.8") of report `index`: continuation lines joined by CR LF
    // without their indentation; empty when the index or the key is not found.
    std::string GetValue(const std::string& key, int index) const;
    // Replaces the value of item `key`, or adds the item with `label` at the end of its section
    // when the report lacks it (nothing when the section is missing too).
    void SetValue(const std::string& key, const std::string& value, const std::string& label,
                  int index);
    // The newest report in which one of the keys 0..lastKey holds its paired value; -1 if none.
    int FindReport(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                   int lastKey) const;

    // The reports found in the bytes of a log file.
    static std::vector<std::string> ParseLogText(std::string_view bytes);
    // The reports of the file at `path` as a log reads them: of its last kMaxLogFileBytes only.
    static std::vector<std::string> ReadReports(const std::string& path);
    // Drops the oldest reports so that one more keeps them within `maxCount`, as Add does.
    static void DropOldest(std::vector<std::string>& items, int32_t maxCount);

private:
    std::string fileName_;
    bool readOnly_;
    std::vector<std::string> items_;
};

// The largest tail of a log file that is read; older reports beyond it are dropped.
constexpr size_t kMaxLogFileBytes = size_t{64} << 20;
// The most one report takes in a log, added or read: a longer one keeps its head with every
// line cut to kMaxLogLineBytes, and says at its end that it was cut.
constexpr size_t kMaxLogEntryBytes = size_t{1} << 20;
constexpr size_t kMaxLogLineBytes = 16384;
std::string BoundLogEntry(std::string_view report);

// ---- The library's shared log object and the dispatch's log stages

// The log path of the options (OutputLogFile, variables expanded).
std::string LogFilePathOf(const TMishapModuleOptions& options);
// Opens the shared object on that path (another path closes the old one first).
TLogFile& OpenLogFile(const std::string& fileName);
void CloseLogFile();
// The shared object while it is open; null otherwise.
TLogFile* CurrentLogFile();

// The current report repeats one already in the log (loNoDuplicateErrors only).
bool IsDuplicateReport();
// Sets IsDuplicateReport from the log; with `updateCount` raises the stored report's count
// (item 2.8) and saves the log. A failure is recorded as the library's log error.
void CheckDuplicateReport(const TMishapExceptionRecord& record, bool updateCount);
// Item 1.3 of the newest report in the log; empty when there is none.
std::string LoggedApplicationVersion(const TMishapExceptionRecord& record);
// Deletes the log file (read-only or not).
void DeleteLogFile(const TMishapExceptionRecord& record);
// Adds the report to the log and saves it, with the log events and their retries.
void SaveReportToLog(const TMishapExceptionRecord& record);
// While one lives, the reports saved go into a log read once and written once, when it goes
// (the program's end logs what waited to be reported: a log written again for each report
// takes as long as all of them). A failure is recorded as the library's log error.
class TLogBatch {
public:
    TLogBatch();
    ~TLogBatch();
    TLogBatch(const TLogBatch&) = delete;
    TLogBatch& operator=(const TLogBatch&) = delete;
};
// What the sending attaches: the whole log when the options send it and the report was saved,
// else the report itself.
std::string TextToSend(const TMishapExceptionRecord& record);

} // namespace faultlog
