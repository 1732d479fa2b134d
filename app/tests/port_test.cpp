#include "app_fixture.h"

#include "platform/app_exception.h"
#include "platform/clock.h"

#include <QFile>
#include <QProgressBar>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace port_test {

using Port = AppFixture;

TEST_F(Port, SendBufferWritesSixteenByteBlocksThenSingleBytes) {
    struct Case {
        uint32_t n;
        int writes, singles;
    };
    for (Case c : {Case{0, 0, 0}, Case{15, 0, 15}, Case{14, 0, 14}, Case{4096, 256, 0},
                   Case{4098, 256, 2}}) {
        SCOPED_TRACE(c.n);
        link->resetCounts();
        Form1->ProgressBar1->setRange(0, 100000);
        Form1->ProgressBar1->setValue(0);
        std::vector<uint8_t> data(c.n);
        for (uint32_t i = 0; i < c.n; ++i)
            data[i] = static_cast<uint8_t>(i);
        MainForm->SendBuffer(data.data(), c.n);
        EXPECT_EQ(link->writes, c.writes);
        EXPECT_EQ(link->singleSends, c.singles);
        EXPECT_EQ(link->sent, data);
        EXPECT_EQ(Form1->ProgressBar1->value(), static_cast<int>(c.n));
    }
    Form1->ProgressBar1->setRange(0, 100);
    Form1->ProgressBar1->setValue(90);
    uint8_t block[32] = {};
    MainForm->SendBuffer(block, 32);
    EXPECT_EQ(Form1->ProgressBar1->value(), 100); // the bar stops at its end
}

TEST_F(Port, OpeningAndClosingLogAndShowTheState) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    Form2->PortOn();
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(MainForm->StatusText(1), "/dev/ttyFAKE");
    EXPECT_EQ(MainForm->StatusText(2), "Connected");
    EXPECT_EQ(setting("COM enable"), "1");
    Form2->PortOn();
    EXPECT_EQ(link->opens, 1);
    Form2->PortOff();
    Form2->PortOff(); // already closed: logged all the same
    EXPECT_EQ(MainForm->TerminalText(),
              "/dev/ttyFAKE is opened\r\n/dev/ttyFAKE is allready opened\r\n"
              "/dev/ttyFAKE is closed\r\n/dev/ttyFAKE is closed\r\n");
    EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
    EXPECT_EQ(setting("COM enable"), "0");
}

TEST_F(Port, AFailedOpeningIsShownAndLeavesTheSwitchOff) {
    MainForm->Session().ChoosePort("/dev/ttyNONE");
    link->failOpen = true;
    MainForm->Connect->trigger();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, "Unable to open com port (Error: 2)");
    EXPECT_EQ(setting("COM enable"), "0");
    EXPECT_EQ(MainForm->StatusText(1), "/dev/ttyNONE");
    EXPECT_EQ(MainForm->TerminalText(), "");
}

TEST_F(Port, AFailedOpeningNamesThePortTheReasonAndWhatToDo) {
    // A device file of the serial ports' group, as the system makes them.
    const QString device = folder.filePath("ttyUSB7");
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Only root, or a member of the group, may give a file the serial ports' group (dialout).
    if (::chown(device.toLocal8Bit().constData(), uid_t(-1), gid_t(20)) != 0) {
        ASSERT_EQ(errno, EPERM);
        GTEST_SKIP() << "a file of the group dialout cannot be made by a user outside it";
    }
    const struct Case {
        int error;
        QStringList says;
    } cases[] = {
        {ENOENT, {"there is no such port", "choose its port in Settings"}},
        {EACCES, {"no permission", "\"dialout\"", "sudo adduser $USER dialout", "log in again"}},
        {EBUSY, {"another program holds it"}},
        {ENXIO, {"may have been unplugged"}},
        {ENOTTY, {"is not a serial port"}},
        {EMFILE, {QString::fromLocal8Bit(std::strerror(EMFILE)) + " (Error: 24)"}},
    };
    MainForm->Session().ChoosePort(device);
    MainForm->HX31Click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        dialogs.clear();
        link->openError = c.error;
        // The window's own command and an editor's command tell it alike.
        MainForm->Connect->trigger();
        platform::RunGuarded([] { MainForm->Session().PortOn(); });
        ASSERT_EQ(dialogs.requests().size(), 2u);
        for (const platform::DialogRequest& r : dialogs.requests()) {
            EXPECT_TRUE(r.text.startsWith("Unable to open com port " + device + ": "))
                << r.text.toStdString();
            for (const QString& words : c.says)
                EXPECT_TRUE(r.text.contains(words)) << r.text.toStdString();
        }
        EXPECT_FALSE(link->Connected());
        EXPECT_EQ(MainForm->StatusText(1), device);
        EXPECT_EQ(setting("COM enable"), "0");
    }
}

