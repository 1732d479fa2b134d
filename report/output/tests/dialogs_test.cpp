/*
 * Runs the print, printer setup and search dialogs and the progress window with no user and no
 * real printer. A fake device takes the place of the system's printers, and answers to the
 * printing dialogs are queued in a recorder before Execute is called, which then returns as if
 * somebody had chosen them. The recorder also keeps the requests, so a test can check what was
 * asked for. The progress and search windows are real widgets, driven by setters and button
 * clicks.
 */
#include "report/output/print_dialogs.h"
#include "report/output/progress_form.h"
#include "report/output/search_dialog.h"

#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer.h"
#include "platform/testing/test_support.h"
#include "report/core/printer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace dialogs_test {

using namespace report;

namespace {

// The device list is global, so this must be declared before the TPrinter that uses it: it is then
// destroyed later, and the fake list is withdrawn only when the printer is gone.
struct FakePrinters {
    std::shared_ptr<classlib::TFakePrinter> device =
        std::make_shared<classlib::TFakePrinter>(QStringLiteral("Fake printer"));
    FakePrinters() { classlib::SetPrinterDevices(classlib::TPrinterList{{device}, 0, {}}); }
    ~FakePrinters() { classlib::SetPrinterDevices(std::nullopt); }
};

// Hands out queued events at once, as no event loop runs in these tests. Progress has to be
// delivered this way before the window's text and gauge are read.
void deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(ProgressForm, ShowsOnlyStepsOfFiveWithTwoBlanksBeforeCompleted) {
    TBkPrinter printer(nullptr);
    TBkProgressForm form(&printer);
    printer.SetProgressWindow(form.Window());
    EXPECT_EQ(form.windowTitle(), "Printing progress");
    EXPECT_EQ(form.CancelButton->text(), "Cancel");

    // 12 is no multiple of five, so text and gauge stay as they were; 15 is the next step shown.
    printer.SetProgress(12);
    deliver();
    EXPECT_EQ(form.Info->text(), "");
    EXPECT_EQ(form.Gauge->value(), 0);

    printer.SetProgress(15);
    deliver();
    EXPECT_EQ(form.Info->text(), "15%  Completed");
    EXPECT_EQ(form.Gauge->value(), 15);

    form.CancelButton->click();
    EXPECT_TRUE(printer.Cancelled());
}

TEST(PrintDialog, ReadsBackTheChoiceAndKeepsThePrintersCopiesForOne) {
    FakePrinters printers;
    testing_support::DialogRecorder dialogs;
    classlib::TPrinter printer;
    printer.SetCopies(4);

    TBkPrintDialog dialog(&printer);
    dialog.MinPage = 1;
    dialog.MaxPage = 9;
    dialog.FromPage = 1;
    dialog.ToPage = 9;
    dialog.PageNumbersEnabled = true;
    dialog.Copies = 4;
    int shown = 0, closed = 0;
    dialog.OnShow = [&](TBkCommonDialog*) { ++shown; };
    dialog.OnClose = [&](TBkCommonDialog*) { ++closed; };

    // Pages 2 to 5, one copy (the printer's own count stays), two-sided, landscape, Letter.
    platform::PrintDialogData choice;
    choice.printerIndex = 0;
    choice.copies = 1;
    choice.printRange = 2;
    choice.fromPage = 2;
    choice.toPage = 5;
    choice.orientation = 2;
    choice.paper = 1; // Letter
    choice.duplex = 2;
    choice.canDuplex = true;
    platform::DialogAnswer answer;
    answer.print = {choice};
    dialogs.queue(answer);
    ASSERT_TRUE(dialog.Execute());
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogRequest::Kind::Print);
    EXPECT_TRUE(dialogs.requests()[0].print.pageNumsEnabled);
    EXPECT_EQ(dialogs.requests()[0].print.maxPage, 9);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dialog.PrintRange, TBkPrintRange::PageNums);
    EXPECT_EQ(dialog.FromPage, 2);
    EXPECT_EQ(dialog.ToPage, 5);
    // Compared with the printer's count, set to 4 above, and not with the 1 chosen in the dialog.
    EXPECT_EQ(dialog.Copies, printer.Copies());
    EXPECT_EQ(dialog.Orientation, TPrinterOrientation::poLandscape);
    EXPECT_EQ(dialog.PaperSize, 1);
    EXPECT_EQ(dialog.DuplexCode, 2);
    EXPECT_TRUE(dialog.Duplex);
    EXPECT_EQ(dialog.Device, "Fake printer");

    // Three copies go to the printer too.
    choice.copies = 3;
    // Duplex code 1 reads back as one-sided, 2 as two-sided. The answer holds a copy of choice, so
    // the changed fields reach the dialog only through the new assignment.
    choice.duplex = 1;
    answer.print = {choice};
    dialogs.queue(answer);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Copies, 3);
    EXPECT_EQ(printer.Copies(), 3);
    EXPECT_FALSE(dialog.Duplex);

    dialogs.queueResult(platform::IDCANCEL);
    EXPECT_FALSE(dialog.Execute());
    // OnClose fires for a cancelled dialog as well: once for each of the three Execute calls.
    EXPECT_EQ(closed, 3);
}

TEST(PrintDialog, SetupDialogGoesThroughTheHook) {
    FakePrinters printers;
    testing_support::DialogRecorder dialogs;
    TBkPrinterSetupDialog setup;
    dialogs.queueResult(platform::IDCANCEL);
    EXPECT_FALSE(setup.Execute());
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogRequest::Kind::PrinterSetup);
}

TEST(SearchDialog, OnlyTheButtonsEndItAndTheyTellWhetherItWasCancelled) {
    TSearchDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Search for Text");
    EXPECT_EQ(dialog.Label1->text(), "Search Text");
    EXPECT_EQ(dialog.CheckBox1->text(), "Match case");
    EXPECT_EQ(dialog.SpeedButton2->text(), "Search");
    EXPECT_EQ(dialog.SpeedButton1->text(), "Cancel");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    dialog.show();
    // A refused close makes close() return false, and reject(), which is what Escape calls in a Qt
    // dialog, has to leave the window open as well.
    EXPECT_FALSE(dialog.close());
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());

    dialog.Edit1->setText(QStringLiteral("Total"));
    dialog.CheckBox1->setChecked(true);
    dialog.SpeedButton2->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_EQ(dialog.GetText(), "Total");
    EXPECT_TRUE(dialog.GetCase());

    // Shown again after a search to see that the cancel button turns the flag that the first round
    // left false.
    dialog.show();
    dialog.SpeedButton1->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.Cancelled());
}

} // namespace dialogs_test
