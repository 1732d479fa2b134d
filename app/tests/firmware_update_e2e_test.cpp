// Whole firmware updates from the HX2 and HX3 editors and the JQ8 window, through the
// port object of the link module, against a simulated bootloader on a pty.
#include "firmware_fixture.h"

#include "tests/sim/simulated_bootloader.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

namespace firmware_update_e2e_test {

using Fault = sim::SimulatedBootloader::Fault;
using platform::DialogRequest;

namespace {
struct ModelCase {
    const char* name;
    sim::BootModel model;
    bool jq8;
    const char* connected; // the greeting's log line
};
const ModelCase kModels[] = {{"HX2", sim::BootModel::HX2, false, "Hardware HX1 is connected"},
                             {"HX3", sim::BootModel::HX3, false, "Hardware is connected"},
                             {"JQ8", sim::BootModel::JQ8, true, "Hardware is connected"}};
} // namespace

class FirmwareEndToEnd : public FirmwareFixture {
protected:
    bool realPort() const override { return true; }

    QWidget* open(const ModelCase& m) {
        switch (m.model) {
        case sim::BootModel::HX2:
            return openHx2();
        case sim::BootModel::HX3:
            return openHx3();
        case sim::BootModel::JQ8:
            break;
        }
        return openJq8();
    }

    // The Update command with the file picked, then the reset button.
    void start(sim::SimulatedBootloader& boot, const QString& path) {
        dialogs.queueFile(path);
        MainForm->Update1Click();
        ASSERT_TRUE(MainForm->Session().Fw.Loaded);
        ASSERT_TRUE(MainForm->Port().Connected());
        boot.reset();
    }

    // Waits for the update to end and its pump to close the port.
    bool ended() {
        return waitUntil([] {
            return !MainForm->Session().Fw.Loaded && !MainForm->BootThreadRef &&
                   !MainForm->Port().Connected();
        });
    }

    static std::vector<uint8_t> expectedBytes(sim::BootModel model,
                                              const std::vector<uint8_t>& file) {
        std::vector<uint8_t> out{'A'};
        for (const auto& r : sim::SimulatedBootloader::wireRecords(model, file))
            out.insert(out.end(), r.begin(), r.end());
        return out;
    }
};

TEST_F(FirmwareEndToEnd, EveryRecordArrivesByteExact) {
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        QWidget* editor = open(m);
        const auto file = join({record(384, m.jq8, 1), record(0, m.jq8, 0), record(1000, m.jq8, 2),
                                record(5, m.jq8, 3)});
        sim::SimulatedBootloader boot(m.model, file);
        MainForm->Session().ChoosePort(QString::fromStdString(boot.devicePath()));
        start(boot, writeFile("fw.enc", file));

        ASSERT_TRUE(ended());
        EXPECT_TRUE(boot.complete()) << boot.error();
        EXPECT_EQ(boot.received(), expectedBytes(m.model, file));
        EXPECT_EQ(MainForm->Session().Fw.Sent, 384 + 1000 + 5);
        EXPECT_EQ(editor->findChild<QProgressBar*>("ProgressBar1")->value(), 384 + 1000 + 5);
        // After the file dialog, the box that says the update is complete (as a failure is
        // said), in the window's language, and the same line in the terminal.
        ASSERT_EQ(dialogs.requests().size(), 2u) << dialogs.texts().back().toStdString();
        const DialogRequest& said = dialogs.requests()[1];
        EXPECT_EQ(said.kind, DialogRequest::Kind::MessageDlg);
        EXPECT_EQ(said.dlgType, platform::MsgDlgType::Information);
        EXPECT_EQ(said.text, editors::common::kUpdateComplete);
        EXPECT_TRUE(logged(editors::common::kUpdateComplete.toStdString()));
        EXPECT_TRUE(logged(m.connected));
        EXPECT_TRUE(logged("Updating firmware is proceed..."));
        dialogs.clear();
    }
}

