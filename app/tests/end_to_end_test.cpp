// Kanterix's main window on a real serial port object, talking to a simulated panel on a pty.
#include "app_fixture.h"

#include "link/serial_port.h"
#include "tests/sim/simulated_panel.h"

#include <QFile>

namespace end_to_end_test {

class EndToEnd : public AppFixture {
protected:
    void setUpHooks() override { app::hooks().createSerialLink = nullptr; } // the real port
};

// The reply has to end on its own: the byte hook compares the tail of what has arrived with the
// expected text, and only that match starts the idle timer whose expiry closes the port.
TEST_F(EndToEnd, ReadSendsTheCommandAndTheIdleTimerClosesThePort) {
    sim::SimulatedPanel panel;
    MainForm->Session().ChoosePort(QString::fromStdString(panel.devicePath()));
    MainForm->show();
    MainForm->HX31Click();
    const std::string reply = "\r\nCFGDATASEND";
    calls().onByte = [&](uint8_t) {
        const auto& b = calls().bytes;
        // The size test comes first, because stepping 13 bytes back from the end of a shorter
        // buffer would leave it.
        if (b.size() >= reply.size() &&
            std::equal(reply.begin(), reply.end(), b.end() - reply.size()))
            MainForm->Session().StartIdleTimer(); // what an editor does when the exchange has ended
    };

    MainForm->Read->trigger();
    EXPECT_TRUE(MainForm->Port().Connected());
    EXPECT_EQ(MainForm->StatusText(2), "Connected");
    ASSERT_TRUE(waitUntil([&] { return !MainForm->Port().Connected(); }));

    auto got = panel.received();
    EXPECT_EQ(std::string(got.begin(), got.end()), "\n\rReadDevice\n\r");
    EXPECT_EQ(std::string(calls().bytes.begin(), calls().bytes.end()), reply);
    EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
    EXPECT_FALSE(MainForm->Timer1->isActive());
    const std::string path = panel.devicePath();
    EXPECT_NE(MainForm->TerminalText().find(path + " is opened"), std::string::npos);
    EXPECT_NE(MainForm->TerminalText().find(path + " is closed"), std::string::npos);
    EXPECT_NE(MainForm->TerminalText().find("CFGDATASEND"), std::string::npos); // echoed
}

// Each path fails for its own reason, and the message must carry that reason after the common
// opening words.
TEST_F(EndToEnd, APortThatDoesNotOpenIsToldWithItsReasonAndNothingIsSent) {
    sim::SimulatedPanel panel;
    // Holding the panel's port for the whole test is what makes the second case fail.
    devlink::TSerialPort other; // another program's hold on the panel's port
    other.SetPort(panel.devicePath());
    other.Open();
    // An ordinary file exists and can be opened, so only the check for a serial port can turn it
    // down.
    const QString file = folder.filePath("not-a-tty");
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        QString path;
        const char* says;
    } cases[] = {{folder.filePath("no-such-tty"), "there is no such port"},
                 {QString::fromStdString(panel.devicePath()), "another program holds it"},
                 {file, "it is not a serial port"}};
    MainForm->HX31Click();
    for (const auto& c : cases) {
        // Drops what opening the editor or the case before has shown, so that exactly one request
        // is counted.
        dialogs.clear();
        MainForm->Session().ChoosePort(c.path);
        MainForm->Read->trigger();
        ASSERT_EQ(dialogs.requests().size(), 1u);
        // The fixed words take 24 characters and the colon with its space 2, hence the path's
        // length plus 26.
        EXPECT_EQ(dialogs.requests()[0].text.left(c.path.size() + 26),
                  "Unable to open com port " + c.path + ": ");
        EXPECT_TRUE(dialogs.requests()[0].text.contains(c.says))
            << dialogs.requests()[0].text.toStdString();
        EXPECT_FALSE(MainForm->Port().Connected());
        EXPECT_EQ(MainForm->StatusText(2), "Disconnected");
        EXPECT_EQ(platform::ReadSetting("COM enable"), "0");
    }
    // Covers the held port too: the refused attempt must not leak a byte to the panel.
    EXPECT_TRUE(panel.received().empty());
}

} // namespace end_to_end_test
