#pragma once
// TJQ8_cfg: the MDI child through which the user updates the firmware of a JQ8 expansion module.
// It holds no configuration: one "Firmware" tab with the progress of an update, shown whether an
// update runs or not (the window has nothing else to show).
#include <QWidget>
#include <cstdint>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace devlink {
class DeviceReply;
}

namespace editors {
class DeviceEditorHost;
}

namespace editors::jq8 {

class TJQ8_cfg : public QWidget {
    Q_OBJECT
public:
    explicit TJQ8_cfg(DeviceEditorHost& host, QWidget* parent = nullptr);
    DeviceEditorHost& Host() const { return host_; }
    ~TJQ8_cfg() override;

    // DeviceEditor operations.
    bool OnDeviceByte(uint8_t byte);
    void StartFirmwareUpdate();
    void FirmwareTick();
    void StopFirmwareUpdate();

    QTabWidget* TPageControl1 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel *Label47 = nullptr, *Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* CancelUpdateButton = nullptr; // ends a firmware update

    // The replies of the module's bootloader, with the "VerID:" capture.
    std::unique_ptr<devlink::DeviceReply> Reply;
    uint8_t Closing = 0;

    // The "Firmware" tab with its panel.
    bool FirmwareTabVisible() const;
    void SetFirmwareTabVisible(bool visible);
    // The page as it is between updates: nothing to cancel; the progress bar keeps how far the
    // last update got.
    void ShowIdle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DeviceEditorHost& host_;
};

} // namespace editors::jq8
