/*
 * Works out where the files that go with a report are kept, which of them are attached and under
 * what names. The path methods return an empty string when there is no folder, and those of the
 * screenshot, HTML page and XML log copy also when their send flag is off. AttachmentList gathers
 * the paths that aren't empty, and SaveLastHtmlPage writes the page to the same path that the list
 * uses.
 */
#include "faultlog/core/attachments.h"

#include "faultlog/core/paths.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/text_helpers.h"
#include "faultlog/core/virtual_file.h"

#include <QFile>
#include <cstdio>
#include <unistd.h>

namespace faultlog {
namespace {
constexpr qint64 kMaxTextFile = qint64{64} << 20;

// The addition goes before the extension: "report.txt" with "PC" becomes "report__PC.txt".
std::string decorated(const std::string& name, const std::string& addition) {
    const std::string ext = ExtractFileExt(name);
    return name.substr(0, name.size() - ext.size()) + "__" + addition + ext;
}
} // namespace

std::string TAttachmentFiles::inFolder(const std::string& name) const {
    // Folder and name are joined as they stand, so the folder must already end in a separator.
    return folder_.empty() || name.empty() ? std::string() : folder_ + name;
}

std::string TAttachmentFiles::LogCopyPath() const {
    return inFolder(ExtractFileName(ExpandVariables(options_.OutputLogFile(""))));
}

std::string TAttachmentFiles::ScreenshotPath() const {
    if (!(options_.SendFlags & sndSendScreenshot) || !ScreenshotTaken)
        return {};
    return inFolder("Screenshot.png");
}

std::string TAttachmentFiles::ZipPath() const {
    return inFolder("BugReport.zip");
}

std::string TAttachmentFiles::OptionsCopyPath() const {
    return inFolder(VirtualFileName(options_.ModuleHandle, getpid()) + ".bin");
}

std::string TAttachmentFiles::LastHtmlPagePath() const {
    if (!(options_.SendFlags & sndSendLastHtmlPage) || !HtmlPageCaught)
        return {};
    return inFolder("LastHTMLPage.html");
}

std::string TAttachmentFiles::XmlLogCopyPath() const {
    if (!(options_.SendFlags & sndSendXmlLogCopy))
        return {};
    return inFolder(
        ChangeFileExt(ExtractFileName(ExpandVariables(options_.OutputLogFile(""))), ".xml"));
}

std::string TAttachmentFiles::AttachmentName(const std::string& fileName) const {
    std::string name = ExtractFileName(fileName);
    if (options_.SendFlags & sndAddComputerNameInFileName)
        name = decorated(name, ComputerName());
    // Works on the name as decorated above, so the computer name comes first and the date second.
    // The stamp is a four-digit year and five two-digit fields, 14 digits in all.
    if (options_.SendFlags & sndAddDateInFileName) {
        const TDecodedDateTime d = DecodeDateTime(ReportDate);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", d.Year, d.Month, d.Day,
                      d.Hour, d.Minute, d.Second);
        name = decorated(name, stamp);
    }
    return name;
}

std::vector<std::string> TAttachmentFiles::AttachmentList(bool forMail) const {
    std::vector<std::string> list = SplitTrimmed(options_.ExtraAttachments, ";");
    const std::string logCopy = LogCopyPath();
    // For mail, the log copy is left out when AppendLogs is set; otherwise it is listed whenever
    // it has a path.
    if (!logCopy.empty() && (!forMail || !options_.AppendLogs))
        list.push_back(logCopy);
    for (const std::string& path : {ScreenshotPath(), LastHtmlPagePath(), XmlLogCopyPath()})
        if (!path.empty())
            list.push_back(path);
    // Expansion comes after the split, so a ";" inside a variable's value doesn't break an entry
    // in two.
    for (auto& entry : list)
        entry = ExpandVariables(entry);
    return list;
}

int TAttachmentFiles::SaveLastHtmlPage(const std::string& text) const {
    const std::string path = LastHtmlPagePath();
    if (path.empty())
        return 0;
    // The lines of the page, each ended by CR LF.
    std::string lines;
    size_t start = 0;
    // A CR LF pair, a lone CR and a lone LF each end one line, so an empty line is kept. A last
    // line without a break gets one.
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines += text.substr(start, end - start) + "\r\n";
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    int error = 0;
    WritePrivateFile(path, lines.data(), lines.size(), &error);
    return error;
}

std::string ReadTextFile(const std::string& fileName) {
    if (fileName.empty())
        return {};
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 64 MiB and drops the rest silently. A file that can't be opened gives the same
    // empty text as an empty one.
    const QByteArray data = file.read(kMaxTextFile);
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

} // namespace faultlog
