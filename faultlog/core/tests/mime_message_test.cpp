// The MIME message of the SMTP sending, byte for byte where the layout is fixed, and decoded
// by Python's e-mail parser: every part comes back equal to its file.
#include "faultlog/core/mime_message.h"
#include "faultlog/core/tests/file_bytes.h"
#include "platform/testing/outside_programs.h"

#include <QDir>
#include <QTemporaryDir>
#include <fstream>

#include <gtest/gtest.h>
#include <sstream>

namespace mime_message_test {

using file_bytes::readAll;
using file_bytes::writeAll;

using namespace faultlog;

namespace {

// The byte at i is the low eight bits of i * 131 + seed * 7 + (i >> 3), so a count and seed give
// the same bytes on every run. With seed 1, byte 0 is 7, byte 1 is 138 and byte 8 is 1056 & 0xFF =
// 32. The shifted term keeps the pattern from repeating every 256 bytes, so a block lost or
// swapped in a long file would show.
std::string bytesOf(size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
    return bytes;
}

const std::string kBoundary = kMimeBoundary;

class MimeMessage : public ::testing::Test {
protected:
    // Writes into the test's own temporary folder, which goes with the fixture, and returns the
    // full path, the form Attachments takes.
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = dir.path().toStdString() + "/" + name;
        writeAll(path, bytes);
        return path;
    }
    // Date and tick are fixed instead of taken from the clock, so that the whole text, Message-ID
    // included, can be compared byte for byte.
    TMimeMessage message() const {
        TMimeMessage m;
        m.From = "\"Kim Example\" <kim@example.test>";
        m.Subject = "Bug report";
        m.Recipient = "support@example.test";
        m.Body = "Hello.";
        m.DateText = "Tue, 3 Mar 2009 14:05:09 +0530";
        m.Tick = 123456;
        return m;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(MimeMessage, WithoutAttachmentsTheTextPartIsFollowedByTheClosingDelimiter) {
    TMimeMessage m = message();
    // A file that does not exist and a name of blanks only: neither may leave a part or an empty
    // delimiter behind.
    m.Attachments = {dir.path().toStdString() + "/missing.txt", "  "};
    EXPECT_EQ(MimeMessageText(m),
              "Date: Tue, 3 Mar 2009 14:05:09 +0530\r\n"
              "From: \"Kim Example\" <kim@example.test>\r\n"
              "Subject: Bug report\r\n"
              "To: <support@example.test>\r\n"
              "Content-Type: multipart/mixed; boundary=\"" +
                  kBoundary +
                  "\";\r\n"
                  "MIME-Version: 1.0\r\n"
                  "Message-ID: <123456@" +
                  kMessageIdDomain +
                  ">\r\n"
                  "\r\n"
                  "This is a multi-part message in MIME format\r\n\r\n"
                  "--" +
                  kBoundary +
                  "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
                  "Hello.\r\n"
                  "--" +
                  kBoundary + "--\r\n");
}

TEST_F(MimeMessage, AttachmentsAreLabelledByTheirExtensionAndCutInLinesOf80) {
    // 60 bytes make 80 base64 characters, a full line with its CR LF: 82. 61 bytes make 84
    // characters: a full line, then 4 more without a line end, so 80 + 2 + 4 = 86.
    EXPECT_EQ(Base64FileLines(file("sixty.bin", bytesOf(60, 1))).size(), 82u);
    EXPECT_EQ(Base64FileLines(file("sixty-one.bin", bytesOf(61, 1))).size(), 86u);
    EXPECT_EQ(Base64FileLines(file("empty.bin", "")), "");
    EXPECT_EQ(Base64FileLines(""), "");

    const std::string sixty = file("SHOT.png", bytesOf(60, 2));
    const std::string part = MimeAttachmentPart(sixty, "SHOT.png");
    EXPECT_EQ(part, "\r\n--" + kBoundary +
                        "\r\nContent-Type: image/png;\r\n        name=\"SHOT.png\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n"
                        "Content-Disposition: attachment;\r\n"
                        "        filename=\"SHOT.png\"\r\n\r\n" +
                        Base64FileLines(sixty) + "\r\n");
    EXPECT_EQ(part.substr(part.size() - 84, 84).find("\r\n"), 80u); // 80 characters, CR LF, CR LF
    // The whole extension has to match: ".pngx" begins like ".png" but gets the general type.
    EXPECT_NE(MimeAttachmentPart(file("data.pngx", "x"), "data.pngx")
                  .find("Content-Type: application/octet-stream;"),
              std::string::npos);
    // A file that cannot be read gives no part at all, not a header without data.
    EXPECT_EQ(MimeAttachmentPart(dir.path().toStdString() + "/none.png", "none.png"), "");
}

TEST_F(MimeMessage, HeaderValuesStayOnOneLine) {
    TMimeMessage m = message();
    // Left as it is, this value would end the headers at the empty line and put its last line into
    // the body. The run of four line-break characters becomes one space.
    m.Subject = "Crash\r\n\r\nBcc: someone@example.test";
    m.Recipient = "a@example.test\r\nX: y";
    const std::string text = MimeMessageText(m);
    EXPECT_NE(text.find("\r\nSubject: Crash Bcc: someone@example.test\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nTo: <a@example.test X: y>\r\n"), std::string::npos);
    // The tab becomes a space. The run of two control characters becomes one space and the real
    // space after it stays, hence two before the c.
    EXPECT_EQ(FlattenHeaderValue("a\tb\x01\x02 c"), "a b  c");
}

TEST_F(MimeMessage, DataLinesThatStartWithADotAreDoubled) {
    // SMTP ends the data at a line holding a single dot, so a leading dot gets a second one. The
    // closing dot is part of the result, but its CR LF is not.
    EXPECT_EQ(SmtpDataText(".\r\nA\r\n..b\r\n"), "..\r\nA\r\n...b\r\n.");
    EXPECT_EQ(SmtpDataText("x.\r\n"), "x.\r\n.");
    TMimeMessage m = message();
    // The lone LF and lone CR become CR LF before the dots are doubled. The other way round, the
    // dot after the CR would not be seen as starting a line.
    m.Body = ".\nline\r.\r\n";
    EXPECT_NE(SmtpDataText(MimeMessageText(m)).find("\r\n\r\n..\r\nline\r\n..\r\n\r\n--"),
              std::string::npos);
}

TEST_F(MimeMessage, PythonsParserDecodesEveryPartToItsFile) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"mishap.mhf", "MishapLog 6.1-kx\r\n. and a line\r\n" + bytesOf(3000, 3)},
        {"Screenshot.png", bytesOf(240, 4)}, // base64 of a multiple of 80 characters
        {"BugReport.zip", bytesOf(1, 5)},
        {"empty.xml", ""},
    };
    TMimeMessage m = message();
    m.Body = "Report\r\n.\r\nend";
    for (const auto& [name, bytes] : files)
        m.Attachments.push_back(file(name, bytes));
    // The prefix shows that names in the message come from this function and not from the path.
    // The files the script writes are looked up by it below.
    m.AttachmentName = [](const std::string& path) {
        return "x_" + path.substr(path.rfind('/') + 1);
    };
    const std::string eml = dir.path().toStdString() + "/message.eml";
    // The text is stored without SmtpDataText, so the body's single dot stays single for the
    // parser.
    writeAll(eml, MimeMessageText(m));
    const QString out = dir.path() + "/parts";
    ASSERT_TRUE(QDir().mkpath(out));

    // The interpreter of the system packages.
    const testing_support::ProgramRun python = testing_support::RunProgram(
        "/usr/bin/python3",
        {QString(KX_SOURCE_DIR) + "/faultlog/core/tests/mime_parts.py", QString::fromStdString(eml),
         out});
    // Without a good run there is neither a listing nor any part to compare, so the test stops
    // here.
    ASSERT_EQ(python.ExitCode, 0) << testing_support::Said(python);
    const std::string listing = python.Out;
    EXPECT_EQ(listing, "subject Bug report\n"
                       "multipart multipart/mixed 0\n"
                       "text/plain part-1.txt 0\n"
                       "application/octet-stream x_mishap.mhf 0\n"
                       "image/png x_Screenshot.png 0\n"
                       "application/octet-stream x_BugReport.zip 0\n"
                       "application/octet-stream x_empty.xml 0\n");
    // The parser gives the text with its own line ends.
    EXPECT_EQ(readAll(out.toStdString() + "/part-1.txt"), "Report\n.\nend\n");
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(readAll(out.toStdString() + "/x_" + name), bytes) << name;
}

} // namespace mime_message_test
