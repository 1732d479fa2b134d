#include "faultlog/config-build/smtp_dialog.h"

#include "faultlog/config-build/options.h"
#include "faultlog/core/dialog_look.h"
#include "faultlog/core/dispatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace faultlog_config {
namespace {

// Dialog units of the template (8-point dialog font) in pixels.
int smtpDluX(int units) {
    return (units * 6 + 2) / 4;
}
int smtpDluY(int units) {
    return (units * 13 + 4) / 8;
}

constexpr int kSmtpAppearBound = 5000; // ms

bool onGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void onGui(std::function<void()> routine) {
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(routine), Qt::QueuedConnection);
}

} // namespace

TOldSmtpDialog::TOldSmtpDialog(faultlog::TDialogSession& session, const QString& caption)
    : TLookDialog("SMTP", session, session.Options && (session.Options->DialogFlags & 0x40) != 0,
                  false) {
    setObjectName(QStringLiteral("SMTP"));
    SetCaption(caption);
    QWidget* client = Client();
    faultlog::MakeSendStatus(client, Fonts().Message, status100_, bar101_);
    // The template's line is lower than Linux fonts need: it grows, and the bar moves down.
    const int statusHeight = std::max(smtpDluY(8), faultlog::LineHeight(Fonts().Message));
    faultlog::PlaceWidget(status100_, smtpDluX(8), smtpDluY(8) - 4, smtpDluX(171), statusHeight);
    const int barTop = std::max(smtpDluY(16), smtpDluY(8) - 4 + statusHeight + 2);
    faultlog::PlaceWidget(bar101_, smtpDluX(8), barTop, smtpDluX(170), smtpDluY(10));
    const QSize clientSize(smtpDluX(186), barTop + smtpDluY(10) + smtpDluY(8));
    setFixedSize(LibraryLook() ? clientSize + FrameExtra() : clientSize);
    const QRect area = faultlog::OutcomeWorkArea(session);
    SetOuterGeometry(
        QRect(faultlog::CenteredIn(area, clientSize + FrameExtra()), clientSize + FrameExtra()));
}

void TOldSmtpDialog::reject() {
    // Escape and the close button: the dialog has no Cancel, and it goes when the sending ends.
    QApplication::beep();
}

void TOldSmtpDialog::SetStatus(const QString& text) {
    faultlog::SetOneLineStatus(status100_, text);
}

void TOldSmtpDialog::SetPosition(int position) {
    bar101_->setValue(std::clamp(position, 0, 100));
}

bool MayShowSmtpDialog() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           !QGuiApplication::screens().isEmpty();
}

TSMTPThread::TSMTPThread(const faultlog::TDialogSession& session, const QString& caption)
    : session_(std::make_shared<faultlog::TDialogSession>(session)), caption_(caption) {
    thread_ = std::thread([this] { Execute(); });
    // A GUI thread that waits for the handling pumps its events while the window shows.
    faultlog::SetDialogShowing(true);
    // The starter waits until the dialog shows; a waiting GUI thread lets it appear, and drops
    // the input it holds meanwhile as it does while it waits for the handling.
    QElapsedTimer waited;
    waited.start();
    while (!appeared_ && waited.elapsed() < kSmtpAppearBound) {
        if (onGuiThread()) {
            faultlog::PumpWhileWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

TSMTPThread::~TSMTPThread() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    ended_.notify_all();
    thread_.join();
    faultlog::SetDialogShowing(false);
}

void TSMTPThread::Execute() {
    auto shown = std::make_shared<QPointer<TOldSmtpDialog>>();
    onGui([this, session = session_, shown] {
        try {
            auto* dialog = new TOldSmtpDialog(*session, caption_);
            *shown = dialog;
            dialog_ = dialog;
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            dialog->activateWindow();
        } catch (...) {
        }
        appeared_ = true; // without a window the sending goes on alone
    });
    std::unique_lock guard(lock_);
    ended_.wait(guard, [this] { return ending_; });
    // The end of the sending (its message 2258): the dialog goes on the GUI thread, with the
    // session it shows.
    onGui([session = session_, shown] {
        if (*shown)
            delete shown->data();
    });
}

void TSMTPThread::SetStatus(const QString& text) {
    onGui([dialog = dialog_, text] {
        if (dialog)
            dialog->SetStatus(text);
    });
}

void TSMTPThread::SetPosition(int position) {
    onGui([dialog = dialog_, position] {
        if (dialog)
            dialog->SetPosition(position);
    });
}

QString OldSmtpStatus(const TMishapModuleOptions& o, int number, int count, int textId) {
    return QStringLiteral("%1 %2/%3: %4")
        .arg(QString::fromStdString(o.GetCustomizedTexts(mtSMTPDialog_Message)))
        .arg(number)
        .arg(count)
        .arg(QString::fromStdString(o.GetCustomizedTexts(textId)));
}

} // namespace faultlog_config
