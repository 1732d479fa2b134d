// The port and terminal setup dialogs, answered through the modal form hook: what they show, what
// OK and Cancel do to a port on a pseudo-terminal and to a terminal, and their texts for the
// language files.
#include "serialui/serial_setup.h"
#include "serialui/terminal_setup.h"

#include "classlib/metadata/control_metadata.h"
#include "link/serial_errors.h"
#include "platform/dialogs.h"
#include "platform/serial/tty_control.h"
#include "serialui/serial_lists.h"
#include "serialui/serial_terminal.h"
#include "serialui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace setup_dialogs_test {

using namespace serialui;
using namespace serialui_testing;
using namespace devlink;

namespace {

// Chooses an entry as a user would. QComboBox emits activated only for a user's choice, so setting
// the index from code has to be followed by emitting the signal by hand, or handlers of activated
// would not run. A text missing from the list fails the test, but the ASSERT leaves only this
// function: the calling form callback goes on with its next pick.
void pick(TSerialComboBox* box, const std::string& text) {
    const int index = box->Items().IndexOf(text);
    ASSERT_GE(index, 0) << text;
    box->comboBox()->setCurrentIndex(index);
    emit box->comboBox()->activated(index);
}

// Gives each test an open port on a fresh pseudo-terminal and a port list of two names, the real
// slave and one that serves as a port that cannot be opened. The order of the members matters:
// destruction runs backwards, so the port goes first, then the faked list, and the pseudo-terminal
// last, while nothing uses it any more.
struct PortDialog : ::testing::Test {
    PtyPair pty;
    FakePortTree tree{{pty.path(), "/dev/pts/999999"}};
    TSerialPort port;
    int opens = 0, closes = 0;

    // Reads the speed through the test's own slave descriptor, not from the port, so it shows what
    // reached the device rather than what the port remembers. The result stays 0 if the call fills
    // nothing in.
    uint32_t slaveBaud() const {
        uint32_t baud = 0;
        platform::serial::tty::currentBaud(pty.slave(), baud);
        return baud;
    }

    void SetUp() override {
        port.SetPort(pty.path());
        port.OnAfterOpen = [this](QObject*) { ++opens; };
        port.OnAfterClose = [this](QObject*) { ++closes; };
        port.Open();
        // The Open above has already been counted; starting again from 0 leaves only the openings
        // and closings that the dialog causes.
        opens = 0;
    }
};

} // namespace

TEST_F(PortDialog, OkSetsTheLineOfTheOpenPort) {
    std::vector<std::string> shown;
    ModalAnswer answer(platform::mrOk,
                       std::function<void(TSerialSetupFrm&)>([&](TSerialSetupFrm& f) {
                           // All six boxes are read before the first pick, so the list holds what
                           // the dialog took from the port and not the new choices.
                           for (int i = 0; i < 6; ++i)
                               shown.push_back(f.combo(i)->Text());
                           pick(f.Combo2, "19200");
                           pick(f.Combo3, "7");
                           pick(f.Combo4, "2");
                           pick(f.Combo5, "Even");
                           pick(f.Combo6, "Hardware");
                       }));
    serialui::EditSerialPort(&port);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{pty.path(), "9600", "8", "1", "None", "None"}));
    EXPECT_TRUE(port.Connected());
    // The counters add up to 0 only if neither event came, so the new settings were applied to the
    // port while it stayed open.
    EXPECT_EQ(opens + closes, 0);
    // The slave carries the speed and the flow control; a pseudo-terminal keeps no character
    // size, stop bits or parity of its own, so those are read from the port.
    EXPECT_EQ(slaveBaud(), 19200u);
    EXPECT_TRUE(pty.slaveSettings().c_cflag & CRTSCTS);
    EXPECT_EQ(port.BaudRate(), br19200);
    EXPECT_EQ(port.DataBits(), dbSeven);
    EXPECT_EQ(port.StopBits(), sbTwoStopBits);
    EXPECT_EQ(port.Parity()->Bits(), prEven);
    EXPECT_EQ(port.FlowControl()->FlowControl(), fcHardware);
}

