#pragma once
// The files that go out with a report: fixed names in a private folder of the send (never the
// shared temporary folder itself, where another user could have planted those names), the list
// handed to the sending channels, and the name decorations that the send switches ask for.
#include "faultlog/core/date_time.h"
#include "faultlog/core/options.h"

#include <string>
#include <vector>

namespace faultlog {

class TAttachmentFiles {
public:
    // `folder` (with its trailing "/") holds the files; without one no file has a path.
    TAttachmentFiles(const TMishapModuleOptions& options, std::string folder)
        : options_(options), folder_(std::move(folder)) {}

    // What this report has: a screenshot taken, a web page caught, and when it was made.
    bool ScreenshotTaken = false;
    bool HtmlPageCaught = false;
    TDateTime ReportDate = 0;

    // Each path is empty when there is no folder, when its switch is off or, for the
    // screenshot and the page, when nothing was caught for this report.
    std::string LogCopyPath() const;
    std::string ScreenshotPath() const;
    std::string ZipPath() const;
    std::string OptionsCopyPath() const;
    std::string LastHtmlPagePath() const;
    std::string XmlLogCopyPath() const;

    // The name a file is attached under: its file part, then "__" and the computer name
    // (SendFlags 0x0200), then "__" and the report's date and time (0x0100), before the
    // extension.
    std::string AttachmentName(const std::string& fileName) const;
    // The files to send: the extra attachments, the log copy (for mail only unless the report
    // goes into the body), then the screenshot, the page and the XML copy, variables expanded.
    std::vector<std::string> AttachmentList(bool forMail) const;
    // Writes the page as lines of a new private text file when it has a path; 0, or the
    // system's reason when it could not be written.
    int SaveLastHtmlPage(const std::string& text) const;

private:
    std::string inFolder(const std::string& name) const;
    const TMishapModuleOptions& options_;
    std::string folder_;
};

// The file's text; empty when the name is empty or the file cannot be read.
std::string ReadTextFile(const std::string& fileName);

} // namespace faultlog
