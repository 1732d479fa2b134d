// Exceptions in bursts while a report is sent. Each kind of send (on a thread of its own, on the
// handling's thread while the GUI thread waits, by mail and web at once, at the program's end
// with the burst before the end or during it) meets 1, 2, 10 and 100 exceptions, thrown on the
// GUI thread (a timer that throws again and again, as real faults do) or on threads of their
// own, once its progress window shows and the loopback server keeps it waiting. The boxes are
// the real ones, left open until the send has ended (the send's outcome is answered as it
// shows); Cancel is pressed, or the program asked to quit, meanwhile. Nothing crashes, no more
// than one of the library's boxes stands at a time, every exception is in the log (those of the
// GUI thread in the order they came), a quit asked meanwhile is carried out once, after them,
// and the process's environment is as it was.
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/options.h"
#include "faultlog/core/request_dialogs.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/tests/mail_peers.h"
#include "faultlog/editor-build/send_dispatch.h"
#include "faultlog/editor-build/tests/http_peer.h"
#include "platform/app_exception.h"
#include "platform/dialogs.h"
#include "platform/widgets/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace send_storm_test {

using namespace faultlog;

namespace {

enum class TSend { Thread, Gui, MailAndWeb, ProgramEnd, DuringTheEnd };
enum class TMeanwhile { Nothing, Cancel, Quit };

struct TStorm {
    TSend Send;
    int Count;
    bool OnGui;
    TMeanwhile Meanwhile;
};

std::string describe(const TStorm& s) {
    const char* sends[] = {"a send on a thread of its own", "a send on the handling's thread",
                           "a send by mail and web", "a send at the program's end",
                           "a send the program's end waits for"};
    const char* meanwhile[] = {"", ", Cancel pressed", ", quit asked"};
    return std::string(sends[static_cast<int>(s.Send)]) + ", " + std::to_string(s.Count) +
           " exceptions on " + (s.OnGui ? "the GUI thread" : "threads of their own") +
           meanwhile[static_cast<int>(s.Meanwhile)];
}

std::string message(int i) {
    return "Sturm in Zürich #" + std::to_string(i) + "#";
}

// The box's text as the outcome of the send says it.
bool outcomeBox(const QMessageBox* box) {
    return box->text().startsWith(QStringLiteral("The message was sent")) ||
           box->text().startsWith(QStringLiteral("Sorry, sending"));
}

// Counts the quits that get past the library, and takes them (but at the program's end).
class TQuitCounter : public QObject {
public:
    explicit TQuitCounter(bool take) : take_(take) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TQuitCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Quit || watched != QCoreApplication::instance())
            return false;
        ++Quits;
        return take_;
    }
    int Quits = 0;

private:
    const bool take_;
};

class SendStorm : public ::testing::Test {
protected:
    void SetUp() override {
        oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        temp = dir.path().toStdString() + "/tmp/";
        logs = dir.path().toStdString() + "/Protokolle Zürich/";
        std::filesystem::create_directories(temp);
        std::filesystem::create_directories(logs);
        setenv("TMPDIR", temp.c_str(), 1);
        // The real boxes, as the programs show them.
        previousHandler = platform::setDialogHandler({});
        previousPresenter = platform::setDialogPresenter(platform::widgets::ShowQtDialog);
        previousException = platform::setApplicationExceptionHandler(OnApplicationException);
        TInstallSettings settings;
        settings.RequireModuleData = false;
        settings.Hooks = false;
        settings.Watchdog = false;
        ASSERT_TRUE(MishapCoreInit(settings));
        // This build's sending, as a program that carries the library starts it.
        // The servers hold a report as long as a storm takes (see run).
        savedTimings = MailTimings();
        MailTimings().ReplyTimeout = 960000;
        savedStages = DispatchStages();
        DispatchStages().Send = [](TMishapExceptionRecord& record, bool inThread) {
            return StartSending(record, inThread);
        };
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Programm"));
        window->resize(320, 200);
        window->show();
        window->activateWindow();
    }
    void TearDown() override {
        window.reset();
        DispatchStages() = savedStages;
        MailTimings() = savedTimings;
        MishapCoreDone();
        SetGuiClosing(false);
        platform::setApplicationExceptionHandler(previousException);
        platform::setDialogPresenter(previousPresenter);
        platform::setDialogHandler(previousHandler);
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
        ClearLastMishapLogError();
    }