// Two rounds on one port: Cancel after real changes, then OK without any. Both must leave the
// name, the speed and the slave's control flags alone. The speed is first moved away from the 9600
// of a new port, so a dialog that wrote defaults back would be noticed.
TEST_F(PortDialog, CancelAndAnUnchangedOkLeaveThePortAsItWas) {
    port.SetBaudRate(br38400);
    const termios before = pty.slaveSettings();
    const uint32_t baudBefore = slaveBaud();
    {
        // The block ends this answer before the next one is installed. Each ModalAnswer puts back
        // the hook it found, so they have to end in the reverse order of their creation.
        ModalAnswer answer(platform::mrCancel,
                           std::function<void(TSerialSetupFrm&)>([&](TSerialSetupFrm& f) {
                               pick(f.Combo1, "/dev/pts/999999");
                               pick(f.Combo2, "110");
                           }));
        serialui::EditSerialPort(&port);
    }
    EXPECT_EQ(port.BaudRate(), br38400);
    EXPECT_EQ(port.Port(), pty.path());
    {
        // Without a fill function the form is answered untouched, as if the user had pressed OK
        // straight away.
        ModalAnswer answer(platform::mrOk);
        serialui::EditSerialPort(&port);
    }
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(opens + closes, 0); // the same name: not reopened
    EXPECT_EQ(slaveBaud(), baudBefore);
    EXPECT_EQ(baudBefore, 38400u);
    EXPECT_EQ(pty.slaveSettings().c_cflag, before.c_cflag);
}

TEST_F(PortDialog, AnUnlistedPortKeepsItsNameThroughOk) {
    // Replaces the fixture's list for this test with one that lacks the port's own name; the
    // fixture's list returns when this object goes out of scope.
    FakePortTree other({"/dev/pts/999999"});
    std::string shownName = "?";
    ModalAnswer answer(platform::mrOk,
                       std::function<void(TSerialSetupFrm&)>([&](TSerialSetupFrm& f) {
                           shownName = f.Combo1->Text();
                           pick(f.Combo2, "4800");
                       }));
    serialui::EditSerialPort(&port);
    // A name that is not in the list leaves the box empty. OK must take that as no choice: writing
    // the empty text back would lose the port's name, while the speed picked beside it still has
    // to be applied.
    EXPECT_EQ(shownName, "");
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.Port(), pty.path());
    EXPECT_EQ(port.BaudRate(), br4800);
}

TEST_F(PortDialog, AFailedApplyStillEndsThePortsUpdate) {
    ModalAnswer answer(platform::mrOk,
                       std::function<void(TSerialSetupFrm&)>(
                           [&](TSerialSetupFrm& f) { pick(f.Combo1, "/dev/pts/999999"); }));
    // The new name makes the port close and open again, and that opening fails. The exception
    // passes through EditSerialPort to the caller and leaves the port closed.
    EXPECT_THROW(serialui::EditSerialPort(&port), ESerialPort);
    EXPECT_FALSE(port.Connected());
    // Settings apply at once again: the port is not left inside its update.
    port.SetPort(pty.path());
    port.Open();
    // Set on the open port and looked for on the slave directly afterwards: a setting held back by
    // an unfinished update would leave the slave at its earlier speed.
    port.SetBaudRate(br2400);
    EXPECT_EQ(slaveBaud(), 2400u);
}

TEST_F(PortDialog, ThePortComponentOpensTheDialogOnceInstalled) {
    // Clearing the hook first makes sure that the dialog shown below comes from the install call
    // and not from an earlier one. The hook is global, so the old value is put back at the end for
    // the other tests.
    const auto previous = SetEditSerialPortHook(nullptr);
    InstallSerialSetupDialog();
    ModalAnswer answer(platform::mrCancel);
    port.ShowSetupDialog();
    EXPECT_EQ(answer.shown, 1);
    SetEditSerialPortHook(previous);
}

