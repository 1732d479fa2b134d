/*
 * Asks the user for a search text and whether case matters, and hands both back with a flag
 * telling whether the search was confirmed. RunSearchDialog() lets an installed runner answer in
 * place of the window, else it runs the dialog modally. Both buttons go through finish(), which
 * raises closing_ for the time of the close; reject() and closeEvent() refuse whatever comes while
 * it is down.
 */
#include "report/output/search_dialog.h"

#include "platform/text_codec.h"
#include "report/output/form_support.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace report {

namespace {
constexpr int SBkSearchTextLabel = 65185; // "Search Text"
constexpr int SBkSearchCaption = 65192;   // "Search for Text"
constexpr int SBkMatchCase = 65190;       // "Match case"
constexpr int SBkSearch = 65191;          // "Search"
constexpr int SBkCancel = 65426;          // "Cancel"

// Built on first use, so a runner can be set even during static initialisation.
TSearchDialogRunner& searchRunner() {
    static TSearchDialogRunner runner;
    return runner;
}
} // namespace

TSearchDlg::TSearchDlg(QWidget* parent) : QDialog(parent) {
    BkSetUpForm(this, "SearchDlg", "TSearchDlg", BkText(SBkSearchCaption));
    // No border icons: only the buttons end the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(305, 118);
    Label1 = BkPlace(this, new QLabel(BkText(SBkSearchTextLabel), this), "Label1", "TLabel", 8, 6,
                     289, 16);
    Edit1 = BkPlace(this, new QLineEdit(this), "Edit1", "TEdit", 8, 24, 289, 21);
    CheckBox1 = BkPlace(this, new QCheckBox(BkText(SBkMatchCase), this), "CheckBox1", "TCheckBox",
                        8, 56, 289, 17);
    SpeedButton1 = BkPlace(this, new QPushButton(BkText(SBkCancel), this), "SpeedButton1",
                           "TSpeedButton", 8, 88, 113, 25);
    SpeedButton2 = BkPlace(this, new QPushButton(BkText(SBkSearch), this), "SpeedButton2",
                           "TSpeedButton", 184, 88, 113, 25);
    // Enter in the text field presses Search.
    SpeedButton2->setDefault(true);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { finish(true); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { finish(false); });
    BkPlaceDialog(this);
}

// The result is ANSI bytes, so its length can differ from the number of letters typed.
std::string TSearchDlg::GetText() const {
    return platform::toAnsi(Edit1->text());
}

bool TSearchDlg::GetCase() const {
    return CheckBox1->isChecked();
}

void TSearchDlg::finish(bool cancelled) {
    cancelled_ = cancelled;
    // Raised before done(), because a close event sent from there would otherwise be ignored;
    // lowered again so that a dialog shown once more is guarded too.
    closing_ = true;
    done(cancelled ? QDialog::Rejected : QDialog::Accepted);
    closing_ = false;
}

void TSearchDlg::reject() {
    // Escape does not end it either.
    if (closing_)
        QDialog::reject();
}

// QDialog::closeEvent() calls reject() on a visible dialog, hence the same flag in both.
void TSearchDlg::closeEvent(QCloseEvent* e) {
    if (closing_)
        QDialog::closeEvent(e);
    else
        e->ignore();
}

// An empty runner brings the real dialog back.
void SetSearchDialogRunner(TSearchDialogRunner runner) {
    searchRunner() = std::move(runner);
}

TSearchAnswer RunSearchDialog() {
    if (searchRunner())
        return searchRunner()();
    TSearchDlg dialog;
    dialog.exec();
    // Text and case are filled in after a cancel as well, so the first field has to be looked at
    // first.
    return {!dialog.Cancelled(), dialog.GetText(), dialog.GetCase()};
}

} // namespace report
