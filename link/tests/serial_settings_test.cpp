/*
 * Checks the settings side of the serial port without opening one: texts for values, the rules of
 * the buffer and flow-control objects, the wording of errors, and saving and loading. The store
 * tests fill one TSerialPort, save it to the registry or an ini file under its object name, and
 * load that into a second port of the same name. Some also read the store directly, so the stored
 * key names and texts are fixed too, not just the round trip.
 */
#include "link/serial_port.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace serial_settings_test {

using namespace devlink;

namespace {

TEST(SerialTexts, ValuesAndTextsConvertBothWays) {
    // The cast takes each integer in the range as a rate, so the enumerators from brCustom to
    // br256000 must stay consecutive.
    for (int b = brCustom; b <= br256000; ++b)
        EXPECT_EQ(StrToBaudRate(BaudRateToStr(static_cast<TBaudRate>(b))), b);
    EXPECT_EQ(StrToBaudRate("115200"), br115200);
    EXPECT_EQ(StrToBaudRate("custom"), brCustom);
    // A rate outside the list is not rounded to a neighbour and does not become custom; it falls
    // back to 9600.
    EXPECT_EQ(StrToBaudRate("12000"), br9600);
    EXPECT_EQ(StopBitsToStr(sbOne5StopBits), "1.5");
    EXPECT_EQ(StrToStopBits("x"), sbOneStopBit);
    EXPECT_EQ(StrToDataBits("7"), dbSeven);
    // Empty or unknown text gives a usable default instead of an error, here eight data bits.
    EXPECT_EQ(StrToDataBits(""), dbEight);
    EXPECT_EQ(StrToParity("mark"), prMark);
    EXPECT_EQ(StrToParity("?"), prNone);
    // Case is ignored when reading: "SOFTWARE" and "Toggle" are accepted just as "mark" and
    // "handshake" are.
    EXPECT_EQ(StrToFlowControl("SOFTWARE"), fcSoftware);
    // Unlike the other parsers here, this one answers custom for empty text, which lets a load
    // leave the flow control as it was.
    EXPECT_EQ(StrToFlowControl(""), fcCustom);
    EXPECT_EQ(StrToDTR("handshake"), dtrHandshake);
    EXPECT_EQ(StrToRTS("Toggle"), rtsToggle);
    EXPECT_EQ(StrToRTS("?"), rtsDisable);
    EXPECT_TRUE(StrToBool("yes"));
    // "yes" counts as true, but the word "true" does not.
    EXPECT_FALSE(StrToBool("true"));
    EXPECT_EQ(BoolToStr(false), "No");
}

TEST(SerialTexts, Characters) {
    EXPECT_EQ(CharToStr(13), "#13");
    EXPECT_EQ(CharToStr('A'), "A");
    // The code is written as unsigned: 200 stored in a signed char is -56, yet the text must be
    // "#200".
    EXPECT_EQ(CharToStr(static_cast<char>(200)), "#200");
    // A space is written by its code, since a bare blank would be easy to lose in a stored text.
    EXPECT_EQ(CharToStr(' '), "#32");
    EXPECT_EQ(StrToChar("#x"), 0);
    // A lone "#" has no number after it and stands for itself, while "#x" above has an unreadable
    // number and gives 0.
    EXPECT_EQ(StrToChar("#"), '#');
    EXPECT_EQ(StrToChar(""), 0);
    EXPECT_EQ(StrToChar("#65"), 'A');
    // 321 - 256 = 65, the code of 'A'.
    EXPECT_EQ(StrToChar("#321"), 65); // truncated to 8 bits
    EXPECT_EQ(StrToChar("Zed"), 'Z');
}

TEST(SerialSettingsObjects, BuffersFlowControlAndErrorTexts) {
    TSerialBuffer b;
    // An odd positive size goes down to the even number below it, 4097 to 4096; the negative odd
    // size further down is kept as given.
    b.SetInputSize(4097);
    EXPECT_EQ(b.InputSize(), 4096);
    b.SetOutputSize(-3);
    EXPECT_EQ(b.OutputSize(), -3);

    TSerialFlowControl f;
    // The preset is worked out from the single fields: RTS handshake together with CTS output flow
    // reads as hardware.
    f.SetControlRTS(rtsHandshake);
    f.SetOutCTSFlow(true);
    EXPECT_EQ(f.FlowControl(), fcHardware);
    // One more field switched on and the combination matches no preset, so it reads as custom.
    f.SetXonXoffIn(true);
    EXPECT_EQ(f.FlowControl(), fcCustom);
    // Choosing a preset overwrites the fields behind it, so the RTS and CTS values set above are
    // gone.
    f.SetFlowControl(fcSoftware);
    EXPECT_EQ(f.ControlRTS(), rtsDisable);
    EXPECT_FALSE(f.OutCTSFlow());
    EXPECT_EQ(f.FlowControl(), fcSoftware);
    f.SetControlDTR(dtrHandshake); // not looked at
    f.SetFlowControl(fcNone);
    EXPECT_EQ(f.FlowControl(), fcNone);

    EXPECT_EQ(SerialErrorsToStr({}), "<Ok>");
    EXPECT_EQ(SerialErrorsToStr({ceFrame, ceOverrun}), "<SerialError:Frame,Overrun>");
    // The names come out in a fixed order, whatever order the errors were listed in: TxFull is
    // given first but printed last.
    EXPECT_EQ(SerialErrorsToStr({ceTxFull, ceRxParity}), "<SerialError:Parity,TxFull>");
}

TEST(SerialErrorTexts, EveryCodeHasItsMessage) {
    const struct {
        int code;
        const char* text;
    } cases[] = {{1, "Unable to open com port"},
                 {7, "SetCommState function failed"},
                 {14, "Cannot set property while connected"},
                 {18, "Link (un)registration failed"},
                 {19, "Cannot change led state if SerialPort is selected"},
                 {22, "A component is linked to OnRxBuf event"},
                 {24, "Port Not Open"}};
    for (const auto& c : cases) {
        // The std::string makes this compare the characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(ESerialPort(c.code).what(), std::string(c.text));
        // -1 means that no system error was given, and the message then carries no "(Error: n)"
        // ending.
        EXPECT_EQ(ESerialPort(c.code).WinCode, -1);
    }
    const ESerialPort withError(1, 2);
    EXPECT_STREQ(withError.what(), "Unable to open com port (Error: 2)");
    EXPECT_EQ(withError.WinCode, 2);
    EXPECT_EQ(withError.Code, 1);
}

TEST(SerialErrorTexts, AFailedOpeningSaysWhy) {
    const struct {
        int error;
        PortOpenFailure failure;
    } cases[] = {{ENOENT, PortOpenFailure::Missing},     {EACCES, PortOpenFailure::NoPermission},
                 {EPERM, PortOpenFailure::NoPermission}, {EBUSY, PortOpenFailure::InUse},
                 {ENXIO, PortOpenFailure::Unplugged},    {ENODEV, PortOpenFailure::Unplugged},
                 {EIO, PortOpenFailure::Unplugged},      {ENOTTY, PortOpenFailure::NotSerial},
                 {EISDIR, PortOpenFailure::NotSerial},   {EMFILE, PortOpenFailure::Other}};
    // The errno is added to the failure message because the loop would otherwise not show which
    // row failed.
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyOpenFailure(c.error), c.failure) << c.error;
    const ESerialPort denied(1, EACCES, "/dev/ttyUSB0");
    // With a port name the message also holds the system's own text, taken from strerror here so
    // that the two agree. The 13 is the value of EACCES on Linux.
    EXPECT_EQ(denied.what(), "Unable to open com port /dev/ttyUSB0: " +
                                 std::string(std::strerror(EACCES)) + " (Error: 13)");
    EXPECT_EQ(denied.Port, "/dev/ttyUSB0");
    EXPECT_EQ(denied.WinCode, EACCES);
}

