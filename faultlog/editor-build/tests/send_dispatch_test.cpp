// The send dispatch against a loopback web server: the archive that goes out and what it holds,
// the outcome box, a failed channel spoiling the whole send, the archive kept beside the log
// with the older ones pruned, and the temporary files cleaned away.
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/request_dialogs.h"
#include "faultlog/core/virtual_file.h"
#include "faultlog/editor-build/send_dispatch.h"
#include "faultlog/editor-build/tests/http_peer.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace send_dispatch_test {

using namespace faultlog;
using http_peer::THttpPeer;
using http_peer::TRequest;

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The first file part of a multipart body.
std::string firstFilePart(const TRequest& r) {
    const size_t start = r.Body.find("application/octet-stream\r\n\r\n");
    if (start == std::string::npos)
        return {};
    const size_t from = start + 28;
    const std::string type = r.Header("Content-Type");
    const std::string boundary = "\r\n--" + type.substr(type.find("boundary=") + 9);
    return r.Body.substr(from, r.Body.find(boundary, from) - from);
}

std::string zipListing(const std::string& path) {
    QProcess unzip;
    unzip.start("unzip", {"-Z1", QString::fromStdString(path)});
    unzip.waitForFinished(10000);
    return unzip.readAllStandardOutput().toStdString();
}

class SendDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        temp = dir.path().toStdString() + "/tmp/";
        logs = dir.path().toStdString() + "/logs/";
        std::filesystem::create_directories(temp);
        std::filesystem::create_directories(logs);
        setenv("TMPDIR", temp.c_str(), 1);
        options = std::make_unique<TMishapModuleOptionsEx>(dir.path().toStdString() + "/Prog");
        options->OutputPath = logs;
        options->SendFlags = sndShowOutcome;
        options->BehaviourFlags = 0;
        extra = dir.path().toStdString() + "/notes.txt";
        writeFile(extra, "notes");
        options->ExtraAttachments = " " + extra + " ; ; " + dir.path().toStdString() + "/none.txt";
        record.ModuleOptions = options.get();
        record.LogText = "Report text\r\n";
        previous = platform::setDialogHandler([this](const platform::DialogRequest& r) {
            boxes.push_back(r.caption.toStdString() + ": " + r.text.toStdString());
            return platform::DialogAnswer{};
        });
    }
    void TearDown() override {
        platform::setDialogHandler(previous);
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
        ClearLastMishapLogError();
    }
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(temp))
            names.push_back(e.path().filename().string());
        return names;
    }

    QTemporaryDir dir;
    std::string oldTmp, temp, logs, extra;
    std::unique_ptr<TMishapModuleOptionsEx> options;
    TMishapExceptionRecord record;
    platform::DialogHandler previous;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(SendDispatch, WebUploadCarriesOneArchiveOfTheFiles) {
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    options->WebUploadKind = 1;
    options->WebServerAddress = "http://127.0.0.1/upload";
    options->WebServerPort = peer.Port();
    SendErrorReport(record);
    ASSERT_EQ(peer.Requests().size(), 1u);
    const TRequest r = peer.Requests()[0];
    EXPECT_NE(r.Body.find("filename=\"BugReport.zip\""), std::string::npos);
    const std::string zip = dir.path().toStdString() + "/sent.zip";
    writeFile(zip, firstFilePart(r));
    EXPECT_EQ(zipListing(zip), "notes.txt\nProg.mhf\n");
    EXPECT_EQ(boxes, std::vector<std::string>{"Information.: The message was sent successfully."});
    // Nothing is left behind in the temporary folder.
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
}

