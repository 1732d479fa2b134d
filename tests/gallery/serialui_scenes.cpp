// Scenes of the serial-port controls: the terminal with coloured, bold, reversed and underlined
// text and its caret, the signal LEDs lit and dark, the bound list controls, and the port and
// terminal setup dialogs (with a long device path among the ports).
#include "tests/gallery/gallery.h"

#include "classlib/controls/caret.h"
#include "link/serial_port.h"
#include "serialui/serial_led.h"
#include "serialui/serial_lists.h"
#include "serialui/serial_setup.h"
#include "serialui/serial_terminal.h"
#include "serialui/terminal_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace serialui_scenes {

using namespace serialui;

namespace {

// A window that owns a port for the controls bound to it, and frees it after them.
class PortHolder : public QWidget {
public:
    // The port gets no parent, so Qt does not delete it and the destructor below has to.
    PortHolder() : port(new devlink::TSerialPort) {}
    ~PortHolder() override {
        // QWidget's own destructor deletes the children only after this body has run, when the
        // port would already be gone, so they are deleted here first. Only direct children are
        // listed, because each takes its own children with it, and a recursive list would delete
        // those twice.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        delete port;
    }
    devlink::TSerialPort* port;
};

// The long path comes first because the scenes pick kPorts[0] for their port. The list has static
// storage, so the lister lambdas use it without a capture.
const std::vector<std::string> kPorts = {
    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "/dev/ttyS0", "/dev/ttyUSB0"};

std::unique_ptr<QWidget> terminalScene() {
    auto window = std::make_unique<QWidget>();
    auto* t = new TSerialTerminal(nullptr, window.get());
    t->SetColumns(40);
    t->SetRows(8);
    t->SetAutoSize(true);
    // The window takes its size from the terminal, so the columns, rows and automatic sizing have
    // to be set before.
    window->resize(t->Width(), t->Height());
    t->WriteStr("Plain text on the terminal\r\n");
    // In these escape sequences 1 is bold, 7 reversed and 4 underlined. The closing 0 resets them
    // all, so no line passes its style on to the next.
    t->WriteStr("\x1b[1mBold in the alternative colour\x1b[0m\r\n");
    t->WriteStr("\x1b[7mReversed\x1b[0m and \x1b[4munderlined\x1b[0m\r\n");
    // Codes 31 to 34 set the text colour, each replacing the one before, and 47 adds a white
    // ground to the last word.
    t->WriteStr("\x1b[31mred \x1b[32mgreen \x1b[33myellow \x1b[34;47mblue\x1b[0m\r\n");
    // The five text lines and the empty one put the prompt in row 7 of 8, so nothing scrolls away
    // and the caret stands behind the prompt.
    t->WriteStr("\x1b[1;7mBold reversed\x1b[0m\r\n\r\n> ");
    // The blink time is set to 0 before the terminal gets the focus, so the picture need not
    // depend on the phase of a blinking caret.
    classlib::SetCaretBlinkTime(0);
    // Keyboard focus needs a shown and active window. With this attribute the window counts as
    // shown for Qt without appearing on the screen.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    QApplication::setActiveWindow(window.get());
    t->setFocus();
    QApplication::processEvents();
    return window;
}

std::unique_ptr<QWidget> ledScene() {
    auto window = std::make_unique<QWidget>();
    // Seven columns by three rows of 25 pixel cells make 175 by 75. The third row is for the
    // disabled LED.
    window->resize(7 * 25, 3 * 25);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(212, 208, 200));
    window->setPalette(pal);
    // The palette colour is painted as the ground only because the window is told to fill itself.
    window->setAutoFillBackground(true);
    for (int kind = lkRedLight; kind <= lkBulb; ++kind) {
        for (int state = lsOff; state <= lsOn; ++state) {
            auto* led = new TSerialLed(nullptr, window.get());
            led->SetKind(static_cast<TLedKind>(kind));
            led->SetState(static_cast<TLedState>(state));
            // The kind picks the column and the state the row: state 1 gives a top of 0 and state
            // 0 a top of 25, so lit LEDs stand above dark ones.
            led->SetBounds(kind * 25, (1 - state) * 25, 25, 25);
        }
    }
    // A disabled LED shows its dark picture although it is on.
    auto* disabled = new TSerialLed(nullptr, window.get());
    disabled->SetKind(lkGreenLight);
    disabled->SetState(lsOn);
    disabled->SetEnabled(false);
    disabled->SetBounds(0, 50, 25, 25);
    return window;
}