// A port with something other than the defaults in every stored group.
void customise(TSerialPort& p) {
    p.SetPort("/dev/ttyUSB7");
    p.SetBaudRate(brCustom);
    // 250000 is paired with brCustom because the custom rate is left out of the store for a listed
    // rate.
    p.SetCustomBaudRate(250000);
    p.SetStopBits(sbTwoStopBits);
    p.SetDataBits(dbSeven);
    p.Parity()->SetBits(prMark);
    p.Parity()->SetCheck(true);
    p.Parity()->SetReplace(true);
    p.Parity()->SetReplaceChar('?');
    p.SetEventChar('\r');
    p.SetDiscardNull(true);
    // Both sizes are even, so the setters keep them unchanged.
    p.Buffer()->SetInputSize(8192);
    p.Buffer()->SetOutputSize(2048);
    // The five time-outs get five different numbers, so two fields swapped in saving or loading
    // would show up.
    p.Timeouts()->SetReadInterval(5);
    p.Timeouts()->SetReadTotalC(6);
    p.Timeouts()->SetReadTotalM(7);
    p.Timeouts()->SetWriteTotalC(8);
    p.Timeouts()->SetWriteTotalM(9);
    // The fields are set one by one; a SetFlowControl call after them would overwrite some.
    p.FlowControl()->SetControlDTR(dtrEnable);
    p.FlowControl()->SetControlRTS(rtsToggle);
    p.FlowControl()->SetDSRSensitivity(true);
    p.FlowControl()->SetOutDSRFlow(true);
    p.FlowControl()->SetTxContinueOnXoff(true);
    p.FlowControl()->SetXonXoffIn(true);
    // A control character, to take the "#1" form through the store; the 'S' below is a printable
    // one.
    p.FlowControl()->SetXonChar(1);
    p.FlowControl()->SetXoffChar('S');
}

