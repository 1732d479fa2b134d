#pragma once
// The older build's SMTP progress: a status line and a bar while a report goes out by SMTP.
// Windows live on the GUI thread: the SMTP thread runs the dialog there, modal, for the sending
// thread, which drives it with queued calls and ends it when the sending is done.
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/look_dialog.h"

#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QLabel;
class QProgressBar;

namespace faultlog_config {

class TMishapModuleOptions;

class TOldSmtpDialog : public faultlog::TLookDialog {
public:
    TOldSmtpDialog(faultlog::TDialogSession& session, const QString& caption);

    void SetStatus(const QString& text);
    void SetPosition(int position);
    QLabel* Status() const { return status100_; }
    QProgressBar* Bar() const { return bar101_; }

protected:
    void reject() override;

private:
    QLabel* status100_ = nullptr;
    QProgressBar* bar101_ = nullptr;
};

// Whether the program may show the dialog: a widget application with a screen.
bool MayShowSmtpDialog();

// The dialog's thread. It starts at construction and returns once the dialog has appeared (or
// could not, within a bound); the destruction ends the dialog and the thread. Calls may come
// from any thread.
class TSMTPThread {
public:
    TSMTPThread(const faultlog::TDialogSession& session, const QString& caption);
    ~TSMTPThread();
    TSMTPThread(const TSMTPThread&) = delete;
    TSMTPThread& operator=(const TSMTPThread&) = delete;

    void SetStatus(const QString& text);
    void SetPosition(int position);
    // The dialog while it shows (GUI thread).
    TOldSmtpDialog* Dialog() const { return dialog_.data(); }

private:
    void Execute();

    std::shared_ptr<faultlog::TDialogSession> session_;
    QString caption_;
    QPointer<TOldSmtpDialog> dialog_;
    std::atomic<bool> appeared_{false};
    std::mutex lock_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::thread thread_;
};

// The status line of message `number` of `count`: "<text 54> 1/2: <status>".
QString OldSmtpStatus(const TMishapModuleOptions& options, int number, int count, int textId);

} // namespace faultlog_config
