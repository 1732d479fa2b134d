/*
 * Checks how serial ports are listed and named, how a serial device times reads, reports events
 * and aborts, and how an INI file is rewritten. The listing tests build folders in a temporary
 * directory shaped like the sysfs ones, so they need no hardware. The device tests run on a
 * pseudo-terminal pair: the test writes to the master end as the remote side would, and the device
 * opens the slave end by its path. Transfers are driven by hand: startRead or startWrite begins
 * one, progress carries it on, and the Transfer holds its count and error.
 */
#include "platform/ini_file.h"
#include "platform/serial/port_list.h"
#include "platform/serial/serial_device.h"

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace serial_device_test {

namespace ps = platform::serial;
namespace fs = std::filesystem;

namespace {

TEST(SerialPortList, ListsTtysWithADeviceSortedIgnoringCase) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // A null type writes no `type` file at all, which is not the same as the "0" that keeps ttyS2
    // off the list.
    const auto add = [&](const std::string& name, bool device, const char* type = nullptr) {
        fs::create_directories(root / name);
        if (device)
            fs::create_directories(root / name / "device");
        if (type)
            std::ofstream(root / name / "type") << type << "\n";
    };
    add("ttyUSB0", true);
    add("ttyS1", true, "4");
    add("ttyS10", true, "4");
    add("ttyS2", true, "0"); // a UART slot without a UART
    add("tty0", false);
    add("ttyACM0", true);
    // The second argument only forms the results: the folders lie under the temporary root, yet
    // the ports come back as /dev paths.
    const auto ports = ps::listSerialPorts(root.string(), "/dev");
    EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS10",
                                               "/dev/ttyUSB0"}));
    EXPECT_TRUE(ps::listSerialPorts((root / "missing").string()).empty());

    // COMn counts from 1 into the list: COM1 is ports[0] and com4 is ports[3], /dev/ttyUSB0. With
    // four ports COM5 is past the end and COM0 before the start, so both come back unchanged, as
    // do names that are not COM plus a number.
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyACM0"}, {"com4", "/dev/ttyUSB0"},     {"COM5", "COM5"}, {"COM0", "COM0"},
        {"COM1x", "COM1x"},       {"/dev/pts/3", "/dev/pts/3"}, {"COM", "COM"}};
    for (const auto& c : cases)
        EXPECT_EQ(ps::resolvePortName(c.name, ports), c.path) << c.name;
}

// The class folder as sysfs has it: links into the device tree, the virtual terminals among them.
TEST(SerialPortList, ReadsTheClassLinksAsSysfsHasThem) {
    QTemporaryDir dir;
    const fs::path top = dir.path().toStdString();
    const fs::path tty = top / "class" / "tty";
    fs::create_directories(tty);
    const auto add = [&](const std::string& device, const char* type) {
        const fs::path node = top / "devices" / device;
        fs::create_directories(node);
        // A null type also leaves out the `device` folder, which is what keeps tty5 and ptmx off
        // the list.
        if (type) {
            fs::create_directories(node / "device");
            std::ofstream(node / "type") << type << "\n";
        }
        // The target is relative to the link's own folder: two steps up from class/tty is `top`,
        // where `devices` lies.
        fs::create_directory_symlink(fs::path("../..") / "devices" / device,
                                     tty / node.filename());
    };
    add("virtual/tty/tty5", nullptr);
    add("virtual/tty/ptmx", nullptr);
    add("platform/serial8250/tty/ttyS3", "4");
    add("platform/serial8250/tty/ttyS4", "0"); // a UART slot without a UART
    // The empty type still writes a file holding just a newline; such a port has to be listed.
    add("pci0000:00/usb1/1-1/1-1:1.0/ttyUSB2/tty/ttyUSB2", "");
    EXPECT_EQ(ps::listSerialPorts(tty.string(), "/dev"),
              (std::vector<std::string>{"/dev/ttyS3", "/dev/ttyUSB2"}));
}

struct DeviceFixture : ::testing::Test {
    int master = -1, slave = -1;
    std::string path;
    ps::SerialDevice device;
    void SetUp() override {
        char name[256];
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        ASSERT_EQ(device.open(path), 0);
        ASSERT_EQ(device.applyLine(ps::LineSettings{}), 0);
    }
    void TearDown() override {
        device.close();
        ::close(slave);
        // The hang-up test closes the master itself and sets it to -1, so it is not closed twice.
        if (master >= 0)
            ::close(master);
    }
    // Runs one read to its end and returns the bytes it got. The `true` makes progress wait until
    // the read ends; running into a time-out is not an error.
    size_t readWith(ps::Timeouts t, char* buf, size_t n) {
        device.setTimeouts(t);
        ps::Transfer tr;
        device.startRead(tr, buf, n);
        device.progress(tr, true);
        EXPECT_EQ(tr.error, 0);
        return tr.done;
    }
};

