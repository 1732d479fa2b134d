// The send dispatch against loopback web, mail and name servers: the archive that goes out and
// what it holds, the outcome box (a failure with its reasons), a failed channel spoiling the
// whole send, the archive kept beside the log with the older ones pruned, the send's files
// private to the user and cleaned away, and names planted in the shared temporary folder left
// alone.
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/private_files.h"
#include "faultlog/core/request_dialogs.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/tests/mail_peers.h"
#include "faultlog/core/virtual_file.h"
#include "faultlog/editor-build/send_dispatch.h"
#include "faultlog/editor-build/tests/http_peer.h"
#include "platform/dialogs.h"
#include "platform/dns_lookup.h"
#include "platform/testing/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <csignal>
#include <memory>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    // The web channel: an HTTP upload to the loopback port.
    void uploadTo(int port, uint8_t kind = 1) {
        options->WebUploadKind = kind;
        options->WebServerAddress = "http://127.0.0.1/upload";
        options->WebServerPort = port;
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
    uploadTo(peer.Port());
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
    uploadTo(peer.Port());
    options->SendFlags = sndShowOutcome | sndSendInThread;
    // The handling's folder, with the screenshot it saved.
    record.FilesFolder = NewSendFolder();
    ASSERT_FALSE(record.FilesFolder.empty());
    writeFile(record.FilesFolder + "Screenshot.png", "png");
    {
        std::lock_guard handling(Core().HandlingLock);
        EXPECT_TRUE(StartSending(record, true));
        EXPECT_FALSE(WaitForSendThreads(0));
        EXPECT_TRUE(peer.Requests().empty());
    }
    // The send ends once the GUI thread has shown its outcome box and the box was answered:
    // nothing else is handled meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (!WaitForSendThreads(0) && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(WaitForSendThreads(0));
    EXPECT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(boxes, std::vector<std::string>{"Information.: The message was sent successfully."});
    // The screenshot file went with the send's folder.
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
    MishapCoreDone();

    // Without the thread the send is done when the call returns.
    record.FilesFolder.clear();
    boxes.clear();
    EXPECT_FALSE(StartSending(record, false));
    EXPECT_EQ(peer.Requests().size(), 2u);
    EXPECT_EQ(boxes.size(), 1u);
}

