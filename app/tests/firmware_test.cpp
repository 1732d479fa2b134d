// Firmware update: the .enc reader, starting and stopping an update, and the record pump's
// steps, on a port that records what was sent.
#include "firmware_fixture.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace firmware_test {

using editors::hx3::THX3_cfg;
using editors::jq8::TJQ8_cfg;

using platform::DialogRequest;

// Reads one record at offset 0 in both byte orders, then checks how a whole file is turned into
// the records that go to the device.
TEST(EncRecords, LengthByteOrderAndRecordsCutShort) {
    struct Case {
        std::vector<uint8_t> file;
        editors::common::LengthOrder order;
        editors::common::Record::Status status;
        uint16_t length;
    };
    // 384 is 0x0180, so the high-first header is 0x01 0x80 and the low-first one 0x80 0x01.
    // Neither byte is zero and they differ, so a swapped order cannot pass.
    std::vector<uint8_t> big(2 + 384, 0x55);
    big[0] = 0x01;
    big[1] = 0x80;
    std::vector<uint8_t> bigLow = big;
    bigLow[0] = 0x80;
    bigLow[1] = 0x01;
    // A truncated record still reports the length it declares, such as 3 with only 2 bytes behind
    // it. A lone byte cannot give a length and reports 0. No bytes at all is the regular end, not
    // a truncation, and a declared length of 0 is a valid record.
    const Case cases[] = {
        {big, editors::common::LengthOrder::HighFirst, editors::common::Record::Ok, 384},
        {bigLow, editors::common::LengthOrder::LowFirst, editors::common::Record::Ok, 384},
        {{0x00, 0x00}, editors::common::LengthOrder::HighFirst, editors::common::Record::Ok, 0},
        {{0xFF, 0xFF},
         editors::common::LengthOrder::HighFirst,
         editors::common::Record::Truncated,
         65535},
        {{0x00, 0x03, 1, 2},
         editors::common::LengthOrder::HighFirst,
         editors::common::Record::Truncated,
         3},
        {{0x03, 0x00, 1, 2},
         editors::common::LengthOrder::LowFirst,
         editors::common::Record::Truncated,
         3},
        {{0x00}, editors::common::LengthOrder::HighFirst, editors::common::Record::Truncated, 0},
        {{}, editors::common::LengthOrder::HighFirst, editors::common::Record::End, 0},
    };
    for (const Case& c : cases) {
        const editors::common::Record r =
            editors::common::ReadRecord(c.file.data(), c.file.size(), 0, c.order);
        EXPECT_EQ(r.status, c.status) << c.file.size();
        EXPECT_EQ(r.length, c.length) << c.file.size();
    }
    // On the wire the length is always high byte first.
    auto wire = editors::common::WireRecords(bigLow, editors::common::LengthOrder::LowFirst);
    // The pointer-like result is tested before it is used, since a file with a cut record gives
    // none, as the last check shows.
    ASSERT_TRUE(wire && wire->size() == 1);
    // Only the header changes, from 0x80 0x01 to 0x01 0x80, and the 384 data bytes stay as they
    // were.
    EXPECT_EQ((*wire)[0], big);
    EXPECT_FALSE(
        editors::common::WireRecords({0x00, 0x03, 1, 2}, editors::common::LengthOrder::HighFirst));
}

using Firmware = FirmwareFixture;

