#pragma once
// The preview's modal text search: the text, whether case matters, and whether the user
// cancelled. Only its two buttons end it.
#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace report {

class TSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSearchDlg(QWidget* parent = nullptr);

    std::string GetText() const;
    bool GetCase() const;
    bool Cancelled() const { return cancelled_; }

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* SpeedButton2 = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void finish(bool cancelled);

    bool cancelled_ = true;
    bool closing_ = false;
};

// How the preview runs the search dialog; tests put an answer in its place. Returns false when
// the user cancelled, else the text and the case flag.
struct TSearchAnswer {
    bool Accepted = false;
    std::string Text;
    bool MatchCase = false;
};
using TSearchDialogRunner = std::function<TSearchAnswer()>;
void SetSearchDialogRunner(TSearchDialogRunner runner);
TSearchAnswer RunSearchDialog();

} // namespace report
