// The mail exchanger of a domain, asked of scripted name servers on loopback: only MX records
// count, the lowest preference wins, replies that cannot be read are passed over, and a server
// that stays silent costs three attempts before the next one is asked. Then the sending straight
// to the recipients' exchanger.
#include "faultlog/core/library_errors.h"
#include "faultlog/core/mx_lookup.h"
#include "faultlog/core/smtp_client.h"
#include "mail_peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace mx_lookup_test {

using namespace faultlog;
using namespace mail_peers;

namespace {

class MxLookup : public ::testing::Test {
protected:
    void SetUp() override { saved = MailTimings(); }
    void TearDown() override { MailTimings() = saved; }
    void useServers(const std::string& servers) {
        MailTimings().DnsServers = platform::ParseDnsServers(servers);
    }
    TMailTimings saved;
};

// The offset where a reply's first answer data starts: after the header, the question and the
// answer's fixed fields.
size_t firstAnswerData(const std::string& query) {
    size_t end = 12;
    while (end < query.size() && query[end] != 0)
        end += static_cast<unsigned char>(query[end]) + 1;
    return end + 5 + 12;
}

} // namespace

TEST_F(MxLookup, TheLowestPreferenceOfTheMxRecordsWins) {
    struct Case {
        const char* name;
        std::function<std::vector<TAnswer>(const std::string& query)> answers;
        std::string host; // empty: no exchanger
    };
    const Case cases[] = {
        {"preferences",
         [](const std::string&) {
             return std::vector<TAnswer>{mxAnswer(20, "backup.example.test"),
                                         mxAnswer(5, "mail.example.test"),
                                         mxAnswer(10, "other.example.test")};
         },
         "mail.example.test"},
        {"an alias first",
         [](const std::string&) {
             // Its second data byte reads as a long label: no name fits after two bytes.
             return std::vector<TAnswer>{{5, dnsName("alias.example.test")},
                                         mxAnswer(10, "mx.example.test")};
         },
         "mx.example.test"},
        {"an alias only",
         [](const std::string&) {
             return std::vector<TAnswer>{{5, dnsName("alias.example.test")}};
         },
         ""},
        {"a pointer loop, then a good record",
         [](const std::string& q) {
             const size_t name = firstAnswerData(q) + 2;
             return std::vector<TAnswer>{{15, be16(1) + be16(0xC000 | name)},
                                         mxAnswer(30, "good.example.test")};
         },
         "good.example.test"},
        {"a pointer loop only",
         [](const std::string& q) {
             const size_t name = firstAnswerData(q) + 2;
             return std::vector<TAnswer>{{15, be16(1) + be16(0xC000 | name)}};
         },
         ""},
        {"a pointer out of the reply",
         [](const std::string&) {
             return std::vector<TAnswer>{{15, be16(1) + be16(0xC000 | 0x3FFF)}};
         },
         ""},
        {"the null exchanger",
         [](const std::string&) { return std::vector<TAnswer>{mxAnswer(0, "")}; }, ""},
    };
    for (const Case& c : cases) {
        TScriptedDnsPeer dns([&](const std::string& q) { return dnsReply(q, c.answers(q)); });
        useServers(dns.Address());
        if (c.host.empty()) {
            try {
                GetMXServerFromEmail("someone@example.test", 3000);
                ADD_FAILURE() << c.name;
            } catch (const EMishapSocketError& e) {
                EXPECT_STREQ(e.what(), "Cannot resolve the \"example.test\" MX record.") << c.name;
            }
        } else {
            EXPECT_EQ(GetMXServerFromEmail("someone@example.test", 3000), c.host) << c.name;
        }
    }
}

TEST_F(MxLookup, ASilentServerIsAskedThreeTimesBeforeTheNext) {
    TScriptedDnsPeer silent([](const std::string&) { return std::string(); });
    TScriptedDnsPeer answering(
        [](const std::string& q) { return dnsReply(q, {mxAnswer(1, "mail.example.test")}); });
    useServers(silent.Address() + ", " + answering.Address());
    // One second for each attempt.
    EXPECT_EQ(GetMXServerFromEmail("example.test", 2850), "mail.example.test");
    EXPECT_EQ(silent.Queries(), 3);
    EXPECT_EQ(answering.Queries(), 1);
}

TEST_F(MxLookup, GivenServersReplaceTheSystemsAndTheFallback) {
    using platform::TDnsServer;
    EXPECT_EQ(platform::ParseDnsServers("127.0.0.1:5353, 10.0.0.1;bad 0.0.0.0 1.2.3.4:0 ::1 "
                                        "192.168.1.1:99999 8.8.4.4"),
              (std::vector<TDnsServer>{{"127.0.0.1", 5353}, {"10.0.0.1", 53}, {"8.8.4.4", 53}}));
    useServers("127.0.0.1:53");
    EXPECT_EQ(MxDnsServers(), (std::vector<TDnsServer>{{"127.0.0.1", 53}}));
    MailTimings().DnsServers.clear();
    const auto servers = MxDnsServers();
    ASSERT_FALSE(servers.empty());
    EXPECT_EQ(servers.back(), (TDnsServer{kFallbackDnsServer, 53}));
}