// Follows an update from the menu command to its stop, without any answer from the bootloader, so
// the state seen is the one in which the pump waits.
TEST_F(Firmware, StartLoadsTheFileOpensThePortAndRunsThePumpUntilStopped) {
    THX3_cfg* hx3 = openHx3();
    // The two records take 302 and 22 bytes, 324 in all, which makes the progress bar's maximum
    // 334.
    const auto file = join({record(300, false, 1), record(20, false, 2)});
    // The queued path answers the next open-file dialog, so it has to be queued before the command
    // runs.
    dialogs.queueFile(writeFile("panel.enc", file));
    MainForm->StartUpdate->trigger();

    ASSERT_EQ(dialogs.requests().size(), 1u);
    const DialogRequest& ask = dialogs.requests()[0];
    EXPECT_EQ(ask.kind, DialogRequest::Kind::OpenFile);
    EXPECT_EQ(ask.initialDir, folder.path() + "/FirmwareUpdates");
    EXPECT_EQ(ask.filter, "Firmware files (*.enc)|*.enc");
    EXPECT_TRUE(ask.fileName.isEmpty());

    EXPECT_TRUE(MainForm->Session().Fw.Loaded);
    // Loaded and Updating are separate states: the file is in memory now, but records go out only
    // after "BOOT" has set Updating.
    EXPECT_FALSE(MainForm->Session().Fw.Updating);
    EXPECT_EQ(MainForm->Session().Fw.Data, file);
    EXPECT_EQ(MainForm->Session().Fw.Remaining, int32_t(file.size()));
    EXPECT_FALSE(hx3->GroupBox20->isHidden());
    EXPECT_TRUE(hx3->GroupBox1->isHidden());
    EXPECT_EQ(hx3->ProgressBar1->maximum(), int(file.size()) + 10);
    EXPECT_EQ(hx3->ProgressBar1->value(), 0);
    EXPECT_TRUE(link->Connected());
    // The guarded pointer turns null when the thread object is deleted, which is how the wait
    // below learns that the pump is gone.
    QPointer<BootThread> pump = MainForm->BootThreadRef;
    ASSERT_TRUE(pump);
    EXPECT_TRUE(logged("Firmware file has been loaded\r\nPlease connect and reset your hardware"));
    EXPECT_TRUE(link->sent.empty()); // nothing goes out before the bootloader asks

    // The file's state and the window's panels change within this call. The thread's end and the
    // port's closing are checked only after events have been served.
    hx3->StopFirmwareUpdate();
    EXPECT_FALSE(MainForm->Session().Fw.Loaded);
    EXPECT_TRUE(MainForm->Session().Fw.Data.empty());
    EXPECT_TRUE(hx3->GroupBox20->isHidden());
    EXPECT_FALSE(hx3->GroupBox1->isHidden());
    EXPECT_TRUE(logged("Firmware file is closing"));
    ASSERT_TRUE(waitUntil([&] { return pump.isNull(); }));
    EXPECT_EQ(MainForm->ThreadCount, 0);
    EXPECT_FALSE(link->Connected());
}

// Steps the update by hand, without a pump thread, so that what each single tick sends can be
// compared byte for byte.
TEST_F(Firmware, OneRecordPerAckWithTheLengthHighByteFirstAndProgressInDataBytes) {
    for (bool jq8 : {false, true}) {
        SCOPED_TRACE(jq8 ? "JQ8" : "HX3");
        QWidget* editor = jq8 ? static_cast<QWidget*>(openJq8()) : openHx3();
        // Goes through the table of operations found by class name, so both editors are driven by
        // the same code.
        auto tick = [&] {
            const editors::DeviceEditorOps* ops =
                editors::FindDeviceEditor(editors::DeviceClassName(editor));
            ops->FirmwareTick(editor);
        };
        QProgressBar* progress = editor->findChild<QProgressBar*>("ProgressBar1");
        // The JQ8 pass stores the lengths low byte first, yet the bytes expected on the wire are
        // the same in both passes.
        const auto first = record(384, jq8, 3), third = record(100, jq8, 9);
        MainForm->Session().Fw.Data = join({first, record(0, jq8, 0), third});
        // The records take 386, 2 and 102 bytes, 490 in all, so the range ends at 500.
        progress->setRange(0, int(MainForm->Session().Fw.Data.size()) + 10);
        MainForm->Session().Fw.Loaded = 1;
        link->connected = true;             // as the update's start leaves it
        MainForm->Session().Fw.MaySend = 1; // an "ACK" before "BOOT"
        link->sent.clear();
        // Permission to send is not enough while Updating is still 0.
        tick();
        EXPECT_TRUE(link->sent.empty());
        MainForm->Session().Fw.Updating = 1; // as "BOOT" leaves it
        MainForm->Session().Fw.Cursor = 0;
        MainForm->Session().Fw.Sent = 0;

        // MaySend is not set again here, so the one given before "BOOT" has to serve for the first
        // record.
        tick();
        std::vector<uint8_t> want{0x01, 0x80};
        // Skips the file's own two length bytes, because the header in wire order is already in
        // want.
        want.insert(want.end(), first.begin() + 2, first.end());
        EXPECT_EQ(link->sent, want);
        // Counts data only: 386 bytes went out, but the two length bytes are left out.
        EXPECT_EQ(MainForm->Session().Fw.Sent, 384);
        EXPECT_EQ(progress->value(), 384);
        // Sending a record uses up the permission, so this tick must add nothing.
        tick(); // no "ACK" yet
        EXPECT_EQ(link->sent.size(), want.size());

        MainForm->Session().Fw.MaySend = 1;
        tick(); // an empty record is its length alone
        want.insert(want.end(), {0x00, 0x00});
        EXPECT_EQ(link->sent, want);
        // The empty record moves the update on by one step but adds nothing to the progress.
        EXPECT_EQ(MainForm->Session().Fw.Sent, 384);

        MainForm->Session().Fw.MaySend = 1;
        tick();
        want.insert(want.end(), {0x00, 100});
        want.insert(want.end(), third.begin() + 2, third.end());
        EXPECT_EQ(link->sent, want);
        // 384 + 0 + 100 = 484, which stays short of the maximum because lengths and the extra 10
        // are not counted.
        EXPECT_EQ(progress->value(), 484);
        EXPECT_TRUE(MainForm->Session().Fw.Loaded); // waits for the last record's "ACK"

        // Three records need a fourth permission: only with it does a tick look past the last
        // record and find the end.
        MainForm->Session().Fw.MaySend = 1;
        tick(); // the file's end ends the update, sending nothing more
        EXPECT_EQ(link->sent, want);
        EXPECT_FALSE(MainForm->Session().Fw.Loaded);
        EXPECT_FALSE(MainForm->Session().Fw.Updating);
        // The box is posted rather than shown inside the tick, so it appears only once posted
        // events are delivered.
        QCoreApplication::sendPostedEvents(); // the box shown after the exchange
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].text, editors::common::kUpdateComplete);
        // Only openHx3 clears the recorder by itself, so the JQ8 pass would otherwise count this
        // box again.
        dialogs.clear();
    }
}

