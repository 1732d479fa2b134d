/*
 * Checks the dialog functions without showing a window, and the program folder. A DialogRecorder
 * stands in for the user while it lives: answers queued beforehand are handed to the dialogs, and
 * each call leaves a request that the test reads afterwards by its place in the order of calls. A
 * dialog with no answer queued gets a default.
 */
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/testing/test_support.h"

#include <gtest/gtest.h>

namespace dialogs_test {

using namespace platform;

TEST(Dialogs, HookAnswersAndRecords) {
    testing_support::DialogRecorder rec;
    rec.queueResult(IDNO);
    rec.queueFile("/tmp/x.tcfg");
    EXPECT_EQ(MessageBox("Save?", "Kanterix", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(OpenFileDialog("Open", "/tmp", "Config (*.tcfg)|*.tcfg"), QString("/tmp/x.tcfg"));
    EXPECT_EQ(SaveFileDialog("Save", "/tmp", "Config (*.tcfg)|*.tcfg"),
              std::nullopt); // default: cancelled
    // Nothing is queued by now, so the default mrOk comes back although only mbAbort was offered.
    EXPECT_EQ(MessageDlg("Update failure", MsgDlgType::Error, mbAbort), mrOk);
    // The cancelled save dialog counts too, which puts the MessageDlg at index 3. The assertion
    // ends the test before a missing entry could be indexed.
    ASSERT_EQ(rec.requests().size(), 4u);
    EXPECT_EQ(rec.requests()[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(rec.requests()[1].filter, "Config (*.tcfg)|*.tcfg");
    EXPECT_EQ(rec.requests()[3].dlgType, MsgDlgType::Error);
    EXPECT_EQ(rec.texts()[3], "Update failure");
}

TEST(Dialogs, FolderChooserStartsInTheGivenFolderUnderItsRoot) {
    testing_support::DialogRecorder rec;
    rec.queueFile("/home");
    EXPECT_EQ(SelectFolderDialog("Select folder", "\\", "/tmp"), QString("/home"));
    EXPECT_EQ(SelectFolderDialog("Select folder", "\\", ""), std::nullopt);
    ASSERT_EQ(rec.requests().size(), 2u);
    EXPECT_EQ(rec.requests()[0].kind, DialogRequest::Kind::SelectFolder);
    EXPECT_EQ(rec.requests()[0].caption, "Select folder");
    EXPECT_EQ(rec.requests()[0].root, "/"); // the backslash root is the file-system root
    EXPECT_EQ(rec.requests()[0].initialDir, "/tmp");
    EXPECT_EQ(rec.requests()[1].initialDir, "/"); // no start folder: the root
}

TEST(Dialogs, ColourChooserStartsAtTheColourAndGivesTheChoice) {
    testing_support::DialogRecorder rec;
    DialogAnswer chosen;
    chosen.color = 0x00123456u;
    rec.queue(chosen);
    EXPECT_EQ(ColorDialog("Colour", 0x01FF0000u), std::optional<uint32_t>(0x00123456u));
    EXPECT_EQ(ColorDialog("Colour", 0), std::nullopt); // no colour chosen: cancelled
    ASSERT_EQ(rec.requests().size(), 2u);
    EXPECT_EQ(rec.requests()[0].kind, DialogRequest::Kind::Color);
    // Only the low three bytes reach the request: 0x01FF0000 becomes 0x00FF0000.
    EXPECT_EQ(rec.requests()[0].color, 0x00FF0000u); // the flag byte is not a colour
}

TEST(Dialogs, FilterTranslation) {
    EXPECT_EQ(qtFilter("Firmware files (*.enc)|*.enc"), "Firmware files (*.enc)");
    // Labels and patterns alternate between the bars. A pattern is added in brackets to a label
    // that lacks it, as with "Lang"; the firmware label above already shows its own and stays as
    // it is.
    EXPECT_EQ(qtFilter("Lang|*.lng|All files|*.*"), "Lang (*.lng);;All files (*.*)");
}

TEST(ProgramFolder, ExecutableFolderAndOverride) {
    std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    // Callers can append a file name directly; the override below is given its closing slash too.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.find(".exe"), std::string::npos);
    setProgramFolder("/tmp/kx");
    EXPECT_EQ(programFolder(), "/tmp/kx/");
    // Undoes the override, which would otherwise outlast this test in the same process.
    setProgramFolder("");
    EXPECT_EQ(programFolder(), folder);
}

} // namespace dialogs_test