// Compares field by field with non-fatal checks, so one run reports each setting that was lost. A
// newly stored setting needs a line here and a non-default value in customise.
void expectSameSettings(TSerialPort& a, TSerialPort& b) {
    EXPECT_EQ(a.Port(), b.Port());
    EXPECT_EQ(a.BaudRate(), b.BaudRate());
    EXPECT_EQ(a.CustomBaudRate(), b.CustomBaudRate());
    EXPECT_EQ(a.StopBits(), b.StopBits());
    EXPECT_EQ(a.DataBits(), b.DataBits());
    EXPECT_EQ(a.Parity()->Bits(), b.Parity()->Bits());
    EXPECT_EQ(a.Parity()->Check(), b.Parity()->Check());
    EXPECT_EQ(a.Parity()->Replace(), b.Parity()->Replace());
    EXPECT_EQ(a.Parity()->ReplaceChar(), b.Parity()->ReplaceChar());
    EXPECT_EQ(a.EventChar(), b.EventChar());
    EXPECT_EQ(a.DiscardNull(), b.DiscardNull());
    EXPECT_EQ(a.Buffer()->InputSize(), b.Buffer()->InputSize());
    EXPECT_EQ(a.Buffer()->OutputSize(), b.Buffer()->OutputSize());
    EXPECT_EQ(a.Timeouts()->ReadInterval(), b.Timeouts()->ReadInterval());
    EXPECT_EQ(a.Timeouts()->ReadTotalConstant(), b.Timeouts()->ReadTotalConstant());
    EXPECT_EQ(a.Timeouts()->ReadTotalMultiplier(), b.Timeouts()->ReadTotalMultiplier());
    EXPECT_EQ(a.Timeouts()->WriteTotalConstant(), b.Timeouts()->WriteTotalConstant());
    EXPECT_EQ(a.Timeouts()->WriteTotalMultiplier(), b.Timeouts()->WriteTotalMultiplier());
    auto* fa = a.FlowControl();
    auto* fb = b.FlowControl();
    EXPECT_EQ(fa->ControlDTR(), fb->ControlDTR());
    EXPECT_EQ(fa->ControlRTS(), fb->ControlRTS());
    EXPECT_EQ(fa->DSRSensitivity(), fb->DSRSensitivity());
    EXPECT_EQ(fa->OutCTSFlow(), fb->OutCTSFlow());
    EXPECT_EQ(fa->OutDSRFlow(), fb->OutDSRFlow());
    EXPECT_EQ(fa->TxContinueOnXoff(), fb->TxContinueOnXoff());
    EXPECT_EQ(fa->XonXoffIn(), fb->XonXoffIn());
    EXPECT_EQ(fa->XonXoffOut(), fb->XonXoffOut());
    EXPECT_EQ(fa->XonChar(), fb->XonChar());
    EXPECT_EQ(fa->XoffChar(), fb->XoffChar());
}

// Has to be set on the saving and on the loading port, because a port left alone handles the basic
// group and not, for instance, the time-outs.
const TStoredProps allGroups{spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers};

TEST(SerialStore, RoundTripsThroughTheRegistryAndAnIniFile) {
    QTemporaryDir dir;
    const std::string ini = (dir.path() + "/serial.ini").toStdString();
    const struct {
        TStoreType type;
        std::string path;
    } stores[] = {{stRegistry, "HKEY_CURRENT_USER\\Software\\Velmora\\Test"}, {stIniFile, ini}};
    for (const auto& s : stores) {
        TSerialPort saved;
        // The object name becomes the ini section or the last part of the registry key, so the
        // loading port must carry the same one.
        saved.setObjectName("SerialPort1");
        saved.SetStoredProps(allGroups);
        customise(saved);
        saved.StoreSettings(s.type, s.path);

        TSerialPort loaded;
        loaded.setObjectName("SerialPort1");
        loaded.SetStoredProps(allGroups);
        loaded.LoadSettings(s.type, s.path);
        expectSameSettings(saved, loaded);
    }
    // Reads the stored form itself: enumerations as words, characters in their "#" form, and group
    // members under "Group.Member" keys.
    platform::TIniFile file(ini);
    EXPECT_EQ(file.ReadString("SerialPort1", "BaudRate", ""), "Custom");
    EXPECT_EQ(file.ReadString("SerialPort1", "FlowControl.XonChar", ""), "#1");
    EXPECT_EQ(file.ReadInteger("SerialPort1", "Timeouts.ReadInterval", 0), 5);
    platform::TRegistry reg;
    // Fatal on failure, since the reads below need the open key. The path leaves out the hive that
    // the store path named.
    ASSERT_TRUE(reg.OpenKey("Software\\Velmora\\Test\\SerialPort1", false));
    EXPECT_EQ(reg.ReadString("Parity"), "Mark");
    EXPECT_EQ(reg.ReadInteger("CustomBaudRate"), 250000);
}