TEST(TerminalDialog, OkCopiesTheChoicesAndCancelNothing) {
    struct Case {
        const char* name;
        int answer;
        const char* columns;
        const char* rows;
        int wantColumns, wantRows;
    };
    // Text that is no number falls back to 80 columns and 24 rows, not to the terminal's present
    // size. Numbers are brought into range: 300 columns become 256 and 1 row becomes 2. Blanks
    // around a number and a plus sign are accepted.
    const Case cases[] = {
        {"sizes", platform::mrOk, "132", "50", 132, 50},
        {"not a number", platform::mrOk, "abc", "", 80, 24},
        {"limited", platform::mrOk, "300", "1", 256, 2},
        {"blanks around", platform::mrOk, " 100 ", "+30", 100, 30},
        {"cancel", platform::mrCancel, "132", "50", 40, 10},
    };
    for (const Case& c : cases) {
        TSerialTerminal t;
        // 40 by 10 differs from the 80 by 24 fallback, so a kept size cannot be mistaken for a
        // replaced one in the checks below.
        t.SetColumns(40);
        t.SetRows(10);
        ModalAnswer answer(c.answer,
                           std::function<void(TSerialTrmSetForm&)>([&](TSerialTrmSetForm& f) {
                               EXPECT_EQ(f.Edit1->text(), "40");
                               EXPECT_EQ(f.Edit2->text(), "10");
                               f.CheckBox1->setChecked(true);
                               f.CheckBox2->setChecked(true);
                               f.CheckBox3->setChecked(true);
                               f.CheckBox4->setChecked(true);
                               f.CheckBox5->setChecked(true);
                               // Index 1 is the second entry in each box: the underline caret,
                               // VT52 and the Windows arrow keys. A new terminal has the other
                               // values, so Cancel can be told from OK.
                               f.ComboBox1->setCurrentIndex(1);
                               f.ComboBox2->setCurrentIndex(1);
                               f.ComboBox3->setCurrentIndex(1);
                               f.Edit1->setText(c.columns);
                               f.Edit2->setText(c.rows);
                           }));
        EditSerialTerminal(&t);
        // Also serves as the expected value of the five check boxes: all were ticked, so each
        // property is true after OK and still false after Cancel.
        const bool ok = c.answer == platform::mrOk;
        EXPECT_EQ(t.Columns(), c.wantColumns) << c.name;
        EXPECT_EQ(t.Rows(), c.wantRows) << c.name;
        EXPECT_EQ(t.LocalEcho(), ok) << c.name;
        EXPECT_EQ(t.SendLF(), ok);
        EXPECT_EQ(t.WrapLines(), ok);
        EXPECT_EQ(t.Force7Bit(), ok);
        EXPECT_EQ(t.AppendLF(), ok);
        EXPECT_EQ(t.Caret(), ok ? tcUnderline : tcBlock);
        EXPECT_EQ(t.Emulation(), ok ? teVT52 : teVT100orANSI);
        EXPECT_EQ(t.ArrowKeys(), ok ? akWindows : akTerminal);
    }
}

TEST(TerminalDialog, AnUnchangedOkKeepsTheScreenAndANoneCaret) {
    TSerialTerminal t;
    t.SetCaret(tcNone);
    t.WriteStr("kept");
    // currentIndex gives -1 when nothing is selected, so -2 can remain only if the form was never
    // shown.
    int caretShown = -2;
    ModalAnswer answer(platform::mrOk,
                       std::function<void(TSerialTrmSetForm&)>([&](TSerialTrmSetForm& f) {
                           caretShown = f.ComboBox1->currentIndex();
                       }));
    EditSerialTerminal(&t);
    // The box has no entry for tcNone and shows no selection. OK must then keep the caret as it is
    // instead of turning -1 into a caret value.
    EXPECT_EQ(caretShown, -1);
    EXPECT_EQ(t.Caret(), tcNone);
    // Initialising the buffer empties the screen, so the surviving letter shows that an OK with
    // the same size did not do that.
    EXPECT_EQ(t.Buffer().GetChar(1, 1).Character, 'k');
}

TEST(SetupDialogs, EveryTextIsThereForTheLanguageFiles) {
    // The forms are only constructed, never run, so their texts must be complete after the
    // constructor. Putting the form's object name before each key keeps equal control names apart,
    // since both forms have a Label1 or Button1 of their own.
    TSerialSetupFrm port;
    TSerialTrmSetForm terminal;
    std::map<QString, QString> texts;
    for (const QWidget* form : {static_cast<QWidget*>(&port), static_cast<QWidget*>(&terminal)})
        for (const classlib::TranslatableText& t : classlib::translatableTexts(form))
            texts[form->objectName() + "/" + t.key()] = t.value;
    const std::pair<const char*, const char*> expected[] = {
        {"SerialSetupFrm/SerialSetupFrm", "Setup"},
        {"SerialSetupFrm/TGroupBox(GroupBox1.Caption)", " Settings "},
        {"SerialSetupFrm/TLabel(Label1.Caption)", "Port"},
        {"SerialSetupFrm/TLabel(Label6.Caption)", "Flow control"},
        {"SerialSetupFrm/TButton(Button2.Caption)", "Cancel"},
        {"SerialTrmSetForm/TCheckBox(CheckBox5.Caption)",
         "Append line feeds to incoming carriage return"},
        {"SerialTrmSetForm/TGroupBox(GroupBox2.Caption)", " Terminal Settings "},
        {"SerialTrmSetForm/TLabel(Label5.Caption)", "Cursor keys"},
        {"SerialTrmSetForm/TButton(Button1.Caption)", "OK"},
    };
    for (const auto& [key, value] : expected) {
        // Has to come before the lookup: operator[] on a map would add an empty entry for a
        // missing key and hide that it was missing.
        ASSERT_TRUE(texts.count(key)) << key;
        EXPECT_EQ(texts[key], value) << key;
    }
    // The setting boxes show values, not texts of the program.
    for (const auto& [key, value] : texts)
        EXPECT_FALSE(key.contains("TSerialComboBox")) << key.toStdString();
}

} // namespace setup_dialogs_test