TEST_F(DeviceFixture, ReadTimeoutsFollowTheWindowsRules) {
    using Clock = std::chrono::steady_clock;
    char buf[8];
    // Interval -1 with no totals: at once with what has come.
    EXPECT_EQ(readWith({ps::MAXDWORD, 0, 0, 0, 0}, buf, 8), 0u);
    ASSERT_EQ(::write(master, "ab", 2), 2);
    EXPECT_EQ(readWith({ps::MAXDWORD, 0, 0, 0, 0}, buf, 8), 2u);

    // Interval -1, multiplier -1, a constant: the first byte ends the wait; none ends it at the
    // constant.
    ASSERT_EQ(::write(master, "c", 1), 1);
    EXPECT_EQ(readWith({ps::MAXDWORD, ps::MAXDWORD, 5000, 0, 0}, buf, 8), 1u);
    auto start = Clock::now();
    EXPECT_EQ(readWith({ps::MAXDWORD, ps::MAXDWORD, 30, 0, 0}, buf, 8), 0u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));

    // A total time-out returns what came within it.
    ASSERT_EQ(::write(master, "xyz", 3), 3);
    // Multiplier 0 and constant 40 give 40 ms whatever the count, so 3 of the 8 bytes asked for
    // come back.
    EXPECT_EQ(readWith({0, 0, 40, 0, 0}, buf, 8), 3u);
    EXPECT_EQ(std::string(buf, 3), "xyz");
}

TEST_F(DeviceFixture, EventsAreReportedWhenTheyHappenNotWhileTheyLast) {
    ASSERT_EQ(::write(master, "1", 1), 1);
    auto r = device.waitEvents(ps::EV_RXCHAR | ps::EV_ERR, -1, 1000);
    EXPECT_EQ(r.events, ps::EV_RXCHAR);
    r = device.waitEvents(ps::EV_RXCHAR, -1, 20); // the byte is still unread
    EXPECT_EQ(r.events, 0u);
    ps::Transfer t;
    const char out = 'o';
    device.startWrite(t, &out, 1);
    EXPECT_TRUE(t.complete);
    r = device.waitEvents(ps::EV_TXEMPTY, -1, 1000);
    EXPECT_EQ(r.events, ps::EV_TXEMPTY);

    ::close(master);
    master = -1;
    r = device.waitEvents(ps::EV_ERR, -1, 1000);
    EXPECT_TRUE(r.hungUp);
    EXPECT_EQ(r.events, ps::EV_ERR);
    r = device.waitEvents(ps::EV_ERR, -1, 20); // once only
    EXPECT_EQ(r.events, 0u);
    uint32_t errors = 0;
    device.takeLineErrors(errors);
    EXPECT_EQ(errors, ps::CE_IOE);
}

TEST_F(DeviceFixture, AbortEndsAPendingRead) {
    device.setTimeouts({0, 0, 0, 0, 0}); // wait for the whole count
    char buf[4];
    ps::Transfer t;
    // Nothing was sent and zero time-outs set no limit, so only the abort lets the waiting
    // progress call below return.
    device.startRead(t, buf, 4);
    EXPECT_FALSE(t.complete);
    device.abortAll();
    EXPECT_TRUE(device.progress(t, true));
    EXPECT_EQ(t.error, ECANCELED);
}

TEST(SerialDeviceOpen, ANonTerminalIsNotAPort) {
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/plain").toStdString();
    std::ofstream(file) << "x";
    ps::SerialDevice d;
    EXPECT_EQ(d.open(file), ENOTTY);
    EXPECT_FALSE(d.isOpen());
}

TEST(IniFile, WritesReadsAndKeepsOtherLines) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/t.ini").toStdString();
    { std::ofstream(path) << "; comment\r\n[Other]\r\nKey=1\r\n"; }
    platform::TIniFile ini(path);
    ini.WriteString("Port", "Name", "/dev/ttyS0");
    ini.WriteInteger("port", "Size", -5);
    ini.WriteString("Other", "key", "2");
    // Read back while `ini` still exists, so the writes must reach the file without waiting for
    // its destructor.
    platform::TIniFile again(path);
    EXPECT_EQ(again.ReadString("PORT", "name", ""), "/dev/ttyS0");
    EXPECT_EQ(again.ReadInteger("Port", "Size", 0), -5);
    EXPECT_EQ(again.ReadInteger("Other", "Key", 0), 2);
    EXPECT_EQ(again.ReadInteger("Port", "Name", 7), 7); // not a number
    EXPECT_EQ(again.ReadString("Port", "Missing", "dflt"), "dflt");
    std::ifstream in(path);
    std::string first;
    // getline removes just the \n, so the \r left over shows that the line kept its CRLF ending.
    std::getline(in, first);
    EXPECT_EQ(first, "; comment\r");
}

} // namespace

} // namespace serial_device_test
