// The reproduce request and the send progress: when they show, the text the request keeps,
// where the progress window sits, and a sender on another thread driving it.
#include "faultlog/core/request_dialogs.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/tests/dialog_fixture.h"
#include "faultlog/core/tests/held_input.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace request_dialogs_test {

using namespace faultlog;
using dialog_fixture::TDialogFixture;
using dialog_fixture::WithDialogs;

namespace {

// The request, asked as the dispatcher asks it; `drive` gets it when painted. True when shown.
bool ask(TDialogFixture& f, const std::function<void(QDialog*)>& drive) {
    bool shown = false;
    WithDialogs(
        [&](QDialog* d) {
            shown = true;
            EXPECT_EQ(d->objectName(), QString::fromLatin1(kRequestDialogName));
            drive(d);
        },
        [&] { AskReproduceText(f.Session); });
    return shown;
}

} // namespace

TEST(ReproduceRequest, TheTrimmedTextIsKeptWhetherOkOrEscapeEndsIt) {
    TDialogFixture f;
    f.Options.LogOptions = loAppendReproduceText;
    f.Options.ReproduceText = "earlier text";
    EXPECT_TRUE(ask(f, [](QDialog* d) {
        auto* edit = d->findChild<QPlainTextEdit*>(QStringLiteral("101"));
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("earlier text"));
        // The label has no meta-object of its own: findChild would not check its type.
        auto* prompt = dynamic_cast<TTextLabel*>(d->findChild<QWidget*>(QStringLiteral("100")));
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->text(),
                  QStringLiteral("Please describe the steps to reproduce the error:"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Request"));
        edit->setPlainText(QStringLiteral("  Opened the file, pressed Save.\n\n"));
        d->findChild<QAbstractButton*>(QStringLiteral("2"))->click();
    }));
    EXPECT_EQ(f.Options.ReproduceText, "Opened the file, pressed Save.");

    EXPECT_TRUE(ask(f, [](QDialog* d) {
        d->findChild<QPlainTextEdit*>(QStringLiteral("101"))->setPlainText(QStringLiteral("Again"));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &escape);
    }));
    EXPECT_EQ(f.Options.ReproduceText, "Again");
    EXPECT_FALSE(f.Outcome.DialogPainted);
}