std::unique_ptr<QWidget> listScene() {
    // The holder is used instead of a plain widget because the controls below keep using its port
    // for as long as they live.
    auto window = std::make_unique<PortHolder>();
    window->resize(420, 190);
    window->port->SetBaudRate(devlink::br115200);
    window->port->SetPort(kPorts[0]);
    // The real port list differs between machines, so a fixed one stands in while the controls are
    // set up. The previous lister is kept and put back before returning.
    const SerialPortLister previous = setSerialPortLister([] { return kPorts; });
    auto* baud = new TSerialComboBox(nullptr, window.get());
    baud->SetBounds(8, 8, 129, 21);
    // Each bound control learns which property it shows before it is given the port.
    baud->SetSerialProperty(cpBaudRate);
    baud->SetSerialPort(window->port);
    auto* port = new TSerialComboBox(nullptr, window.get());
    port->SetBounds(8, 40, 400, 21);
    port->SetSerialProperty(cpPort);
    port->SetSerialPort(window->port);
    auto* parity = new TSerialRadioGroup(nullptr, window.get());
    parity->SetCaption(u"Parity");
    parity->SetBounds(150, 72, 120, 110);
    parity->SetSerialProperty(cpParity);
    parity->SetSerialPort(window->port);
    auto* flow = new TSerialRadioGroup(nullptr, window.get());
    flow->SetCaption(u"Flow control");
    flow->SetBounds(280, 72, 130, 110);
    flow->SetSerialProperty(cpFlowControl);
    setSerialPortLister(previous);
    return window;
}

std::unique_ptr<QWidget> portSetupScene() {
    // The form as it comes up for a port on the long by-id path at 115200 baud. The port is the
    // form's last child, so it goes after the boxes bound to it.
    const SerialPortLister previous = setSerialPortLister([] { return kPorts; });
    // The lister is swapped before the form is built and restored right after, so the fixed names
    // apply during construction only.
    auto form = std::make_unique<TSerialSetupFrm>();
    setSerialPortLister(previous);
    auto* port = new devlink::TSerialPort(form.get());
    port->SetPort(kPorts[0]);
    port->SetBaudRate(devlink::br115200);
    port->Parity()->SetBits(devlink::prEven);
    // All six boxes are bound after the port has its name, speed and parity, so they start from
    // the final values.
    for (int i = 0; i < 6; ++i)
        form->combo(i)->SetSerialPort(port);
    return form;
}

std::unique_ptr<QWidget> terminalSetupScene() {
    // No terminal is attached here, so the boxes and fields are filled by hand with sample values.
    auto form = std::make_unique<TSerialTrmSetForm>();
    form->CheckBox1->setChecked(true);
    form->CheckBox5->setChecked(true);
    form->ComboBox1->setCurrentIndex(0);
    form->ComboBox2->setCurrentIndex(0);
    form->ComboBox3->setCurrentIndex(1);
    form->Edit1->setText(QStringLiteral("132"));
    form->Edit2->setText(QStringLiteral("24"));
    return form;
}

gallery::GalleryScene terminal("serialui-terminal",
                               "serial terminal: plain, bold, reversed, underlined, coloured text "
                               "and the block caret",
                               terminalScene);
gallery::GalleryScene leds("serialui-leds",
                           "signal LEDs of every kind, lit (top) and dark (middle); a disabled "
                           "lit LED (bottom left)",
                           ledScene);
// Objects at namespace scope in one file are initialised in the order they are defined, so kPorts
// is ready before this scene object. The object is given the function itself, not a finished
// window.
gallery::GalleryScene lists("serialui-lists",
                            "list controls bound to a port: baud rate, port name with a long "
                            "device path, parity and flow control radio groups",
                            listScene);
gallery::GalleryScene portSetup("serialui-port-setup",
                                "port setup dialog for a port on a long /dev/serial/by-id path",
                                portSetupScene);
gallery::GalleryScene terminalSetup("serialui-terminal-setup", "terminal setup dialog",
                                    terminalSetupScene);

} // namespace

} // namespace serialui_scenes
