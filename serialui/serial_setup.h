#pragma once
// The port setup dialog: port name, baud rate, data bits, stop bits, parity and flow control of a
// serial port, applied to the port in one batch when the user confirms.
#include "link/serial_port.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace serialui {

class TSerialComboBox;

class TSerialSetupFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSerialSetupFrm(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    TSerialComboBox* Combo1;
    TSerialComboBox* Combo2;
    TSerialComboBox* Combo3;
    TSerialComboBox* Combo4;
    TSerialComboBox* Combo5;
    TSerialComboBox* Combo6;
    QPushButton* Button1;
    QPushButton* Button2;

    // The six boxes in row order.
    TSerialComboBox* combo(int row) const;

private:
    void fitPortNames();
};

// Runs the dialog for `SerialPort`; the port changes only when the user confirms. Errors of the
// port while applying reach the caller.
void EditSerialPort(devlink::TCustomSerialPort* SerialPort);

// Makes EditSerialPort the port component's setup dialog (its ShowSetupDialog).
void InstallSerialSetupDialog();

} // namespace serialui
