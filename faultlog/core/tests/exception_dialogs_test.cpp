// The detailed dialog and ShowDialog on a fixed report, driven the way a user would: the
// message box and no dialog, the compact mode's size, the tabs, the terminate button, the
// choices the dialog hands back, the detailed mode's geometry, a dialog that cannot be shown,
// and termination asked for in the dialog and refused or allowed by the program.
#include "faultlog/core/detailed_dialog.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/events.h"
#include "faultlog/core/exception_cache.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/library_errors.h"
#include "faultlog/core/paths.h"
#include "faultlog/core/tests/dialog_fixture.h"
#include "platform/testing/test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace exception_dialogs_test {

using namespace faultlog;
using dialog_fixture::TDialogFixture;
using dialog_fixture::WithDialogs;
using testing_support::DialogRecorder;

namespace {

// Looks a widget up by its object name, here mostly a number as text such as "102". findChild
// returns null when no child has both that name and the type T, and the callers use the result
// unchecked, so a wrong id or type crashes the test instead of failing an expectation.
template <typename T = QAbstractButton> T* child(QWidget* dialog, const char* id) {
    return dialog->findChild<T*>(QLatin1String(id));
}

// sendEvent delivers the key before it returns, so the event may live on the stack and the dialog
// has dealt with Escape when this function ends.
void pressEscape(QWidget* dialog) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
}

// Shows the detailed dialog of the fixture; `drive` gets it once painted.
void showDetailed(TDialogFixture& f, const std::function<void(TDetailedDialog*)>& drive) {
    // The expectations of a test sit inside `drive`. Without this flag a dialog that never came up
    // would skip them all and the test would still pass.
    bool driven = false;
    WithDialogs(
        [&](QDialog* d) {
            driven = true;
            // The cast is unchecked; it holds because DialogKind 3, set below, brings up the
            // detailed dialog and no other kind.
            drive(static_cast<TDetailedDialog*>(d));
        },
        [&] {
            // Set anew for each showing, because a finished dialog leaves DialogKind at 0, and
            // kind 0 shows nothing.
            f.Outcome.DialogKind = 3;
            ShowDialogFor(f.Session, false);
        });
    EXPECT_TRUE(driven);
}

} // namespace

TEST(ExceptionDialogs, Style0ShowsNothingAndStyle1OneMessageBox) {
    TDialogFixture f;
    DialogRecorder recorder;
    f.Outcome.DialogKind = 0;
    // Send is set beforehand so that the check below can tell a choice left alone from one reset
    // by a dialog that was not shown.
    f.Outcome.Send = true;
    ShowDialogFor(f.Session, true);
    EXPECT_TRUE(recorder.requests().empty());
    EXPECT_TRUE(f.Outcome.Send);
    EXPECT_FALSE(f.Outcome.DialogFailed);

    // The same recorder goes on; it was empty after kind 0, so exactly one request now means that
    // this call made one message box.
    f.Outcome.DialogKind = 1;
    ShowDialogFor(f.Session, true);
    ASSERT_EQ(recorder.requests().size(), 1u);
    EXPECT_EQ(recorder.requests()[0].text, QString::fromStdString(f.Session.Message));
    EXPECT_EQ(recorder.requests()[0].caption, QStringLiteral("Error occurred"));
    // The kind is used up by the showing: it goes from 1 to 0, which tells the caller that no
    // dialog is still due.
    EXPECT_EQ(f.Outcome.DialogKind, 0);
}