TEST_F(MxLookup, InServerModeEachRecipientsExchangerTakesItsMessage) {
    TScriptedDnsPeer dns(
        [](const std::string& q) { return dnsReply(q, {mxAnswer(10, "127.0.0.1")}); });
    useServers(dns.Address());
    MailTimings().Silence = 300;
    TScriptedSmtpPeer peer({{0, "220 mx ready\r\n"}},
                           [](const std::string& line, int) { return acceptingReply(line); });
    MailTimings().ServerModePort = peer.Port();
    // The server, port and login given are those of the server mode's caller: not used.
    EXPECT_TRUE(SendBySMTP(true, "kim@example.test", "unused.invalid", 2525, "kim", "secret",
                           "a@example.test, b@example.test", "Subject", "Body", {}));
    const auto lines = peer.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][0].rfind("HELO ", 0), 0u); // no login with an exchanger
    EXPECT_EQ(lines[1][lines[1].size() - 3], "RCPT TO:<b@example.test>");
    EXPECT_EQ(dns.Queries(), 2);

    // No exchanger: the sending stops with the look-up's error.
    useServers("");
    EXPECT_FALSE(
        SendBySMTP(true, "kim@example.test", "", 25, "", "", "a@example.test", "S", "B", {}));
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "[SMTP] Cannot resolve the \"example.test\" MX record.");
}

namespace {

struct TCancelled {
    bool Sent = true;
    int Pumps = 0;
    double Seconds = 0; // from the Cancel (or the start, without one) to the send's end
    qint64 MedianGap = 0; // between the window's answers before the Cancel, in ms
    std::string Error;
};

// A send whose user cancels it, as the progress window's Cancel does, once it has waited 0.3 s
// and the window has answered four times (on a busy machine the answers come later).
TCancelled cancelAfterAMoment(bool serverMode, const std::string& host) {
    TCancelled c;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, cancelled = 0;
    std::vector<qint64> gaps;
    SendWatch().Pump = [&] {
        const qint64 now = clock.elapsed();
        if (c.Pumps++ > 0 && !cancelled)
            gaps.push_back(now - last);
        last = now;
        if (!cancelled && now > 300 && c.Pumps >= 4) {
            SendWatch().Cancelled = true;
            cancelled = now;
        }
    };
    ClearLastMishapLogError();
    c.Sent = SendBySMTP(serverMode, "kim@example.test", host, 2525, "", "", "a@example.test", "S",
                        "B", {});
    c.Seconds = static_cast<double>(clock.elapsed() - cancelled) / 1000;
    std::sort(gaps.begin(), gaps.end());
    c.MedianGap = gaps.empty() ? clock.elapsed() : gaps[gaps.size() / 2];
    c.Error = GetLastMishapLogErrorMsg();
    SendWatch().Pump = nullptr;
    SendWatch().Cancelled = false;
    return c;
}

// The name server answers nothing for longer than any bound below. The window answers about
// every 50 ms while it waits (a wait in pieces of a second would answer once a second).
void expectCancelledAtOnce(const TCancelled& c) {
    EXPECT_FALSE(c.Sent);
    EXPECT_LT(c.Seconds, 10) << "the cancel waited for the name server";
    EXPECT_LT(c.MedianGap, 500) << "the window was not kept answering while the name server was "
                                   "asked (" << c.Pumps << " answers)";
    EXPECT_NE(c.Error.find("The send was cancelled."), std::string::npos) << c.Error;
}

} // namespace

// A name server that does not answer holds the look-up's own thread, not the sending one: the
// send's window answers meanwhile and Cancel ends the wait at once. Here the mail exchanger's.
TEST_F(MxLookup, ASilentNameServerHoldsNeitherTheWindowNorCancel) {
    TScriptedDnsPeer silent([](const std::string&) { return std::string(); });
    useServers(silent.Address());
    MailTimings().MxTimeout = 180000; // a minute for each attempt
    expectCancelledAtOnce(cancelAfterAMoment(true, ""));
    EXPECT_GE(silent.Queries(), 1);
}

// The same for the server's name, asked of the system's resolver: in a private mount and network
// namespace whose resolver configuration names a server on loopback that never answers.
TEST(NameLookUp, ASilentNameServerHoldsNeitherTheWindowNorCancel) {
    if (const char* inside = std::getenv("KX_SILENT_RESOLVER")) {
        std::ifstream conf("/etc/resolv.conf");
        const std::string text((std::istreambuf_iterator<char>(conf)), {});
        ASSERT_EQ(text, inside);
        const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0)
            << "no name server can listen on port 53";
        expectCancelledAtOnce(cancelAfterAMoment(false, "mail.example.test"));
        ::close(silent);
        return;
    }
    QTemporaryDir dir;
    const std::string conf = dir.path().toStdString() + "/resolv.conf";
    const std::string text = "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";
    std::ofstream(conf) << text;
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KX_SILENT_RESOLVER", QString::fromStdString(text));
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start("unshare",
                {"--mount", "--net", "--map-root-user", "/bin/sh", "-c",
                 "ip link set lo up && mount --bind \"$0\" /etc/resolv.conf && echo namespace && "
                 "exec \"$1\" --gtest_filter=NameLookUp.*",
                 QString::fromStdString(conf), QCoreApplication::applicationFilePath()});
    // The test program started again, on a busy machine under the sanitizers a matter of minutes.
    const bool ended = inner.waitForFinished(600000);
    const std::string out = inner.readAll().toStdString();
    ASSERT_TRUE(ended) << inner.errorString().toStdString() << "; it printed: " << out;
    if (out.rfind("namespace", 0) != 0)
        GTEST_SKIP() << "no private mount and network namespace here: " << out;
    EXPECT_EQ(inner.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

} // namespace mx_lookup_test
