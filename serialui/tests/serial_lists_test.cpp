// The combo box and radio group bound to a port setting: their items, the port's value selected,
// the user's choice kept until applied (or applied at once), and the port going away.
#include "serialui/serial_lists.h"

#include "platform/app_exception.h"
#include "serialui_support.h"

#include <QComboBox>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace serial_lists_test {

using namespace serialui;
using namespace serialui_testing;
using namespace devlink;

namespace {

std::vector<std::string> items(const TItemList& list) {
    return list.items();
}

// The user picks item `index` in the drop-down list.
void pick(TSerialComboBox& box, int index) {
    box.comboBox()->setCurrentIndex(index);
    emit box.comboBox()->activated(index);
}

} // namespace

TEST(SerialLists, EachSettingListsItsValues) {
    const struct {
        TSerialProperty property;
        std::vector<std::string> items;
    } cases[] = {
        {cpNone, {}},
        {cpBaudRate,
         {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
          "56000", "57600", "115200", "128000", "256000"}},
        {cpDataBits, {"5", "6", "7", "8"}},
        {cpStopBits, {"1", "1.5", "2"}},
        {cpParity, {"None", "Odd", "Even", "Mark", "Space"}},
        {cpFlowControl, {"Hardware", "Software", "None", "Custom"}},
        {cpPort, {"/dev/pts/3", "/dev/pts/40", "/dev/pts/5"}},
    };
    FakePortTree tree({"/dev/pts/5", "/dev/pts/40", "/dev/pts/3"});
    for (const auto& c : cases) {
        TSerialComboBox box;
        box.SetSerialProperty(c.property);
        EXPECT_EQ(items(box.Items()), c.items) << c.property;
        EXPECT_EQ(box.comboBox()->count(), int(c.items.size()));
        // Unbound, the first value shows.
        EXPECT_EQ(box.ItemIndex(), c.items.empty() ? -1 : 0) << c.property;
        TSerialRadioGroup group;
        group.SetSerialProperty(c.property);
        EXPECT_EQ(items(group.Items()), c.items) << c.property;
        EXPECT_EQ(group.ItemIndex(), c.items.empty() ? -1 : 0) << c.property;
        if (!c.items.empty()) {
            ASSERT_NE(group.button(0), nullptr);
            EXPECT_TRUE(group.button(0)->isChecked());
        }
    }
}