TEST(ExceptionDialogs, TheCompactModeIsAtLeast340WideAndWrapsALongMessage) {
    TDialogFixture f;
    f.Session.Message = "Short";
    // Both are filled in the first showing. The height is the baseline that the dialog with the
    // long message must exceed further down.
    int shortWidth = 0, shortHeight = 0;
    showDetailed(f, [&](TDetailedDialog* d) {
        EXPECT_FALSE(d->DetailedMode());
        shortWidth = d->OuterGeometry().width();
        shortHeight = d->OuterGeometry().height();
        // The click on 102 closes the dialog. Each drive has to end with a click that closes it or
        // with Escape, after reading whatever it needs from the widgets.
        child(d, "102")->click();
    });
    // The text "Short" needs less room than the minimum, so the width is exactly the lower limit
    // and not merely above it.
    EXPECT_EQ(shortWidth, 340);

    // The message mixes a 40-letter word, ordinary words and one very long word, so that wrapping
    // at spaces is tried with pieces of quite different widths.
    f.Session.Message = std::string(40, 'x') + " " +
                        "a message that goes on and on about what went wrong while the file was "
                        "saved, far longer than any line of the dialog can hold, with "
                        "Averyveryverylongwordthatneverendsbecauseitisoneword and more words, "
                        "and then it says the same again: a message that goes on and on about "
                        "what went wrong while the file was saved, far longer than any line of "
                        "the dialog can hold.";
    showDetailed(f, [&](TDetailedDialog* d) {
        auto* text = child<TTextLabel>(d, "101");
        // Measured with the label's own font, so the limit of two lines below holds whatever font
        // the dialog uses.
        const QFontMetrics metrics(text->font());
        EXPECT_LE(d->OuterGeometry().width(), 640);
        EXPECT_GT(text->height(), 2 * metrics.height());
        // The label got all the lines the text takes: nothing is cut off.
        EXPECT_GE(text->height(), LaidOutTextHeight(text->text(), text->font(), text->width()));
        EXPECT_GT(d->OuterGeometry().height(), shortHeight);
        // QRect::bottom() is the top plus the height less one, so this asks that the button starts
        // no higher than the last pixel row of the label: the button has moved down with the
        // longer text.
        EXPECT_GE(child(d, "102")->y(), text->geometry().bottom());
        child(d, "102")->click();
    });

    // One word longer than any line is cut into lines rather than off at the edge.
    f.Session.Message = std::string(300, 'W');
    showDetailed(f, [&](TDetailedDialog* d) {
        auto* text = child<TTextLabel>(d, "101");
        EXPECT_LE(d->OuterGeometry().width(), 640);
        const int lines = LaidOutTextHeight(text->text(), text->font(), text->width()) /
                          QFontMetrics(text->font()).height();
        EXPECT_GT(lines, 3);
        EXPECT_GE(text->height(), lines * QFontMetrics(text->font()).height());
        child(d, "102")->click();
    });
}

TEST(ExceptionDialogs, TabsFollowTheLogOptionsAndAnAbsentForegroundTabFallsBackToGeneral) {
    TDialogFixture f;
    // currentTab is the position among the tabs shown, while page is a fixed number that does not
    // shift when other tabs are missing. The two differ as soon as a pair of tabs before the
    // current one is left out.
    struct Case {
        uint8_t logOptions;
        uint8_t foreground;
        std::vector<QString> tabs;
        int currentTab, page;
    };
    // Bit 0x10 brings Modules and Processes, bit 0x20 Assembler and CPU. With 0x20 and foreground
    // 4, Assembler is the third tab, so tab 2 but page 4. With 0x10 the same foreground has no tab
    // and General, 0 and 0, takes its place; so does foreground 3, Processes, with 0x20.
    const Case cases[] = {
        {0x10, 4, {"General", "Call Stack", "Modules", "Processes"}, 0, 0},
        {0x20, 4, {"General", "Call Stack", "Assembler", "CPU"}, 2, 4},
        {0x20, 3, {"General", "Call Stack", "Assembler", "CPU"}, 0, 0},
        {0x30, 5, {"General", "Call Stack", "Modules", "Processes", "Assembler", "CPU"}, 5, 5},
        {0x00, 1, {"General", "Call Stack"}, 1, 1},
    };
    for (const Case& c : cases) {
        f.Options.LogOptions = c.logOptions;
        f.Options.ForegroundTab = c.foreground;
        f.Options.DialogFlags |= 0x10;
        showDetailed(f, [&](TDetailedDialog* d) {
            QTabWidget* tabs = d->Tabs();
            std::vector<QString> captions;
            for (int i = 0; i < tabs->count(); ++i)
                captions.push_back(tabs->tabText(i));
            EXPECT_EQ(captions, c.tabs) << int(c.logOptions);
            EXPECT_EQ(tabs->currentIndex(), c.currentTab) << int(c.logOptions);
            EXPECT_EQ(d->CurrentPage(), c.page) << int(c.logOptions);
            // Choosing the last tab shows its page.
            tabs->setCurrentIndex(tabs->count() - 1);
            // PageOfTab needs the log options to translate a position: the last tab is index 3 for
            // both 0x10 and 0x20, yet it is Processes, page 3, in the one and CPU, page 5, in the
            // other.
            EXPECT_EQ(d->CurrentPage(), PageOfTab(tabs->count() - 1, c.logOptions));
            child(d, "102")->click();
        });
    }
}