TEST(ReproduceRequest, ItIsAskedOnlyWhenTheReportIsKeptOrSentAndNew) {
    struct Case {
        uint8_t logOptions;
        bool send, saveLog, duplicate, failed, asked;
    };
    const Case cases[] = {
        {loAppendReproduceText, false, true, false, false, true},
        {loAppendReproduceText, true, false, false, false, true},
        {loAppendReproduceText, false, false, false, false, false},
        {loAppendReproduceText, true, true, true, false, false},
        {loAppendReproduceText, true, true, false, true, false},
        {0, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        TDialogFixture f;
        f.Options.LogOptions = c.logOptions;
        f.Options.SaveLogFile = c.saveLog;
        f.Outcome.Send = c.send;
        f.Outcome.Duplicate = c.duplicate;
        f.Outcome.DialogFailed = c.failed;
        EXPECT_EQ(ask(f, [](QDialog* d) { d->close(); }), c.asked)
            << int(c.logOptions) << c.send << c.saveLog << c.duplicate << c.failed;
    }
}

TEST(SendProgress, NoWindowWhenTheOptionsAskForNone) {
    TDialogFixture f;
    f.Options.EMailSendOptions = esoSMTPServer;
    f.Options.SendFlags = 0; // no progress wanted
    StartSendProgress(f.Session, true);
    EXPECT_EQ(SendProgressDialog(), nullptr);
    EXPECT_TRUE(SendProgressState().Appeared);
    EXPECT_TRUE(f.Outcome.DialogPainted);
    f.Options.SendFlags = sndShowProgress;
    f.Options.EMailSendOptions = esoNoSend; // no channel
    StartSendProgress(f.Session, true);
    EXPECT_EQ(SendProgressDialog(), nullptr);
}

TEST(SendProgress, TheCornerPlaceIsTheWorkAreasBottomRight) {
    TDialogFixture f;
    f.Options.EMailSendOptions = esoSMTPServer;
    f.Options.SendFlags = sndShowProgress;
    for (const bool centred : {false, true}) {
        StartSendProgress(f.Session, centred);
        TSendProgressDialog* d = SendProgressDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Send."));
        const QRect outer = d->OuterGeometry();
        if (centred) {
            EXPECT_NEAR(outer.center().x(), 640, 2);
            EXPECT_NEAR(outer.center().y(), 512, 2);
        } else {
            EXPECT_EQ(outer.right(), 1279);
            EXPECT_EQ(outer.bottom(), 1023);
        }
        CloseSendProgress();
        QApplication::processEvents();
        EXPECT_EQ(SendProgressDialog(), nullptr);
    }
}

TEST(SendProgress, ASenderOnAnotherThreadDrivesTheWindowWithQueuedCalls) {
    TDialogFixture f;
    f.Options.EMailSendOptions = esoSMTPServer;
    f.Options.SendFlags = sndShowProgress;
    std::atomic<int> step{0};
    QString status;
    int position = -1;
    std::thread sender([&] {
        StartSendProgress(f.Session, true); // returns once the window appeared
        step = 1;
        SetSendProgressStatus(QStringLiteral("Sending the report..."));
        SetSendProgressPosition(60);
        step = 2;
    });
    // The GUI thread runs the window while the sender works.
    while (step < 2)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    QApplication::processEvents();
    ASSERT_NE(SendProgressDialog(), nullptr);
    status = SendProgressDialog()->Status()->text();
    position = SendProgressDialog()->Bar()->value();
    EXPECT_EQ(status, QStringLiteral("Sending the report..."));
    EXPECT_EQ(position, 60);
    EXPECT_EQ(SendProgressState().LastPosition, 60);
    std::thread closer([] { CloseSendProgress(); });
    closer.join();
    QApplication::processEvents();
    EXPECT_EQ(SendProgressDialog(), nullptr);
}

// A send on the GUI thread pumps while its window comes: what the user did to the program's
// windows (the window system's close request, a key, two clicks) does not run meanwhile, and
// the program's window stands when the send goes on; the progress window itself takes Escape.
TEST(SendProgress, InputWhileTheWindowComesLeavesTheProgramsWindowStanding) {
    TDialogFixture f;
    f.Options.EMailSendOptions = esoSMTPServer;
    f.Options.SendFlags = sndShowProgress;
    held_input::THeldInput input;
    input.Queue();
    // The window system is slow to show the window (on this screen it shows at once): the start
    // waits in its loop until its bound.
    class TNotYetShown : public QObject {
    public:
        bool eventFilter(QObject* watched, QEvent* e) override {
            return (e->type() == QEvent::Paint || e->type() == QEvent::FocusIn) &&
                   watched == SendProgressDialog();
        }
    } notYetShown;
    QApplication::instance()->installEventFilter(&notYetShown);
    SetSendProgressWaitBound(300);
    StartSendProgress(f.Session, true);
    SetSendProgressWaitBound(5000);
    QApplication::instance()->removeEventFilter(&notYetShown);
    ASSERT_NE(SendProgressDialog(), nullptr);
    EXPECT_TRUE(input.Stands());
    EXPECT_EQ(input.Clicks(), 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(SendProgressDialog(), &escape);
    EXPECT_TRUE(SendWatch().Cancelled);
    SendWatch().Cancelled = false;
    CloseSendProgress();
    QApplication::processEvents();
}

TEST(SendProgress, TheStartWaitsForTheWindowOnlyWithinItsBound) {
    TDialogFixture f;
    f.Options.EMailSendOptions = esoSMTPServer;
    f.Options.SendFlags = sndShowProgress;
    SetSendProgressWaitBound(100);
    // The GUI thread does not take the window while the sender starts: the start gives up.
    std::thread sender([&] { StartSendProgress(f.Session, true); });
    sender.join();
    EXPECT_TRUE(SendProgressState().Appeared);
    SetSendProgressWaitBound(5000);
    // The window the GUI thread makes later is closed with the send.
    QApplication::processEvents();
    CloseSendProgress();
    QApplication::processEvents();
    EXPECT_EQ(SendProgressDialog(), nullptr);
}

} // namespace request_dialogs_test