// A second exception on the GUI thread while a report goes on a thread of its own to a server
// that keeps silent: the GUI thread waits its turn with its events flowing, so the send's
// progress window takes the user's Escape; the second report follows once the send has ended. A
// quit asked for during the wait is carried out once the handling is over.
TEST_F(SendDispatch, ASecondExceptionWaitsItsTurnWhileTheSendsWindowAnswers) {
    // Counts the quits that get past the library, and takes them.
    class QuitCounter : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::Quit)
                return false;
            ++quits;
            return true;
        }
        int quits = 0;
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    TInstallSettings settings;
    settings.RequireModuleData = false;
    settings.Hooks = false;
    settings.Watchdog = false;
    ASSERT_TRUE(MishapCoreInit(settings));
    CurrentMishapLogOptions()->SetDialogStyle(1);
    CurrentMishapLogOptions()->SetOutputPath(logs);
    uint16_t port = 0;
    const int silent = mail_peers::loopbackSocket(SOCK_STREAM, port);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(::listen(silent, 8), 0); // never accepted, never answered
    options->ExtraAttachments = "";
    options->SendFlags = TMishapModuleOptions("").SendFlags | sndSendInThread;
    ASSERT_TRUE(options->SendFlags & sndShowProgress);
    uploadTo(port);
    record.FilesFolder = NewSendFolder();
    {
        std::lock_guard handling(Core().HandlingLock);
        ASSERT_TRUE(StartSending(record, true));
    }
    // The send holds the lock once it runs.
    QElapsedTimer started;
    started.start();
    while (Core().HandlingLock.try_lock() && started.elapsed() < 10000) {
        Core().HandlingLock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The user quits, then presses Escape once the progress window shows.
    QTimer escape;
    escape.setInterval(50);
    QObject::connect(&escape, &QTimer::timeout, [&escape] {
        if (TSendProgressDialog* d = SendProgressDialog(); d && d->isVisible()) {
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
            QCoreApplication::postEvent(
                d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            escape.stop();
        }
    });
    escape.start();
    QElapsedTimer took;
    took.start();
    TNotifyArguments second;
    second.Exception = std::make_exception_ptr(std::runtime_error("Zweiter Fehler"));
    second.Address = 0x1234;
    ExceptNotify(second);
    EXPECT_LT(took.elapsed(), 15000);
    EXPECT_FALSE(escape.isActive()) << "the progress window never showed";
    EXPECT_EQ(counter.quits, 0); // not during the handling
    const std::vector<std::string> expected = {
        "Error occurred: Zweiter Fehler",
        "Error.: Sorry, sending the message didn't work.\r\n\r\nThe send was cancelled."};
    QElapsedTimer waited;
    waited.start();
    while ((boxes.size() < 2 || !WaitForSendThreads(0)) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(WaitForSendThreads(0));
    std::vector<std::string> seen = boxes;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.quits, 1);
    QCoreApplication::instance()->removeEventFilter(&counter);
    ::close(silent);
    MishapCoreDone();
}

// A log kept in the temporary folder is its own copy: it goes as it is and stays.
TEST_F(SendDispatch, ALogInTheTemporaryFolderIsNotLost) {
    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    options->OutputPath = temp;
    options->ExtraAttachments = "";
    uploadTo(peer.Port());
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
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Error.: Sorry, sending the message didn't work.\r\n\r\n"
                             "Invalid login request.",
                             0),
              0u)
        << boxes[0];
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
    uploadTo(peer.Port());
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
    uploadTo(peer.Port());
    options->BehaviourFlags = 0x20;
    // Eleven archives of earlier sends: with the new one only ten stay.
    for (int i = 0; i < 11; ++i)
        writeFile(logs + (i % 2 ? "a" : "B") + std::to_string(10 + i) + ".zip", "old");
    SendErrorReport(record);
    EXPECT_EQ(peer.Requests().size(), 1u); // the web went out
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Error.: Sorry, sending the message didn't work.\r\n\r\n[SMTP] "
                         "Connection error: \"" + std::string(std::strerror(ECONNREFUSED)) +
                         "\"\r\nDestination: 127.0.0.1:" +
                         std::to_string(closedPort)});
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
    uploadTo(peer.Port());
    const std::string send = dir.path().toStdString() + "/send/";
    std::filesystem::create_directories(send);
    record.FilesFolder = send;
    PrepareAttachments(record, true);
    ASSERT_EQ(SendState().Attachments.size(), 1u);
    EXPECT_EQ(zipListing(SendState().Attachments[0]), "notes.txt\n");
    std::ofstream(send + "Prog.mhf") << "log";
    PrepareAttachments(record, false);
    EXPECT_EQ(zipListing(SendState().Attachments[0]), "notes.txt\nProg.mhf\n");
    // Nothing to pack: the list still names the archive, which is not made.
    options->ExtraAttachments = "";
    std::filesystem::remove(send + "Prog.mhf");
    std::filesystem::remove(send + "BugReport.zip");
    PrepareAttachments(record, true);
    EXPECT_EQ(SendState().Attachments, std::vector<std::string>{send + "BugReport.zip"});
    EXPECT_FALSE(std::filesystem::exists(send + "BugReport.zip"));
    // Without a folder of the send nothing is made and nothing goes.
    record.FilesFolder.clear();
    PrepareAttachments(record, false);
    EXPECT_EQ(SendState().Attachments, std::vector<std::string>{});
}