TEST(ExceptionDialogs, TheTerminateButtonAppearsFromTheFourthException) {
    TDialogFixture f;
    struct Case {
        uint8_t operation;
        uint32_t count;
        bool shown;
        const char* caption;
    };
    // With operation 2, three exceptions are too few and the fourth brings the button. Operation 0
    // hides it even at nine. The operation also picks the caption: 1 reads Terminate, 2 reads
    // Restart.
    for (const Case c : {Case{2, 3, false, ""}, Case{2, 4, true, "&Restart"},
                         Case{1, 9, true, "&Terminate"}, Case{0, 9, false, ""}}) {
        f.Options.TerminateBtnOperation = c.operation;
        f.Session.ExceptionCount = c.count;
        showDetailed(f, [&](TDetailedDialog* d) {
            // The lookup must succeed in the hidden cases too: the button is made every time and
            // only its visibility changes.
            QAbstractButton* terminate = child(d, "103");
            EXPECT_EQ(terminate->isVisible(), c.shown) << c.count;
            if (c.shown) {
                EXPECT_EQ(terminate->text(), QString::fromLatin1(c.caption));
            }
            child(d, "102")->click();
        });
    }
    // ExceptionCount is still 9 from the last case, so setting the operation back to 1 is enough
    // to make the button visible for the click.
    f.Options.TerminateBtnOperation = 1;
    showDetailed(f, [&](TDetailedDialog* d) { child(d, "103")->click(); });
    EXPECT_TRUE(f.Outcome.TerminateRequested);
    EXPECT_EQ(f.Outcome.DialogKind, 0);
}

TEST(ExceptionDialogs, TheBoxesGiveTheChoicesBackAndEscapeCancelsThem) {
    TDialogFixture f;
    f.Options.EMailSendOptions = esoSMTPServer;
    f.Outcome.AttachScreenshot = true;
    showDetailed(f, [&](TDetailedDialog* d) {
        auto* send = child<QCheckBox>(d, "3000");
        auto* screenshot = child<QCheckBox>(d, "4000");
        EXPECT_TRUE(send->isVisible() && send->isChecked());
        EXPECT_TRUE(screenshot->isVisible() && screenshot->isChecked());
        // Unticking Send disables the screenshot box but leaves its tick. That is why
        // AttachScreenshot is still true below although Send comes back false.
        send->click();
        EXPECT_FALSE(screenshot->isEnabled());
        child<QCheckBox>(d, "5000")->click();
        child(d, "102")->click();
    });
    EXPECT_FALSE(f.Outcome.Send);
    EXPECT_TRUE(f.Outcome.AttachScreenshot);
    EXPECT_TRUE(f.Outcome.CopyToClipboard);
    EXPECT_FALSE(f.Outcome.Cancelled);
    // The user's choices stay for the next dialog of the process.
    EXPECT_EQ(f.Options.DialogFlags & 0x03, 0x02);

    // The box starts unticked because the first dialog wrote its choices to the options, and this
    // second showing begins from them.
    showDetailed(f, [&](TDetailedDialog* d) {
        EXPECT_FALSE(child<QCheckBox>(d, "3000")->isChecked());
        child<QCheckBox>(d, "5000")->click();
        pressEscape(d);
    });
    EXPECT_FALSE(f.Outcome.Send);
    // Cancelled is what separates Escape from the button 102, which left it false above. The kind
    // still ends at 0, so a cancelled dialog is not shown again.
    EXPECT_TRUE(f.Outcome.Cancelled);
    EXPECT_FALSE(f.Outcome.CopyToClipboard);
    EXPECT_EQ(f.Outcome.DialogKind, 0);

    // Without a sending channel, nothing to send is offered.
    f.Options.EMailSendOptions = esoNoSend;
    showDetailed(f, [&](TDetailedDialog* d) {
        // The boxes exist and are only hidden, so the lookups stay valid without a sending
        // channel.
        EXPECT_FALSE(child<QCheckBox>(d, "3000")->isVisible());
        EXPECT_FALSE(child<QCheckBox>(d, "4000")->isVisible());
        // The copy box alone: one row of boxes below the buttons.
        auto* copy = child<QCheckBox>(d, "5000");
        EXPECT_GT(d->BottomArea(), 0);
        EXPECT_LT(d->BottomArea(), 34);
        // Both sides are pixel rows counted from 0: in a client area 200 high the last row is 199,
        // and the box may reach it but not go beyond.
        EXPECT_LE(copy->geometry().bottom(), d->ClientSize().height() - 1);
        child(d, "102")->click();
    });
}

