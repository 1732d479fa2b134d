#pragma once
// The classic exception dialog (MH_MS_DIALOG): a white header band with an apology and the
// error picture, the exception message, the terminate or restart box, the plea to send the
// report, the link to the details, the reproduce text and the e-mail field, and Send / Don't
// Send. Its link makes the dispatcher show the detailed dialog next.
#include "faultlog/core/look_dialog.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace faultlog {

class TClassicDialog : public TLookDialog {
public:
    explicit TClassicDialog(TDialogSession& session);

    static constexpr int kWidth = 419;
    // The height the layout ran to (the top of the buttons).
    int ButtonTop() const { return buttonTop_; }
    // Finishing: false when the e-mail address was refused and the dialog stays open.
    bool Finish();
    // Ended by one of the user's answers (not by the program's end).
    bool Finished() const { return finished_; }
    void FollowLink();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void escape();

    bool sendOffered_ = false;
    bool finished_ = false;
    int buttonTop_ = 0;
    QWidget* band_ = nullptr;
    TTextLabel* header102_ = nullptr;
    TTextLabel* message103_ = nullptr;
    QCheckBox* terminate104_ = nullptr;
    TTextLabel* plea105_ = nullptr;
    TTextLabel* report106_ = nullptr;
    TTextLabel* details107_ = nullptr;
    TLinkText* link_ = nullptr;
    TTextLabel* reproduce108_ = nullptr;
    QPlainTextEdit* reproduce109_ = nullptr;
    TTextLabel* email110_ = nullptr;
    QLineEdit* email111_ = nullptr;
    QPushButton* custom1002_ = nullptr;
    QPushButton* send1000_ = nullptr;
    QPushButton* dontSend1001_ = nullptr;
};

// Shows the dialog modally.
void RunClassicDialog(TDialogSession& session);

} // namespace faultlog
