#pragma once
// THX13_cfg: the MDI child in which the user edits an HX2 panel's configuration: a tree of pages,
// the single controls, and four in-memory tables shown in data-aware grids.
#include "classlib/data/dataset.h"
#include "classlib/data/datasource.h"
#include "editors/hx2/config_image_hx2.h"
#include "editors/hx2/hx2_model.h"
#include "link/protocol/device_reply.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace classlib {
class TDBGrid;
class TColumn;
class TDBEdit;
class TDBCheckBox;
class TField;
} // namespace classlib

namespace editors {
class DeviceEditorHost;
}

namespace editors::common {
class CodeCellEditor;
}

namespace editors::hx2 {

class THX13_cfg : public QWidget {
    Q_OBJECT
public:
    explicit THX13_cfg(DeviceEditorHost& host, QWidget* parent = nullptr);
    ~THX13_cfg() override;

    DeviceEditorHost& Host() const { return host_; }

    // DeviceEditor operations.
    void InitEditor();
    // True when the file was read and shown; a refused file is told and changes nothing.
    bool ReadConfigFile(const QString& fileName);
    // True when the file was written; a failure is told.
    bool WriteConfigFile(const QString& fileName);
    bool OnDeviceByte(uint8_t byte);
    void WriteDevice();
    void StartFirmwareUpdate();
    void FirmwareTick();
    void StopFirmwareUpdate();

    // Stores what the open editors of the window (grids, fields, the zone dialog) hold, as an
    // action that reads the window does first; false when a field refused its text (said).
    bool CommitEdits();

    void HideAllPages();
    // Shows the page of a tree node's index (1 System, 3 Outputs, 4 Inputs, 5 Status Events,
    // 6 Users, 22 CMS Reporting, 23 USER Reporting); any other index does nothing.
    void ShowPage(int index);

    // Fill ConfigImage from the window and the window from ConfigImage. BuildImage throws
    // hx2::EConvertError when a number control holds no number, common::ETextsNotHeld when an
    // edited text holds letters the code page cannot.
    void BuildImage();
    void ShowImage();

    // The window's content as the image codec sees it, and back.
    hx2::Model CollectModel() const;
    void ApplyModel(const hx2::Model& model);

    // The data-protocol rule of ComboBox9.
    void ComboBox9Click();

    // Response time-out, Set and Read Panel Timer, clock-query time-out.
    void Timer1Timer();
    void Button1Click();
    void Button2Click();
    void Timer2Timer();

    // The image and the area behind it (a raw receive writes 8196 bytes, a write stores block
    // 2's Crc16 behind the image).
    std::vector<uint8_t> ConfigImage = std::vector<uint8_t>(8448);
    uint8_t Closing = 0;

    QTreeWidget* TreeView1 = nullptr;
    QGroupBox *GroupBox1 = nullptr, *GroupBox13 = nullptr, *GroupBox5 = nullptr,
              *GroupBox3 = nullptr, *GroupBox7 = nullptr, *GroupBox6 = nullptr,
              *GroupBox12 = nullptr, *GroupBox40 = nullptr, *GroupBox2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr;

    QLineEdit *Edit1, *Edit2, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11,
        *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit18, *Edit19, *Edit20, *Edit21, *Edit22,
        *Edit23, *Edit24, *Edit25, *Edit26, *Edit27, *Edit28, *Edit29, *Edit30, *Edit31, *Edit32,
        *Edit34, *Edit35, *MaskEdit1;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox7,
        *ComboBox8, *ComboBox9, *ComboBox10, *ComboBox11, *ComboBox12;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7,
        *CheckBox8, *CheckBox9, *CheckBox10, *CheckBox11, *CheckBox12, *CheckBox13, *CheckBox14;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;
    QLabel* Label51 = nullptr; // the panel clock
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CancelUpdateButton = nullptr; // ends a firmware update

    classlib::TClientDataSet *ClientDataSet1, *ClientDataSet2, *ClientDataSet3, *ClientDataSet4;
    classlib::TDataSource *DataSource1, *DataSource2, *DataSource3, *DataSource4;
    classlib::TDBGrid *DBGrid1, *DBGrid2, *DBGrid3, *DBGrid4, *DBGrid5;
    classlib::TDBCheckBox *DBCheckBox1 = nullptr, *DBCheckBox4 = nullptr;
    classlib::TDBEdit* DBEdit1 = nullptr;

    QTimer* Timer1 = nullptr; // response time-out
    QTimer* Timer2 = nullptr; // clock query
    // The panel's replies: tokens, raw image receive, version and clock captures.
    std::unique_ptr<devlink::DeviceReply> Reply;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DeviceEditorHost& host_;
    QLabel* label(int number, const QString& text);
    common::CodeCellEditor* codeEditor_ = nullptr;
    void buildTree();
    void buildSystem();
    void buildUsers();
    void buildInputs();
    void buildOutputs();
    void buildCmsReporting();
    void buildUserReporting();
    void buildStatusEvents();
    void buildFirmware();
    void buildCommunications();
    void buildTables();
    void buildGrids();
    void hookInputRules();
    void sizeForStoredValues();
    void hookFieldHandlers();
    void hookDevice();
    void appendDefaultRows();
    void fitGrids();
    void applyDataProtocolState(const hx2::DataProtocolState& state);

    classlib::TColumn* column(classlib::TDBGrid* grid, const char* field) const;
    void drawCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                  classlib::TColumn* column, unsigned state);
    void cellClick(classlib::TDBGrid* grid, classlib::TColumn* column);
    void cellKey(classlib::TDBGrid* grid, char16_t& key);
};

} // namespace editors::hx2