// A temporary folder that cannot take the report (full, or read-only): neither the mail nor the
// upload goes without it, and the failure, under the error sign, names the file or folder and
// the reason. A mail that carries the report in its text still goes. A screenshot the handling
// could not write fails the send too.
TEST_F(SendDispatch, AReportThatCannotBeWrittenIsNotSentAndTheFailureSaysWhy) {
    THttpPeer web([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    mail_peers::TScriptedSmtpPeer mail({{0, "220 peer\r\n"}}, [](const std::string& line, int) {
        return mail_peers::acceptingReply(line);
    });
    options->ExtraAttachments = "";
    options->SMTPHost = "127.0.0.1";
    options->SMTPPort = mail.Port();
    options->SMTPFrom = "prog@example.org";
    options->EMailAddresses = "dev@example.org";
    const auto send = [&](bool byMail) {
        options->EMailSendOptions = byMail ? esoSMTPClient : esoNoSend;
        uploadTo(byMail ? 0 : web.Port(), byMail ? 0 : 1);
        boxes.clear();
        SendErrorReport(record);
        return boxes.size() == 1 ? boxes[0] : "boxes: " + std::to_string(boxes.size());
    };
    const std::string failed = "Error.: Sorry, sending the message didn't work.\r\n\r\n";
    {
        testing_support::FullDisk disk;
        const std::string tmp = disk.path().toStdString();
        setenv("TMPDIR", tmp.c_str(), 1);
        disk.fill();
        for (const bool byMail : {true, false}) {
            SCOPED_TRACE(byMail ? "full, mail" : "full, web");
            const std::string box = send(byMail);
            // The send's folder has a name of its own.
            const std::string head = failed + "Cannot write file \"" + tmp + "/mishap-send-";
            const std::string tail = "/Prog.mhf\": No space left on device.";
            const bool framed = box.size() > head.size() + tail.size() && box.rfind(head, 0) == 0 &&
                                box.compare(box.size() - tail.size(), tail.size(), tail) == 0;
            EXPECT_TRUE(
                framed &&
                std::regex_match(box.substr(head.size(), box.size() - head.size() - tail.size()),
                                 std::regex("[0-9]+-[0-9a-f]{16}")))
                << box;
            EXPECT_EQ(int(GetLastMishapLogErrorCode()), byMail ? eeEmailSMTPError : eeWebHTTPError);
        }
        EXPECT_TRUE(mail.Data().empty());
        EXPECT_TRUE(web.Requests().empty());
        // The report in the mail's text needs no file: it goes.
        options->AppendLogs = true;
        EXPECT_EQ(send(true), "Information.: The message was sent successfully.");
        ASSERT_EQ(mail.Data().size(), 1u);
        EXPECT_NE(mail.Data()[0].find("Report text"), std::string::npos);
        options->AppendLogs = false;
        disk.free();
        EXPECT_EQ(disk.entries(), QStringList{});
        setenv("TMPDIR", temp.c_str(), 1);
    }
    {
        testing_support::RefusingFolder folder(testing_support::RefusingFolder::ReadOnly);
        if (folder.made()) {
            setenv("TMPDIR", folder.pathString().c_str(), 1);
            for (const bool byMail : {true, false}) {
                SCOPED_TRACE(byMail ? "read-only, mail" : "read-only, web");
                EXPECT_EQ(send(byMail), failed + "Cannot create a folder in \"" +
                                            folder.pathString() + "/\": " + folder.reason() + ".");
            }
            EXPECT_EQ(mail.Data().size(), 1u);
            EXPECT_TRUE(web.Requests().empty());
        }
    }
    // With room, a screenshot the handling could not write.
    setenv("TMPDIR", temp.c_str(), 1);
    options->SendFlags |= sndSendScreenshot;
    DialogChoices().AttachScreenshot = true;
    record.ScreenshotError =
        "Cannot write file \"/tmp/x/Screenshot.png\": No space left on device.";
    EXPECT_EQ(send(false), failed + record.ScreenshotError);
    DialogChoices().AttachScreenshot = false;
    EXPECT_TRUE(web.Requests().empty());
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
}

// Another user's names planted in the shared temporary folder: links to the user's own files
// under every name a send writes, and an archive of their own. The send writes to none of them
// and sends none of them; while it runs its files lie in a folder that only the user may enter,
// each readable by the user alone; when it ends, sent or failed, nothing of it is left.
TEST_F(SendDispatch, NamesPlantedInTheSharedFolderAreNeitherWrittenNorSent) {
    const std::string victim = dir.path().toStdString() + "/victim.txt";
    writeFile(victim, "the user's own file");
    const std::vector<std::string> links = {"Prog.mhf", "Prog.xml", "LastHTMLPage.html",
                                            "Screenshot.png"};
    for (const std::string& name : links)
        std::filesystem::create_symlink(victim, temp + name);
    writeFile(temp + "BugReport.zip", "planted");
    std::vector<std::string> planted = links;
    planted.push_back("BugReport.zip");
    std::sort(planted.begin(), planted.end());

    // What the send's folder looked like while the server took the report.
    std::string seen;
    THttpPeer peer([&](const TRequest&, int) {
        for (const auto& e : std::filesystem::directory_iterator(temp)) {
            if (e.is_symlink() || e.path().filename() == "BugReport.zip")
                continue;
            struct stat st {};
            lstat(e.path().c_str(), &st);
            seen += e.path().filename().string().substr(0, 12) + " " +
                    std::to_string(st.st_mode & 07777) + ":";
            std::vector<std::string> files;
            for (const auto& f : std::filesystem::directory_iterator(e.path())) {
                lstat(f.path().c_str(), &st);
                // The folder's mark is named for the folder.
                const std::string name = f.path().filename().string() ==
                                                 "." + e.path().filename().string() + ".owner"
                                             ? "(mark)"
                                             : f.path().filename().string();
                files.push_back(name + " " + std::to_string(st.st_mode & 07777));
            }
            std::sort(files.begin(), files.end());
            for (const std::string& f : files)
                seen += " " + f;
        }
        return THttpPeer::Answer("200 OK", "");
    });
    options->SendFlags = sndShowOutcome | sndSendXmlLogCopy | sndSendLastHtmlPage;
    uploadTo(peer.Port());
    record.LastHtmlPage = "<html>page</html>";
    SendErrorReport(record);
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(seen, "mishap-send- 448: (mark) 384 BugReport.zip 384 LastHTMLPage.html 384 "
                    "Prog.mhf 384 Prog.xml 384")
        << "0700 is 448, 0600 is 384";
    const std::string zip = dir.path().toStdString() + "/sent.zip";
    writeFile(zip, firstFilePart(peer.Requests()[0]));
    EXPECT_EQ(zipListing(zip), "notes.txt\nProg.mhf\nLastHTMLPage.html\nProg.xml\n");
    EXPECT_EQ(boxes, std::vector<std::string>{"Information.: The message was sent successfully."});

    // Mailed with the report in the body and nothing else to pack: no archive goes, the planted
    // one least of all. The server is gone before the web send: the send fails, and still
    // leaves nothing behind.
    {
        const QString inbox = dir.path() + "/inbox";
        ASSERT_TRUE(QDir().mkpath(inbox));
        mail_peers::TSmtpPythonPeer smtp(inbox);
        ASSERT_NE(smtp.Port(), 0) << smtp.Why();
        options->ExtraAttachments = "";
        options->SendFlags = sndShowOutcome;
        options->AppendLogs = true;
        options->EMailSendOptions = esoSMTPClient;
        options->SMTPHost = "127.0.0.1";
        options->SMTPPort = smtp.Port();
        options->SMTPFrom = "prog@example.org";
        options->EMailAddresses = "dev@example.org";
        options->WebServerPort = 1; // nobody listens
        boxes.clear();
        SendErrorReport(record);
        std::ifstream mailIn((inbox + "/1.eml").toStdString(), std::ios::binary);
        const std::string mail(std::istreambuf_iterator<char>(mailIn), {});
        EXPECT_NE(mail.find("Report text"), std::string::npos) << mail;
        EXPECT_EQ(mail.find("BugReport.zip"), std::string::npos) << mail;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Error.: Sorry, sending the message didn't work.", 0), 0u);
    }

    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
    std::ifstream zipIn(temp + "BugReport.zip", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(zipIn), {}), "planted");
    std::vector<std::string> left = tempFiles();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, planted);
}