// How an update ends is told as it is: complete only when the device took the last record.
TEST_F(Firmware, AnUpdateThatTookEveryRecordSaysSoAndOneThatDidNotDoesNot) {
    // The same "RESET" means two things: after the last record the update is complete, while after
    // the first of two it ends with no box at all.
    const struct Case {
        const char* name;
        bool jq8;
        size_t recordsSent; // of two
        const char* reply;  // after them
        const char* said;   // the box, none when empty
    } cases[] = {
        {"HX3, the last record acknowledged", false, 2, "ACK", "complete"},
        {"JQ8, the module restarts after the last record", true, 2, "RESET", "complete"},
        {"JQ8, the module restarts after the first record", true, 1, "RESET", ""},
        {"HX3, the last record damaged", false, 2, "CRCERROR", "Update failure"},
        {"JQ8, the last record damaged", true, 2, "CRCERROR", "Update failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* editor = c.jq8 ? static_cast<QWidget*>(openJq8()) : openHx3();
        const editors::DeviceEditorOps* ops =
            editors::FindDeviceEditor(editors::DeviceClassName(editor));
        devlink::FirmwareState& fw = MainForm->Session().Fw;
        // Two records of 32 and 42 bytes, so one tick leaves the file half sent and two ticks send
        // all of it.
        fw.Data = join({record(30, c.jq8, 1), record(40, c.jq8, 2)});
        fw.Remaining = int32_t(fw.Data.size());
        fw.Loaded = 1;
        fw.Updating = 1; // as "BOOT" leaves it
        fw.Cursor = 0;
        link->connected = true;
        // One permission and one tick send one record. After both, the update still waits for the
        // reply to the last of them.
        for (size_t i = 0; i < c.recordsSent; ++i) {
            fw.MaySend = 1;
            ops->FirmwareTick(editor);
        }
        QCoreApplication::sendPostedEvents(); // nothing of before is counted below
        dialogs.clear();
        // The terminal keeps the text of earlier cases, so the search below starts here and cannot
        // find their completion message.
        const size_t logStart = MainForm->TerminalText().size();
        // The reply reaches the window's reply engine as the pump's drain hands it over.
        for (char ch : "\r\n" + std::string(c.reply) + "\r\n")
            ops->OnDeviceByte(editor, uint8_t(ch));
        // An acknowledged last record only permits the next step, and it is this tick that reaches
        // the file's end.
        ops->FirmwareTick(editor); // the pump's next turn
        QCoreApplication::sendPostedEvents(); // the box shown after the exchange
        EXPECT_FALSE(fw.Loaded);
        const QString complete = editors::common::kUpdateComplete;
        // An empty text starts with its terminating zero, which selects the branch that expects no
        // box.
        if (*c.said) {
            ASSERT_EQ(dialogs.requests().size(), 1u);
            EXPECT_EQ(dialogs.requests()[0].text,
                      QString(c.said) == "complete" ? complete : QString(c.said));
        } else {
            // The streamed text is evaluated only when the check fails, so indexing the first
            // entry does no harm while the list is empty.
            EXPECT_TRUE(dialogs.requests().empty()) << dialogs.texts()[0].toStdString();
        }
        EXPECT_EQ(MainForm->TerminalText().find(complete.toStdString(), logStart) !=
                      std::string::npos,
                  QString(c.said) == "complete");
        // The next case has to start with a closed port and a new window, so the old one is closed
        // and its deferred deletion carried out here.
        link->connected = false;
        MainForm->ClientArea->currentSubWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The boxes are texts of each window's language file: a translated window says them in its
// language: the update complete, and the update stopped by its port gone or closed.
TEST_F(Firmware, HowAnUpdateEndsIsSaidInTheWindowsLanguage) {
    // Each end is paired with the text object that words it. The %1 in a text is replaced by the
    // port's name, which here is the one stored before the start.
    const struct Case {
        const char* key;
        const char* translated;
        // When false, neither Updating nor MaySend is set, so the port is lost before any record
        // has gone out.
        bool booted;               // the bootloader has answered, records go out
        std::function<void()> end; // after the first turn
        const char* said;
    } cases[] = {
        {"UpdateCompleteText", "XX: Die Aktualisierung ist vollständig.", true,
         [] { MainForm->Session().Fw.MaySend = 1; }, "XX: Die Aktualisierung ist vollständig."},
        {"PortGoneText", "XX: Anschluss %1 ist weg, Aktualisierung beendet.", true,
         [this] { link->hangUp(); }, "XX: Anschluss /dev/ttyFAKE ist weg, Aktualisierung beendet."},
        // While the update waits for the device's greeting.
        {"PortGoneText", "XX: Anschluss %1 ist weg, Aktualisierung beendet.", false,
         [this] { link->hangUp(); }, "XX: Anschluss /dev/ttyFAKE ist weg, Aktualisierung beendet."},
        {"PortClosedText", "XX: Anschluss %1 wurde geschlossen.", true,
         [] { MainForm->Disconnect->trigger(); }, "XX: Anschluss /dev/ttyFAKE wurde geschlossen."},
    };
    for (const Case& c : cases) {
        for (bool jq8 : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + (c.booted ? "" : " awaiting the greeting") +
                         (jq8 ? " JQ8" : " HX3"));
            // All passes share one link, and bytes left from the pass before would spoil the check
            // that nothing was sent.
            link->sent.clear();
            QWidget* editor = jq8 ? static_cast<QWidget*>(openJq8()) : openHx3();
            // The text is an object inside the window, found by its name. Changing its property
            // after the window has opened must be enough to change the box.
            QObject* text = editor->findChild<QObject*>(c.key);
            ASSERT_NE(text, nullptr);
            text->setProperty("text", QString::fromUtf8(c.translated));
            // Opened through the session, so that a hang-up or the Disconnect command has an open
            // port to end.
            MainForm->Session().PortOn();
            devlink::FirmwareState& fw = MainForm->Session().Fw;
            // A single record of 12 bytes, which the first tick sends whole when booted. One more
            // permission then reaches the end of the file.
            fw.Data = record(10, jq8, 1);
            fw.Remaining = int32_t(fw.Data.size());
            fw.Loaded = 1;
            fw.Updating = fw.MaySend = c.booted;
            fw.Cursor = 0;
            const editors::DeviceEditorOps* ops =
                editors::FindDeviceEditor(editors::DeviceClassName(editor));
            ops->FirmwareTick(editor);
            EXPECT_EQ(link->sent.empty(), !c.booted);
            c.end();
            ops->FirmwareTick(editor);
            EXPECT_FALSE(fw.Loaded);
            QCoreApplication::sendPostedEvents(); // the box shown after the exchange
            ASSERT_EQ(dialogs.requests().size(), 1u);
            EXPECT_EQ(dialogs.requests()[0].text, QString::fromUtf8(c.said));
            dialogs.clear();
            // An update that completes need not have closed the port, so it is closed here before
            // the next pass opens it again.
            MainForm->Session().PortOff();
            MainForm->ClientArea->currentSubWindow()->close();
        }
    }
}

TEST_F(Firmware, ARecordRunningPastTheEndFailsBeforeAnyOfItIsSent) {
    // The tails fail in three ways: 10 bytes declared with 3 present, half a length, and 3 bytes
    // declared with none present.
    const std::vector<uint8_t> cutShort[] = {{0x00, 0x0A, 1, 2, 3}, {0x00}, {0x00, 0x03}};
    for (const auto& tail : cutShort) {
        THX3_cfg* hx3 = openHx3();
        const auto good = record(5, false, 1);
        // Put straight into the session's state, because a file chosen in the dialog is checked
        // first and one with such a tail would be refused.
        MainForm->Session().Fw.Data = join({good, tail});
        MainForm->Session().Fw.Loaded = 1;
        link->connected = true;
        MainForm->Session().Fw.Updating = 1;
        MainForm->Session().Fw.MaySend = 1;
        link->sent.clear();
        // Sends the whole record, 7 bytes with its length. The second tick then meets the damaged
        // tail.
        hx3->FirmwareTick();
        MainForm->Session().Fw.MaySend = 1;
        hx3->FirmwareTick();
        EXPECT_EQ(link->sent, good); // the whole record before, nothing of the cut one
        EXPECT_FALSE(MainForm->Session().Fw.Loaded);
        ASSERT_TRUE(waitUntil([&] { return !dialogs.requests().empty(); })); // once the step ends
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].kind, DialogRequest::Kind::MessageDlg);
        // A failure in mid-update is an error message, unlike the "File Error" box for a file that
        // could not be taken.
        EXPECT_EQ(dialogs.requests()[0].dlgType, platform::MsgDlgType::Error);
        EXPECT_EQ(dialogs.requests()[0].text, "Update failure");
        EXPECT_TRUE(logged("Update failure"));
        dialogs.clear();
    }
}