TEST_F(FirmwareEndToEnd, CrcErrorMidwayFailsClosesThePortAndARetrySucceeds) {
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        open(m);
        const auto file = join({record(50, m.jq8, 1), record(60, m.jq8, 2), record(70, m.jq8, 3)});
        sim::SimulatedBootloader boot(m.model, file);
        MainForm->Session().ChoosePort(QString::fromStdString(boot.devicePath()));
        boot.failAtRecord(1, Fault::CrcError);
        start(boot, writeFile("fw.enc", file));

        ASSERT_TRUE(ended());
        EXPECT_EQ(boot.recordsAccepted(), 2u);
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].text, "Update failure");
        EXPECT_TRUE(logged("Update file is damaged, CRC ERROR...\r\nUpdate failure"));

        boot.clearFaults();
        dialogs.clear();
        start(boot, writeFile("fw.enc", file));
        ASSERT_TRUE(ended());
        EXPECT_TRUE(boot.complete()) << boot.error();
        EXPECT_EQ(boot.received(), expectedBytes(m.model, file));
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].text, editors::common::kUpdateComplete);
        dialogs.clear();
    }
}

TEST_F(FirmwareEndToEnd, ATruncatedFileIsRefusedBeforeAnythingIsSent) {
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        open(m);
        auto file = join({record(30, m.jq8, 1), record(40, m.jq8, 2)});
        file.resize(file.size() - 1); // the last record runs past the end
        sim::SimulatedBootloader boot(m.model, file);
        MainForm->Session().ChoosePort(QString::fromStdString(boot.devicePath()));
        dialogs.queueFile(writeFile("cut.enc", file));
        MainForm->Update1Click();
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].caption, "File Error");
        EXPECT_FALSE(MainForm->Session().Fw.Loaded);
        EXPECT_FALSE(MainForm->Port().Connected());
        boot.reset(); // the device greets, nobody answers
        QThread::msleep(50);
        QCoreApplication::processEvents();
        EXPECT_TRUE(boot.received().empty());
        EXPECT_EQ(boot.recordsAccepted(), 0u);
        dialogs.clear();
    }
}

TEST_F(FirmwareEndToEnd, ClosingTheWindowWhileTheDeviceIsSilentEndsTheUpdate) {
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        open(m);
        const auto file = join({record(20, m.jq8, 1), record(20, m.jq8, 2)});
        sim::SimulatedBootloader boot(m.model, file);
        MainForm->Session().ChoosePort(QString::fromStdString(boot.devicePath()));
        boot.failAtRecord(1, Fault::Silent);
        start(boot, writeFile("fw.enc", file));
        ASSERT_TRUE(waitUntil([&] { return boot.recordsAccepted() == 2; }));
        QPointer<BootThread> pump = MainForm->BootThreadRef;
        ASSERT_TRUE(pump);

        MainForm->ClientArea->currentSubWindow()->close();
        ASSERT_TRUE(ended());
        EXPECT_TRUE(pump.isNull());
        EXPECT_EQ(MainForm->ThreadCount, 0);
        dialogs.clear();
    }
}

