// The SMTP client against loopback peers: a scripted server for the replies a real one rarely
// gives (a greeting in pieces, "OK", 502 to AUTH, a refused recipient), and aiosmtpd for what
// arrives: dots of the body intact, attachments equal to their files.
#include "faultlog/core/base64.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/tests/file_bytes.h"
#include "mail_peers.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <sstream>

namespace smtp_client_test {

using file_bytes::readAll;

using namespace faultlog;
using namespace mail_peers;

namespace {

// Each piece pairs a wait with the text sent after it; this greeting comes at once and whole.
const std::vector<TScriptedSmtpPeer::TPiece> kGreeting = {{0, "220 peer ready\r\n"}};

// Keeps the timings short and the last error empty for each test. Both are state shared by the
// whole process, so the timings are saved before a test and put back after it.
class Smtp : public ::testing::Test {
protected:
    void SetUp() override {
        saved = MailTimings();
        // A reply ends at its final line; silence only ends the odd ones.
        MailTimings().ReplyTimeout = 10000;
        // Only a reply without a recognisable final line, such as "OK", has to wait this long, so
        // the tests with such replies stay quick.
        MailTimings().Silence = 300;
        // The last error stays until it is replaced or cleared; without this a test could read the
        // message of an earlier one.
        ClearLastMishapLogError();
    }
    void TearDown() override { MailTimings() = saved; }

    // Sends one short message without attachments to a peer on this machine. With the user and
    // password left empty the client does not log in.
    bool send(uint16_t port, const std::string& user = "", const std::string& password = "",
              const std::string& recipient = "support@example.test") {
        return SendSMTPMessage("kim@example.test", "127.0.0.1", port, user, password, recipient,
                               "Bug report", "Body", {});
    }