// A first start has no port: every action that opens it says that none is chosen and where to
// choose one, in the window's words, and opens nothing.
TEST_F(Port, AnExchangeBeforeAnyPortIsChosenSaysWhereToChooseOne) {
    MainForm->HX31Click();
    devlink::DeviceSession::SetWaitStep([] {}); // real-clock waits stay short
    const QString said = MainForm->MessageText("NoPortText");
    ASSERT_TRUE(said.contains("No serial port is chosen") && said.contains("Settings"))
        << said.toStdString();
    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {
        {"Read", [] { MainForm->Read->trigger(); }},
        {"Read Device", [] { MainForm->ReadDevice1->trigger(); }},
        {"Write", [] { MainForm->Write->trigger(); }},
        {"Connect", [] { MainForm->Connect->trigger(); }},
        {"an editor's exchange (clock, update)",
         [] { platform::RunGuarded([] { MainForm->Session().PortOn(); }); }},
        {"Settings' OK with the switch on",
         [] {
             Form2->CheckBox1->setChecked(true);
             Form2->ComboBox1->setEditText("");
             Form2->Button1->click();
         }},
        {"Settings' OK with a name of spaces",
         [] {
             Form2->CheckBox1->setChecked(true);
             Form2->ComboBox1->setEditText("   ");
             Form2->Button1->click();
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        dialogs.clear();
        r.run();
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].text, said);
        EXPECT_EQ(link->opens, 0);
        EXPECT_FALSE(link->Connected());
        EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
        EXPECT_EQ(setting("COM enable"), "0");
    }
    // A port opened before is not kept open once the user empties the choice.
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->Connect->trigger();
    ASSERT_TRUE(link->Connected());
    dialogs.clear();
    Form2->CheckBox1->setChecked(true);
    Form2->ComboBox1->setEditText("");
    Form2->Button1->click();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, said);
    EXPECT_FALSE(link->Connected());
    EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
}

// The port's device goes away while the port is open (its adapter pulled): the status, the
// settings' switch and the terminal say so at once; the next opening is a clean one.
TEST_F(Port, APortWhoseDeviceGoesAwayIsShownClosedAtOnce) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->Connect->trigger();
    ASSERT_EQ(MainForm->StatusText(2), "Connected");
    ASSERT_TRUE(Form2->CheckBox1->isChecked());
    link->hangUp();
    EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
    EXPECT_FALSE(Form2->CheckBox1->isChecked());
    EXPECT_EQ(setting("COM enable"), "0");
    EXPECT_TRUE(MainForm->TerminalText().ends_with("/dev/ttyFAKE is gone\r\n"))
        << MainForm->TerminalText();
    EXPECT_EQ(MainForm->Session().LostPort(), "/dev/ttyFAKE");
    EXPECT_TRUE(dialogs.requests().empty()); // no exchange was waiting on it

    MainForm->Connect->trigger();
    EXPECT_EQ(MainForm->StatusText(2), "Connected");
    EXPECT_TRUE(MainForm->Session().LostPort().isEmpty());
    EXPECT_EQ(link->opens, 2);
}

