/*
 * Builds a small fixed-size progress window and keeps it current from posted window messages.
 * event() picks out the progress message, progressUpdate() takes the percentage from the printer
 * object and writes bar and label, and the button leads through cancelClick() to the report and
 * the printer. All of this hangs on one guarded printer pointer, which turns null when the printer
 * object is destroyed.
 */
#include "report/output/progress_form.h"

#include "platform/text_codec.h"
#include "platform/window_message.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/form_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace report {

namespace {
constexpr int SBkCompleted = 65331; // " Completed"
}

TBkProgressForm::TBkProgressForm(TBkPrinter* printer, QWidget* parent)
    : QDialog(parent), printer_(printer) {
    BkSetUpForm(this, "BkProgressForm", "TBkProgressForm",
                QCoreApplication::translate("TBkProgressForm", "Printing progress"));
    // CustomizeWindowHint drops the default title bar buttons, so just the title is left.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setFixedSize(149, 97);
    Gauge = BkPlace(this, new QProgressBar(this), "Gauge", "TProgressBar", 16, 18, 114, 16);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setTextVisible(false);
    Info = BkPlace(this, new QLabel(this), "Info", "TLabel", 0, 44, 145, 13);
    Info->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    CancelButton = BkPlace(
        this, new QPushButton(QCoreApplication::translate("TBkProgressForm", "Cancel"), this),
        "CancelButton", "TButton", 36, 68, 75, 25);
    connect(CancelButton, &QPushButton::clicked, this, [this] { cancelClick(); });
    BkPlaceDialog(this);
}

TBkProgressForm::~TBkProgressForm() = default;

void TBkProgressForm::SetCaption(const std::string& caption) {
    setWindowTitle(platform::fromAnsi(caption));
}

void TBkProgressForm::Show() {
    show();
    raise();
}

void TBkProgressForm::Hide() {
    hide();
}

bool TBkProgressForm::event(QEvent* e) {
    // A window message ends here even when its number is another one; QDialog gets the remaining
    // events.
    if (auto* m = platform::asWindowMessage(e)) {
        if (m->Msg == TCM_BkProgressUpdate)
            progressUpdate(static_cast<int>(m->WParam));
        return true;
    }
    return QDialog::event(e);
}

// The printer object's own figure counts (it may have moved on since the message was posted);
// only steps of five are shown, so that a fast run is not slowed by repainting.
void TBkProgressForm::progressUpdate(int fallback) {
    const int percent = printer_ ? printer_->Progress() : fallback;
    // 35 and 40 are shown, while 37 leaves bar and label as they were.
    if (percent % 5 != 0)
        return;
    // QProgressBar ignores a value outside its range, so the bar gets a clamped one.
    Gauge->setValue(std::clamp(percent, 0, 100));
    Info->setText(QString::number(percent) + QStringLiteral("% ") + BkText(SBkCompleted));
}

void TBkProgressForm::cancelClick() {
    if (!printer_)
        return;
    // A printer without a parent report is still cancelled itself.
    if (TCustomBriskRep* report = printer_->ParentReport())
        report->Cancel();
    printer_->Cancel();
}

} // namespace report
