// The HX2 editor on the main window's port: the configuration write with its fixed pauses, the
// response time-out, the panel clock and the firmware page.
#include "app/small_forms.h"
#include "editors/common/image_fields.h"
#include "editors/hx2/hx2_cfg.h"
#include "editors/hx2/hx2_tcfg.h"
#include "editors/register_all.h"
#include "firmware_fixture.h"
#include "link/blowfish.h"
#include "link/checksum.h"
#include "link/protocol/panel_clock.h"
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace hx2_device_test {

using editors::hx2::THX13_cfg;

namespace {

using testing_support::DialogRecorder;

class Hx2Device : public FirmwareFixture {
protected:
    void SetUp() override {
        FirmwareFixture::SetUp();
        editors::RegisterAll();
        // Waits pass at once on a clock that moves by the step.
        devlink::DeviceSession::SetWaitStep([this] { clock.advance(1); });
        MainForm->HX1v31Click();
        editor = static_cast<THX13_cfg*>(MainForm->ActiveEditor());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        devlink::DeviceSession::SetWaitStep({});
        devlink::SetPanelClockSource({});
        FirmwareFixture::TearDown();
    }

    std::string sentText() const { return std::string(link->sent.begin(), link->sent.end()); }

    platform::ManualClock clock{1000};
    THX13_cfg* editor = nullptr;
};

TEST_F(Hx2Device, WriteSendsTwoEncipheredBlocksWithTheirChecksAndWaitsForTheAnswer) {
    editor->Edit6->setText("apn.example");
    const uint32_t start = clock.now();
    MainForm->ToolButton13Click();
    // The pauses: 100 before the write, 50 + 800 after block 1, 50 + 200 after block 2.
    EXPECT_GE(clock.now() - start, 1200u);
    std::vector<uint8_t> wire = link->sent;
    ASSERT_EQ(wire.size(), 8u + 10 + 4098 + 10 + 4098);
    const std::string text(wire.begin(), wire.end());
    EXPECT_EQ(text.substr(0, 18), "\n\rexit\n\r\n\rCFGDATA1");
    EXPECT_EQ(text.substr(18 + 4098, 10), "\n\rCFGDATA2");

    uint8_t* block1 = wire.data() + 18;
    uint8_t* block2 = wire.data() + 18 + 4098 + 10;
    EXPECT_EQ(editors::common::getU16(block1 + 4096), devlink::Crc16(block1, 4096));
    EXPECT_EQ(editors::common::getU16(block2 + 4096), devlink::Crc16(block2, 4096));
    const uint16_t crc1 = editors::common::getU16(block1 + 4096);
    const auto* key = reinterpret_cast<const uint8_t*>(editors::hx2::kHx2Key);
    devlink::BlowfishDecipher(block1, 4096, key, editors::hx2::kHx2KeyLength);
    devlink::BlowfishDecipher(block2, 4096, key, editors::hx2::kHx2KeyLength);
    // Block 2 holds image bytes 4096.. with block 1's Crc16 in the two bytes of no setting.
    EXPECT_EQ(editors::common::getU16(block2), crc1);
    std::vector<uint8_t> plain(block1, block1 + 4096);
    plain.insert(plain.end(), block2, block2 + 4096);
    EXPECT_TRUE(editors::hx2::CrcMatches(plain.data()));
    EXPECT_EQ(editors::common::getText(plain.data() + 144, 50), "apn.example");
    EXPECT_EQ(editors::common::getText(plain.data() + 4098, 21), "Zone1 Alarm");

    EXPECT_TRUE(editor->Timer1->isActive());
    EXPECT_EQ(editor->Timer1->interval(), 1000);
    EXPECT_EQ(Form1->ProgressBar1->maximum(), 8240);
    EXPECT_TRUE(Form1->isVisible());

    // Writing again sends the same bytes: the image is rebuilt from the window.
    const std::vector<uint8_t> first = link->sent;
    link->sent.clear();
    MainForm->ToolButton13Click();
    EXPECT_EQ(link->sent, first);
}

// Records the progress bar's value each time the bar is painted.
class PaintLog : public QObject {
public:
    explicit PaintLog(QProgressBar* bar) : bar_(bar) { bar->installEventFilter(this); }
    std::vector<int> values;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && event->type() == QEvent::Paint)
            values.push_back(bar_->value());
        return false;
    }

private:
    QProgressBar* bar_;
};