// The port goes away during an update (its adapter pulled: here the device's side of the pty
// closes), or the user's Disconnect closes it: the update ends at once and says why, naming the
// port, and the status shows the port closed. Once the port is back under its name (a link, as
// the system's by-id links are) the next update completes.
TEST_F(FirmwareEndToEnd, APortGoneOrClosedEndsTheUpdateWithAMessageAndTheNextOneCompletes) {
    const QString port = folder.filePath("Anschluss Süd");
    const auto plug = [&](const sim::SimulatedBootloader& device) {
        QFile::remove(port);
        return QFile::link(QString::fromStdString(device.devicePath()), port);
    };
    for (bool pulled : {true, false}) {
        for (const ModelCase& m : kModels) {
            SCOPED_TRACE(m.name + std::string(pulled ? " pulled" : " disconnected"));
            open(m);
            const size_t logStart = MainForm->TerminalText().size();
            const auto file =
                join({record(50, m.jq8, 1), record(60, m.jq8, 2), record(70, m.jq8, 3)});
            auto boot = std::make_unique<sim::SimulatedBootloader>(m.model, file);
            ASSERT_TRUE(plug(*boot));
            MainForm->Session().ChoosePort(port);
            boot->failAtRecord(1, pulled ? Fault::DropLine : Fault::Silent);
            start(*boot, writeFile("fw.enc", file));
            if (!pulled) {
                ASSERT_TRUE(waitUntil([&] { return boot->recordsAccepted() == 2; }));
                MainForm->Disconnect->trigger();
            }
            ASSERT_TRUE(ended());
            ASSERT_EQ(dialogs.requests().size(), 2u) << dialogs.texts().back().toStdString();
            const platform::DialogRequest& said = dialogs.requests()[1];
            EXPECT_EQ(said.dlgType, platform::MsgDlgType::Error);
            EXPECT_EQ(said.text, (pulled ? editors::common::kUpdatePortGone
                                         : editors::common::kUpdatePortClosed)
                                     .arg(port));
            // The terminal pane keeps its lines in Latin-1.
            EXPECT_TRUE(logged(said.text.toLatin1().toStdString()));
            EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
            EXPECT_EQ(MainForm->TerminalText().find((port + " is gone").toLatin1().toStdString(),
                                                    logStart) != std::string::npos,
                      pulled);
            EXPECT_EQ(MainForm->ThreadCount, 0);
            EXPECT_EQ(boot->recordsAccepted(), 2u);

            // The device back, under the same name.
            boot = std::make_unique<sim::SimulatedBootloader>(m.model, file);
            ASSERT_TRUE(plug(*boot));
            dialogs.clear();
            start(*boot, writeFile("fw.enc", file));
            ASSERT_TRUE(ended());
            EXPECT_TRUE(boot->complete()) << boot->error();
            EXPECT_EQ(boot->received(), expectedBytes(m.model, file));
            ASSERT_EQ(dialogs.requests().size(), 2u);
            EXPECT_EQ(dialogs.requests()[1].text, editors::common::kUpdateComplete);
            dialogs.clear();
        }
    }
}

TEST_F(FirmwareEndToEnd, AnotherDevicesBootloaderEndsTheUpdateWithAMessage) {
    // The window's update and the bootloader that greets instead of its own.
    const struct {
        const ModelCase& window;
        sim::BootModel device;
        const char* greeting;
    } cases[] = {{kModels[2], sim::BootModel::HX3, "HX1_071122"},
                 {kModels[1], sim::BootModel::JQ8, "JQ8_boot_v1"},
                 {kModels[0], sim::BootModel::JQ8, "JQ8_boot_v1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.name);
        QWidget* window = open(c.window);
        const auto file = join({record(20, c.window.jq8, 1)});
        sim::SimulatedBootloader boot(c.device, file);
        MainForm->Session().ChoosePort(QString::fromStdString(boot.devicePath()));
        start(boot, writeFile("fw.enc", file));
        ASSERT_TRUE(ended());
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].caption, "Update failure");
        EXPECT_TRUE(dialogs.requests()[1].text.contains(QString("greets as \"") + c.greeting))
            << dialogs.requests()[1].text.toStdString();
        EXPECT_TRUE(boot.received().empty()); // not even the 'A' that starts an update
        // Nothing is left to cancel. The JQ8 window keeps its only page, the editors show their
        // usual one again.
        const auto* cancel = window->findChild<QPushButton*>("CancelUpdateButton");
        EXPECT_FALSE(cancel->isEnabled() && cancel->isVisibleTo(window));
        EXPECT_EQ(cancel->isVisibleTo(window), c.window.jq8);
        dialogs.clear();
    }
}

TEST_F(FirmwareEndToEnd, AnUpdateWaitingForItsDeviceCanBeCancelled) {
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        QWidget* window = open(m);
        MainForm->show();
        const auto file = join({record(20, m.jq8, 1)});
        sim::SimulatedBootloader boot(m.model, file);
        MainForm->Session().ChoosePort(QString::fromStdString(boot.devicePath()));
        dialogs.queueFile(writeFile("fw.enc", file));
        MainForm->Update1Click(); // the device is never reset: no greeting comes
        ASSERT_TRUE(MainForm->Session().Fw.Loaded);
        auto* cancel = window->findChild<QPushButton*>("CancelUpdateButton");
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(cancel->isVisible());
        cancel->click();
        ASSERT_TRUE(ended());
        EXPECT_EQ(MainForm->ThreadCount, 0);
        EXPECT_TRUE(logged("Firmware file is closing"));
        EXPECT_TRUE(boot.received().empty());
        dialogs.clear();
    }
}

} // namespace firmware_update_e2e_test