// On a thread of its own the send waits for the handling to end, and the outcome box is
// handed to the GUI thread.
TEST_F(SendDispatch, SendThreadWaitsForTheHandlingAndFinishesIt) {
    TInstallSettings settings;
    settings.RequireModuleData = false;
    settings.Hooks = false;
    settings.Watchdog = false;
    ASSERT_TRUE(MishapCoreInit(settings));
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    options->WebUploadKind = 1;
    options->WebServerAddress = "http://127.0.0.1/upload";
    options->WebServerPort = peer.Port();
    options->SendFlags = sndShowOutcome | sndSendInThread;
    writeFile(temp + "Screenshot.png", "png");
    {
        std::lock_guard handling(Core().HandlingLock);
        EXPECT_TRUE(StartSending(record, true));
        EXPECT_FALSE(WaitForSendThreads(0));
        EXPECT_TRUE(peer.Requests().empty());
    }
    EXPECT_TRUE(WaitForSendThreads(30000));
    EXPECT_EQ(peer.Requests().size(), 1u);
    EXPECT_TRUE(boxes.empty());
    QElapsedTimer waited;
    waited.start();
    while (boxes.empty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(boxes, std::vector<std::string>{"Information.: The message was sent successfully."});
    // The screenshot file went with the other temporary files.
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
    MishapCoreDone();

    // Without the thread the send is done when the call returns.
    boxes.clear();
    EXPECT_FALSE(StartSending(record, false));
    EXPECT_EQ(peer.Requests().size(), 2u);
    EXPECT_EQ(boxes.size(), 1u);
}

// A log kept in the temporary folder is its own copy: it goes as it is and stays.
TEST_F(SendDispatch, ALogInTheTemporaryFolderIsNotLost) {
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    options->OutputPath = temp;
    options->ExtraAttachments = "";
    options->WebUploadKind = 1;
    options->WebServerAddress = "http://127.0.0.1/upload";
    options->WebServerPort = peer.Port();
    const std::string logFile = temp + "Prog.mhf";
    writeFile(logFile, "the log of many reports");
    SendErrorReport(record);
    ASSERT_EQ(peer.Requests().size(), 1u);
    const std::string zip = dir.path().toStdString() + "/sent.zip";
    writeFile(zip, firstFilePart(peer.Requests()[0]));
    EXPECT_EQ(zipListing(zip), "Prog.mhf\n");
    std::ifstream in(logFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the log of many reports");
}

// A tracker that says the bug is closed: its box instead of the outcome box; a tracker that
// cannot be reached: the failure with the tracker's texts.
TEST_F(SendDispatch, TrackerOutcomesAreTold) {
    THttpPeer peer([](const TRequest& r, int) {
        if (r.Line.find("login.php") != std::string::npos)
            return THttpPeer::Answer("302 Found", "", "Location: my_view_page.php\r\n");
        if (r.Line.find("my_view_page.php") != std::string::npos)
            return THttpPeer::Answer("200 OK", "<a href=\"bug_report_page.php\">x</a>");
        if (r.Line.find("view_all_set.php") != std::string::npos)
            return THttpPeer::Answer("302 Found", "", "Location: view_all_bug_page.php\r\n");
        if (r.Line.find("view_all_bug_page.php") != std::string::npos)
            return THttpPeer::Answer("200 OK", "<input name=\"reset_query_button\" value=\"r\">"
                                               "<a href=\"bug_update_page.php?bug_id=5\">5</a>");
        return THttpPeer::Answer(
            "200 OK", "<input name=\"summary\" value=\"[v1 - 2]: E (1)\"><select "
                      "name=\"severity\"></select><select name=\"status\"><option value=\"90\" "
                      "selected>closed</option></select>");
    });
    options->SendFlags = sndShowOutcome | sndShowProgress;
    options->WebUploadKind = 6;
    options->WebServerAddress = "http://127.0.0.1/mantis/";
    options->WebServerPort = peer.Port();
    SendErrorReport(record);
    EXPECT_EQ(boxes, std::vector<std::string>{"Information.: These BUG is just closed.\r\nContact "
                                              "the program support to obtain an update."});
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeNone);

    boxes.clear();
    options->WebServerPort = 1; // nobody listens
    SendErrorReport(record);
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Information.: Sorry, sending the message didn't work."});
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeWebTrakerError);
    EXPECT_EQ(GetLastMishapLogErrorMsg().rfind("Invalid login request.\r\n\r\nError Code: ", 0), 0u)
        << GetLastMishapLogErrorMsg();
}

TEST_F(SendDispatch, TheSendDialogShowsWhileTheWebSendRuns) {
    std::atomic<bool> shown{false};
    THttpPeer peer([&](const TRequest&, int) {
        shown = SendProgressDialog() != nullptr;
        return THttpPeer::Answer("200 OK", "");
    });
    options->SendFlags = sndShowProgress;
    options->WebUploadKind = 1;
    options->WebServerAddress = "http://127.0.0.1/upload";
    options->WebServerPort = peer.Port();
    SendErrorReport(record);
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_TRUE(shown);
    EXPECT_EQ(SendProgressDialog(), nullptr);
    EXPECT_EQ(SendProgressState().LastPosition, 100);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SendDispatch, AFailedChannelFailsTheSendAndTheArchiveIsKept) {
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    uint16_t closedPort;
    {
        THttpPeer gone([](const TRequest&, int) { return std::string(); });
        closedPort = gone.Port();
    }
    options->EMailSendOptions = esoSMTPClient;
    options->SMTPHost = "127.0.0.1";
    options->SMTPPort = closedPort;
    options->EMailAddresses = "dev@example.org";
    options->WebUploadKind = 1;
    options->WebServerAddress = "http://127.0.0.1/upload";
    options->WebServerPort = peer.Port();
    options->BehaviourFlags = 0x20;
    // Eleven archives of earlier sends: with the new one only ten stay.
    for (int i = 0; i < 11; ++i)
        writeFile(logs + (i % 2 ? "a" : "B") + std::to_string(10 + i) + ".zip", "old");
    SendErrorReport(record);
    EXPECT_EQ(peer.Requests().size(), 1u); // the web went out
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Information.: Sorry, sending the message didn't work."});
    EXPECT_TRUE(std::filesystem::exists(logs + "BugReport.zip"));
    QStringList kept = QDir(QString::fromStdString(logs)).entryList({"*.zip"}, QDir::Files);
    EXPECT_EQ(kept.size(), 10);
    // The alphabetically first ones, case ignored, went.
    for (const char* gone : {"a11.zip", "a13.zip"})
        EXPECT_FALSE(kept.contains(gone)) << gone;
    EXPECT_TRUE(kept.contains("B10.zip"));
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
}

TEST_F(SendDispatch, AppendedLogsGoInTheMailAndTheWebArchiveIsMadeAgain) {
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    options->AppendLogs = true;
    options->EMailSendOptions = esoNoSend;
    options->WebUploadKind = 1;
    options->WebServerAddress = "http://127.0.0.1/upload";
    options->WebServerPort = peer.Port();
    PrepareAttachments(record, true);
    ASSERT_EQ(SendState().Attachments.size(), 1u);
    EXPECT_EQ(zipListing(SendState().Attachments[0]), "notes.txt\n");
    std::ofstream(temp + "Prog.mhf") << "log";
    PrepareAttachments(record, false);
    EXPECT_EQ(zipListing(SendState().Attachments[0]), "notes.txt\nProg.mhf\n");
    // Nothing to pack: the list still names the archive, which is not made.
    options->ExtraAttachments = "";
    std::filesystem::remove(temp + "Prog.mhf");
    std::filesystem::remove(temp + "BugReport.zip");
    PrepareAttachments(record, true);
    EXPECT_EQ(SendState().Attachments, std::vector<std::string>{temp + "BugReport.zip"});
    EXPECT_FALSE(std::filesystem::exists(temp + "BugReport.zip"));
}

} // namespace send_dispatch_test
