#pragma once
// THX3_Zones: a small stay-on-top dialog that edits one zone of the HX3 editor's zone table
// through data-aware controls; it holds no data of its own.
#include <QDialog>

class QPushButton;

namespace classlib {
class TDBComboBox;
class TDBEdit;
class TDBCheckBox;
} // namespace classlib

namespace editors::hx3 {

class THX3_cfg;

class THX3_Zones : public QDialog {
    Q_OBJECT
public:
    explicit THX3_Zones(QWidget* owner = nullptr);
    ~THX3_Zones() override;

    // Binds the controls to the editor's zone table, titles the dialog with the zone's row number
    // and shows it without waiting. One dialog serves every opening.
    void Open(THX3_cfg* editor, int rowNumber);

    void ExitExecute();
    void Button1Click();

    classlib::TDBComboBox *ZnDefList, *ZnPartList, *ZnModList, *ZnTypeList;
    classlib::TDBEdit *DBEdit1, *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5;
    classlib::TDBCheckBox *DBCheckBox1, *DBCheckBox2, *DBCheckBox3;
    QPushButton* Button1;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    THX3_cfg* editor_ = nullptr;
};

// The dialog in use.
extern THX3_Zones* HX3_Zones;

} // namespace editors::hx3
