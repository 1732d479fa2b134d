// The HX2 write routine over a real port to a simulated HX2 panel.
#include "app/entry.h"
#include "app/form2.h"
#include "app/main_form.h"
#include "app/settings_registry.h"
#include "app/small_forms.h"
#include "editors/common/config_write.h"
#include "platform/registry.h"
#include "platform/testing/test_support.h"
#include "tests/sim/simulated_panel.h"

#include <QCoreApplication>
#include <QFile>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the event loop between checks, so that work queued on this thread can make the condition
// true. A condition that already holds returns at once, without handling events.
bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class ConfigWriteHX2 : public ::testing::Test {
protected:
    // The registry files go before the forms are made, so that no setting of an earlier test is
    // picked up. The port setting then leads to the simulated panel.
    void SetUp() override {
        for (auto root :
             {platform::RootKey::HKEY_CURRENT_USER, platform::RootKey::HKEY_LOCAL_MACHINE})
            QFile::remove(QString::fromStdString(platform::registryFile(root)));
        app::CreateApplicationForms();
        app::WriteSetting("COM", panel.devicePath());
        timer.setInterval(1000);
    }
    // Runs before the fixture's members are destroyed, so the forms are gone while the panel still
    // exists.
    void TearDown() override { app::DestroyApplicationForms(); }

    sim::SimulatedPanel panel{sim::PanelModel::HX2};
    testing_support::DialogRecorder dialogs;
    QTimer timer;
};

TEST_F(ConfigWriteHX2, DeliversTheImageAndWaitsForOneAnswer) {
    Bytes image(8192);
    // The step of 5 makes 256 neighbouring bytes all different, so a shifted byte would show.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 5 + 2);
    Bytes storage = image;
    // The blocks start at 0 and 4096 and take 4098 bytes each, check word included, so the second
    // ends at 8194, two bytes beyond the image.
    storage.resize(8194);
    Form2->PortOn();
    devreply::SendImageHX2(storage.data(), storage.size(), &timer);
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_EQ(Form1->ProgressBar1->maximum(), 8240);
    // Eight opening bytes, then for each of two blocks a 10-byte heading and 4098 bytes: 8224 in
    // all, 16 short of the maximum.
    EXPECT_EQ(Form1->ProgressBar1->value(), 8 + 2 * (10 + 4098));

    ASSERT_TRUE(panel.waitFor([&] { return panel.imagesWritten() == 1; }, 3000));
    // bytes 4096..4097 carry block 1's check word, not a setting
    const Bytes got = panel.image();
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4096, image.begin()));
    EXPECT_TRUE(std::equal(got.begin() + 4098, got.end(), image.begin() + 4098));
    const Bytes wire = panel.received();
    ASSERT_EQ(wire.size(), 8u + 2 * (10 + 4098));
    EXPECT_EQ(std::string(wire.begin(), wire.begin() + 18), "\n\rexit\n\r\n\rCFGDATA1");
    // The second heading follows the first 18 bytes and block 1, at 18 + 4098 = 4116.
    EXPECT_EQ(std::string(wire.begin() + 18 + 4098, wire.begin() + 28 + 4098), "\n\rCFGDATA2");
    // The answer reaches the terminal text through the event loop, hence waitUntil here.
    ASSERT_TRUE(
        waitUntil([] { return MainForm->TerminalText().find("CfgOK") != std::string::npos; }));
    EXPECT_TRUE(dialogs.texts().empty());
}

// With the port closed, the timer and progress form must both be off when the call returns, with
// exactly one message shown.
TEST_F(ConfigWriteHX2, AClosedPortEndsTheWrite) {
    Bytes storage(8194);
    Form2->PortOff();
    devreply::SendImageHX2(storage.data(), storage.size(), &timer);
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(dialogs.texts(), std::vector<QString>{"Device Not Responding"});
}

} // namespace
