/*
 * Builds the one-page window that updates a JQ8 module's firmware and hands the update itself to
 * the shared firmware routines. Those routines see the window through a FirmwareEditor, a bundle
 * of pointers and callbacks that firmwareEditor() makes afresh for each call. Bytes from the
 * device enter at OnDeviceByte and go to Reply, whose effects call back into the window to stop
 * the update, handle a module restart or report a wrong bootloader. Closing the window raises
 * Closing first and then stops an update that is still armed.
 */
#include "editors/jq8/jq8_cfg.h"

#include "classlib/metadata/control_metadata.h"
#include "editors/common/device_editor_host.h"
#include "editors/common/firmware.h"
#include "link/protocol/device_reply.h"
#include "link/session/device_session.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace editors::jq8 {

namespace {
// Declared ahead of its definition because the firmwareReset effect set up in the constructor
// calls it.
common::FirmwareEditor firmwareEditor(TJQ8_cfg& e);
} // namespace

TJQ8_cfg::TJQ8_cfg(DeviceEditorHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName("JQ8_cfg");
    classlib::setClassName(this, "TJQ8_cfg");
    setWindowTitle("JQ8 configuration");
    classlib::setFormCaption(this, "JQ8 configuration");
    setWindowState(Qt::WindowMaximized);

    TPageControl1 = new QTabWidget(this);
    TPageControl1->setObjectName("TPageControl1");
    classlib::addComponent(this, TPageControl1, "TPageControl");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(TPageControl1);

    TabSheet4 = new QWidget;
    TabSheet4->setObjectName("TabSheet4");
    TPageControl1->addTab(TabSheet4, "Firmware");
    classlib::addComponent(this, TabSheet4, "TTabSheet");

    Panel1 = new QFrame;
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    classlib::addComponent(this, Panel1, "TPanel");
    auto* page = new QVBoxLayout(TabSheet4);
    page->addWidget(Panel1);

    Label47 = new QLabel("Press Reset Button before and after Firmware Update");
    Label47->setObjectName("Label47");
    QFont big("Arial");
    big.setPixelSize(23);
    Label47->setFont(big);
    Label47->setStyleSheet("color: red");
    Label47->setAlignment(Qt::AlignCenter);
    classlib::addComponent(this, Label47, "TLabel");

    Label1 = new QLabel("Updating progress");
    Label1->setObjectName("Label1");
    classlib::addComponent(this, Label1, "TLabel");

    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    classlib::addComponent(this, ProgressBar1, "TProgressBar");

    // Bound to the main window's Update action: the same command as Ctrl+F9.
    QAction* update = host_.UpdateCommand();
    // The texts are copied from the action once, here. Without an action the button shows the
    // fixed texts and is connected to nothing.
    Button1 = new QPushButton(update ? update->text() : QStringLiteral("StartUpdate"));
    Button1->setObjectName("Button1");
    Button1->setToolTip(update ? update->statusTip() : QStringLiteral("Click To Start FW Update"));
    classlib::addComponent(this, Button1, "TButton");
    if (update)
        connect(Button1, &QPushButton::clicked, update, &QAction::trigger);

    CancelUpdateButton = common::AddFirmwareCancel(this, [this] { StopFirmwareUpdate(); });

    auto* panel = new QVBoxLayout(Panel1);
    panel->addWidget(Label47);
    panel->addWidget(Label1);
    panel->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(CancelUpdateButton);
    buttons->addStretch(1);
    panel->addLayout(buttons);
    panel->addStretch(1);
    // ShowIdle touches CancelUpdateButton, so it can run only after that button has been made.
    ShowIdle();

    devlink::ReplyEffects effects;
    effects.stopFirmwareUpdate = [this] { StopFirmwareUpdate(); };
    effects.firmwareReset = [this] { common::FirmwareDeviceRestarted(firmwareEditor(*this)); };
    effects.wrongBootloader = [this](const QString& greeting) {
        common::TellWrongBootloader(this, greeting);
    };
    // The host must get the effects before the next statement, which moves them into Reply and
    // leaves this variable without usable contents.
    host_.BindEffects(effects);
    Reply = std::make_unique<devlink::DeviceReply>(
        devlink::PanelModel::JQ8, host_.Session().ReplyState(), std::move(effects));
}

// Defined here and not in the header because the header only forward-declares DeviceReply, and
// destroying the unique_ptr needs the complete type.
TJQ8_cfg::~TJQ8_cfg() = default;

bool TJQ8_cfg::FirmwareTabVisible() const {
    return TPageControl1->isTabVisible(TPageControl1->indexOf(TabSheet4));
}

void TJQ8_cfg::SetFirmwareTabVisible(bool visible) {
    // The tab is hidden, not removed: indexOf still finds the page, so the same call can bring it
    // back.
    TPageControl1->setTabVisible(TPageControl1->indexOf(TabSheet4), visible);
    Panel1->setVisible(visible);
}

void TJQ8_cfg::ShowIdle() {
    CancelUpdateButton->setEnabled(false);
}

namespace {
// Everything in the bundle points into the window or captures it by reference, so a bundle must
// not be kept longer than the window lives.
common::FirmwareEditor firmwareEditor(TJQ8_cfg& e) {
    common::FirmwareEditor f;
    f.host = &e.Host();
    f.form = &e;
    f.order = common::LengthOrder::LowFirst;
    f.progress = e.ProgressBar1;
    // Passed as a pointer, so that a change closeEvent makes to Closing is seen through a bundle
    // made earlier.
    f.closing = &e.Closing;
    f.showPage = [&e] {
        e.SetFirmwareTabVisible(true);
        e.CancelUpdateButton->setEnabled(true);
    };
    // The page is the whole window: hiding it after an update would leave the window empty.
    f.hidePage = [&e] { e.ShowIdle(); };
    f.stop = [&e] { e.StopFirmwareUpdate(); };
    return f;
}
} // namespace

void TJQ8_cfg::StartFirmwareUpdate() {
    common::StartFirmwareUpdate(firmwareEditor(*this));
}

void TJQ8_cfg::FirmwareTick() {
    common::FirmwareTick(firmwareEditor(*this));
}

void TJQ8_cfg::StopFirmwareUpdate() {
    common::StopFirmwareUpdate(firmwareEditor(*this));
}

bool TJQ8_cfg::OnDeviceByte(uint8_t byte) {
    return Reply->OnDeviceByte(byte);
}

void TJQ8_cfg::closeEvent(QCloseEvent* event) {
    host_.ResetDeviceMenu();
    // Set before the stop below, so that StopFirmwareUpdate finds Closing at 1 through its bundle.
    Closing = 1;
    // An update must not outlive its window with the pump running and the port open.
    if (common::UpdateArmed(host_))
        StopFirmwareUpdate();
    // Qt looks at this attribute after the handler has returned with the event accepted, so
    // setting it this late still gets the window deleted.
    setAttribute(Qt::WA_DeleteOnClose, true);
    event->accept();
}

} // namespace editors::jq8