TEST(SerialLists, AChoiceWaitsForApplySettingsUnlessAutoApply) {
    TSerialPort port;
    port.SetBaudRate(br115200);
    TSerialComboBox box;
    box.SetSerialProperty(cpBaudRate);
    box.SetSerialPort(&port);
    EXPECT_EQ(box.Text(), "115200");
    int changes = 0;
    box.OnChange = [&](QObject*) { ++changes; };
    pick(box, box.Items().IndexOf("9600"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(port.BaudRate(), br115200);
    box.ApplySettings();
    EXPECT_EQ(port.BaudRate(), br9600);

    box.SetAutoApply(true);
    pick(box, box.Items().IndexOf("57600"));
    EXPECT_EQ(port.BaudRate(), br57600);

    // Selecting in code is no choice: nothing changes until the user picks.
    box.SetItemIndex(0);
    EXPECT_EQ(port.BaudRate(), br57600);
    EXPECT_EQ(changes, 2);

    // Text selects a listed value; another text keeps the selection.
    box.SetText("300");
    EXPECT_EQ(box.Text(), "300");
    box.SetText("300000");
    EXPECT_EQ(box.Text(), "300");
}

TEST(SerialLists, ValuesOutsideTheListShowNothingAndWriteNothing) {
    PtyPair pty;
    FakePortTree tree({"/dev/pts/999998", "/dev/pts/999999"}); // the pty is not listed
    TSerialPort port;
    port.SetPort(pty.path());
    port.Open();
    TSerialComboBox box;
    box.SetSerialProperty(cpPort);
    EXPECT_EQ(box.ItemIndex(), 0);
    box.SetSerialPort(&port);
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(box.Text(), "");
    // Writing the empty name would close the port.
    box.ApplySettings();
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.Port(), pty.path());
    TSerialRadioGroup group;
    group.SetSerialProperty(cpPort);
    group.SetSerialPort(&port);
    EXPECT_EQ(group.ItemIndex(), -1);
    group.ApplySettings();
    EXPECT_EQ(port.Port(), pty.path());

    // A flow control none of the shortcuts describes shows "Custom"; applying it keeps the
    // port's flow fields.
    port.FlowControl()->SetXonXoffIn(true);
    TSerialComboBox flow;
    flow.SetSerialProperty(cpFlowControl);
    flow.SetSerialPort(&port);
    EXPECT_EQ(flow.Text(), "Custom");
    flow.ApplySettings();
    EXPECT_TRUE(port.FlowControl()->XonXoffIn());
    EXPECT_FALSE(port.FlowControl()->XonXoffOut());
}

TEST(SerialLists, ARadioGroupTakesEachNewIndexAsOneChoice) {
    TSerialPort port;
    TSerialRadioGroup group;
    group.SetSerialProperty(cpParity);
    group.SetSerialPort(&port);
    group.SetAutoApply(true);
    int clicks = 0;
    group.OnClick = [&](QObject*) { ++clicks; };
    EXPECT_EQ(group.ItemIndex(), 0); // the port's "None"

    group.SetItemIndex(2);
    EXPECT_EQ(port.Parity()->Bits(), prEven);
    EXPECT_EQ(clicks, 1);
    // The same index again is no new choice: the port keeps what it was given since.
    port.Parity()->SetBits(prOdd);
    group.SetItemIndex(2);
    EXPECT_EQ(port.Parity()->Bits(), prOdd);
    EXPECT_EQ(clicks, 1);

    // A click on a button is a choice as well.
    group.button(4)->click();
    EXPECT_EQ(port.Parity()->Bits(), prSpace);
    EXPECT_EQ(clicks, 2);
    // Refreshing from the port selects its value without writing it back.
    port.Parity()->SetBits(prMark);
    group.UpdateSettings();
    EXPECT_EQ(group.ItemIndex(), 3);
}

TEST(SerialLists, AFreedPortSelectsTheFirstItemAndUnbinds) {
    auto port = std::make_unique<TSerialPort>();
    port->SetDataBits(dbSeven);
    TSerialComboBox box;
    box.SetSerialProperty(cpDataBits);
    box.SetSerialPort(port.get());
    TSerialRadioGroup group;
    group.SetSerialProperty(cpDataBits);
    group.SetSerialPort(port.get());
    EXPECT_EQ(box.Text(), "7");
    EXPECT_EQ(group.ItemIndex(), 2);
    port.reset();
    EXPECT_EQ(box.SerialPort(), nullptr);
    EXPECT_EQ(box.ItemIndex(), 0);
    EXPECT_EQ(group.SerialPort(), nullptr);
    EXPECT_EQ(group.ItemIndex(), 0);
    box.ApplySettings(); // no port: nothing to write to

    // A box rebound or freed leaves no notice behind on its old port.
    TSerialPort first, second;
    {
        TSerialComboBox rebound;
        rebound.SetSerialProperty(cpDataBits);
        rebound.SetSerialPort(&first);
        rebound.SetSerialPort(&second);
        second.SetDataBits(dbSix);
    }
    // Freeing the ports after the box must not reach it.
}

TEST(SerialLists, AHandlerFailingAsThePortGoesReachesTheApplication) {
    std::vector<std::string> errors;
    const auto previous = platform::setApplicationExceptionHandler(
        [&](std::exception_ptr e) { errors.push_back(platform::exceptionMessage(e)); });
    auto port = std::make_unique<TSerialPort>();
    port->Parity()->SetBits(prOdd);
    TSerialRadioGroup group;
    group.SetSerialProperty(cpParity);
    group.SetSerialPort(port.get());
    group.OnClick = [](QObject*) { throw std::runtime_error("click failed"); };
    port.reset(); // the group's Click runs inside the port's destructor
    platform::setApplicationExceptionHandler(previous);
    EXPECT_EQ(errors, (std::vector<std::string>{"click failed"}));
    EXPECT_EQ(group.SerialPort(), nullptr);
}

TEST(SerialLists, UnknownTextsTakeTheFallbackValues) {
    TSerialPort port;
    port.SetBaudRate(br300);
    port.SetDataBits(dbFive);
    port.SetStopBits(sbTwoStopBits);
    port.Parity()->SetBits(prMark);
    port.FlowControl()->SetFlowControl(fcSoftware);
    for (TSerialProperty p : {cpBaudRate, cpDataBits, cpStopBits, cpParity, cpFlowControl}) {
        TItemList list;
        TSerialSelect select(list);
        select.SetSerialProperty(p);
        select.SetSerialPort(&port);
        select.Change("sideways");
        select.ApplySettings();
    }
    EXPECT_EQ(port.BaudRate(), br9600);
    EXPECT_EQ(port.DataBits(), dbEight);
    EXPECT_EQ(port.StopBits(), sbOneStopBit);
    EXPECT_EQ(port.Parity()->Bits(), prNone);
    EXPECT_EQ(port.FlowControl()->FlowControl(), fcSoftware); // "Custom" keeps the fields
}

} // namespace serial_lists_test