// The link throws on every send, and the tick has to turn that into a finished update instead of
// letting the exception out.
TEST_F(Firmware, APortThatFailsMidUpdateEndsItWithoutResending) {
    TJQ8_cfg* jq8 = openJq8();
    MainForm->Session().Fw.Data = join({record(40, true, 1), record(40, true, 2)});
    MainForm->Session().Fw.Loaded = 1;
    MainForm->Session().Fw.Updating = 1;
    MainForm->Session().Fw.MaySend = 1;
    link->connected = true;
    link->failSend = true;
    jq8->FirmwareTick();
    EXPECT_FALSE(MainForm->Session().Fw.Loaded);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.requests().empty(); })); // once the step ends
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "Update failure");
    // The port works again and permission is given, so only the cleared Loaded state keeps the
    // next tick from sending.
    link->failSend = false;
    MainForm->Session().Fw.MaySend = 1;
    jq8->FirmwareTick();
    // Holds for both ticks: the failing link stored nothing and the later tick sent nothing.
    EXPECT_TRUE(link->sent.empty());
}

TEST_F(Firmware, AFileThatCannotBeReadShowsFileErrorInEveryWindow) {
    for (bool jq8 : {false, true}) {
        SCOPED_TRACE(jq8 ? "JQ8" : "HX3");
        // Both branches are cast to void because the helpers return different types, which a
        // conditional expression cannot join.
        jq8 ? static_cast<void>(openJq8()) : static_cast<void>(openHx3());
        dialogs.queueFile(folder.filePath("FirmwareUpdates/missing.enc"));
        MainForm->Update1Click();
        // The first request is the open-file dialog and the second is the error box.
        ASSERT_EQ(dialogs.requests().size(), 2u);
        const DialogRequest& box = dialogs.requests()[1];
        EXPECT_EQ(box.kind, DialogRequest::Kind::MessageBox);
        EXPECT_EQ(box.text,
                  "Can't perform one of the following file operations: Open, Seek, Read, Close.");
        EXPECT_EQ(box.caption, "File Error");
        EXPECT_EQ(box.flags, unsigned(platform::MB_OKCANCEL));
        EXPECT_FALSE(MainForm->Session().Fw.Loaded);
        EXPECT_FALSE(link->Connected());
        // The file is read before a port or a pump is involved, so a failure leaves neither
        // behind.
        EXPECT_FALSE(MainForm->BootThreadRef);
        dialogs.clear();
    }
}

