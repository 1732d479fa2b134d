#include "serialui/serial_setup.h"

#include "classlib/metadata/control_metadata.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "serialui/dialog_hooks.h"
#include "serialui/form_layout.h"
#include "serialui/serial_lists.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <memory>

namespace serialui {

TSerialSetupFrm::TSerialSetupFrm(QWidget* parent) : QDialog(parent) {
    setUpForm(this, "SerialSetupFrm", "TSerialSetupFrm", QStringLiteral("Setup"), 231, 216);
    GroupBox1 = place(this, new QGroupBox(QStringLiteral(" Settings "), this), "GroupBox1",
                      "TGroupBox", 8, 8, 217, 169);
    struct Row {
        const char* label;
        const char* labelName;
        const char* comboName;
        TSerialProperty property;
        const char* text;
    };
    static const Row rows[] = {
        {"Port", "Label1", "Combo1", cpPort, "COM1"},
        {"Baud rate", "Label2", "Combo2", cpBaudRate, "Custom"},
        {"Data bits", "Label3", "Combo3", cpDataBits, "5"},
        {"Stop bits", "Label4", "Combo4", cpStopBits, "1"},
        {"Parity", "Label5", "Combo5", cpParity, "None"},
        {"Flow control", "Label6", "Combo6", cpFlowControl, "Hardware"},
    };
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6};
    TSerialComboBox** combos[] = {&Combo1, &Combo2, &Combo3, &Combo4, &Combo5, &Combo6};
    for (int i = 0; i < 6; ++i) {
        const Row& r = rows[i];
        // The label's text sits level with the text of its box.
        *labels[i] = place(this, new QLabel(QString::fromLatin1(r.label), GroupBox1), r.labelName,
                           "TLabel", 8, 16 + 24 * i, 70, 21);
        auto* combo = new TSerialComboBox(nullptr, GroupBox1);
        combo->SetName(r.comboName);
        combo->SetBounds(80, 16 + 24 * i, 129, 21);
        combo->Font().SetNameW(u"MS Sans Serif");
        combo->Font().SetHeight(-11);
        combo->SetAutoApply(false);
        combo->SetSerialProperty(r.property);
        combo->SetText(r.text);
        classlib::addComponent(this, combo, QStringLiteral("TSerialComboBox"));
        *combos[i] = combo;
    }
    Button1 = place(this, new QPushButton(QStringLiteral("OK"), this), "Button1", "TButton", 70,
                    184, 75, 25);
    Button1->setDefault(true);
    Button2 = place(this, new QPushButton(QStringLiteral("Cancel"), this), "Button2", "TButton",
                    150, 184, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { done(platform::mrOk); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(platform::mrCancel); });
    fitPortNames();
    for (int i = 0; i + 1 < 6; ++i)
        setTabOrder(*combos[i], *combos[i + 1]);
    setTabOrder(Combo6, Button1);
    setTabOrder(Button1, Button2);
}

void TSerialSetupFrm::fitPortNames() {
    // Device paths can be long (/dev/serial/by-id/...): the boxes, the group and the form grow
    // to show the longest name whole, up to a limit; a longer one is shown in its box's hint.
    QComboBox* box = Combo1->comboBox();
    const QFontMetrics metrics(box->font());
    int longest = 0;
    QString longestName;
    for (const std::string& name : Combo1->Items().items()) {
        const QString text = platform::fromAnsi(name);
        if (const int w = metrics.horizontalAdvance(text); w > longest) {
            longest = w;
            longestName = text;
        }
    }
    QStyleOptionComboBox option;
    option.initFrom(box);
    const int needed =
        box->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(longest, metrics.height()), box)
            .width();
    constexpr int kMaxGrowth = 420;
    const int extra = std::clamp(needed - Combo1->Width(), 0, kMaxGrowth);
    if (needed - Combo1->Width() > kMaxGrowth)
        box->setToolTip(longestName);
    box->view()->setMinimumWidth(std::min(needed, Combo1->Width() + kMaxGrowth + 200));
    if (extra == 0)
        return;
    for (int i = 0; i < 6; ++i)
        combo(i)->SetWidth(combo(i)->Width() + extra);
    GroupBox1->resize(GroupBox1->width() + extra, GroupBox1->height());
    Button1->move(Button1->x() + extra, Button1->y());
    Button2->move(Button2->x() + extra, Button2->y());
    setFixedSize(width() + extra, height());
}

TSerialComboBox* TSerialSetupFrm::combo(int row) const {
    TSerialComboBox* const all[] = {Combo1, Combo2, Combo3, Combo4, Combo5, Combo6};
    return row >= 0 && row < 6 ? all[row] : nullptr;
}

void EditSerialPort(devlink::TCustomSerialPort* SerialPort) {
    auto form = std::make_unique<TSerialSetupFrm>();
    for (int i = 0; i < 6; ++i)
        form->combo(i)->SetSerialPort(SerialPort);
    for (int i = 0; i < 6; ++i)
        form->combo(i)->UpdateSettings();
    if (ShowModal(*form) != platform::mrOk || !SerialPort)
        return;
    SerialPort->BeginUpdate();
    try {
        for (int i = 0; i < 6; ++i)
            form->combo(i)->ApplySettings();
    } catch (...) {
        // The port must not stay in its update: every later setting would be held back.
        try {
            SerialPort->EndUpdate();
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
    SerialPort->EndUpdate();
}

void InstallSerialSetupDialog() {
    devlink::SetEditSerialPortHook(
        [](devlink::TCustomSerialPort* Port) { serialui::EditSerialPort(Port); });
}

} // namespace serialui