    TMailTimings saved;
    QTemporaryDir dir;
};

} // namespace

TEST_F(Smtp, AGreetingInSeveralPiecesIsOneReply) {
    MailTimings().Silence = 5000; // the pause inside the greeting is no end of it
    TScriptedSmtpPeer peer({{0, "220-peer.test welcomes you\r\n"},
                            {200, "220-and says more\r\n"},
                            {0, "220 ready\r\n"}},
                           [](const std::string& line, int) { return acceptingReply(line); });
    {
        TMishapClientSMTP client("127.0.0.1", peer.Port(), true, 10000);
        client.Open();
        // In SMTP a hyphen after the code announces another line and a blank marks the last one.
        // Open() therefore has to read on through the two "220-" lines and the pause of 200
        // between them until "220 ready", and the log holds all three.
        EXPECT_EQ(client.Log,
                  "Connected to 127.0.0.1 port " + std::to_string(peer.Port()) +
                      "\r\n220-peer.test welcomes you\r\n220-and says more\r\n220 ready\r\n");
        // The list holds the reply codes that count as success for this command.
        EXPECT_TRUE(client.SendCommand("HELO me", {250}));
    }
    // The peer takes one connection at a time: the next one comes once this one closed.
    EXPECT_TRUE(send(peer.Port()));
}

TEST_F(Smtp, UnexpectedRepliesFailWithTheConversationAndTheDestination) {
    struct Case {
        const char* name;
        std::string reply; // to HELO
        std::string starts;
    };
    // Longer than the 1024 characters an error message may carry, so this case exercises the
    // cutting.
    const std::string longReply = "550 " + std::string(2000, 'x') + "\r\n";
    const Case cases[] = {
        {"no digits", "OK\r\n", "[SMTP] Error log:\r\nOK\r\n\r\n\r\nSocket log:\r\nConnected to "},
        {"refused", longReply, "[SMTP] Error log:\r\n550 xxx"},
    };
    for (const Case& c : cases) {
        TScriptedSmtpPeer peer(kGreeting, [&](const std::string& line, int) {
            // Only the greeting command gets the case's reply. Without a user name the client says
            // HELO; with one it says EHLO, as the login test below shows.
            return line.rfind("HELO ", 0) == 0 ? c.reply : acceptingReply(line);
        });
        EXPECT_FALSE(send(peer.Port())) << c.name;
        EXPECT_EQ(GetLastMishapLogErrorCode(), eeEmailSMTPError) << c.name;
        const std::string message = GetLastMishapLogErrorMsg();
        EXPECT_EQ(message.rfind(c.starts, 0), 0u) << c.name << "\n" << message;
        // The limit applies to the text after the "[SMTP] " prefix; the last 3 are the dots that
        // mark a cut text.
        EXPECT_LE(message.size(), std::string("[SMTP] ").size() + 1024 + 3) << c.name;
        // Only the short conversation fits into the limit, so its later parts, the command sent
        // and the destination, can be looked for there. The long one must end in the dots instead.
        if (c.reply.size() < 100) {
            EXPECT_NE(message.find("\r\nHELO "), std::string::npos) << message;
            EXPECT_NE(message.find("\r\n\r\nDestination: 127.0.0.1:" + std::to_string(peer.Port())),
                      std::string::npos)
                << message;
        } else {
            EXPECT_EQ(message.substr(message.size() - 3), "...");
        }
        // Lines() is grouped by connection, and this is the first one: HELO alone was received.
        EXPECT_EQ(peer.Lines().at(0).size(), 1u) << c.name; // nothing after the failed HELO
    }

    // Nobody listening.
    uint16_t closed = 0;
    ::close(loopbackSocket(SOCK_STREAM, closed));
    // The socket that held this port has just been closed, so the connection is refused and the
    // message carries the system's text for that error.
    EXPECT_FALSE(send(closed));
    EXPECT_EQ(GetLastMishapLogErrorMsg().rfind(
                  "[SMTP] Connection error: \"" + std::string(std::strerror(ECONNREFUSED)) + "\"", 0),
              0u)
        << GetLastMishapLogErrorMsg();
}

TEST_F(Smtp, AServerWithoutAuthenticationIsPassedAndThePasswordStaysOutOfTheLog) {
    TScriptedSmtpPeer peer(kGreeting, [](const std::string& line, int) -> std::string {
        // The peer turns down each of the three login lines. The client still sends them all and
        // then goes on to MAIL FROM, so a server that knows no login can take the message.
        if (line == "AUTH LOGIN" || line == EncodeBase64("kim") || line == EncodeBase64("s3cret"))
            return "502 5.5.1 Unrecognized command\r\n";
        return acceptingReply(line);
    });
    EXPECT_TRUE(send(peer.Port(), "kim", "s3cret"));
    const auto lines = peer.Lines().at(0);
    // EHLO, RSET, three login lines, MAIL, RCPT, DATA and one entry "<data>" that stands for the
    // message text.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].rfind("EHLO ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"RSET", "AUTH LOGIN", EncodeBase64("kim"),
                                        EncodeBase64("s3cret"), "MAIL FROM:<kim@example.test>",
                                        "RCPT TO:<support@example.test>", "DATA", "<data>"}));

    // A failure shows the conversation without the password.
    TScriptedSmtpPeer refusing(kGreeting, [](const std::string& line, int) -> std::string {
        // This peer accepts the login and fails afterwards, so the conversation in the error
        // message contains the login lines.
        if (line.rfind("MAIL FROM", 0) == 0)
            return "550 not you\r\n";
        if (line == "AUTH LOGIN" || line == EncodeBase64("kim"))
            return "334 go on\r\n";
        return line == EncodeBase64("s3cret") ? "235 welcome\r\n" : acceptingReply(line);
    });
    EXPECT_FALSE(send(refusing.Port(), "kim", "s3cret"));
    const std::string message = GetLastMishapLogErrorMsg();
    EXPECT_EQ(message.find(EncodeBase64("s3cret")), std::string::npos) << message;
    // The password's line is replaced by "***" in its place, between the replies around it; the
    // user name stays readable in its Base64 form.
    EXPECT_NE(
        message.find(EncodeBase64("kim") + "\r\n334 go on\r\n***\r\n235 welcome\r\nMAIL FROM"),
        std::string::npos)
        << message;

    // Half a login cannot authenticate: nothing is sent, and the user is told why.
    EXPECT_FALSE(send(peer.Port(), "kim", ""));
    EXPECT_NE(GetLastMishapLogErrorMsg().find("user name and the password"), std::string::npos);
}

TEST_F(Smtp, ARefusedRecipientDoesNotStopTheOthers) {
    TScriptedSmtpPeer peer(kGreeting, [](const std::string& line, int) -> std::string {
        if (line == "RCPT TO:<bad@example.test>")
            return "550 5.1.1 No such user\r\n";
        return acceptingReply(line);
    });
    // The list is split at semicolons and commas, blanks are trimmed and empty entries skipped, so
    // this text yields two recipients. The result is true although the first of them is refused.
    EXPECT_TRUE(SendBySMTP(false, "kim@example.test", "127.0.0.1", peer.Port(), "", "",
                           " bad@example.test;; good@example.test ,", "Subject", "Body", {}));
    const auto lines = peer.Lines();
    // Each recipient gets a connection of its own, which is why the refusal of one cannot end the
    // conversation for the other.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].back(), "RCPT TO:<bad@example.test>");
    EXPECT_EQ(lines[1].back(), "<data>");
    ASSERT_EQ(peer.Data().size(), 1u);
    // The header names the one recipient this copy goes to, not the whole list.
    EXPECT_NE(peer.Data()[0].find("\r\nTo: <good@example.test>\r\n"), std::string::npos);
}