// A folder made as the library makes one, by a process of its own that then ends, or lives on
// until it is killed: its path.
struct TFolderMaker {
    std::string Path;
    pid_t Maker = 0;
    ~TFolderMaker() {
        if (Maker > 0) {
            kill(Maker, SIGKILL);
            waitpid(Maker, nullptr, 0);
        }
    }
};
std::unique_ptr<TFolderMaker> folderOfAnotherProcess(const std::string& parent,
                                                     const std::string& prefix, bool livesOn) {
    int ends[2];
    if (pipe(ends) != 0)
        return nullptr;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        char out[PATH_MAX] = {};
        MakePrivateFolder(parent.c_str(), out, sizeof out, prefix.c_str());
        (void)!write(ends[1], out, std::strlen(out) + 1);
        close(ends[1]);
        if (livesOn)
            for (;;)
                pause();
        _exit(0);
    }
    close(ends[1]);
    auto made = std::make_unique<TFolderMaker>();
    char in[PATH_MAX] = {};
    size_t got = 0;
    for (ssize_t n; got < sizeof in - 1 && (n = read(ends[0], in + got, sizeof in - 1 - got)) > 0;)
        got += static_cast<size_t>(n);
    close(ends[0]);
    made->Path = in;
    while (made->Path.size() > 1 && made->Path.back() == '/')
        made->Path.pop_back();
    if (livesOn)
        made->Maker = child;
    else
        waitpid(child, nullptr, 0);
    return made;
}

