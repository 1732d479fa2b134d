// The classic dialog: the e-mail address it accepts and keeps, its buttons without sending,
// the minimal dialog, Escape and the terminate box, and its link to the detailed dialog.
#include "faultlog/core/detailed_dialog.h"
#include "faultlog/core/dialog_settings.h"
#include "faultlog/core/tests/dialog_fixture.h"
#include "faultlog/editor-build/classic_dialog.h"
#include "faultlog/editor-build/detail_pages.h"
#include "platform/testing/test_support.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace classic_dialog_test {

using namespace faultlog;
using dialog_fixture::TDialogFixture;
using dialog_fixture::WithDialogs;
using testing_support::DialogRecorder;

namespace {

// Finds a control by its object name, for most controls the numeric id as text; T defaults to
// QPushButton, so only other kinds name their type. findChild gives null when the name or the type
// does not match, and callers use the result directly, so an id has to go with the right T.
template <typename T = QPushButton> T* child(QWidget* dialog, const char* id) {
    return dialog->findChild<T*>(QLatin1String(id));
}

// Runs the classic dialog through the core's ShowDialogFor rather than by calling it, so what a
// button leaves in the session's outcome is tested together with the loop that reads it.
class ClassicDialog : public ::testing::Test {
protected:
    // Hands this build's dialog and detail pages to the core before each test. The start state is
    // a configured channel with sending chosen; tests about a build that does not send override
    // EMailSendOptions afterwards.
    void SetUp() override {
        SetClassicDialogRunner(RunClassicDialog);
        SetDetailPageFactory(MakeDetailPage);
        f.Options.EMailSendOptions = esoSMTPServer;
        f.Outcome.Send = true;
    }
    // Clears both hooks, so a later test in the same program does not get this build's dialogs
    // through the core.
    void TearDown() override {
        SetClassicDialogRunner(nullptr);
        SetDetailPageFactory(nullptr);
    }
    // Shows the classic dialog as the dispatcher does; `drive` gets each dialog once painted.
    int show(const std::function<void(QDialog*)>& drive) {
        // Counts the dialogs of one call: 1 when the first one closes for good, 2 when it leads to
        // another.
        int shown = 0;
        WithDialogs(
            [&](QDialog* d) {
                ++shown;
                drive(d);
            },
            [&] {
                // Kind 2 starts with the classic dialog. Both fields are set anew on each call,
                // because a test may call show several times on the same session; the other
                // outcome fields keep what the last showing left.
                f.Outcome.DialogKind = 2;
                f.Outcome.ShownBefore = false;
                bool first = true;
                do {
                    // Shows whichever dialog DialogKind names at that moment. A dialog that leads
                    // to another leaves a kind other than 0, so the loop turns again with first
                    // false and ShownBefore true; kind 0 ends it.
                    ShowDialogFor(f.Session, first);
                    first = false;
                    f.Outcome.ShownBefore = true;
                } while (f.Outcome.DialogKind != 0);
            });
        return shown;
    }

    // gtest builds a new fixture object for each test, so options and outcome start fresh per test
    // but carry over between show calls within one.
    TDialogFixture f;
};

} // namespace

