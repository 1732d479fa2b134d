// The user's mail program, played by fake xdg-email and xdg-open scripts on PATH that record
// their arguments: what the message carries, refusals, a missing tool and the mailto URL.
#include "faultlog/core/library_errors.h"
#include "faultlog/core/mail_client.h"
#include "faultlog/core/tests/file_bytes.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sstream>

namespace mail_client_test {

using file_bytes::readAll;

using namespace faultlog;

namespace {

// A script that writes each argument followed by a NUL to the record file and ends with the
// exit code of KX_FAKE_EXIT (0 when unset); it needs nothing but the shell.
void fakeTool(const std::string& path) {
    std::ofstream(path)
        << "#!/bin/sh\n"
           ": > \"$KX_FAKE_RECORD\"\n"
           "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$KX_FAKE_RECORD\"; done\n"
           "exit ${KX_FAKE_EXIT:-0}\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::vector<std::string> split(const std::string& record) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nul = record.find('\0'); nul != std::string::npos; nul = record.find('\0', start)) {
        out.push_back(record.substr(start, nul - start));
        start = nul + 1;
    }
    return out;
}

class MailClient : public ::testing::Test {
protected:
    void SetUp() override {
        tools = dir.path().toStdString() + "/bin";
        std::filesystem::create_directory(tools);
        record = dir.path().toStdString() + "/record";
        oldPath = std::getenv("PATH");
        // Only the fakes: no real mail program is reached.
        setenv("PATH", tools.c_str(), 1);
        setenv("KX_FAKE_RECORD", record.c_str(), 1);
        ClearLastMishapLogError();
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("KX_FAKE_RECORD");
        unsetenv("KX_FAKE_EXIT");
    }
    std::string file(const std::string& name) const {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path) << name;
        return path;
    }
    // The fake's arguments (the channels wait for the tool to end).
    std::vector<std::string> recorded() const { return split(readAll(record)); }

    QTemporaryDir dir;
    std::string tools, record, oldPath;
};

} // namespace

TEST_F(MailClient, TheMailProgramGetsTheMessageAndItsFiles) {
    fakeTool(tools + "/xdg-email");
    const std::string extra = file("extra.txt"), log = file("mishap.mhf");
    const std::vector<std::string> attachments = {log, dir.path().toStdString() + "/gone.zip", ""};
    EXPECT_TRUE(InternalSendMail(" a@example.test; b@example.test,", "Crash\r\nin \xe9tude",
                                 "Body \xe9\r\nline 2", &attachments, {extra, ""}));
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{"--utf8", "--subject", "Crash in \u00e9tude", "--body",
                                        "Body \u00e9\r\nline 2", "--attach", extra, "--attach", log,
                                        "a@example.test", "b@example.test"}));
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeNone);

    // The text form of the file list.
    std::filesystem::remove(record);
    EXPECT_TRUE(InternalSendMail("a@example.test", "S", "", log + ";" + extra));
    EXPECT_EQ(recorded(),
              (std::vector<std::string>{"--utf8", "--subject", "S", "--body", "", "--attach", log,
                                        "--attach", extra, "a@example.test"}));

    // At most 32 files go.
    std::filesystem::remove(record);
    const std::vector<std::string> many(40, log);
    EXPECT_TRUE(InternalSendMail("a@example.test", "S", "", &many, {}));
    EXPECT_EQ(recorded().size(), 6u + 2 * kMaxMailFiles);
}

TEST_F(MailClient, RefusalsAreTheChannelsErrors) {
    fakeTool(tools + "/xdg-email");
    EXPECT_FALSE(InternalSendMail(std::string(257, 'a'), "S", "B", nullptr, {}));
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeEmailMAPIError);
    EXPECT_FALSE(std::filesystem::exists(record)); // the tool was not started
    EXPECT_TRUE(InternalSendMail(std::string(256, 'a'), "S", "B", nullptr, {}));
    std::filesystem::remove(record);
    // An address that reads as one of the tool's options.
    EXPECT_FALSE(InternalSendMail("a@example.test; --attach", "S", "B", nullptr, {}));
    EXPECT_EQ(GetLastMishapLogErrorMsg(),
              "Cannot send the MAPI message. The address \"--attach\" is not valid.");
    EXPECT_FALSE(std::filesystem::exists(record));

    setenv("KX_FAKE_EXIT", "3", 1);
    EXPECT_FALSE(InternalSendMail("a@example.test", "S", "B", nullptr, {}));
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeEmailMAPIError);
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "Cannot send the MAPI message.");
}

TEST_F(MailClient, WithoutTheToolTheMailtoUrlCarriesTheMessage) {
    EXPECT_FALSE(InternalSendMail("a@example.test", "S", "B", nullptr, {}));
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "Cannot open the MAPI dll.");

    // The URL as the program that opens it receives it: non-ASCII letters as the URL's UTF-8.
    fakeTool(tools + "/xdg-open");
    EXPECT_TRUE(SendByMailto("a@example.test", "Crash & burn", "Line 1\r\nLine 2 \xe9-ok"));
    const std::vector<std::string> arguments = recorded();
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0], "mailto:a@example.test?Subject=Crash%20%26%20burn"
                            "&Body=Line%201%0D%0ALine%202%20%C3%A9-ok%0D%0A%0D%0A%0D%0A");

    // No opener either.
    std::filesystem::remove(tools + "/xdg-open");
    EXPECT_FALSE(SendByMailto("a@example.test", "S", "B"));
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeEmailShellError);
    EXPECT_EQ(GetLastMishapLogErrorMsg(), std::strerror(ENOENT));
}

TEST(Mailto, TheEncodingKeepsLettersDigitsDashesAndHighBytes) {
    EXPECT_EQ(MailtoEncode("a-Z 0&\r\n%?=\xe9\xff"), "a-Z%200%26%0D%0A%25%3F%3D\xe9\xff");
    EXPECT_EQ(MailtoEncode(std::string("\0.", 2)), "%00%2E");
}

} // namespace mail_client_test
