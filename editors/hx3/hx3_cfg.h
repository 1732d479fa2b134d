#pragma once
// THX3_cfg: the MDI child in which the user edits an HX3 panel's configuration: a tree of pages,
// the single controls, and six in-memory tables shown in data-aware grids.
#include "classlib/data/dataset.h"
#include "classlib/data/datasource.h"
#include "editors/hx3/config_image_hx3.h"
#include "editors/hx3/hx3_model.h"

#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QPushButton;
class QProgressBar;

namespace classlib {
class TDBGrid;
class TColumn;
class TDBEdit;
class TDBCheckBox;
class TField;
} // namespace classlib

namespace devlink {
class DeviceReply;
}

namespace editors {
class DeviceEditorHost;
}

namespace editors::common {
class CodeCellEditor;
}

namespace editors::hx3 {

class THX3_Zones;

class THX3_cfg : public QWidget {
    Q_OBJECT
public:
    explicit THX3_cfg(DeviceEditorHost& host, QWidget* parent = nullptr);
    ~THX3_cfg() override;

    DeviceEditorHost& Host() const { return host_; }

    // DeviceEditor operations.
    void InitEditor();
    // True when the file was read and shown; a refused file is told and changes nothing.
    bool ReadConfigFile(const QString& fileName);
    // True when the file was written; a failure is told.
    bool WriteConfigFile(const QString& fileName);
    bool OnDeviceByte(uint8_t byte);
    void WriteDevice();
    void SendConfigBlocks();
    void StartFirmwareUpdate();
    void FirmwareTick();
    void StopFirmwareUpdate();

    // The response time-out (Timer1, 3000 ms) and the panel clock (Button1 set, Button2 read,
    // Timer2 the 1000 ms wait for the clock's answer).
    void Timer1Timer();
    void Timer2Timer();
    void Button1Click();
    void Button2Click();

    // Stores what the open editors of the window (grids, fields, the zone dialog) hold, as an
    // action that reads the window does first; false when a field refused its text (said).
    bool CommitEdits();

    void HideAllPages();
    // Fill ConfigImage from the window and the window from ConfigImage. BuildImage throws
    // hx3::EConvertError when a number control holds no number, common::ETextsNotHeld when an
    // edited text holds letters the code page cannot.
    void BuildImage();
    void ShowImage();

    // The window's content as the image codec sees it, and back.
    hx3::Model CollectModel() const;
    void ApplyModel(const hx3::Model& model);

    // Opens the zone dialog on the zone table's current row.
    void OpenZoneDialog();
    THX3_Zones* ZoneDialog() const { return zoneDialog_; }
    // Shows the page of a tree node's index (1 System Options ... 23 User Reporting).
    void ShowPage(int index);

    // Storage of the image, the file's check word and a raw receive. Its size never changes:
    // the reply engine writes a received image straight into it.
    std::vector<uint8_t> ConfigImage = std::vector<uint8_t>(20736);
    uint8_t Closing = 0;
    // Set on the main thread by the replies "CfgOK" and "WRITEERROR"; cleared and polled by the
    // configuration-write thread.
    std::atomic<uint8_t> CfgOkSeen{0}, WriteErrorSeen{0};
    // Everything the panel sends goes through here: tokens, version, clock, raw image.
    std::unique_ptr<devlink::DeviceReply> Reply;

    QTreeWidget* TreeView1 = nullptr;
    QGroupBox *GroupBox1 = nullptr, *GroupBox13 = nullptr, *GroupBox5 = nullptr,
              *GroupBox3 = nullptr, *GroupBox7 = nullptr, *GroupBox6 = nullptr,
              *GroupBox12 = nullptr, *GroupBox18 = nullptr, *GroupBox20 = nullptr;
    QGroupBox *GroupBox10 = nullptr, *GroupBox21 = nullptr, *GroupBox22 = nullptr,
              *GroupBox23 = nullptr, *GroupBox24 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr;

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10,
        *Edit11, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20,
        *Edit21, *Edit22, *Edit23, *Edit24, *Edit25, *Edit26, *Edit27, *Edit28, *Edit29, *Edit30,
        *Edit31, *Edit33, *Edit34, *Edit35, *Edit36, *Edit37, *Edit38, *Edit39, *Edit46, *Edit50,
        *Edit51, *Edit52, *Edit53, *Edit54, *Edit55, *Edit56, *Edit57, *MaskEdit1;
    QSpinBox* UpDown1 = nullptr;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox7,
        *ComboBox8, *ComboBox9, *ComboBox10, *ComboBox11, *ComboBox12, *ComboBox13;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7,
        *CheckBox8, *CheckBox9, *CheckBox10, *CheckBox11, *CheckBox13, *CheckBox14, *CheckBox15,
        *CheckBox16, *CheckBox17, *CheckBox18, *CheckBox19, *CheckBox20, *CheckBox21, *CheckBox22,
        *CheckBox23;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CancelUpdateButton = nullptr; // ends a firmware update
    QLabel* Label34 = nullptr;                 // the panel's clock, beside "Panel Time:"

    classlib::TClientDataSet *ClientDataSet1, *ClientDataSet2, *ClientDataSet3, *ClientDataSet4,
        *ClientDataSet5, *ClientDataSet6;
    classlib::TDataSource *DataSource1, *DataSource2, *DataSource3, *DataSource4, *DataSource5,
        *DataSource6;
    classlib::TDBGrid *DBGrid1, *DBGrid2, *DBGrid3, *DBGrid4, *DBGrid5, *DBGrid6, *DBGrid7;
    classlib::TDBCheckBox* DBCheckBox4 = nullptr;
    classlib::TDBEdit* DBEdit1 = nullptr; // the users' code, masked

    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* TimerDBcheck = nullptr;

    // The "Module" column's pick list (shared with the zone dialog).
    QStringList ModulePickList() const;

    // Channel and data-protocol rules.
    void ComboBox1Click();
    void ComboBox2Click();
    void ComboBox9Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DeviceEditorHost& host_;
    QLabel* label(int number, const QString& text);
    void fitGrids();
    common::CodeCellEditor* codeEditor_ = nullptr;
    void buildTree();
    void buildSystemOptions();
    void setUpDevice();
    bool waitForCfgOk();
    void endWrite(bool ok);
    void buildUsers();
    void buildInputs();
    void buildOutputs();
    void buildCmsReporting();
    void buildUserReporting();
    void buildStatusEvents();
    void buildBusModules();
    void buildFirmware();
    void buildTables();
    void buildGrids();
    void hookFieldHandlers();
    void appendDefaultRows();
    void hookInputRules();
    void sizeForStoredValues();

    classlib::TColumn* column(classlib::TDBGrid* grid, const char* field) const;
    void boolCellClick(classlib::TDBGrid* grid, classlib::TColumn* column);
    void boolCellKey(classlib::TDBGrid* grid, char16_t& key);
    void invertField(classlib::TField* field);
    void drawBoolCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                      classlib::TColumn* column, unsigned state);
    void zoneModuleSetText(classlib::TField* field, const std::string& text);

    THX3_Zones* zoneDialog_ = nullptr;
    std::array<std::optional<hx3::ModuleInput>, hx3::kZoneCount> keptModuleBytes_{};
    bool inModuleHandler_ = false;
};

} // namespace editors::hx3