// All records are checked when the file is loaded, so damage behind many good records stops the
// update before the first one is sent.
TEST_F(Firmware, ADamagedFileIsRefusedWholeBeforeAnythingIsSent) {
    // A real file cut after 20 whole records (HX2/HX3 lengths, high byte first), an empty file,
    // and a JQ8 file whose only record runs past its end.
    QFile::copy(
        (QString(KX_SOURCE_DIR) + "/app/tests/fixtures/enc-truncated-after-20-records.enc"),
        folder.filePath("FirmwareUpdates/cut.enc"));
    writeFile("empty.enc", {});
    // Read low byte first, 0x10 0x00 declares 16 data bytes, but only 3 follow.
    writeFile("cut-jq8.enc", {0x10, 0x00, 1, 2, 3});
    // The first entry is written as a pair so that the list's type can be deduced, and the others
    // convert to it.
    for (auto [jq8, name] :
         {std::pair{false, "cut.enc"}, {false, "empty.enc"}, {true, "cut-jq8.enc"}}) {
        SCOPED_TRACE(name);
        jq8 ? static_cast<void>(openJq8()) : static_cast<void>(openHx3());
        link->sent.clear();
        dialogs.queueFile(folder.filePath(QString("FirmwareUpdates/") + name));
        MainForm->Update1Click();
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].caption, "File Error");
        EXPECT_FALSE(MainForm->Session().Fw.Loaded);
        EXPECT_TRUE(MainForm->Session().Fw.Data.empty());
        EXPECT_FALSE(link->Connected());
        EXPECT_FALSE(MainForm->BootThreadRef);
        EXPECT_TRUE(link->sent.empty());
        dialogs.clear();
    }
    // An empty record at the end is whole, as its two length bytes are all it needs. A file with
    // no records at all is refused.
    const std::vector<uint8_t> whole = join({record(3, false, 1), record(0, false, 0)});
    EXPECT_TRUE(editors::common::RecordsAreWhole(whole, editors::common::LengthOrder::HighFirst));
    EXPECT_FALSE(editors::common::RecordsAreWhole({}, editors::common::LengthOrder::HighFirst));
}