TEST(SerialStore, OnlyTheChosenGroupsAreStoredAndMissingIniKeysKeepValues) {
    QTemporaryDir dir;
    const std::string ini = (dir.path() + "/basic.ini").toStdString();
    TSerialPort saved;
    saved.setObjectName("Port");
    // A listed rate, so no CustomBaudRate key is expected below.
    saved.SetBaudRate(br57600);
    saved.Timeouts()->SetReadInterval(44);
    saved.StoreSettings(stIniFile, ini);
    platform::TIniFile file(ini);
    EXPECT_TRUE(file.ValueExists("Port", "BaudRate"));
    EXPECT_FALSE(file.ValueExists("Port", "CustomBaudRate"));
    EXPECT_FALSE(file.ValueExists("Port", "Timeouts.ReadInterval"));

    TSerialPort loaded;
    loaded.setObjectName("Port");
    // Asks for more groups than the file holds; the time-out set to 3 must survive because its key
    // is missing.
    loaded.SetStoredProps(allGroups);
    loaded.Timeouts()->SetReadInterval(3);
    loaded.LoadSettings(stIniFile, ini);
    EXPECT_EQ(loaded.BaudRate(), br57600);
    EXPECT_EQ(loaded.Timeouts()->ReadInterval(), 3);
}

TEST(SerialStore, AnEmptyRegistryKeyLoadsFallbacksForTheBasicGroup) {
    TSerialPort p;
    p.setObjectName("Empty1");
    // These start away from the fallbacks, so that a load which did nothing would be noticed.
    p.SetBaudRate(br115200);
    p.SetDataBits(dbSeven);
    p.FlowControl()->SetFlowControl(fcHardware);
    p.LoadSettings(stRegistry, "HKEY_CURRENT_USER\\Software\\Velmora\\Nothing");
    EXPECT_EQ(p.Port(), "");
    // The ini file keeps a value whose key is missing, but the registry load replaces it: 115200
    // becomes 9600 and seven data bits become eight.
    EXPECT_EQ(p.BaudRate(), br9600);
    EXPECT_EQ(p.DataBits(), dbEight);
    EXPECT_EQ(p.StopBits(), sbOneStopBit);
    EXPECT_EQ(p.Parity()->Bits(), prNone);
    EXPECT_EQ(p.FlowControl()->FlowControl(), fcHardware); // "" parses as custom: unchanged

    // A missing integer in the registry ends the load with code 17.
    p.SetStoredProps({spBuffer});
    try {
        p.LoadSettings(stRegistry, "HKEY_CURRENT_USER\\Software\\Velmora\\Nothing");
        // Reached only if the load did not throw.
        ADD_FAILURE();
    } catch (const ESerialPort& e) {
        EXPECT_EQ(e.Code, 17);
        EXPECT_STREQ(e.what(), "Failed to load settings");
    }
}

TEST(SerialStore, TheFirstPartOfTheRegistryPathIsTheHive) {
    TSerialPort p;
    p.setObjectName("SerialPort1");
    p.SetPort("/dev/ttyS3");
    // "Software" is cut off as the hive although it names none, and the key ends up under
    // HKEY_CURRENT_USER as "Example\SerialPort1".
    p.StoreSettings(stRegistry, "Software\\Example");
    platform::TRegistry user(platform::RootKey::HKEY_CURRENT_USER);
    EXPECT_TRUE(user.OpenKey("Example\\SerialPort1", false));
    EXPECT_EQ(user.ReadString("Port"), "/dev/ttyS3");

    // The trailing separator must not produce an empty key part before the object name.
    p.StoreSettings(stRegistry, "HKEY_LOCAL_MACHINE\\Software\\Machine\\");
    platform::TRegistry machine(platform::RootKey::HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(machine.OpenKey("Software\\Machine\\SerialPort1", false));

    // Without a separator nothing is opened and the store fails.
    try {
        p.StoreSettings(stRegistry, "NoSeparator");
        ADD_FAILURE();
    } catch (const ESerialPort& e) {
        // A failed store has code 16, a failed load 17.
        EXPECT_EQ(e.Code, 16);
    }
}

} // namespace

} // namespace serial_settings_test
