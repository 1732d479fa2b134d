// The older build's sending against loopback peers: the aiosmtpd server for the message as a
// real server takes it, a scripted one for the replies a real one rarely gives.
#include "faultlog/config-build/mail.h"
#include "faultlog/config-build/options.h"
#include "faultlog/core/base64.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/tests/mail_peers.h"
#include "platform/testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace mail_test {
using namespace faultlog_config;
using namespace mail_peers;

// A mail that was not stored reads as an empty string, so a search in it fails as an expectation
// and needs no check of its own.
std::string fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST(OldMail, AddressesKeepTheirEmptyEntries) {
    struct Case {
        const char* text;
        std::vector<std::string> entries;
    };
    // Both ; and , separate entries, blanks around an entry are cut, and a separator at the end
    // adds nothing. Two separators in a row leave an empty entry between them, and an empty text
    // gives one empty entry.
    const Case cases[] = {
        {"a@x.org", {"a@x.org"}},
        {" a@x.org ; b@x.org, ", {"a@x.org", "b@x.org"}},
        {"a@x.org;;b@x.org", {"a@x.org", "", "b@x.org"}},
        {"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitOldAddresses(c.text), c.entries) << c.text;
}

struct OldSmtp : ::testing::Test {
    void SetUp() override {
        saved = faultlog::MailTimings();
        faultlog::MailTimings().ReplyTimeout = 10000;
        faultlog::MailTimings().Silence = 300;
        options.EMailSendOptions = faultlog::esoSMTPClient;
        options.SMTPHost = "127.0.0.1";
        options.SMTPFrom = "carrier@example.org";
        options.EMailSubject = "Trouble & more";
        // SMTP ends a message with a line holding a single dot, so a sender must put a second dot
        // in front of a line that starts with one. This text makes the client do that.
        options.EMailMessage = "Hello.\r\n.A line that starts with a dot";
        faultlog::ClearLastMishapLogError();
    }
    void TearDown() override { faultlog::MailTimings() = saved; }

    faultlog::TMailTimings saved;
    QTemporaryDir dir;
    TMishapModuleOptions options{"carrier", false};
};

TEST_F(OldSmtp, TheMessageCarriesThisBuildsHeadersAndADotStuffedLine) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("mail"));
    TSmtpPythonPeer peer(dir.filePath("mail"));
    // Port 0 means that the peer did not start; Why() then goes into the failure text.
    ASSERT_NE(peer.Port(), 0) << peer.Why();
    options.SMTPPort = peer.Port();
    // The empty entry fails alone; the others are sent.
    options.EMailAddresses = "one@example.org;;two@example.org";
    const std::string log = dir.filePath("carrier.mhf").toStdString();
    // True although one of the three entries is empty: a failed address neither stops the later
    // ones nor turns the result to false.
    EXPECT_TRUE(SendOldReport(options, "MishapLog 4.5.4\r\n\r\n.report line", log));
    const std::string mail = fileText(dir.filePath("mail/1.eml"));
    EXPECT_NE(mail.find("\r\nX-Priority: 1\r\nX-Library: MishapLog 4.5.4\r\n\r\n"),
              std::string::npos)
        << mail;
    EXPECT_NE(mail.find("From: <carrier@example.org>\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Subject: Trouble & more\r\n"), std::string::npos);
    EXPECT_EQ(mail.find("Message-ID:"), std::string::npos);
    // The server takes the added dot off again, so one dot must be left. None would mean that the
    // client did not stuff the line, two that it stuffed it twice.
    EXPECT_NE(mail.find("\r\n.A line that starts with a dot\r\n"), std::string::npos);
    // The report goes as the attached copy of the log, which is gone afterwards.
    EXPECT_NE(mail.find("filename=\"carrier.mhf\""), std::string::npos);
    EXPECT_NE(fileText(dir.filePath("mail/1.env")).find("carrier@example.org"), std::string::npos);
    EXPECT_NE(fileText(dir.filePath("mail/2.eml")).find("To: <two@example.org>"),
              std::string::npos);
    // Three entries, two mails: the empty one left nothing at the server.
    EXPECT_FALSE(QFile::exists(dir.filePath("mail/3.eml")));
}

// A temporary folder that cannot take the copy of the log (full, or read-only): the report goes
// in the mail's text instead, never left out.
TEST_F(OldSmtp, AReportWhoseCopyCannotBeWrittenGoesInTheMailsText) {
    TScriptedSmtpPeer peer({{0, "220 peer ready\r\n"}},
                           [](const std::string& line, int) { return acceptingReply(line); });
    options.SMTPPort = peer.Port();
    options.EMailAddresses = "one@example.org";
    // The temporary folder of the send alone.
    const auto send = [&](const QString& tmp) {
        const char* before = std::getenv("TMPDIR");
        // Copied before setenv runs, because the pointer from getenv may no longer be valid after
        // the variable changes. Later the pointer is only tested for null, to tell a variable that
        // was unset from one to be restored.
        const std::string oldTmp = before ? before : "";
        setenv("TMPDIR", tmp.toStdString().c_str(), 1);
        const bool sent =
            SendOldReport(options, "MishapLog 4.5.4\r\n\r\nThe counter failed in the south wing.",
                          dir.filePath("carrier.mhf").toStdString());
        if (before)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        return sent;
    };
    // Counts the sends that really took place, since the read-only folder cannot be made
    // everywhere; one or two mails are then expected.
    size_t mails = 0;
    {
        testing_support::FullDisk disk;
        disk.fill();
        EXPECT_TRUE(send(disk.path()));
        ++mails;
    }
    {
        testing_support::RefusingFolder folder(testing_support::RefusingFolder::ReadOnly);
        if (folder.made()) {
            EXPECT_TRUE(send(folder.path()));
            ++mails;
        }
    }
    const auto data = peer.Data();
    ASSERT_EQ(data.size(), mails);
    for (const std::string& mail : data) {
        EXPECT_NE(mail.find("The counter failed in the south wing."), std::string::npos) << mail;
        // The log's file name would appear in the headers of an attachment, so its absence shows
        // that the report went as text alone.
        EXPECT_EQ(mail.find("carrier.mhf"), std::string::npos) << mail;
    }
}

TEST_F(OldSmtp, AuthenticationMustBeAnsweredAsAsked) {
    // Refuses the login but accepts other commands, so a client that carried on without logging in
    // would deliver its mail and be noticed below.
    TScriptedSmtpPeer peer({{0, "220 peer ready\r\n"}}, [](const std::string& line, int) {
        if (line == "AUTH LOGIN")
            return std::string("502 5.5.1 Unrecognized command\r\n");
        return acceptingReply(line);
    });
    options.SMTPPort = peer.Port();
    options.SMTPUserID = "kim";
    options.SMTPPassword = "s3cret";
    options.EMailAddresses = "one@example.org";
    options.AppendLogs = true; // the report in the body, no copy attached
    EXPECT_FALSE(SendOldReport(options, "report", dir.filePath("c.mhf").toStdString()));
    EXPECT_EQ(faultlog::GetLastMishapLogErrorCode(), faultlog::eeEmailSMTPError);
    const auto lines = peer.Lines();
    // A single session: the refused login is not tried again on a new connection. Its last line is
    // the AUTH command, so neither the user ID nor the password followed it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].back(), "AUTH LOGIN"); // nothing after the refusal
    EXPECT_TRUE(peer.Data().empty());
}

} // namespace mail_test