TEST_F(Smtp, TextGoesInChunksOf1024AndTheProgressHearsEachEnd) {
    TScriptedSmtpPeer peer(kGreeting, [](const std::string&, int) { return std::string(); });
    TMishapClientSocket client("127.0.0.1", peer.Port(), true, 10000);
    client.Open();
    std::vector<size_t> positions;
    client.OnSend = [&](TMishapClientSocket&, size_t sent, size_t total) {
        EXPECT_EQ(total, 2500u);
        positions.push_back(sent);
    };
    EXPECT_EQ(client.SendText(std::string(2500, 'a')), 2500u);
    // The progress gets the position of the next byte, counted from 1: 1 + 1024 = 1025, then 2049,
    // and after the remaining 452 bytes 2501. The return value is the plain count, 2500.
    EXPECT_EQ(positions, (std::vector<size_t>{1025, 2049, 2501}));
    EXPECT_EQ(client.SendText(""), 0u);
    // An empty text does not call OnSend, so the count stays at three.
    EXPECT_EQ(positions.size(), 3u);
}

TEST_F(Smtp, WhatArrivesIsTheMessageWithItsDotsAndFiles) {
    const QString inbox = dir.path() + "/inbox";
    ASSERT_TRUE(QDir().mkpath(inbox));
    TSmtpPythonPeer peer(inbox);
    // Port 0 means that the Python server did not start; Why() tells the reason.
    ASSERT_NE(peer.Port(), 0) << peer.Why();
    const std::string attachment = dir.path().toStdString() + "/.hidden.bin";
    std::string bytes;
    // As 37 is odd, the products run through all 256 byte values before they repeat, so the file
    // holds zero bytes, line ends and bytes above 127.
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i * 37 % 256);
    // A line with a single dot ends the message in SMTP, so this sequence inside a file must not
    // reach the server as it stands.
    bytes += "\r\n.\r\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is attached.
    std::ofstream(attachment, std::ios::binary) << bytes;
    // Lines that begin with a dot are sent with one more, which the server takes off again. The
    // dots must therefore arrive exactly as written here: one, two, and one before a blank.
    const std::string body = "First line\r\n.\r\n..two dots\r\n. a dot and a blank\r\nlast";
    EXPECT_TRUE(SendSMTPMessage("\"Kim\" <kim@example.test>", "127.0.0.1", peer.Port(), "", "",
                                "support@example.test", "Report", body, {attachment}))
        << GetLastMishapLogErrorMsg();
    // The envelope carries the bare address, without the display name given as sender.
    EXPECT_EQ(readAll(inbox.toStdString() + "/1.env"), "kim@example.test\nsupport@example.test\n");
    const QString parts = dir.path() + "/parts";
    ASSERT_TRUE(QDir().mkpath(parts));
    std::string errors;
    const std::string listing =
        runPython(testScript("mime_parts.py"), {inbox + "/1.eml", parts}, &errors);
    EXPECT_EQ(listing, "subject Report\nmultipart multipart/mixed 0\ntext/plain part-1.txt 0\n"
                       "application/octet-stream .hidden.bin 0\n")
        << errors;
    // The script writes the text with plain line feeds and a line end after "last"; the dots are
    // what matters here.
    EXPECT_EQ(readAll(parts.toStdString() + "/part-1.txt"),
              "First line\n.\n..two dots\n. a dot and a blank\nlast\n");
    EXPECT_EQ(readAll(parts.toStdString() + "/.hidden.bin"), bytes);
}

TEST(SmtpSender, TheSenderAndTheEnvelopeAddress) {
    EXPECT_EQ(SmtpSenderText("kim@example.test", "Kim Example"),
              "\"Kim Example\" <kim@example.test>");
    // A sender that already has a display name is kept as it is, and the second argument is not
    // used.
    EXPECT_EQ(SmtpSenderText("\"Kim\" <kim@example.test>", "x"), "\"Kim\" <kim@example.test>");
    // The line break becomes a blank, so the text after it stays inside the address and cannot
    // begin a header line of its own.
    EXPECT_EQ(SmtpSenderText("kim@example.test\r\nBcc: x", "Kim"),
              "\"Kim\" <kim@example.test Bcc: x>");
    for (const char* from : {"\"Kim Example\" <kim@example.test>", "Kim <kim@example.test>",
                             "<kim@example.test>", " kim@example.test "})
        EXPECT_EQ(SmtpEnvelopeAddress(from), "kim@example.test") << from;
    EXPECT_FALSE(SenderDisplayName().empty());
}

} // namespace smtp_client_test