TEST_F(ClassicDialog, AnInvalidAddressKeepsItOpenAndAValidOneIsKept) {
    DialogRecorder recorder;
    f.Options.LogOptions = 0x32;
    show([&](QDialog* d) {
        // Refused for its missing point. The blanks around the text for 109 are there to be
        // dropped: ReproduceText must come out as "Saved twice.".
        child<QLineEdit>(d, "111")->setText(QStringLiteral(" kim@example "));
        child<QPlainTextEdit>(d, "109")->setPlainText(QStringLiteral("  Saved twice. "));
        child(d, "1000")->click();
        // A failing ASSERT leaves only this lambda, not the test. Its second task is to guard the
        // index into requests() below.
        ASSERT_EQ(recorder.requests().size(), 1u);
        EXPECT_EQ(recorder.requests()[0].text, QStringLiteral("Invalid email."));
        EXPECT_EQ(recorder.requests()[0].caption, QStringLiteral("Error."));
        EXPECT_TRUE(d->isVisible());
        child<QLineEdit>(d, "111")->setText(QStringLiteral("kim@example.com"));
        child(d, "1000")->click();
        EXPECT_FALSE(d->isVisible());
    });
    // One accepted address has to arrive in three places: the options used for this sending, the
    // stored setting, and UserEmailAddress.
    EXPECT_EQ(f.Options.SMTPFrom, "kim@example.com");
    EXPECT_EQ(ReadUserEmailSetting(), "kim@example.com");
    EXPECT_EQ(UserEmailAddress(), "kim@example.com");
    EXPECT_EQ(f.Options.ReproduceText, "Saved twice.");
    EXPECT_TRUE(f.Outcome.Send);
    EXPECT_EQ(f.Outcome.DialogKind, 0);
    // The next showing offers the stored address.
    show([&](QDialog* d) {
        EXPECT_EQ(child<QLineEdit>(d, "111")->text(), QStringLiteral("kim@example.com"));
        // With a channel configured, 1001 declines: the dialog closes and Send turns false.
        child(d, "1001")->click();
    });
    EXPECT_FALSE(f.Outcome.Send);
}

// The check wants one "@" and one "." somewhere and ignores their order: "kim.x@example" passes
// although its point comes before the at sign. An empty address passes too, so giving one is
// optional.
TEST_F(ClassicDialog, AnAddressNeedsAnAtSignAndAPointInAnyOrder) {
    struct Case {
        const char* address;
        bool accepted;
    };
    for (const Case c :
         {Case{"kim@example", false}, Case{"kim.example", false}, Case{"kim.x@example", true},
          Case{"kim@example.com", true}, Case{"", true}}) {
        // A new recorder per case, so its requests belong to this address alone.
        DialogRecorder recorder;
        show([&](QDialog* d) {
            child<QLineEdit>(d, "111")->setText(QString::fromLatin1(c.address));
            child(d, "1000")->click();
            // Still visible after the click means refused. The loop in show only ends at kind 0,
            // so the test has to set that itself before closing.
            if (d->isVisible()) {
                f.Outcome.DialogKind = 0; // refused: the test closes it
                d->done(0);
            }
        });
        // Checks both directions at once: an accepted address brings no message, a refused one
        // brings at least one.
        EXPECT_EQ(recorder.requests().empty(), c.accepted) << c.address;
    }
}

// Button 1001 has two roles. With a channel it declines and clears Send; with esoNoSend it is the
// plain OK button and leaves Send as it was.
TEST_F(ClassicDialog, WithoutSendingTheSecondButtonReadsOkAndIsTheDefault) {
    f.Options.EMailSendOptions = esoNoSend;
    show([&](QDialog* d) {
        QPushButton* second = child(d, "1001");
        EXPECT_EQ(second->text(), QStringLiteral("&OK"));
        EXPECT_TRUE(second->isDefault());
        // Hidden controls are still created, so child finds them and isVisible can be asked.
        EXPECT_FALSE(child(d, "1000")->isVisible());
        EXPECT_FALSE(child<QLineEdit>(d, "111")->isVisible());
        second->click();
    });
    // The dispatcher's send choice stays: a configured channel still sends.
    EXPECT_TRUE(f.Outcome.Send);
}

