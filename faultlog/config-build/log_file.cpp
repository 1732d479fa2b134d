/*
 * Keeps error reports in one text file, tells whether a new report repeats a stored one, and
 * prepares reports for sending or for a web page. A log object reads and splits the file when it
 * is constructed; adding changes only its list in memory, and the disk is touched only by saving.
 * The caller runs the duplicate test first and passes its answer to the storing step, because a
 * report already saved would match itself.
 */
#include "faultlog/config-build/log_file.h"

#include "faultlog/config-build/options.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/log_file.h"
#include "faultlog/core/text_helpers.h"
#include "platform/file_writer.h"

#include <QFile>
#include <stdexcept>

namespace faultlog_config {
namespace {

constexpr std::string_view kOldLogHeader = "MishapLog ";
// Four CR LF pairs mark the end of a report, both when a log is parsed and when a report is added.
constexpr std::string_view kOldLogRun = "\r\n\r\n\r\n\r\n";
constexpr std::string_view kOldLogCrLf = "\r\n";

} // namespace

// Splits the text in file order. The search for the end starts at the header and the next header
// is sought from that end, so a header line inside a report does not start another one.
std::vector<std::string> TLogFile::ParseLogText(std::string_view text) {
    std::vector<std::string> items;
    size_t from = 0;
    while (from < text.size()) {
        const size_t header = text.find(kOldLogHeader, from);
        if (header == std::string_view::npos)
            break;
        // A header counts only at the start of the text or right after a CR LF; the same word
        // within a line is passed over.
        if (header != 0 && !(header >= 2 && text.substr(header - 2, 2) == kOldLogCrLf)) {
            from = header + 1;
            continue;
        }
        const size_t run = text.find(kOldLogRun, header);
        // Without the closing run the report is incomplete: it is left out and the parsing ends.
        if (run == std::string_view::npos)
            break;
        // The 6 keeps three of the four pairs. GetText adds one pair again, so a report that is
        // read and saved repeatedly always ends in the four pairs needed to find it.
        items.emplace_back(text.substr(header, run + 6 - header));
        from = run;
    }
    return items;
}

// A missing or unreadable file raises nothing and leaves the list empty.
TLogFile::TLogFile(const std::string& fileName) : fileName_(fileName) {
    QFile file(QString::fromLocal8Bit(fileName_.c_str()));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    items_ = ParseLogText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void TLogFile::Add(const std::string& text, int32_t maxCount) {
    const size_t limit = maxCount > 0 ? static_cast<size_t>(maxCount) : 1;
    // Makes room before the new report goes in. With a limit of 3 and 5 reports, 5 - 3 + 1 = 3 of
    // the oldest go, two stay and the new one is the third. The limit is at least 1, so the count
    // never exceeds the list's size.
    if (items_.size() >= limit)
        items_.erase(items_.begin(),
                     items_.begin() + static_cast<std::ptrdiff_t>(items_.size() - limit + 1));
    items_.push_back(faultlog::BoundLogEntry(text) + std::string(kOldLogRun));
}

std::string TLogFile::GetText() const {
    std::string text;
    for (const std::string& item : items_) {
        text += item;
        text += kOldLogCrLf;
    }
    return text;
}

void TLogFile::Save() {
    try {
        platform::writeFileAtomically(fileName_, GetText());
    } catch (const platform::EFileWriteError& e) {
        // Callers need to know only the standard exception type; the writer's message is kept.
        throw std::runtime_error(e.what());
    }
}

bool ReportValue(std::string_view report, const std::string& key, std::string& value) {
    // The line break and two blanks tie the key to the start of an item line, and the blank after
    // it keeps "2.3" from matching "2.31".
    const std::string marker = "\r\n  " + key + " ";
    const size_t at = report.find(marker);
    if (at == std::string_view::npos)
        return false;
    // Both searches start past the marker's own CR LF, so the line end found is that of the item.
    // In "\r\n  2.3 Name: abc\r\n" the colon is at 12 and the line end at 17, which leaves 17 - 12
    // - 2 = 3 characters. A colon beyond the line end belongs to another item. On the last line,
    // without a CR LF, the value runs to the end of the report.
    const size_t lineEnd = report.find(kOldLogCrLf, at + 2);
    const size_t colon = report.find(": ", at + 2);
    if (colon == std::string_view::npos || (lineEnd != std::string_view::npos && colon > lineEnd))
        return false;
    value = std::string(report.substr(colon + 2, lineEnd == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : lineEnd - colon - 2));
    return true;
}

bool TLogFile::FindReport(const std::vector<std::string>& keys,
                          const std::vector<std::string>& values, int lastKey) const {
    // `lastKey` is an inclusive index. A negative one is refused, as with no key to compare every
    // report would match.
    if (lastKey < 0 || static_cast<size_t>(lastKey) >= keys.size() ||
        static_cast<size_t>(lastKey) >= values.size())
        return false;
    for (const std::string& report : items_) {
        bool match = true;
        for (int k = 0; k <= lastKey && match; ++k) {
            std::string value;
            match = ReportValue(report, keys[static_cast<size_t>(k)], value) &&
                    value == values[static_cast<size_t>(k)];
        }
        if (match)
            return true;
    }
    return false;
}

bool IsDuplicateOldReport(const std::string& logFile, const std::string& report) {
    static const std::vector<std::string> keys{"2.2", "2.3", "2.4", "2.5"};
    std::vector<std::string> values(keys.size());
    // A report lacking one of the four items cannot be compared and counts as new.
    for (size_t i = 0; i < keys.size(); ++i)
        if (!ReportValue(report, keys[i], values[i]))
            return false;
    try {
        const TLogFile log(logFile);
        return log.FindReport(keys, values, static_cast<int>(keys.size()) - 1);
    } catch (...) {
        return false;
    }
}

std::string SaveOldReportToLog(const TMishapModuleOptions& options, const std::string& logFile,
                               const std::string& report, bool duplicate,
                               const std::string& reproduceText) {
    // `text` is what the log stores and `textToSend` what the caller gets; they differ when the
    // entire log is sent. A duplicate leaves before either is extended, so its user text is not
    // added.
    std::string textToSend = report;
    if (duplicate)
        return textToSend;
    try {
        TLogFile log(logFile);
        std::string text = report;
        if ((options.LogOptions & loAppendReproduceText) && !reproduceText.empty()) {
            text += "\r\n" + options.GetCustomizedTexts(mtReproduceDialog_Caption) + ":\r\n" +
                    std::string(40, '-') + "\r\n" + reproduceText;
            textToSend = text;
        }
        // Must come before GetText, so that the entire log includes this report and is already cut
        // to the limit. This also holds when the options do not save the file.
        log.Add(text, options.ErrorsNumberToSave);
        if (options.SendEntireLog)
            textToSend = log.GetText();
        if (options.SaveLogFile)
            log.Save();
    } catch (...) {
        // The failure does not reach the caller. `textToSend` keeps what the earlier steps gave
        // it: after a failed Save it is still the extended report or the entire log.
        faultlog::WarningFromException(faultlog::eeLogError, "Log", std::current_exception());
    }
    return textToSend;
}

} // namespace faultlog_config

namespace faultlog_config {
// For "/opt/app/demo.so" an empty OutputPath gives "/opt/app/demo.mhf", and "/logs" gives
// "/logs/demo.mhf". The ".mhf" test is case-sensitive.
std::string OldOutputLogFile(const TMishapModuleOptions& options, const std::string& moduleFile) {
    const std::string& out = options.OutputPath;
    auto endsWith = [](const std::string& s, std::string_view tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(out, ".mhf"))
        return out;
    const size_t slash = moduleFile.rfind('/');
    std::string name = slash == std::string::npos ? moduleFile : moduleFile.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A point in first place is part of the name and no extension, so ".demo" becomes ".demo.mhf".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    name += ".mhf";
    if (out.empty())
        return (slash == std::string::npos ? std::string() : moduleFile.substr(0, slash + 1)) +
               name;
    return endsWith(out, "/") ? out + name : out + "/" + name;
}
std::string HtmlForm(std::string_view text) {
    // The report carries the exception's message, which may well hold what the request sent:
    // markup characters are escaped before the page is made, so that none of it runs.
    std::string escaped = faultlog::ReplaceAll(text, "&", "&amp;");
    // The ampersand had to go first; after this step it would turn "&lt;" into "&amp;lt;".
    escaped = faultlog::ReplaceAll(escaped, "<", "&lt;");
    escaped = faultlog::ReplaceAll(escaped, ">", "&gt;");
    escaped = faultlog::ReplaceAll(escaped, "\"", "&quot;");
    // Comes last because it adds markup of its own, which the steps above would escape.
    return faultlog::ReplaceAll(faultlog::ReplaceAll(escaped, "\r\n", "<br>"), " ", "&nbsp;");
}

// Only the title and the report go through HtmlForm; the surrounding tags must stay as they are.
std::string OldErrorPage(const TMishapModuleOptions& options, const std::string& report) {
    return "<html><head><title>" + HtmlForm(options.GetCustomizedTexts(mtDialog_Caption)) +
           "</title></head><body><p><small><font face=\"Lucida Console,Courier\">" +
           HtmlForm(report) + "</font></small></p></body></html>";
}

} // namespace faultlog_config
