#pragma once
// The terminal setup dialog: character handling and screen settings of a terminal control,
// applied when the user confirms.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace serialui {

class TCustomSerialTerminal;

class TSerialTrmSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TSerialTrmSetForm(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QComboBox* ComboBox3;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
};

// Runs the dialog for `SerialTerminal`; the terminal changes only when the user confirms.
void EditSerialTerminal(TCustomSerialTerminal* SerialTerminal);

// A decimal integer, or `fallback` for any other text (surrounding blanks are allowed).
int decimalOr(const QString& text, int fallback);

} // namespace serialui