TEST_F(ClassicDialog, TheMinimalDialogHoldsTheBandTheMessageAndTheButtons) {
    f.Options.EMailSendOptions = esoNoSend;
    // The mask is 0xFFF7: one bit is cleared and the others keep their values.
    f.Options.DialogFlags &= static_cast<uint16_t>(~0x08);
    f.Options.TerminateBtnOperation = 0;
    f.Options.LogOptions = 0;
    show([&](QDialog* d) {
        auto* dialog = static_cast<TClassicDialog*>(d);
        EXPECT_EQ(dialog->OuterGeometry().width(), TClassicDialog::kWidth);
        // Looked up as plain QWidget because these ids belong to different kinds of control. The
        // ASSERT separates a control that is missing from one that is merely hidden.
        for (const char* id :
             {"104", "105", "106", "107", "108", "109", "110", "111", "1000", "1002"}) {
            QWidget* w = d->findChild<QWidget*>(QLatin1String(id));
            ASSERT_TRUE(w) << id;
            EXPECT_FALSE(w->isVisible()) << id;
        }
        for (const char* id : {"102", "103", "1001"})
            EXPECT_TRUE(d->findChild<QWidget*>(QLatin1String(id))->isVisible()) << id;
        // Everything fits: the buttons end inside the dialog.
        EXPECT_LE(child(d, "1001")->geometry().bottom(), dialog->ClientSize().height() - 1);
        child(d, "1001")->click();
    });
}

TEST_F(ClassicDialog, EscapeCancelsAndTheTerminateBoxAsksForTermination) {
    f.Options.TerminateBtnOperation = 1;
    f.Session.ExceptionCount = 4;
    show([&](QDialog* d) {
        EXPECT_EQ(child<QCheckBox>(d, "104")->text(), QStringLiteral("Terminate application."));
        child<QCheckBox>(d, "104")->setChecked(true);
        // sendEvent delivers the key at once, so the dialog has handled it before the lambda
        // returns.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &escape);
    });
    EXPECT_TRUE(f.Outcome.Cancelled);
    EXPECT_FALSE(f.Outcome.Send);
    // The box was checked, but cancelling does not take it over; only the showing below, closed
    // with 1000, turns it into a request.
    EXPECT_FALSE(f.Outcome.TerminateRequested);

    // The second showing uses the same session, and show resets only DialogKind and ShownBefore,
    // so the marks left by Escape are cleared by hand.
    f.Outcome.Cancelled = false;
    f.Outcome.Send = true;
    show([&](QDialog* d) {
        child<QCheckBox>(d, "104")->setChecked(true);
        child(d, "1000")->click();
    });
    EXPECT_TRUE(f.Outcome.TerminateRequested);
}

// Follows the link through the loop in show: the classic dialog closes with a kind other than 0,
// the next pass shows the detailed dialog, and closing that one ends the loop.
TEST_F(ClassicDialog, TheLinkLeadsToTheDetailedDialogInDetailedModeWithoutDetails) {
    std::vector<std::string> seen;
    const int shown = show([&](QDialog* d) {
        seen.push_back(d->objectName().toStdString());
        if (d->objectName() == QLatin1String(kClassicDialogName)) {
            QWidget* link = d->findChild<QWidget*>(QStringLiteral("link"));
            ASSERT_TRUE(link && link->isVisible());
            const QPointF centre = QRectF(link->rect()).center();
            // The link reacts to the release alone, so no press is sent. The event needs the
            // centre both in the link's own coordinates and in global ones.
            QMouseEvent release(QEvent::MouseButtonRelease, centre, link->mapToGlobal(centre),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(link, &release);
        } else {
            // The cast rests on the name test above: whatever is not the classic dialog is taken
            // for the detailed one.
            auto* detailed = static_cast<TDetailedDialog*>(d);
            EXPECT_TRUE(detailed->DetailedMode());
            // Ids are per dialog: 104 is a check box in the classic dialog but a push button here,
            // and 102 is the button that closes this one.
            EXPECT_FALSE(child(d, "104")->isVisible());
            // The pages of this build fill the tabs.
            const QList<QWidget*> widgets = d->findChildren<QWidget*>();
            // Pages are recognised by their class, so the test depends on no page's name or tab
            // position; one is enough to show that the factory was used.
            EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(), [](QWidget* w) {
                return dynamic_cast<TDetailPage*>(w) != nullptr;
            }));
            child(d, "102")->click();
        }
    });
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"MH_MS_DIALOG", "MH_DIALOG"}));
    EXPECT_EQ(f.Outcome.DialogKind, 0);
}

} // namespace classic_dialog_test
