#pragma once
// The settings dialog: the serial port to use and the interface language. Its check box mirrors
// the device session's port switch; PortOn / PortOff forward to the session.
#include <QComboBox>
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

// A combo box that tells before its list drops down.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void dropDown();
};

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QLabel *Label1, *Label2;
    TDropDownComboBox* ComboBox1; // ports
    QComboBox* ComboBox2;         // languages
    QPushButton* Button1;
    QCheckBox* CheckBox1;

    void FormActivate();
    void Button1Click();
    void ComboBox1DropDown() { FillPortList(); }
    void ComboBox1Click() { FillPortList(); }
    void ComboBox2Change(int index);
    void CheckBox1Click() {}
    void FillPortList();

    void PortOn();
    void PortOff();

    // The system's serial ports as device paths; tests and the serial module replace it.
    using PortLister = std::function<std::vector<std::string>()>;
    static void SetPortLister(PortLister lister);
    static std::vector<std::string> ListPorts();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Shows the port this program holds: its entry when the list has it, else as typed.
    void selectChosenPort();
    // Taken at start and kept by OK: the dialog shows this program's choice, not the index
    // another running program stored since.
    std::string portIndex_;
};

extern TForm2* Form2;