// Programs killed while they sent, or while their reporter ran, left their folders behind: the
// next send of the user removes them (the reporter does too, see the fault demonstration),
// whatever process number their names carry, a living process's too. A folder is told for a
// leftover by a lock its maker holds while it lives, never by the number in its name: a
// program that lives on (in another process namespace its number means nothing here), and this
// one, keep theirs. A folder the library did not make stays whatever its name: the user's own,
// one whose mark was copied from another folder, a link, one that others may enter.
TEST_F(SendDispatch, TheFoldersOfKilledProgramsGoAtTheNextSend) {
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    // This program's own send folder (its making sweeps).
    const std::string own = NewSendFolder();
    const auto killedMade = [&](const std::string& prefix) {
        return folderOfAnotherProcess(temp, prefix, false);
    };
    const auto killed = killedMade("mishap-send-" + dead + "-");
    const auto killedReporter = killedMade("mishap-" + dead + "-");
    const auto killedNamingTheLiving = killedMade("mishap-send-" + alive + "-");
    const auto livesOn = folderOfAnotherProcess(temp, "mishap-send-" + dead + "-", true);
    const auto othersMayEnter = killedMade("mishap-send-" + dead + "-");
    for (const auto* f : {killed.get(), killedReporter.get(), killedNamingTheLiving.get(),
                          livesOn.get(), othersMayEnter.get()}) {
        ASSERT_TRUE(f && !f->Path.empty());
        writeFile(f->Path + "/Prog.mhf", "a report");
        ASSERT_TRUE(std::filesystem::exists(f->Path + "/Prog.mhf")) << f->Path;
    }
    ASSERT_FALSE(own.empty());
    chmod(othersMayEnter->Path.c_str(), 0755);
    // The user's own folders named as the library's, none made by it.
    const std::vector<std::string> users = {
        temp + "mishap-send-" + dead + "-0123456789abcdef", temp + "mishap-" + dead + "-1111111111111111",
        temp + "mishap-0123456789abcdef", temp + "mishap-send-" + dead + "-copied"};
    for (const std::string& path : users) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        writeFile(path + "/keep.txt", "the user's");
    }
    // A killed program's mark copied into a folder of another name.
    const std::string killedName = killed->Path.substr(killed->Path.rfind('/') + 1);
    writeFile(users.back() + "/." + killedName + ".owner", "");
    const std::string victim = dir.path().toStdString() + "/victim";
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    writeFile(victim + "/keep.txt", "keep");
    const std::vector<std::string> links = {"mishap-send-" + dead + "-link",
                                            "mishap-" + dead + "-3333333333333333"};
    for (const std::string& link : links)
        std::filesystem::create_symlink(victim, temp + link);

    THttpPeer peer([](const TRequest&, int) { return THttpPeer::Answer("200 OK", ""); });
    uploadTo(peer.Port());
    SendErrorReport(record);
    EXPECT_EQ(peer.Requests().size(), 1u);
    for (const auto* f : {killed.get(), killedReporter.get(), killedNamingTheLiving.get()})
        EXPECT_FALSE(std::filesystem::exists(f->Path)) << f->Path;
    for (const auto* f : {livesOn.get(), othersMayEnter.get()})
        EXPECT_TRUE(std::filesystem::exists(f->Path + "/Prog.mhf")) << f->Path;
    EXPECT_TRUE(std::filesystem::exists(own)) << own;
    for (const std::string& path : users)
        EXPECT_TRUE(std::filesystem::exists(path + "/keep.txt")) << path;
    for (const std::string& link : links)
        EXPECT_TRUE(std::filesystem::is_symlink(temp + link)) << link;
    EXPECT_TRUE(std::filesystem::exists(victim + "/keep.txt"));
    // Its maker gone, the folder that lived on goes at the next sweep.
    const pid_t maker = std::exchange(livesOn->Maker, 0);
    kill(maker, SIGKILL);
    waitpid(maker, nullptr, 0);
    SweepLeftFolders();
    EXPECT_FALSE(std::filesystem::exists(livesOn->Path));
    EXPECT_TRUE(std::filesystem::exists(own));
    RemovePrivateFolder(own);
    EXPECT_FALSE(std::filesystem::exists(own));
}