    // The library's options for a storm: a message box for each exception, every report kept
    // in the log, no limit on repeated errors; the first report goes to servers that keep it
    // waiting.
    void configure(const TStorm& s, uint16_t smtpPort, uint16_t webPort) {
        TMishapModuleOptionsEx* o = CurrentMishapLogOptions();
        o->SetDialogStyle(1);
        o->SetOutputPath(logs);
        o->SetSaveLogFile(true);
        o->SetErrorsNumberToSave(1000);
        o->SetLogOptions(0);
        o->SetCallStackFlags(0x03);
        o->SetCrashLimitAction(0);
        o->SetBehaviourFlags(0);
        o->SetExtraAttachments("");
        uint16_t flags = sndShowProgress | sndShowOutcome;
        if (s.Send != TSend::Gui)
            flags |= sndSendInThread;
        o->SetSendFlags(flags);
        o->SetEMailSendOptions(esoSMTPClient);
        o->SetSMTPHost("127.0.0.1");
        o->SetSMTPPort(smtpPort);
        o->SetSMTPFrom("program@peer.test");
        o->SetEMailAddresses("authors@peer.test");
        o->SetAppendLogs(false);
        if (s.Send == TSend::MailAndWeb) {
            o->SetWebUploadKind(1);
            o->SetWebServerAddress("http://127.0.0.1/upload");
            o->SetWebServerPort(webPort);
        }
    }

    std::string logText() const {
        std::string text;
        for (const auto& e : std::filesystem::directory_iterator(logs)) {
            QFile f(QString::fromStdString(e.path().string()));
            if (f.open(QIODevice::ReadOnly))
                text += f.readAll().toStdString();
        }
        return text;
    }

    void run(const TStorm& s);
    void storms(bool hundreds);

    QTemporaryDir dir;
    std::string oldTmp, temp, logs;
    platform::DialogHandler previousHandler, previousPresenter;
    platform::ApplicationExceptionHandler previousException;
    std::unique_ptr<QWidget> window;
    TDispatchStages savedStages;
    TMailTimings savedTimings;
    // The exceptions stay alive until the end: a new one never takes the place (the address)
    // of one reported before.
    std::mutex thrownLock;
    std::vector<std::exception_ptr> thrown;
};

