/*
 * Counts the errors being logged at the program's end and shows a small progress window for them.
 * Logging threads touch just the atomic counters and the flag, while the window is created,
 * updated and removed on the GUI thread alone. The first announcement of a batch resets the counts
 * and, when made off the GUI thread, queues a timer there that polls the state. Finishing merely
 * lowers the flag, and the next poll or direct call takes the window away.
 */
#include "faultlog/core/end_progress.h"

#include "faultlog/core/app_windows.h"
#include "faultlog/core/session_signals.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>

namespace faultlog {
namespace {

std::atomic<size_t> endProgressTotal{0};
std::atomic<size_t> endProgressDone{0};
std::atomic<bool> endProgressLogging{false};
std::atomic<long long> endProgressSince{0};
// A window that flashes for a report or two tells nothing.
constexpr long long kEndProgressShownAfterMs = 500;

// A steady clock keeps the elapsed time right when the system time is changed meanwhile.
long long endProgressNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// False as well when there is no application object or it is not a QApplication, so no widget is
// created then.
bool endProgressOnGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

class TEndProgressWindow : public QDialog {
public:
    TEndProgressWindow() {
        setObjectName(QLatin1String(kEndProgressName));
        setWindowTitle(QCoreApplication::translate("MishapLog", "Error report"));
        // Nothing to answer: the window goes when the logging is over.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(this);
        label_->setWordWrap(true);
        bar_ = new QProgressBar(this);
        bar_->setTextVisible(true);
        label_->setBuddy(bar_);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        setMinimumWidth(420);
    }
    void Update(size_t logged, size_t count) {
        label_->setText(
            QCoreApplication::translate("MishapLog", "The program ends. The errors that wait to "
                                                     "be reported are being logged: %1 of %2.")
                .arg(logged)
                .arg(count));
        bar_->setMaximum(static_cast<int>(count));
        bar_->setValue(static_cast<int>(logged));
    }

protected:
    void reject() override {} // Escape does not hide it

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

// The QPointer turns null when Qt deletes the window, for instance through WA_DeleteOnClose, so a
// stale pointer is not reused.
QPointer<TEndProgressWindow>& endProgressWindow() {
    static QPointer<TEndProgressWindow> w;
    return w;
}

// A GUI thread that runs its own loop meanwhile shows the window from a timer of its own.
void startEndProgressTimerOnGui() {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // The queued call runs in the application's thread, where the timer must be created for its
    // timeouts to arrive there.
    QMetaObject::invokeMethod(
        app,
        [] {
            static QPointer<QTimer> timer;
            if (timer)
                return;
            timer = new QTimer(QCoreApplication::instance());
            QObject::connect(timer, &QTimer::timeout, [] {
                // The window is brought up to date before the flag is tested; stopping the timer
                // first would leave no later tick to close it.
                ShowEndProgress();
                if (!endProgressLogging.load() && timer) {
                    timer->stop();
                    timer->deleteLater();
                }
            });
            timer->start(100);
        },
        Qt::QueuedConnection);
}

} // namespace

void AddEndProgress(size_t count) {
    if (count == 0)
        return;
    // The call that raises the flag starts a new batch, and calls made while it is up add to it: 3
    // and then 2 give a total of 5.
    if (!endProgressLogging.exchange(true)) {
        endProgressTotal = 0;
        endProgressDone = 0;
        endProgressSince = endProgressNowMs();
        if (!endProgressOnGuiThread())
            startEndProgressTimerOnGui();
    }
    endProgressTotal += count;
}

void StepEndProgress() {
    ++endProgressDone;
}

void FinishEndProgress() {
    endProgressLogging = false;
}

void ShowEndProgress() {
    if (!endProgressOnGuiThread())
        return;
    QPointer<TEndProgressWindow>& w = endProgressWindow();
    // A batch begun at 1000 ms may show its window from 1500 ms on.
    const bool wanted = endProgressLogging.load() && SessionEndSignal() == 0 &&
                        endProgressNowMs() - endProgressSince.load() >= kEndProgressShownAfterMs &&
                        MainWindowOfProcess();
    if (!wanted) {
        // Hiding takes effect now, but deletion waits for the event loop. Clearing the pointer
        // lets a later batch make a new window at once.
        if (w) {
            w->hide();
            w->deleteLater();
        }
        w = nullptr;
        return;
    }
    if (!w) {
        w = new TEndProgressWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    }
    // The minimum keeps the text from claiming more logged than announced, such as "6 of 5".
    w->Update(std::min(endProgressDone.load(), endProgressTotal.load()), endProgressTotal.load());
}

} // namespace faultlog