// A send that fails tells why: the reason of each channel that failed, as the server or the
// name server gave it, below the failure text (without the socket's log of the dialog). It does
// so under the default options too, which show no box for a send that went.
TEST_F(SendDispatch, AFailedSendSaysWhy) {
    options->SendFlags = TMishapModuleOptions("").SendFlags;
    ASSERT_EQ(options->SendFlags & sndShowOutcome, 0);
    uint16_t closedPort;
    {
        THttpPeer gone([](const TRequest&, int) { return std::string(); });
        closedPort = gone.Port();
    }
    THttpPeer failing(
        [](const TRequest&, int) { return THttpPeer::Answer("500 Internal Server Error", ""); });
    mail_peers::TScriptedDnsPeer dns(
        [](const std::string& q) { return mail_peers::dnsReply(q, {}); });
    // A server whose certificate nobody vouched for.
    const QString cert = dir.path() + "/self.pem", key = dir.path() + "/self.key";
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "2", "-keyout", key, "-out", cert, "-subj", "/CN=self",
                   "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(20000) && openssl.exitCode() == 0);
    QProcess https;
    https.start("/usr/bin/python3",
                {QString(KX_SOURCE_DIR) + "/faultlog/editor-build/tests/https_peer.py", cert, key,
                 dir.path() + "/received"});
    ASSERT_TRUE(https.waitForReadyRead(20000));
    const int httpsPort = https.readLine().trimmed().toInt();

    const TMailTimings savedTimings = MailTimings();
    MailTimings().DnsServers = platform::ParseDnsServers(dns.Address());
    MailTimings().MxTimeout = 3000;
    struct Case {
        const char* what;
        uint8_t mail;
        uint8_t web;
        int webPort;
        std::vector<std::string> reasons;
    };
    const std::string refused = "[SMTP] Connection error: \"" +
                                std::string(std::strerror(ECONNREFUSED)) + "\"\r\n"
                                "Destination: 127.0.0.1:" +
                                std::to_string(closedPort);
    const Case cases[] = {
        {"mail server refused", esoSMTPClient, 0, 0, {refused}},
        {"no mail exchanger",
         esoSMTPServer,
         0,
         0,
         {"[SMTP] Cannot resolve the \"example.org\" MX record."}},
        {"web server refused",
         esoNoSend,
         1,
         closedPort,
         {"HTTP error code: 12029 (The attempt to connect to the server failed.)"}},
        {"web server error",
         esoNoSend,
         1,
         failing.Port(),
         {"HTTP error code: 500 (Internal Server Error)"}},
        {"untrusted certificate",
         esoNoSend,
         2,
         httpsPort,
         {"HTTPS error code: 12045 (The function is unfamiliar with the Certificate Authority "
          "that generated the server's certificate."}},
        {"both",
         esoSMTPClient,
         1,
         closedPort,
         {refused, "HTTP error code: 12029 (The attempt to connect to the server failed.)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options->EMailSendOptions = c.mail;
        options->SMTPHost = "127.0.0.1";
        options->SMTPPort = closedPort;
        options->EMailAddresses = "dev@example.org";
        uploadTo(c.webPort, c.web);
        boxes.clear();
        SendErrorReport(record);
        ASSERT_EQ(boxes.size(), 1u);
        // Under the error sign, named as an error.
        std::string expected = "Error.: Sorry, sending the message didn't work.";
        for (const std::string& reason : c.reasons)
            expected += "\r\n\r\n" + reason;
        EXPECT_EQ(boxes[0].substr(0, expected.size()), expected) << boxes[0];
    }
    MailTimings() = savedTimings;
    https.closeWriteChannel();
    if (!https.waitForFinished(5000))
        https.kill();
}

// A server that takes the connection and then keeps silent holds a send for its whole time-out:
// the progress window's Cancel (here Escape, as the user may press it) ends it at once, and the
// failure box says it was cancelled. The send runs on the GUI thread itself (as in the reporter
// process, whose window must answer meanwhile) and on a thread of its own.
TEST_F(SendDispatch, ACancelledSendEndsAtOnceAndSaysSo) {
    uint16_t port = 0;
    const int silent = mail_peers::loopbackSocket(SOCK_STREAM, port);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(::listen(silent, 8), 0); // never accepted, never answered
    options->SendFlags = TMishapModuleOptions("").SendFlags;
    options->ExtraAttachments = "";
    for (const bool mail : {true, false}) {
        for (const bool guiThread : {true, false}) {
            SCOPED_TRACE(std::string(mail ? "mail" : "web") + (guiThread ? ", GUI thread" : ""));
            options->EMailSendOptions = mail ? esoSMTPClient : esoNoSend;
            options->SMTPHost = "127.0.0.1";
            options->SMTPPort = port;
            options->EMailAddresses = "dev@example.org";
            uploadTo(mail ? 0 : port, mail ? 0 : 1);
            boxes.clear();
            // The user presses Escape once the window shows.
            QTimer escape;
            escape.setInterval(100);
            QObject::connect(&escape, &QTimer::timeout, [&escape] {
                if (TSendProgressDialog* d = SendProgressDialog(); d && d->isVisible()) {
                    QCoreApplication::postEvent(
                        d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                    escape.stop();
                }
            });
            escape.start();
            QElapsedTimer took;
            took.start();
            if (guiThread) {
                SendErrorReport(record);
            } else {
                std::atomic<bool> done{false};
                std::thread sender([&] {
                    SendErrorReport(record);
                    done = true;
                });
                while (!done)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                sender.join();
            }
            EXPECT_LT(took.elapsed(), 10000);
            EXPECT_EQ(boxes, std::vector<std::string>{
                                 "Error.: Sorry, sending the message didn't work.\r\n\r\n"
                                 "The send was cancelled."});
            QCoreApplication::processEvents();
            EXPECT_EQ(SendProgressDialog(), nullptr);
            EXPECT_EQ(tempFiles(), std::vector<std::string>{});
        }
    }
    ::close(silent);
}

} // namespace send_dispatch_test