void SendStorm::run(const TStorm& s) {
    SCOPED_TRACE(describe(s));
    // The servers hold the first report until the storm has come, and where the user cancels,
    // until the send is over: the send is under way when Cancel is pressed, however long the
    // storm takes on a busy machine.
    std::atomic<bool> released{false};
    const auto held = [&released] {
        for (int i = 0; i < 9000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    mail_peers::TScriptedSmtpPeer smtp({{0, "220 peer\r\n"}}, [&](const std::string& line, int) {
        if (line.rfind("MAIL FROM", 0) == 0)
            held();
        return mail_peers::acceptingReply(line);
    });
    http_peer::THttpPeer web([&](const http_peer::TRequest&, int) {
        held();
        return http_peer::THttpPeer::Answer("200 OK", "");
    });
    // However the row ends, the servers let go before they are stopped.
    struct TRelease {
        std::atomic<bool>& Released;
        ~TRelease() { Released = true; }
    } releaseAtEnd{released};
    configure(s, smtp.Port(), web.Port());
    const bool atTheEnd = s.Send == TSend::ProgramEnd || s.Send == TSend::DuringTheEnd;
    TQuitCounter quits(/*take=*/!atTheEnd);
    // The program's end: its event loop has ended.
    bool loopEnded = false;
    QMetaObject::Connection endSeen = QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { loopEnded = true; });
    const auto environment = [] {
        std::vector<std::string> entries;
        for (char** e = environ; e && *e; ++e)
            entries.push_back(*e);
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> environmentBefore = environment();
    bool endAsked = false;

    // Each row's reports alone.
    for (const auto& e : std::filesystem::directory_iterator(logs))
        std::filesystem::remove_all(e.path());
    const auto throwOnGui = [&](int i) {
        platform::RunGuarded([&, i] {
            auto error = std::make_exception_ptr(std::runtime_error(message(i)));
            {
                std::lock_guard lock(thrownLock);
                thrown.push_back(error);
            }
            std::rethrow_exception(error);
        });
    };
    std::vector<std::thread> throwers;
    // The storm's exceptions thrown so far (the first exception, which starts the send, is 0).
    std::atomic<int> raised{0};

    // The user: answers the first box at once, the others once the send has ended; presses
    // Cancel or asks to quit once the whole storm has come.
    bool sendStarted = false, sendOver = false, stormStarted = false, meanwhileDone = false;
    bool ended = false;
    size_t mostBoxes = 0;
    QString outcome;
    // Each of the GUI thread's exceptions comes from a timer of its own: one timer does not
    // fire again while its handler is held.
    QObject storm;
    QElapsedTimer took;
    took.start();
    int raisedBefore = 0;
    qint64 lastStep = 0; // the storm's last exception, or the Cancel pressed
    bool stalled = false;
    std::string stallSeen;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        TSendProgressDialog* progress = SendProgressDialog();
        if (!sendStarted && progress && progress->isVisible()) {
            sendStarted = true;
            // The storm's reports are kept and logged, not sent.
            CurrentMishapLogOptions()->SetEMailSendOptions(esoNoSend);
            CurrentMishapLogOptions()->SetWebUploadKind(0);
        }
        // The storm of the end's send comes once the event loop has ended: a tick after the
        // quit comes from a loop of the end's own (the library's wait for its send, which an
        // earlier row may have set to hear of the end before this row's watch does).
        if (sendStarted && s.Send == TSend::DuringTheEnd && !loopEnded) {
            if (!std::exchange(endAsked, true)) {
                QCoreApplication::quit();
                return;
            }
            loopEnded = true;
        }
        if (sendStarted && !stormStarted) {
            stormStarted = true;
            lastStep = took.elapsed();
            if (s.OnGui) {
                for (int i = 1; i <= s.Count; ++i)
                    QTimer::singleShot(0, &storm, [&, i] {
                        ++raised;
                        throwOnGui(i);
                    });
            } else {
                for (int i = 1; i <= s.Count; ++i) {
                    throwers.emplace_back([&, i] {
                        try {
                            throw std::runtime_error(message(i));
                        } catch (...) {
                            {
                                std::lock_guard lock(thrownLock);
                                thrown.push_back(std::current_exception());
                            }
                            ++raised;
                            ExceptionManager(std::current_exception(), 0, ekAutomatic);
                        }
                    });
                }
            }
        }
        // A storm that stops coming while the servers hold the send would hold it for their
        // whole bound: the exceptions of the GUI thread wait for a turn that the held send
        // keeps. Two minutes without a new one (each takes a second or two under the
        // sanitizers on a busy machine) is a stall: said, and the servers let go.
        if (stormStarted && !meanwhileDone) {
            if (raised != raisedBefore) {
                raisedBefore = raised;
                lastStep = took.elapsed();
            } else if (took.elapsed() - lastStep > 120000 && !stalled) {
                stalled = true;
                stallSeen = "the storm stopped at " + std::to_string(raised) + " of " +
                            std::to_string(s.Count) +
                            " raised, the progress window " +
                            (progress ? (progress->isVisible() ? "shown" : "hidden") : "gone");
                released = true;
            }
        }
        if (stormStarted && !meanwhileDone && raised >= s.Count) {
            meanwhileDone = true;
            if (s.Meanwhile == TMeanwhile::Cancel && progress)
                QCoreApplication::postEvent(
                    progress, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            // A Quit action, the last window closed, the session's end; at the program's end,
            // the event loop's.
            if (s.Send == TSend::ProgramEnd)
                QCoreApplication::quit();
            else if (s.Meanwhile == TMeanwhile::Quit)
                QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
            if (s.Meanwhile != TMeanwhile::Cancel)
                released = true;
            lastStep = took.elapsed();
        }
        // Likewise a Cancel that the send does not meet within two minutes.
        if (meanwhileDone && !sendOver && !released && took.elapsed() - lastStep > 120000 &&
            !stalled) {
            stalled = true;
            stallSeen = "Cancel was pressed two minutes before and the send goes on";
            released = true;
        }
        if (sendStarted && !sendOver && !progress && WaitForSendThreads(0)) {
            sendOver = true;
            released = true;
        }
        // The boxes standing: the exceptions' and the send's outcome (which a key meant for
        // another would answer).
        size_t boxes = 0;
        QMessageBox* first = nullptr;
        QMessageBox* outcomeShown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            ++boxes;
            if (outcomeBox(box)) {
                outcome = box->text();
                outcomeShown = box;
            }
            if (!first)
                first = box;
        }
        mostBoxes = std::max(mostBoxes, boxes);
        // The send's outcome is read and answered as it shows: the send ends with it.
        if (outcomeShown)
            first = outcomeShown;
        if (first && (!sendStarted || sendOver || first == outcomeShown)) {
            if (QAbstractButton* button = first->buttons().value(0))
                button->click();
        }
    });
    user.start();

    const auto allLogged = [&] {
        const std::string text = logText();
        for (int i = 0; i <= s.Count; ++i)
            if (text.find(message(i)) == std::string::npos)
                return false;
        return true;
    };
    QTimer::singleShot(0, [&] { throwOnGui(0); });
    if (atTheEnd) {
        // The program's event loop, which the user ends while the send goes on.
        QCoreApplication::exec();
        ended = true;
    }
    while (!(sendOver && allLogged() && KeptExceptionCount() == 0 && raised >= s.Count &&
             !QApplication::activeModalWidget()) &&
           took.elapsed() < 900000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    user.stop();
    std::printf("%s: %lld ms\n", describe(s).c_str(), static_cast<long long>(took.elapsed()));
    std::fflush(stdout);
    for (std::thread& t : throwers)
        t.join();
    // What is still underway ends (a last box answered).
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const std::string logged = logText();
    int inLog = 0;
    for (int i = 0; i <= s.Count; ++i)
        inLog += logged.find(message(i)) != std::string::npos;
    EXPECT_TRUE(sendStarted) << "the progress window never showed; " << inLog << " logged, "
                             << raised << " raised";
    EXPECT_FALSE(stalled) << "the send was held in vain: " << stallSeen;
    EXPECT_TRUE(sendOver);
    EXPECT_EQ(KeptExceptionCount(), 0u);
    QObject::disconnect(endSeen);
    EXPECT_LE(mostBoxes, 1u) << "the user was buried under boxes";
    EXPECT_EQ(environment(), environmentBefore) << "a handling left the environment changed";
    EXPECT_EQ(smtp.Data().size(), s.Meanwhile == TMeanwhile::Cancel ? 0u : 1u);
    if (s.Send == TSend::MailAndWeb) {
        EXPECT_EQ(web.Requests().size(), s.Meanwhile == TMeanwhile::Cancel ? 0u : 1u);
    }
    const QString outcomeWanted = s.Meanwhile == TMeanwhile::Cancel
                                      ? QStringLiteral("Sorry, sending the message didn't "
                                                       "work.\n\nThe send was cancelled.")
                                      : QStringLiteral("The message was sent successfully.");
    EXPECT_EQ(outcome.toStdString(), outcomeWanted.toStdString());
    // Every exception is in the log; those of the GUI thread in the order they came.
    const std::string text = logText();
    size_t last = 0;
    for (int i = 0; i <= s.Count; ++i) {
        const size_t at = text.find(message(i));
        ASSERT_NE(at, std::string::npos) << message(i) << " is not in the log";
        if (s.OnGui) {
            EXPECT_GT(at, last) << message(i) << " came before the one thrown before it";
        }
        last = at;
    }
    // A quit asked meanwhile is carried out once, after the reports; the program's end too.
    const bool quitAsked = s.Meanwhile == TMeanwhile::Quit || atTheEnd;
    // (The event loop's end may take the quit more than once.)
    if (atTheEnd) {
        EXPECT_GE(quits.Quits, 1);
    } else {
        EXPECT_EQ(quits.Quits, quitAsked ? 1 : 0);
    }
    EXPECT_EQ(ended, atTheEnd);
}

} // namespace

