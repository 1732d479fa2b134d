#pragma once
// The older build's ".mhf" log: reports one after the other, each starting with "MishapLog " at
// a line start. A report this build adds is followed by four CR LF pairs and the line end of the
// list (five pairs in the file); one carried over from the file keeps three pairs and the line
// end. Each procedure opens its own log object on the path and frees it at its end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace faultlog_config {

class TMishapModuleOptions;

class TLogFile {
public:
    // Reads the file when it exists; the path is used as it is.
    explicit TLogFile(const std::string& fileName);
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    // Appends a report; the oldest go so that at most `maxCount` remain. A limit of 0 or below
    // keeps one report (the new one).
    void Add(const std::string& text, int32_t maxCount);
    // Writes every report followed by one CR LF pair, through a temporary file renamed over the
    // log, so that a failure never leaves half a log. Throws std::runtime_error when it cannot.
    void Save();
    std::string GetText() const;
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Items(int index) const { return items_.at(static_cast<size_t>(index)); }

    // Whether a report, oldest first, holds for every key 0..lastKey the paired value exactly.
    bool FindReport(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                    int lastKey) const;

    // The reports found in the bytes of a log file (each with its three CR LF pairs).
    static std::vector<std::string> ParseLogText(std::string_view text);

private:
    std::string fileName_;
    std::vector<std::string> items_;
};

// The value of item `key` ("2.3") in a report: from the first ": " after the key to the end of
// its line. False when the report has no such item.
bool ReportValue(std::string_view report, const std::string& key, std::string& value);

// The repeated-error test: a report in the log with the same address, module, type and message
// (items 2.2 to 2.5) as `report`. A log that cannot be read holds no duplicate.
bool IsDuplicateOldReport(const std::string& logFile, const std::string& report);

// Stores a report in the log as the options say (nothing for a duplicate; with
// loAppendReproduceText the user's text is added to the report first). Returns the text to send:
// the report (extended), or the whole log with SendEntireLog. A failure is recorded as the
// library's log error ("Log") and the report itself is sent.
std::string SaveOldReportToLog(const TMishapModuleOptions& options, const std::string& logFile,
                               const std::string& report, bool duplicate,
                               const std::string& reproduceText);

} // namespace faultlog_config

namespace faultlog_config {
// The HTML form of a text: "&", "<", ">" and '"' escaped, every CR LF a "<br>" and every blank
// a "&nbsp;".
std::string HtmlForm(std::string_view text);
// A web program's error page: the report in a fixed-width font, titled with text 2.
std::string OldErrorPage(const TMishapModuleOptions& options, const std::string& report);

// The log of a module: OutputPath when it names a ".mhf" file, else the module's name with the
// extension ".mhf" in OutputPath (or beside the module when OutputPath is empty).
std::string OldOutputLogFile(const TMishapModuleOptions& options, const std::string& moduleFile);
} // namespace faultlog_config