TEST_F(Firmware, CancellingTheDialogLeavesAnEarlierUpdateStopped) {
    THX3_cfg* hx3 = openHx3();
    dialogs.queueFile(writeFile("a.enc", record(4, false, 1)));
    hx3->StartFirmwareUpdate();
    ASSERT_TRUE(MainForm->Session().Fw.Loaded);
    // Nothing is queued, so the dialog counts as cancelled. The running update is stopped all the
    // same, and cancelling does not bring it back.
    hx3->StartFirmwareUpdate(); // cancelled
    EXPECT_FALSE(MainForm->Session().Fw.Loaded);
    // The first pump has to be gone before the next part, so that the pump seen there can only be
    // a newer one.
    ASSERT_TRUE(waitUntil([] { return !MainForm->BootThreadRef; }));
    EXPECT_FALSE(link->Connected());

    // A new update right after a stopped one keeps its port: the ending pump does not close it.
    dialogs.queueFile(writeFile("b.enc", record(4, false, 1)));
    hx3->StartFirmwareUpdate();
    // No event is served between this stop and the next start, so the stopped pump's completion is
    // still due when the new update begins.
    hx3->StopFirmwareUpdate();
    dialogs.queueFile(writeFile("b.enc", record(4, false, 1)));
    hx3->StartFirmwareUpdate();
    EXPECT_TRUE(link->Connected());
    QPointer<BootThread> pump = MainForm->BootThreadRef;
    ASSERT_TRUE(pump);
    EXPECT_FALSE(pump->Terminated());
    // Gives any handler left over from the stopped pump its chance to run. The port must still be
    // open afterwards.
    QCoreApplication::processEvents();
    EXPECT_TRUE(link->Connected());
    hx3->StopFirmwareUpdate();
    ASSERT_TRUE(waitUntil([&] { return pump.isNull(); }));
}