TEST(ExceptionDialogs, DetailsSwitchesModesAndAMaximisedDialogWritesOnlyItsShowState) {
    TDialogFixture f;
    showDetailed(f, [&](TDetailedDialog* d) {
        QAbstractButton* details = child(d, "104");
        EXPECT_EQ(details->text(), QStringLiteral("&Details >>"));
        EXPECT_FALSE(d->Tabs()->isVisible());
        // One click must change the mode, the caption and the visibility of the tabs together; the
        // checks before and after it cover both states.
        details->click();
        EXPECT_TRUE(d->DetailedMode());
        EXPECT_EQ(details->text(), QStringLiteral("<< &Details"));
        EXPECT_TRUE(d->Tabs()->isVisible());
        // In detailed mode label 101 carries this general text, whereas the compact mode shows the
        // message of the exception there.
        EXPECT_EQ(child<TTextLabel>(d, "101")->text(),
                  QStringLiteral("An error has occurred during program execution.\r\nPlease read "
                                 "the following information for further details."));
        // The default size, centred in the work area.
        EXPECT_EQ(d->OuterGeometry().width(), 745);
        d->showMaximized();
        // Lets the change to the maximised state be processed before the click closes the dialog,
        // so that the state saved is the new one.
        QApplication::processEvents();
        child(d, "102")->click();
    });
    const QString ini = QString::fromStdString(f.SettingsFile());
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared, so a Width, Height, Left or Top written along with the state
    // would fail here. Saving those for a maximised window would replace the size to go back to.
    EXPECT_EQ(file.readAll(), QByteArray("[Coordinates]\r\nWindowsState=3\r\n"));
}

TEST(ExceptionDialogs, AShownBeforeDialogOpensDetailedWithoutDetailsAtItsSavedPlace) {
    TDialogFixture f;
    // The four values must be in the settings before the dialog opens, as it takes its place from
    // them.
    SettingsWrite("MishapLog.ini", "Coordinates", "Width", "800");
    SettingsWrite("MishapLog.ini", "Coordinates", "Height", "520");
    SettingsWrite("MishapLog.ini", "Coordinates", "Left", "30");
    SettingsWrite("MishapLog.ini", "Coordinates", "Top", "40");
    f.Outcome.ShownBefore = true;
    showDetailed(f, [&](TDetailedDialog* d) {
        EXPECT_TRUE(d->DetailedMode());
        EXPECT_FALSE(child(d, "104")->isVisible());
        // The saved height leaves out the bottom area, which is added on opening: with a bottom
        // area of 30, a saved 520 gives a dialog 550 high.
        EXPECT_EQ(d->OuterGeometry(), QRect(30, 40, 800, 520 + d->BottomArea()));
        child(d, "102")->click();
    });
}

TEST(ExceptionDialogs, ADialogThatIsNeverPaintedFailsAndTheMessageBoxStandsIn) {
    TDialogFixture f;
    DialogRecorder recorder;
    // Nothing reaches the screen: every paint of the dialog is swallowed.
    struct TNoPaint : QObject {
        // Returning true stops an event from reaching its object. Only paints of widgets inside
        // the window named MH_DIALOG are held back, so everything else in the program works as
        // usual. The cast gives null for objects that are not widgets, hence the test of w before
        // its use.
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            return e->type() == QEvent::Paint && w && w->window()->objectName() == "MH_DIALOG";
        }
    } noPaint;
    qApp->installEventFilter(&noPaint);
    // The bound holds for the whole process. It is lowered so that the test need not sit out the
    // usual wait, and put back right after the call for the tests that follow.
    SetPaintWaitBound(50);
    f.Outcome.DialogKind = 3;
    ShowDialogFor(f.Session, false);
    SetPaintWaitBound(3000);
    qApp->removeEventFilter(&noPaint);
    EXPECT_TRUE(f.Outcome.DialogFailed);
    EXPECT_EQ(f.Outcome.DialogKind, 0);
    EXPECT_EQ(GetLastMishapLogErrorCode(), eeShowError);
    EXPECT_EQ(GetLastMishapLogErrorMsg(), "Cannot show the DialogBox window.");
    // The failed dialog is replaced by one message box, with the same caption as kind 1, so the
    // user still learns of the error.
    ASSERT_EQ(recorder.requests().size(), 1u);
    EXPECT_EQ(recorder.requests()[0].caption, QStringLiteral("Error occurred"));
}

