#include "app/form2.h"

#include "app/hooks.h"
#include "app/main_form.h"
#include "classlib/metadata/control_metadata.h"
#include "link/serial_errors.h"
#include "platform/settings.h"
#include "platform/thread_call.h"

#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <charconv>

TForm2* Form2 = nullptr;

namespace {
TForm2::PortLister& portLister() {
    static TForm2::PortLister lister;
    return lister;
}

std::vector<std::string> listPortsNow() {
    if (portLister())
        return portLister()();
    std::vector<std::string> ports;
    devlink::EnumSerialPorts(ports);
    return ports;
}

// A decimal index as the dialog writes it; anything else is no selection.
int parseIndex(const std::string& s) {
    int value = -1;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return -1;
    return value;
}
} // namespace

void TDropDownComboBox::showPopup() {
    emit dropDown();
    QComboBox::showPopup();
}

void TForm2::SetPortLister(PortLister lister) {
    portLister() = std::move(lister);
}

std::vector<std::string> TForm2::ListPorts() {
    return listPortsNow();
}

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName("Form2");
    setWindowTitle("Settings");
    // A window of its own: it takes the main window's face (Arial 8 pt) from its owner.
    setAttribute(Qt::WA_WindowPropagation);
    setFont(QFont());
    setFixedSize(255, 165);
    Label1 = new QLabel("Serial Port:", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(16, 12, 220, 16);
    ComboBox1 = new TDropDownComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(16, 30, 220, 22);
    Label2 = new QLabel("Language:", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(16, 60, 220, 16);
    Label2->hide();
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName("ComboBox2");
    // Placed before it takes its edit field: a box not yet placed sizes itself to its text then.
    ComboBox2->setGeometry(16, 78, 220, 22);
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(88, 120, 75, 25);
    CheckBox1 = new QCheckBox("COM enable", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(16, 170, 120, 17); // below the visible area

    classlib::setClassName(this, "TForm2");
    classlib::addComponent(this, Label1, "TLabel");
    // The port box holds the user's port, not a text of the program: it is not translated.
    classlib::addComponent(this, Label2, "TLabel");
    classlib::addComponent(this, ComboBox2, "TComboBox");
    classlib::addComponent(this, Button1, "TButton");
    classlib::addComponent(this, CheckBox1, "TCheckBox");

    connect(ComboBox1, &TDropDownComboBox::dropDown, this, [this] { ComboBox1DropDown(); });
    // Only a choice from the list changes the language; typed text is ignored.
    connect(ComboBox2, &QComboBox::activated, this,
            [this](int index) { app::RunGuarded([&] { ComboBox2Change(index); }); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { app::RunGuarded([&] { Button1Click(); }); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });

    // Made before the event loop runs: what the settings raise is shown, and the dialog starts
    // without them.
    CheckBox1->hide();
    // The port and the switch are the main window's, taken when it started.
    CheckBox1->setChecked(MainForm && MainForm->Session().PortEnabled());
    // The list is filled before the box takes its edit field, which would otherwise lay out
    // the first entry the box selects by itself, only to be emptied again.
    FillPortList();
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    app::RunGuarded([this] { portIndex_ = platform::ReadSetting("COMindex"); });
    selectChosenPort();
}

void TForm2::selectChosenPort() {
    // The port is shown as chosen: its entry when the list has it, else its path as typed
    // (a pseudo-terminal, a by-id link), so that OK keeps it.
    const QString port = MainForm ? MainForm->Session().ChosenPort() : QString();
    if (!port.isEmpty()) {
        QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(ComboBox1->findText(port, Qt::MatchExactly));
        ComboBox1->setEditText(port);
        return;
    }
    if (portIndex_.empty())
        return;
    int index = parseIndex(portIndex_);
    if (index >= 0 && index < ComboBox1->count())
        ComboBox1->setCurrentIndex(index);
    // an index the list does not have selects nothing
}

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormActivate();
}

void TForm2::FormActivate() {
    // This program's own switch and port: what another running program stored since does not
    // show here, or OK would take it over unseen.
    CheckBox1->setChecked(MainForm && MainForm->Session().PortEnabled());
    {
        QSignalBlocker block(ComboBox2);
        ComboBox2->clear();
        if (MainForm) {
            ComboBox2->addItems(MainForm->LanguageList);
            int found = -1;
            for (int i = 0; i < MainForm->LanguageList.size(); ++i)
                if (MainForm->LanguageList[i].compare(MainForm->LanguageName,
                                                      Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            ComboBox2->setCurrentIndex(found);
        }
    }
    selectChosenPort();
}

void TForm2::FillPortList() {
    QString typed = ComboBox1->currentText();
    int selected = ComboBox1->currentIndex();
    {
        QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        for (const std::string& port : ListPorts())
            if (port.rfind("/dev/", 0) == 0) // device paths only
                ComboBox1->addItem(QString::fromStdString(port));
        if (selected >= 0 && selected < ComboBox1->count() &&
            ComboBox1->itemText(selected) == typed)
            ComboBox1->setCurrentIndex(selected);
        else
            ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(typed);
    }
}

void TForm2::Button1Click() {
    QString name = ComboBox1->currentText();
    int index = ComboBox1->currentIndex();
    if (index >= 0 && ComboBox1->itemText(index) != name)
        index = -1; // the text was typed over the selection
    portIndex_ = std::to_string(index);
    platform::WriteSetting("COMindex", portIndex_);
    MainForm->Session().ChoosePort(name);
    MainForm->Session().ApplyPortState(CheckBox1->isChecked());
    accept();
}

void TForm2::ComboBox2Change(int index) {
    if (index < 0 || index >= ComboBox2->count())
        return;
    MainForm->ChooseLanguage(ComboBox2->itemText(index));
}

void TForm2::PortOn() {
    MainForm->Session().PortOn();
}

void TForm2::PortOff() {
    MainForm->Session().PortOff();
}