TEST_F(Hx2Device, ProgressWindowIsPaintedAtEachStepWhileTheWriteHoldsTheThread) {
    MainForm->show();
    PaintLog log(Form1->ProgressBar1);
    MainForm->ToolButton13Click(); // no event is served until it returns
    ASSERT_FALSE(log.values.empty());
    EXPECT_EQ(log.values.front(), 0);
    EXPECT_EQ(log.values.back(), 8 + 10 + 4098 + 10 + 4098); // every byte sent
    EXPECT_TRUE(std::is_sorted(log.values.begin(), log.values.end()));
    // Shown at least after each header and each block.
    std::vector<int> distinct = log.values;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GE(distinct.size(), 5u);
}

TEST_F(Hx2Device, ASilentPanelIsReportedAfterTheResponseTime) {
    MainForm->ToolButton13Click();
    ASSERT_TRUE(editor->Timer1->isActive());
    dialogs.clear();
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(waitUntil([&] { return !dialogs.texts().empty(); }, 3000));
    EXPECT_GE(waited.elapsed(), 900);
    EXPECT_FALSE(editor->Timer1->isActive());
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Device Not Responding"});
    EXPECT_FALSE(link->Connected());
    EXPECT_FALSE(Form1->isVisible());
}

TEST_F(Hx2Device, ANumberControlWithoutANumberStopsTheWriteBeforeAnythingIsSent) {
    editor->Edit34->setText("");
    dialogs.clear();
    MainForm->ToolButton13Click();
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"'' is not a valid integer value"});
    EXPECT_TRUE(link->sent.empty());
    EXPECT_FALSE(editor->Timer1->isActive());
    EXPECT_FALSE(link->Connected());
}

TEST_F(Hx2Device, APortFailingMidWriteEndsTheWrite) {
    link->failSend = true;
    dialogs.clear();
    editor->Timer1->stop();
    MainForm->ToolButton13Click();
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Device Not Responding"});
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(editor->Timer1->isActive());
    EXPECT_FALSE(link->Connected());
}

TEST_F(Hx2Device, SetAndReadPanelTimer) {
    devlink::SetPanelClockSource([] { return QDateTime(QDate(2031, 1, 2), QTime(7, 8, 9)); });
    editor->Button1->click();
    EXPECT_EQ(sentText(), std::string("\rSetTimer") + char(31) + char(1) + char(2) + char(7) +
                              char(8) + char(9));
    EXPECT_TRUE(MainForm->Timer1->isActive()); // the idle timer closes the port

    link->sent.clear();
    EXPECT_FALSE(editor->Timer2->isActive()); // it starts stopped
    editor->Label51->setText("earlier");
    editor->Button2->click();
    EXPECT_EQ(sentText(), "\rGetTimer");
    EXPECT_TRUE(editor->Timer2->isActive());
    EXPECT_EQ(editor->Timer2->interval(), 1000);
    // No answer: the port closes, the label stays, nothing is said.
    dialogs.clear();
    editor->Timer2Timer();
    EXPECT_FALSE(editor->Timer2->isActive());
    EXPECT_FALSE(link->Connected());
    EXPECT_EQ(editor->Label51->text(), "earlier");
    EXPECT_TRUE(dialogs.texts().empty());
}

TEST_F(Hx2Device, FirmwareUpdateShowsItsPageUntilStopped) {
    dialogs.queueFile(writeFile("hx.enc", record(3, false, 1)));
    MainForm->Update1Click();
    ASSERT_TRUE(MainForm->Session().Fw.Loaded);
    EXPECT_FALSE(editor->GroupBox40->isHidden());
    EXPECT_TRUE(editor->GroupBox1->isHidden());
    EXPECT_EQ(editor->ProgressBar1->maximum(), 3 + 2 + 10);
    QPointer<BootThread> pump = MainForm->BootThreadRef;
    MainForm->ClientArea->currentSubWindow()->close(); // closing ends the update
    EXPECT_FALSE(MainForm->Session().Fw.Loaded);
    // The thread's deletion and the port's closing are two queued calls; wait for both.
    ASSERT_TRUE(waitUntil([&] { return pump.isNull() && !link->Connected(); }));
}

} // namespace

} // namespace hx2_device_test