// ---- Through the dispatch

namespace {

// Shared with the callback below, which is a plain function and has no fixture to keep them in. A
// test sets the number of terminations to refuse, and it runs down to 0 as the events come.
int refusals = 0;
int terminatingEvents = 0;
// Actions other than atTerminating pass untouched. With refusals at 1, the first terminating event
// sets execute to false and lowers the count to 0; the second leaves execute alone, and the
// termination goes ahead.
void refuseOnce(TMishapExceptionRecord&, TMishapActionType action, bool& execute) {
    if (action != atTerminating)
        return;
    ++terminatingEvents;
    if (refusals > 0) {
        --refusals;
        execute = false;
    }
}

// Takes an exception through the real dispatch up to the dialog. The library is installed once for
// the suite, while options, handling state and callbacks are set afresh for each test, since they
// belong to the process and would carry over.
class DialogDispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TInstallSettings s;
        s.RequireModuleData = false;
        s.Hooks = false;
        s.Watchdog = false;
        ASSERT_TRUE(MishapCoreInit(s));
    }
    static void TearDownTestSuite() { MishapCoreDone(); }
    void SetUp() override {
        dialog_fonts::PinDialogFonts();
        // The old value is copied because the pointer from getenv may not survive the setenv
        // below. hadHome keeps an unset variable apart from an empty one, so TearDown can restore
        // either.
        if (const char* home = std::getenv("XDG_DATA_HOME"))
            savedHome = home, hadHome = true;
        setenv("XDG_DATA_HOME", dir.path().toLocal8Bit().constData(), 1);
        options = CurrentMishapLogOptions();
        // Comes before the other setters, which would be undone by it.
        options->SetToDefaultOptions();
        options->SetOutputPath(dir.path().toStdString());
        options->SetCrashLimitAction(0);
        options->SetCallStackFlags(0);
        options->SetLogOptions(0);
        options->SetDialogStyle(3);
        options->SetTerminateBtnOperation(1);
        // Zero lets the terminate button appear with the very first exception, so the tests need
        // not raise several to reach it.
        options->SetErrorsNumberToShowTerminateBtn(0);
        RecentExceptions().Clear();
        ResetHandlingState();
        ResetDispatchStages();
        MishapLogProcedures() = {};
        MishapLogProcedures().ExceptionActionNotify = refuseOnce;
        terminatingEvents = 0;
        // Replaces the real end of the program with a note of the operation; otherwise an allowed
        // termination would take the test process with it. The lambda holds `this`, so TearDown
        // clears it before the fixture is gone.
        SetProgramEnd([this](uint8_t operation) { ends.push_back(operation); });
    }
    void TearDown() override {
        SetProgramEnd(nullptr);
        MishapLogProcedures() = {};
        ResetHandlingState();
        if (hadHome)
            setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    // The exception is wrapped without being thrown, and handed straight to the notification as a
    // caught one would be.
    void raise() {
        TNotifyArguments a;
        a.Exception = std::make_exception_ptr(std::runtime_error("Saving failed"));
        ExceptNotify(a);
    }

    QTemporaryDir dir;
    TMishapModuleOptionsEx* options = nullptr;
    std::vector<uint8_t> ends;
    std::string savedHome;
    bool hadHome = false;
};

} // namespace

TEST_F(DialogDispatch, ARefusedTerminationShowsTheDialogAgain) {
    refusals = 1;
    int shown = 0;
    WithDialogs(
        [&](QDialog* d) {
            ++shown;
            EXPECT_EQ(child<TTextLabel>(d, "101")->text(), QStringLiteral("Saving failed"));
            // Terminate twice: refused the first time, allowed the second.
            child(d, "103")->click();
        },
        [&] { raise(); });
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(terminatingEvents, 2);
    EXPECT_EQ(ends, std::vector<uint8_t>{toTerminate});
}

TEST_F(DialogDispatch, OkEndsTheHandlingWithoutTermination) {
    int shown = 0;
    WithDialogs(
        [&](QDialog* d) {
            ++shown;
            child(d, "102")->click();
        },
        [&] { raise(); });
    EXPECT_EQ(shown, 1);
    // Button 102 never asks for termination, so the callback sees no such event, and the dialog
    // does not come back.
    EXPECT_EQ(terminatingEvents, 0);
    EXPECT_TRUE(ends.empty());
}

} // namespace exception_dialogs_test
