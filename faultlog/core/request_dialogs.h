#pragma once
// The two small dialogs beside the exception dialogs: the reproduce request (MH_REQUEST), which
// asks after the detailed dialog how to reproduce the error, and the send progress (MH_SERVER),
// a status line and a bar while a report is sent.
//
// The send progress is a window of the GUI thread. A sender on another thread starts it, then
// drives it with queued calls (status, position, close); while it shows, a GUI thread that waits
// for the handling pumps its events. The start waits for the window to appear within a bound,
// and a window that cannot be made counts as appeared without one.
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/look_dialog.h"

#include <QString>
#include <atomic>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace faultlog {

class TRequestDialog : public TLookDialog {
public:
    explicit TRequestDialog(TDialogSession& session);
    QPlainTextEdit* Edit() const { return edit101_; }

protected:
    void reject() override;
    void done(int result) override;

private:
    void store();
    TTextLabel* prompt100_ = nullptr;
    QPlainTextEdit* edit101_ = nullptr;
    QPushButton* ok2_ = nullptr;
    bool stored_ = false;
};

// Shows the request modally; the trimmed text becomes the options' ReproduceText.
void RunReproduceRequest(TDialogSession& session);

class TSendProgressDialog : public TLookDialog {
public:
    // `centred`: in the middle of the work area (else in its bottom-right corner).
    TSendProgressDialog(TDialogSession& session, bool centred);
    ~TSendProgressDialog() override;

    void SetStatus(const QString& text);
    void SetPosition(int position);
    QLabel* Status() const { return status100_; }
    QProgressBar* Bar() const { return bar101_; }
    QPushButton* CancelButton() const { return cancel2_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Cancel, Escape and the close button cancel the send; the window stays until the send
    // has ended, which closes it.
    void reject() override;

private:
    QLabel* status100_ = nullptr;
    QProgressBar* bar101_ = nullptr;
    QPushButton* cancel2_ = nullptr;
    bool centred_ = true;
};

// The progress of the send under way. Everything may be called from any thread.
struct TSendProgressState {
    std::atomic<bool> Appeared{false};
    std::atomic<int> MessageNumber{0};
    std::atomic<int> MessageCount{0};
    std::atomic<int> LastPosition{0};
};
TSendProgressState& SendProgressState();

// Starts the progress window of a send (no window when the options do not ask for one, the
// program shows none, or the dialogs failed) and waits for it within a bound.
void StartSendProgress(TDialogSession& session, bool centred);
void SetSendProgressStatus(const QString& text);
void SetSendProgressPosition(int position);
// Ends it (the private message 2258 of the sender).
void CloseSendProgress();
// The window, while one shows (GUI thread).
TSendProgressDialog* SendProgressDialog();
// How long the start waits for the window.
void SetSendProgressWaitBound(int milliseconds);

} // namespace faultlog
