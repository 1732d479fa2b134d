/*
 * Checks how the files that go out with a report are named, listed and written, each test in a
 * fresh temporary directory. TAttachmentFiles follows the options it was built with, so the tests
 * change `o` afterwards and expect the next call to reflect that. ScreenshotTaken and
 * HtmlPageCaught decide whether those two files have a path, and an empty path means that the file
 * takes no part.
 */
#include "faultlog/core/attachments.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/virtual_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace attachments_test {

using namespace faultlog;

namespace {
class Attachments : public ::testing::Test {
protected:
    // The send's own folder; the shared temporary folder is elsewhere.
    std::string folder() const { return dir.path().toStdString() + "/send/"; }
    // QTemporaryDir makes only the parent, so the send folder has to be created before
    // SaveLastHtmlPage can write there.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder()))); }

    QTemporaryDir dir;
};
} // namespace

TEST_F(Attachments, FixedNamesInTheSendsFolderAndNoneWithoutIt) {
    TMishapModuleOptions o(dir.path().toStdString() + "/bin/Lexmill");
    TAttachmentFiles files(o, folder());
    EXPECT_EQ(files.LogCopyPath(), folder() + "Lexmill.mhf");
    EXPECT_EQ(files.ZipPath(), folder() + "BugReport.zip");
    // This name depends on the process id, so it is computed here and not spelled out.
    EXPECT_EQ(files.OptionsCopyPath(),
              folder() + VirtualFileName(o.ModuleHandle, getpid()) + ".bin");
    EXPECT_EQ(files.ScreenshotPath(), ""); // nothing taken yet
    files.ScreenshotTaken = true;
    EXPECT_EQ(files.ScreenshotPath(), folder() + "Screenshot.png");
    EXPECT_EQ(files.LastHtmlPagePath(), "");
    files.HtmlPageCaught = true;
    EXPECT_EQ(files.LastHtmlPagePath(), folder() + "LastHTMLPage.html");
    EXPECT_EQ(files.XmlLogCopyPath(), "");
    // Set after `files` was built: the XML path, empty a line earlier, appears with the switch.
    o.SendFlags = sndSendXmlLogCopy | sndSendScreenshot | sndSendLastHtmlPage;
    EXPECT_EQ(files.XmlLogCopyPath(), folder() + "Lexmill.xml");

    // Without a folder of its own nothing has a path (and nothing goes out).
    TAttachmentFiles homeless(o, "");
    // With both flags set, and the XML switch still on in `o`, the empty folder is the only reason
    // left for empty paths.
    homeless.ScreenshotTaken = homeless.HtmlPageCaught = true;
    for (const std::string& path :
         {homeless.LogCopyPath(), homeless.ZipPath(), homeless.OptionsCopyPath(),
          homeless.ScreenshotPath(), homeless.LastHtmlPagePath(), homeless.XmlLogCopyPath()})
        EXPECT_EQ(path, "");
    EXPECT_EQ(homeless.AttachmentList(false), std::vector<std::string>{});
}

TEST_F(Attachments, ListsWhatGoesOut) {
    TMishapModuleOptions o(dir.path().toStdString() + "/Prog");
    TAttachmentFiles files(o, folder());
    // The default switches and no screenshot: the log copy alone.
    EXPECT_EQ(files.AttachmentList(true), std::vector<std::string>{folder() + "Prog.mhf"});

    setenv("KX_ATTACH", "/data", 1);
    // Split at the semicolons, trimmed and expanded, this leaves a.txt and /data/b.txt; the blank
    // and empty parts are dropped.
    o.ExtraAttachments = " a.txt ; ;%KX_ATTACH%/b.txt;";
    o.AppendLogs = true;
    files.ScreenshotTaken = true;
    // With AppendLogs on, true leaves the log copy out, while false puts it between the extra
    // files and the screenshot.
    EXPECT_EQ(files.AttachmentList(true),
              (std::vector<std::string>{"a.txt", "/data/b.txt", folder() + "Screenshot.png"}));
    EXPECT_EQ(files.AttachmentList(false),
              (std::vector<std::string>{"a.txt", "/data/b.txt", folder() + "Prog.mhf",
                                        folder() + "Screenshot.png"}));
}

TEST_F(Attachments, NamesAreDecoratedWithoutTheirFolder) {
    TMishapModuleOptions o("");
    TAttachmentFiles files(o, folder());
    files.ReportDate = EncodeDateTime(2024, 2, 29, 23, 59, 58);
    EXPECT_EQ(files.AttachmentName("/tmp/x/Screenshot.png"), "Screenshot.png");
    o.SendFlags = sndAddDateInFileName;
    EXPECT_EQ(files.AttachmentName("/tmp/x/Screenshot.png"), "Screenshot__20240229235958.png");
    o.SendFlags = sndAddDateInFileName | sndAddComputerNameInFileName;
    // The computer name comes before the date, and both go in front of the extension.
    EXPECT_EQ(files.AttachmentName("Screenshot.png"),
              "Screenshot__" + ComputerName() + "__20240229235958.png");
    o.SendFlags = sndAddComputerNameInFileName;
    // Without an extension the addition goes at the very end.
    EXPECT_EQ(files.AttachmentName("/a/README"), "README__" + ComputerName());
}

TEST_F(Attachments, TheLastPageIsANewPrivateFile) {
    TMishapModuleOptions o("");
    TAttachmentFiles files(o, folder());
    files.SaveLastHtmlPage("<html>"); // no page caught: nowhere to go
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder() + "LastHTMLPage.html")));
    files.HtmlPageCaught = true;
    // The lone line feed becomes CR LF, the existing CR LF is not doubled, and the last line gains
    // one.
    files.SaveLastHtmlPage("<html>\n<body>\r\n</html>");
    EXPECT_EQ(ReadTextFile(files.LastHtmlPagePath()), "<html>\r\n<body>\r\n</html>\r\n");
    struct stat st {};
    ASSERT_EQ(stat(files.LastHtmlPagePath().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadTextFile(""), "");
    EXPECT_EQ(ReadTextFile(folder() + "missing.txt"), "");

    // A name that stands there already, a link above all, is never written through.
    const std::string victim = dir.path().toStdString() + "/victim.txt";
    std::ofstream(victim) << "keep";
    // The page saved above must go first, since create_symlink throws when the name is taken.
    std::filesystem::remove(files.LastHtmlPagePath());
    std::filesystem::create_symlink(victim, files.LastHtmlPagePath());
    files.SaveLastHtmlPage("<html>");
    EXPECT_EQ(ReadTextFile(victim), "keep");
}

} // namespace attachments_test