// A second update waits for the first's pump to end, serving events meanwhile: the window closed
// then (by its close button) is freed, and the update asks for no file and touches nothing of it.
TEST_F(Firmware, AWindowClosedWhileAnEndingPumpIsAwaitedStartsNothing) {
    for (bool jq8 : {false, true}) {
        SCOPED_TRACE(jq8 ? "JQ8" : "HX3");
        // Guarded, because the window is deleted during the test and a plain pointer would dangle
        // at the check.
        QPointer<QWidget> editor = jq8 ? static_cast<QWidget*>(openJq8()) : openHx3();
        dialogs.queueFile(writeFile("a.enc", record(4, jq8, 1)));
        MainForm->Update1Click();
        ASSERT_TRUE(MainForm->BootThreadRef);
        MainForm->StopFirmwarePump(); // ending: its completion handler is still to run
        dialogs.clear();
        // A zero timer fires only when events are served, which first happens inside the second
        // update's wait for the ending pump, so the window closes in the middle of that call.
        QTimer::singleShot(0, MainForm, [] { MainForm->ClientArea->currentSubWindow()->close(); });
        MainForm->Update1Click(); // no file queued: a dialog shown would be cancelled
        // Checked without serving events first, so the window must have been freed before
        // Update1Click returned.
        EXPECT_TRUE(editor.isNull());
        EXPECT_TRUE(dialogs.requests().empty());
        EXPECT_FALSE(MainForm->Session().Fw.Loaded);
        ASSERT_TRUE(waitUntil([] { return !MainForm->BootThreadRef; }));
        EXPECT_FALSE(link->Connected());
    }
}