// Another running Kanterix keeps its settings in the same file: the port it stores after this
// window started reaches no exchange of this window, nor what its Settings show (OK there would
// take it over unseen). Only this window's own choice, or a new start, changes its port.
TEST_F(Port, APortAnotherProgramStoresReachesNoExchangeOfThisWindow) {
    app::DestroyApplicationForms();
    platform::WriteSetting("COM", "/dev/ttyMINE");
    platform::WriteSetting("COMindex", "-1");
    app::CreateApplicationForms();
    EXPECT_EQ(MainForm->StatusText(1), "/dev/ttyMINE"); // shown from the start
    MainForm->HX31Click();
    // The other program's choice: its port, its list entry, its switch on.
    platform::WriteSetting("COM", "/dev/ttyOTHER");
    platform::WriteSetting("COMindex", "0");
    platform::WriteSetting("COM enable", "1");
    devlink::DeviceSession::SetWaitStep([] {}); // real-clock waits stay short
    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {
        {"Read", [] { MainForm->Read->trigger(); }},
        {"Write", [] { MainForm->ToolButton13Click(); }},
        {"Connect", [] { MainForm->Connect->trigger(); }},
        {"an editor's exchange (clock, update)", [] { MainForm->Session().PortOn(); }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        r.run();
        EXPECT_EQ(link->name, "/dev/ttyMINE");
        EXPECT_TRUE(link->Connected());
        EXPECT_EQ(MainForm->StatusText(1), "/dev/ttyMINE");
        MainForm->Disconnect->trigger();
        EXPECT_TRUE(MainForm->TerminalText().ends_with("/dev/ttyMINE is closed\r\n"));
    }
    // The dialog shows this window's port and switch; OK with nothing changed keeps them.
    Form2->FormActivate();
    EXPECT_EQ(Form2->ComboBox1->currentText(), "/dev/ttyMINE");
    EXPECT_FALSE(Form2->CheckBox1->isChecked());
    Form2->Button1Click();
    EXPECT_EQ(setting("COM"), "/dev/ttyMINE");
    EXPECT_FALSE(link->Connected());

    // The user's own choice holds at once, and is what the next start takes.
    platform::WriteSetting("COM", "/dev/ttyOTHER");
    Form2->ComboBox1->setEditText("/dev/ttyNEW");
    Form2->Button1Click();
    EXPECT_EQ(MainForm->StatusText(1), "/dev/ttyNEW");
    MainForm->Connect->trigger();
    EXPECT_EQ(link->name, "/dev/ttyNEW");
    MainForm->Disconnect->trigger();
    app::DestroyApplicationForms();
    app::CreateApplicationForms();
    EXPECT_EQ(MainForm->StatusText(1), "/dev/ttyNEW");
    Form2->FormActivate();
    EXPECT_EQ(Form2->ComboBox1->currentText(), "/dev/ttyNEW");
}

TEST_F(Port, IdleCloseWaitsWhileAReceiveHandlerRuns) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->HX31Click();
    Form2->PortOn();
    MainForm->Session().StartIdleTimer();
    calls().onByte = [](uint8_t) { MainForm->Session().Timer1Timer(); };
    link->receive("x");
    EXPECT_TRUE(MainForm->Timer1->isActive());
    EXPECT_TRUE(link->Connected());
    MainForm->Session().Timer1Timer(); // the next tick after the handler
    EXPECT_FALSE(MainForm->Timer1->isActive());
    EXPECT_FALSE(link->Connected());
}

TEST_F(Port, IdleTimerClosesThePortThroughTheEventLoop) {
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    Form2->PortOn();
    std::thread worker([] { MainForm->Session().StartIdleTimer(); }); // from a worker: marshalled
    worker.join();
    EXPECT_TRUE(waitUntil([&] { return !link->Connected(); }));
    EXPECT_FALSE(MainForm->Timer1->isActive());
}

TEST_F(Port, WaitsCountAcrossTheWrapOfTheClock) {
    platform::ManualClock clock(0xFFFFFFF0u);
    devlink::DeviceSession::SetWaitStep([&] { clock.advance(1); });
    const uint32_t start = clock.now();
    MainForm->WaitMs(50);
    EXPECT_EQ(clock.now() - start, 50u);
    EXPECT_EQ(clock.now(), 0x22u);
    struct Case {
        uint32_t start, now, limit;
        bool elapsed;
    };
    for (Case c :
         {Case{100, 149, 50, false}, Case{100, 150, 50, true}, Case{0xFFFFFFFE, 0x30, 50, true},
          Case{0xFFFFFFFE, 0x2F, 50, false}, Case{5, 5, 0, true}}) {
        clock.set(c.now);
        EXPECT_EQ(MainForm->Session().TimeoutElapsed(c.start, c.limit), c.elapsed)
            << c.start << " " << c.now;
    }
}

TEST_F(Port, ReadSendsTheCommandAndArmsTheEditorsResponseTimer) {
    platform::ManualClock clock;
    devlink::DeviceSession::SetWaitStep([&] { clock.advance(1); });
    MainForm->Session().ChoosePort("/dev/ttyFAKE");
    MainForm->HX1v31Click();
    auto* editor = static_cast<StandInEditor*>(MainForm->EditorHX2.data());
    MainForm->Read->trigger();
    const std::string command = "\n\rReadDevice\n\r";
    EXPECT_EQ(std::string(link->sent.begin(), link->sent.end()), command);
    EXPECT_EQ(link->singleSends, 14);
    EXPECT_EQ(clock.now(), 150u);
    EXPECT_TRUE(editor->Timer1->isActive());
    editor->Timer1->stop();

    MainForm->JQ81Click(); // the JQ8 window has no response timer
    auto* jq8 = static_cast<StandInEditor*>(MainForm->EditorJQ8.data());
    MainForm->ReadDevice1Click();
    EXPECT_FALSE(jq8->Timer1->isActive());
    EXPECT_TRUE(link->Connected());
}

} // namespace port_test
