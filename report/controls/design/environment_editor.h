#pragma once
// The environment editor: lists, adds, edits and deletes the entries of a report's environment or
// of the global one. Changes go straight into the environment.
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace report {

class TBkEvEnvironment;

class TBkEnvironmentEditor : public QDialog {
    Q_OBJECT
public:
    explicit TBkEnvironmentEditor(QWidget* parent = nullptr);

    // The local environment (not owned; none edits the global one only).
    TBkEvEnvironment* Environment = nullptr;
    bool CloseFlag = false;
    // Result of the new-entry group: 0 waiting, 1 OK, 2 cancelled.
    int NewEntryResult = 0;

    // The local environment while "&Local defines" is checked, else the global one.
    TBkEvEnvironment* WorkEnvironment() const;
    void FillGrid();
    void AddClick();
    void EditClick();
    void DeleteClick();

    QGroupBox* ListGroup = nullptr;
    QTableWidget* UDFGrid = nullptr;
    QRadioButton* LocalDefines = nullptr;
    QRadioButton* GlobalDefines = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QGroupBox* NewEntryGroup = nullptr;
    QLineEdit* Name = nullptr;
    QLineEdit* Expression = nullptr;
    QPushButton* ExpressionBtn = nullptr;
    QPushButton* NewOK = nullptr;
    QPushButton* NewCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cellChanged(int row, int column);
    void setButtonsVisible(bool visible);

    bool filling_ = false;
};

// Shows the editor modally until it is closed. `parentControl` is not used.
void EditEnvironment(TBkEvEnvironment* environment, bool allowGlobal, QWidget* parentControl);

} // namespace report
