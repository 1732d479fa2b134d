#include "faultlog/core/attachments.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/virtual_file.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace attachments_test {

using namespace faultlog;

namespace {
class Attachments : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = qgetenv("TMPDIR");
        setenv("TMPDIR", dir.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        if (old_.isNull())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_.constData(), 1);
    }
    std::string temp() const { return TempFolder(); }

    QTemporaryDir dir;
    QByteArray old_;
};
} // namespace

TEST_F(Attachments, FixedNamesInTheTemporaryFolder) {
    TMishapModuleOptions o(dir.path().toStdString() + "/bin/Lexmill");
    TAttachmentFiles files(o);
    EXPECT_EQ(files.LogCopyPath(), temp() + "Lexmill.mhf");
    EXPECT_EQ(files.ZipPath(), temp() + "BugReport.zip");
    EXPECT_EQ(files.OptionsCopyPath(), temp() + VirtualFileName(o.ModuleHandle, getpid()) + ".bin");
    EXPECT_EQ(files.ScreenshotPath(), ""); // nothing taken yet
    files.ScreenshotTaken = true;
    EXPECT_EQ(files.ScreenshotPath(), temp() + "Screenshot.png");
    EXPECT_EQ(files.LastHtmlPagePath(), "");
    files.HtmlPageCaught = true;
    EXPECT_EQ(files.LastHtmlPagePath(), temp() + "LastHTMLPage.html");
    EXPECT_EQ(files.XmlLogCopyPath(), "");
    o.SendFlags = sndSendXmlLogCopy;
    EXPECT_EQ(files.XmlLogCopyPath(), temp() + "Lexmill.xml");
    EXPECT_EQ(files.ScreenshotPath(), ""); // switched off
}

TEST_F(Attachments, ListsWhatGoesOut) {
    TMishapModuleOptions o(dir.path().toStdString() + "/Prog");
    TAttachmentFiles files(o);
    // The default switches and no screenshot: the log copy alone.
    EXPECT_EQ(files.AttachmentList(true), std::vector<std::string>{temp() + "Prog.mhf"});

    setenv("KX_ATTACH", "/data", 1);
    o.ExtraAttachments = " a.txt ; ;%KX_ATTACH%/b.txt;";
    o.AppendLogs = true;
    files.ScreenshotTaken = true;
    EXPECT_EQ(files.AttachmentList(true),
              (std::vector<std::string>{"a.txt", "/data/b.txt", temp() + "Screenshot.png"}));
    EXPECT_EQ(files.AttachmentList(false),
              (std::vector<std::string>{"a.txt", "/data/b.txt", temp() + "Prog.mhf",
                                        temp() + "Screenshot.png"}));
}

TEST_F(Attachments, NamesAreDecoratedWithoutTheirFolder) {
    TMishapModuleOptions o("");
    TAttachmentFiles files(o);
    files.ReportDate = EncodeDateTime(2024, 2, 29, 23, 59, 58);
    EXPECT_EQ(files.AttachmentName("/tmp/x/Screenshot.png"), "Screenshot.png");
    o.SendFlags = sndAddDateInFileName;
    EXPECT_EQ(files.AttachmentName("/tmp/x/Screenshot.png"), "Screenshot__20240229235958.png");
    o.SendFlags = sndAddDateInFileName | sndAddComputerNameInFileName;
    EXPECT_EQ(files.AttachmentName("Screenshot.png"),
              "Screenshot__" + ComputerName() + "__20240229235958.png");
    o.SendFlags = sndAddComputerNameInFileName;
    EXPECT_EQ(files.AttachmentName("/a/README"), "README__" + ComputerName());
}

TEST_F(Attachments, LastPageAndTextFiles) {
    TMishapModuleOptions o("");
    TAttachmentFiles files(o);
    files.SaveLastHtmlPage("<html>"); // no page caught: nowhere to go
    EXPECT_FALSE(QFile::exists(QString::fromStdString(temp() + "LastHTMLPage.html")));
    files.HtmlPageCaught = true;
    files.SaveLastHtmlPage("<html>\n<body>\r\n</html>");
    EXPECT_EQ(ReadTextFile(files.LastHtmlPagePath()), "<html>\r\n<body>\r\n</html>\r\n");
    EXPECT_EQ(ReadTextFile(""), "");
    EXPECT_EQ(ReadTextFile(temp() + "missing.txt"), "");
}

} // namespace attachments_test
