#include "faultlog/config-build/options.h"
#include "faultlog/config-build/smtp_dialog.h"
#include "faultlog/core/tests/dialog_fixture.h"
#include "faultlog/core/tests/held_input.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>
#include <thread>

namespace smtp_dialog_test {
using namespace faultlog_config;

void pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The sending thread starts the dialog while the GUI thread pumps, drives it with queued calls
// and ends it: the window is modal while it shows and gone afterwards.
TEST(OldSmtpDialog, TheSmtpThreadShowsTheDialogForTheSenderAndEndsIt) {
    dialog_fixture::TDialogFixture f;
    TMishapModuleOptions older("carrier", false);
    std::atomic<int> step{0};
    QPointer<TOldSmtpDialog> shown;
    std::thread sender([&] {
        TSMTPThread dialog(f.Session, "SMTP.");
        shown = dialog.Dialog();
        dialog.SetStatus(OldSmtpStatus(older, 1, 2, mtSMTPDialog_Connecting));
        dialog.SetPosition(40);
        step = 1;
        while (step != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    pumpUntil([&] { return step == 1; });
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(shown->windowTitle(), "SMTP.");
    EXPECT_EQ(shown->Status()->toolTip(), "Message 1/2: Connecting with SMTP server...");
    EXPECT_EQ(shown->Bar()->value(), 40);
    // Nothing of the status line or the bar lies outside the dialog.
    const QRect area = shown->Client()->rect();
    EXPECT_TRUE(area.contains(shown->Status()->geometry()));
    EXPECT_TRUE(area.contains(shown->Bar()->geometry()));
    EXPECT_GE(shown->Status()->height(), QFontMetrics(shown->Status()->font()).height());
    EXPECT_LE(shown->Status()->geometry().bottom(), shown->Bar()->geometry().top());
    step = 2;
    // The end is queued to the GUI thread; pump while the sender finishes.
    pumpUntil([&] { return shown.isNull(); });
    sender.join();
    EXPECT_TRUE(shown.isNull());
}

// The SMTP thread started on the GUI thread pumps while its dialog comes: what the user did to
// the program's windows does not run meanwhile, and the program's window stands when the
// sending goes on. The dialog, which has no Cancel, stays through Escape and its close button until the
// sending ends it.
TEST(OldSmtpDialog, InputWhileTheDialogComesLeavesTheProgramsWindowStanding) {
    dialog_fixture::TDialogFixture f;
    held_input::THeldInput input;
    input.Queue();
    auto dialog = std::make_unique<TSMTPThread>(f.Session, "SMTP.");
    QPointer<TOldSmtpDialog> shown = dialog->Dialog();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(input.Stands());
    EXPECT_EQ(input.Clicks(), 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(shown.data(), &escape);
    QCoreApplication::postEvent(shown->windowHandle(), new QCloseEvent);
    QApplication::processEvents();
    EXPECT_TRUE(shown->isVisible());
    dialog.reset();
    pumpUntil([&] { return shown.isNull(); });
    EXPECT_TRUE(shown.isNull());
}

} // namespace smtp_dialog_test