// Every kind of send with 1, 2, 10 and 100 exceptions, on the GUI thread and on threads of their
// own; Cancel and quit take turns with a send left alone. `hundreds` picks the rows of 100 or
// the others.
void SendStorm::storms(bool hundreds) {
    const TSend sends[] = {TSend::Thread, TSend::Gui, TSend::MailAndWeb, TSend::ProgramEnd,
                           TSend::DuringTheEnd};
    const int counts[] = {1, 2, 10, 100};
    int row = 0;
    for (const TSend send : sends)
        for (const int count : counts)
            for (const bool onGui : {true, false}) {
                TMeanwhile meanwhile = static_cast<TMeanwhile>(row++ % 3);
                if ((send == TSend::ProgramEnd || send == TSend::DuringTheEnd) &&
                    meanwhile == TMeanwhile::Quit)
                    meanwhile = TMeanwhile::Nothing; // its end is the quit
                if ((count == 100) != hundreds)
                    continue;
                run({send, count, onGui, meanwhile});
                if (HasFatalFailure())
                    return;
            }
}

TEST_F(SendStorm, EveryExceptionIsReportedOneAtATimeAndNothingCrashes) {
    storms(false);
}

// The rows of a hundred exceptions take most of the time (minutes under the sanitizers on a
// busy machine): they run on one desktop only, the smaller storms on both.
TEST_F(SendStorm, AHundredExceptionsAreReportedOneAtATime) {
    storms(true);
}

} // namespace send_storm_test
