#include "faultlog/core/request_dialogs.h"

#include "faultlog/core/dispatch.h"
#include "faultlog/core/options.h"
#include "faultlog/core/smtp_client.h"
#include "faultlog/core/system_info.h"
#include "faultlog/core/text_helpers.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <memory>
#include <thread>

namespace faultlog {
namespace {

constexpr uint16_t kLibraryLookFlag = 0x40;
constexpr uint16_t kTopMostFlag = 0x20;

// Dialog units of the templates (8-point dialog font) in pixels.
int dluX(int units) {
    return (units * 6 + 2) / 4;
}
int dluY(int units) {
    return (units * 13 + 4) / 8;
}

std::atomic<int> sendWaitBound{5000};
QPointer<TSendProgressDialog>& progressDialog() {
    static QPointer<TSendProgressDialog> dialog;
    return dialog;
}
// The session the progress window shows for (it outlives the caller's start).
TDialogSession& progressSession() {
    static TDialogSession session;
    return session;
}

bool progressOnGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Runs on the GUI thread, queued when called from another.
void progressOnGui(std::function<void()> routine) {
    auto* app = QCoreApplication::instance();
    if (!app || GuiClosing())
        return;
    if (progressOnGuiThread())
        routine();
    else
        QMetaObject::invokeMethod(app, std::move(routine), Qt::QueuedConnection);
}

} // namespace

// ---- Reproduce request

TRequestDialog::TRequestDialog(TDialogSession& session)
    : TLookDialog(kRequestDialogName, session,
                  (session.Options->DialogFlags & kLibraryLookFlag) != 0, false) {
    const TMishapModuleOptionsEx& o = *session.Options;
    QWidget* client = Client();
    SetCaption(DialogText(o, 123));
    SetTopMost(o.DialogFlags & kTopMostFlag);
    const QString prompt = DialogText(o, 124);
    prompt100_ = new TTextLabel(prompt, Fonts().Message, Qt::AlignLeft | Qt::AlignTop, client);
    prompt100_->setObjectName(QStringLiteral("100"));
    edit101_ = new QPlainTextEdit(client);
    edit101_->setObjectName(QStringLiteral("101"));
    edit101_->setFont(Fonts().Text);
    edit101_->setPlainText(platform::fromAnsi(o.ReproduceText));
    edit101_->setTabChangesFocus(true);
    ok2_ = new QPushButton(DialogText(o, 125), client);
    ok2_->setObjectName(QStringLiteral("2"));
    ok2_->setFont(Fonts().Message);
    ok2_->setDefault(true);
    connect(ok2_, &QPushButton::clicked, this, [this] { done(Accepted); });
    if (LibraryLook())
        ApplyLookButtonStyle(client);

    // The template's window, its bottom moved down by the prompt's height less one line.
    const QSize outer0 = QSize(dluX(316), dluY(153)) + FrameExtra();
    const int w = outer0.width();
    const int h0 = outer0.height();
    const int a = w - 27;
    const int h = LabelHeight(prompt, Fonts().Message, a);
    const QSize outer(w, h0 + h - 10);
    PlaceWidget(prompt100_, 10, 10, a, h);
    PlaceWidget(edit101_, 10, h + 14, a, h0 - h - 83);
    PlaceWidget(ok2_, a - 65, h + (h0 - h - 83) + 20, 75, 23);
    const QSize client0 = outer - FrameExtra();
    setFixedSize(LibraryLook() ? outer : client0);
    SetOuterGeometry(QRect(CenteredIn(OutcomeWorkArea(session), outer), outer));
    edit101_->setFocus();
    StartDialogTimers();
}

void TRequestDialog::store() {
    if (stored_)
        return;
    stored_ = true;
    Session().Options->ReproduceText = Trim(platform::toAnsi(edit101_->toPlainText()));
}

void TRequestDialog::reject() {
    // Escape, the close box and the auto-close timer end it as OK does.
    done(Rejected);
}

void TRequestDialog::done(int result) {
    StopDialogTimers();
    store();
    TLookDialog::done(result);
}

void RunReproduceRequest(TDialogSession& session) {
    TRequestDialog dialog(session);
    dialog.show();
    dialog.exec();
}

// ---- Send progress

TSendProgressDialog::TSendProgressDialog(TDialogSession& session, bool centred)
    : TLookDialog(kSendDialogName, session, (session.Options->DialogFlags & kLibraryLookFlag) != 0,
                  !centred),
      centred_(centred) {
    const TMishapModuleOptionsEx& o = *session.Options;
    QWidget* client = Client();
    SetCaption(DialogText(o, 110));
    SetTopMost(o.DialogFlags & kTopMostFlag);
    setModal(false);
    // It goes when the send ends, whatever box stands over it then.
    platform::SetPassingWindow(this);
    auto* picture = new TPictureWidget(DialogPicture("MH_SEND"), client);
    PlaceWidget(picture, 8, 8, 32, 32);
    MakeSendStatus(client, Fonts().Message, status100_, bar101_);
    status100_->setText(QStringLiteral("..."));
    const int lineHeight = LineHeight(Fonts().Message);
    PlaceWidget(status100_, dluX(31), dluY(6) - 2, dluX(136), std::max(dluY(10), lineHeight));
    PlaceWidget(bar101_, dluX(31), dluY(18), dluX(136), dluY(10));
    // Below the bar, at its right end: a send that keeps the user waiting can be given up.
    cancel2_ = new QPushButton(QCoreApplication::translate("MishapLog", "Cancel"), client);
    cancel2_->setObjectName(QStringLiteral("2"));
    cancel2_->setFont(Fonts().Message);
    cancel2_->setAutoDefault(false);
    connect(cancel2_, &QPushButton::clicked, this, [this] { reject(); });
    if (LibraryLook())
        ApplyLookButtonStyle(client);
    const int buttonWidth =
        std::max(75, QFontMetrics(Fonts().Message).horizontalAdvance(cancel2_->text()) + 24);
    const int barRight = dluX(31) + dluX(136);
    const int buttonTop = dluY(34) + 4;
    PlaceWidget(cancel2_, barRight - buttonWidth, buttonTop, buttonWidth, 23);
    const QSize clientSize(std::max(dluX(174), buttonWidth + 16), buttonTop + 23 + 8);
    const QSize outer = clientSize + FrameExtra();
    setFixedSize(LibraryLook() ? outer : clientSize);
    const QRect area = OutcomeWorkArea(session);
    if (centred) {
        SetOuterGeometry(QRect(CenteredIn(area, outer), outer));
        FrontKeeper().Start(o.DialogFlags & kTopMostFlag);
    } else {
        SetOuterGeometry(QRect(QPoint(area.left() + area.width() - outer.width(),
                                      area.top() + area.height() - outer.height()),
                               outer));
    }
}

TSendProgressDialog::~TSendProgressDialog() {
    FrontKeeper().Stop();
}

void TSendProgressDialog::SetStatus(const QString& text) {
    faultlog::SetOneLineStatus(status100_, text);
}

void TSendProgressDialog::SetPosition(int position) {
    bar101_->setValue(std::clamp(position, 0, 100));
}

void TSendProgressDialog::reject() {
    if (SendWatch().Cancelled.exchange(true))
        return;
    cancel2_->setEnabled(false);
    SetStatus(QCoreApplication::translate("MishapLog", "Cancelling the send..."));
}

void TSendProgressDialog::closeEvent(QCloseEvent* event) {
    // The window manager's close button cancels as Cancel does, and the window stays until the
    // send has ended. The program's own close of every window as it ends only hides it: the
    // end waits for the send with the window shown again.
    if (event->spontaneous()) {
        reject();
        event->ignore();
    } else {
        event->accept();
    }
}

void TSendProgressDialog::focusInEvent(QFocusEvent* event) {
    SendProgressState().Appeared = true;
    TLookDialog::focusInEvent(event);
}

void TSendProgressDialog::paintEvent(QPaintEvent* event) {
    // A window that shows has appeared, whether or not the window system gives it the focus.
    SendProgressState().Appeared = true;
    TLookDialog::paintEvent(event);
}

TSendProgressState& SendProgressState() {
    static TSendProgressState state;
    return state;
}

void SetSendProgressWaitBound(int milliseconds) {
    sendWaitBound = milliseconds;
}

TSendProgressDialog* SendProgressDialog() {
    return progressDialog().data();
}

void StartSendProgress(TDialogSession& session, bool centred) {
    TSendProgressState& state = SendProgressState();
    state.Appeared = false;
    state.MessageNumber = 0;
    state.MessageCount = 0;
    state.LastPosition = 0;
    const TMishapModuleOptions& o = *session.Options;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!(o.SendFlags & sndShowProgress) ||
        (o.EMailSendOptions == esoNoSend && o.WebUploadKind == 0) || IsConsole() ||
        session.Outcome->DialogFailed || !app || QGuiApplication::screens().isEmpty()) {
        session.Outcome->DialogPainted = true;
        state.Appeared = true;
        return;
    }
    progressSession() = session;
    progressOnGui([centred] {
        if (progressDialog())
            delete progressDialog().data();
        try {
            auto* dialog = new TSendProgressDialog(progressSession(), centred);
            progressDialog() = dialog;
            dialog->show();
            dialog->activateWindow();
        } catch (...) {
            SendProgressState().Appeared = true; // no window: the send goes on without one
        }
    });
    // The window appears on the GUI thread; a waiting GUI thread pumps meanwhile, as it pumps
    // while it waits for the handling: the input it holds meanwhile (a close, a key, a click on
    // another window) is dropped, so that nothing the send goes on with goes under it.
    SetDialogShowing(true);
    QElapsedTimer waited;
    waited.start();
    while (!state.Appeared && !GuiClosing() && waited.elapsed() < sendWaitBound.load()) {
        if (progressOnGuiThread()) {
            PumpWhileWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    state.Appeared = true;
}

void SetSendProgressStatus(const QString& text) {
    progressOnGui([text] {
        if (TSendProgressDialog* d = progressDialog())
            d->SetStatus(text);
    });
}

void SetSendProgressPosition(int position) {
    SendProgressState().LastPosition = position;
    progressOnGui([position] {
        if (TSendProgressDialog* d = progressDialog())
            d->SetPosition(position);
    });
}

void CloseSendProgress() {
    auto closed = std::make_shared<std::atomic<bool>>(false);
    progressOnGui([closed] {
        if (TSendProgressDialog* d = progressDialog()) {
            d->StopDialogTimers();
            d->hide();
            d->deleteLater();
            progressDialog() = nullptr;
        }
        if (progressSession().Outcome)
            progressSession().Outcome->DialogPainted = false;
        *closed = true;
    });
    // The window is gone before the sender goes on (to the outcome box, say); a waiting GUI
    // thread pumps meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (!*closed && !progressOnGuiThread() && QCoreApplication::instance() && !GuiClosing() &&
           waited.elapsed() < sendWaitBound.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetDialogShowing(false);
}

} // namespace faultlog