// The panel clock and an update open the port this window shows, whatever another running
// Kanterix stored after it started.
TEST_F(Firmware, TheClockAndAnUpdateOpenThePortThisWindowShows) {
    // Written after the forms were created with /dev/ttyFAKE, so code that reads the setting again
    // would open the wrong port.
    platform::WriteSetting("COM", "/dev/ttyOTHER");
    devlink::DeviceSession::SetWaitStep([] {}); // real-clock waits stay short
    // The wait step is static and shared by all sessions. The destructor puts it back even when a
    // failed ASSERT leaves the function early.
    struct Restore {
        ~Restore() { devlink::DeviceSession::SetWaitStep({}); }
    } restore;
    // Every way of opening the port is run from a closed one, and both the link's name and the
    // status bar must show the window's own port.
    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {
        {"Read Panel Timer", [this] { openHx3()->Button2->click(); }},
        {"Set Panel Timer", [this] { openHx3()->Button1->click(); }},
        {"HX3 update",
         [this] {
             openHx3();
             dialogs.queueFile(writeFile("a.enc", record(4, false, 1)));
             MainForm->Update1Click();
         }},
        {"JQ8 update",
         [this] {
             openJq8();
             dialogs.queueFile(writeFile("b.enc", record(4, true, 1)));
             MainForm->Update1Click();
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        r.run();
        EXPECT_TRUE(link->connected);
        EXPECT_EQ(link->name, "/dev/ttyFAKE");
        EXPECT_EQ(MainForm->StatusText(1), "/dev/ttyFAKE");
        MainForm->ClientArea->currentSubWindow()->close(); // ends an update
        // The clock roads start no pump, so for them the wait ends at once.
        ASSERT_TRUE(waitUntil([] { return !MainForm->BootThreadRef; }));
        // Without this the next road could pass on a port that the one before had left open.
        MainForm->Session().PortOff();
        dialogs.clear();
    }
}

// Nothing stops the update explicitly here: closing the window has to do it, even while the device
// still owes a reply.
TEST_F(Firmware, ClosingTheWindowMidUpdateStopsThePumpAndClosesThePort) {
    for (bool jq8 : {false, true}) {
        SCOPED_TRACE(jq8 ? "JQ8" : "HX3");
        QWidget* editor = jq8 ? static_cast<QWidget*>(openJq8()) : openHx3();
        dialogs.queueFile(writeFile("a.enc", record(4, jq8, 1)));
        MainForm->Update1Click();
        ASSERT_TRUE(MainForm->Session().Fw.Loaded);
        MainForm->Session().Fw.Updating = 1; // waiting for an "ACK"
        QPointer<BootThread> pump = MainForm->BootThreadRef;
        ASSERT_TRUE(pump);
        MainForm->ClientArea->currentSubWindow()->close();
        // The state is cleared during the close itself, before the pump thread has ended.
        EXPECT_FALSE(MainForm->Session().Fw.Loaded);
        ASSERT_TRUE(waitUntil([&] { return pump.isNull(); }));
        EXPECT_FALSE(link->Connected());
        // The thread count must be back at zero as well, not just the thread object gone.
        EXPECT_EQ(MainForm->ThreadCount, 0);
        EXPECT_TRUE(MainForm->JQ81->isEnabled() && !MainForm->JQ81->isChecked());
        Q_UNUSED(editor);
    }
}

// This window has a single page, so the end of an update must not hide it as it hides the HX3
// window's update panel.
TEST_F(Firmware, Jq8WindowKeepsItsPageWhenAnUpdateEnds) {
    TJQ8_cfg* jq8 = openJq8();
    EXPECT_EQ(editors::DeviceClassName(jq8), "TJQ8_cfg");
    EXPECT_EQ(jq8->windowTitle(), "JQ8 configuration");
    EXPECT_EQ(jq8->TPageControl1->count(), 1);
    EXPECT_EQ(jq8->TPageControl1->tabText(0), "Firmware");
    EXPECT_TRUE(jq8->FirmwareTabVisible());
    EXPECT_EQ(jq8->Label47->text(), "Press Reset Button before and after Firmware Update");
    EXPECT_EQ(jq8->Label47->font().pixelSize(), 23);
    EXPECT_EQ(jq8->Label1->text(), "Updating progress");
    EXPECT_EQ(jq8->Button1->toolTip(), "Click To Start FW Update");
    EXPECT_FALSE(jq8->CancelUpdateButton->isEnabled()); // nothing to cancel yet
    EXPECT_TRUE(MainForm->JQ81->isChecked());

    // Replies reach the window: a version text, and a greeting with no file loaded (logged only).
    link->connected = true;
    // The bytes are put into the session's receive ring by hand and then dispatched, so the
    // replies take the window's normal path without a pump.
    for (char c : std::string("\r\nVerID:JQ8v3.1\r\nJQ8_boot_v1\r\n"))
        MainForm->Session().RxRingPut(uint8_t(c));
    MainForm->DispatchReceivedBytes();
    // Only the text after "VerID:" reaches the status bar.
    EXPECT_EQ(MainForm->StatusText(3), "JQ8v3.1");
    EXPECT_TRUE(logged("Hardware is connected"));
    // The greeting arrives with no file loaded, so it is logged but must not be answered.
    EXPECT_TRUE(link->sent.empty());
    link->connected = false;

    dialogs.queueFile(writeFile("jq8.enc", record(10, true, 1)));
    jq8->Button1->click(); // the main window's Update command
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].initialDir, folder.path() + "/FirmwareUpdates");
    EXPECT_TRUE(MainForm->Session().Fw.Loaded);
    EXPECT_TRUE(jq8->FirmwareTabVisible());
    // The file is 12 bytes, 10 of data and 2 of length, and the range adds 10.
    EXPECT_EQ(jq8->ProgressBar1->maximum(), 12 + 10);
    EXPECT_TRUE(jq8->CancelUpdateButton->isEnabled());
    // A mark that lets the last checks tell whether cancelling resets the bar.
    jq8->ProgressBar1->setValue(5);

    // Cancelled, the window keeps its only page: a Start that works, a Cancel with nothing to
    // cancel, and how far the update got.
    jq8->CancelUpdateButton->click();
    EXPECT_FALSE(MainForm->Session().Fw.Loaded);
    EXPECT_TRUE(jq8->FirmwareTabVisible());
    // isVisibleTo asks whether the widget would show if the window did, so the answer does not
    // depend on the main window being on screen.
    EXPECT_TRUE(jq8->Panel1->isVisibleTo(jq8));
    EXPECT_TRUE(jq8->Button1->isVisibleTo(jq8) && jq8->Button1->isEnabled());
    EXPECT_TRUE(jq8->CancelUpdateButton->isVisibleTo(jq8));
    EXPECT_FALSE(jq8->CancelUpdateButton->isEnabled());
    EXPECT_EQ(jq8->ProgressBar1->value(), 5);
    // The cancelled pump ends only while events are served, and it should be gone before the
    // fixture destroys the forms.
    ASSERT_TRUE(waitUntil([] { return !MainForm->BootThreadRef; }));
}

} // namespace firmware_test
