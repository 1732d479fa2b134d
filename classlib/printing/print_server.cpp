#include "classlib/printing/print_server.h"

#include "platform/on_demand_library.h"
#include "platform/thread_call.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cups/cups.h>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace classlib {

namespace {

QString trServer(const char* text) {
    return QCoreApplication::translate("Printers", text);
}

// The print server's client library, opened at the first question to the server: Qt's print
// support loads it with its plugin, so it is there wherever printers are. Its routines are
// looked up by name with the header's own types, never defined here.
constinit platform::TOnDemandLibrary cupsLibrary("libcups.so.2");

template <class Routine> Routine* cupsRoutine(const char* name) {
    return reinterpret_cast<Routine*>(cupsLibrary.Symbol(name));
}
#define KX_CUPS(name) cupsRoutine<std::remove_pointer_t<decltype(&name)>>(#name)

bool clientLibraryThere() {
    return KX_CUPS(cupsGetDests2) && KX_CUPS(cupsFreeDests) && KX_CUPS(cupsLastError) &&
           KX_CUPS(cupsLastErrorString) && KX_CUPS(cupsAddOption) && KX_CUPS(cupsFreeOptions) &&
           KX_CUPS(cupsPrintFile2);
}

QString noClientLibrary() {
    return trServer("The print server's client library (%1) cannot be loaded.")
        .arg(QString::fromUtf8(cupsLibrary.Soname()));
}

std::atomic<int> serverWait{10000};

// The printing support's first load, on a thread of its own. Everything that asks the server
// waits for it on the thread that asks.
std::mutex preparedLock;
std::shared_future<void> prepared;

void waitForPreparedPrinters() {
    std::shared_future<void> done;
    {
        std::lock_guard lock(preparedLock);
        done = prepared;
    }
    if (done.valid())
        done.wait();
}

// Runs `work` on a thread of its own; the thread is left to itself, so that a server that does
// not answer holds no one (the program's exit neither).
template <class F> auto onThreadOfItsOwn(F work) -> std::shared_future<decltype(work())> {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto answer = task->get_future().share();
    std::thread([task] { (*task)(); }).detach();
    return answer;
}

enum class WaitEnd { Answered, TimedOut, Cancelled };

// While the program's main thread waits for the server, the user's input reaches the small
// progress window of the wait and nothing else: a click on the window behind is dropped (as a
// modal window drops it), never held back to be handled later, and Escape stops the wait
// before that window shows as it does once it shows. Input dropped before the window shows
// brings it up at once, so that the user sees why the click did nothing.
class WaitInput : public QObject {
public:
    explicit WaitInput(QEventLoop& loop) : loop_(loop) { qApp->installEventFilter(this); }
    ~WaitInput() override { qApp->removeEventFilter(this); }
    QPointer<QWidget> progress;
    bool cancelled = false;
    std::function<void()> showProgress;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (!userInput(event->type()))
            return false;
        if (progress) {
            // Input comes to the progress window's native window first, then to its widgets.
            if (target->isWidgetType() &&
                (target == progress || progress->isAncestorOf(static_cast<QWidget*>(target))))
                return false;
            if (target == progress->windowHandle())
                return false;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelled = true;
            loop_.quit();
        } else if (!progress && showProgress &&
                   (event->type() == QEvent::MouseButtonPress ||
                    event->type() == QEvent::KeyPress)) {
            // Shown from the loop, not from inside the delivery of the input it refuses.
            QTimer::singleShot(0, &loop_, showProgress);
        }
        return true;
    }

private:
    static bool userInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
    QEventLoop& loop_;
};

// How long a wait goes before its progress window shows: most answers come sooner.
constexpr int progressAfterMs = 400;

// Waits for the answer until the server's wait from `asked` is over. On the program's main
// thread its windows are kept alive meanwhile, and a wait that lasts shows a modal progress
// window with Cancel; elsewhere the thread simply blocks.
template <class T>
WaitEnd awaitAnswer(const std::shared_future<T>& answer, const QString& what,
                    std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now()) {
    const auto deadline = asked + std::chrono::milliseconds(serverWait.load());
    const auto ready = [&] {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    if (!(qobject_cast<QApplication*>(QCoreApplication::instance()) && platform::isMainThread())) {
        const auto now = std::chrono::steady_clock::now();
        if (now < deadline && answer.wait_for(deadline - now) == std::future_status::ready)
            return WaitEnd::Answered;
        return ready() ? WaitEnd::Answered : WaitEnd::TimedOut;
    }
    if (ready())
        return WaitEnd::Answered;
    QEventLoop loop;
    WaitInput input(loop);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready() || std::chrono::steady_clock::now() >= deadline)
            loop.quit();
    });
    poll.start(20);
    std::unique_ptr<QProgressDialog> progress;
    input.showProgress = [&] {
        if (progress)
            return;
        progress = std::make_unique<QProgressDialog>(what, trServer("Cancel"), 0, 0);
        progress->setWindowTitle(trServer("Print server"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        QObject::connect(progress.get(), &QProgressDialog::canceled, &loop, [&] {
            input.cancelled = true;
            loop.quit();
        });
        input.progress = progress.get();
        progress->show();
        progress->activateWindow();
    };
    QTimer::singleShot(progressAfterMs, &loop, input.showProgress);
    loop.exec();
    input.showProgress = nullptr;
    input.progress = nullptr;
    progress.reset();
    if (ready())
        return WaitEnd::Answered;
    // A wait the program's quit ended is no answer either: nothing goes on as if it came.
    if (input.cancelled || std::chrono::steady_clock::now() < deadline)
        return WaitEnd::Cancelled;
    return WaitEnd::TimedOut;
}

// The seconds a wait begun at `since` took, as said to the user.
QString waitedSince(std::chrono::steady_clock::time_point since) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - since)
                        .count();
    return QString::number(std::max<long long>(1, (ms + 500) / 1000));
}

// On a listing thread: what the server says of its printers.
TSystemPrinters readPrinters() {
    waitForPreparedPrinters();
    TSystemPrinters out;
    if (!clientLibraryThere()) {
        out.Unavailable = noClientLibrary();
        return out;
    }
    // Qt lists no printer both when there is none and when the server cannot be reached: the
    // server is asked itself first. A server without printers answers "not found".
    cups_dest_t* dests = nullptr;
    const int count = KX_CUPS(cupsGetDests2)(CUPS_HTTP_DEFAULT, &dests);
    const ipp_status_t status = KX_CUPS(cupsLastError)();
    if (count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE &&
        status != IPP_STATUS_ERROR_NOT_FOUND)
        out.Unavailable = trServer("The print server cannot be reached (%1).")
                              .arg(QString::fromUtf8(KX_CUPS(cupsLastErrorString)()));
    KX_CUPS(cupsFreeDests)(count, dests);
    if (!out.Unavailable.isEmpty())
        return out;
    out.DefaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        TSystemPrinterFacts f;
        f.Name = info.printerName();
        f.MakeAndModel = info.makeAndModel();
        // The margins the driver keeps unprinted, as a printer of it lays out each paper.
        QPrinter printer(info, QPrinter::HighResolution);
        for (const QPageSize& size : info.supportedPageSizes()) {
            TSystemPaper paper{size, {}};
            printer.setPageSize(size);
            for (int landscape = 0; landscape < 2; ++landscape) {
                printer.setPageOrientation(landscape ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait);
                paper.Margins[static_cast<size_t>(landscape)] =
                    printer.pageLayout().margins(QPageLayout::Millimeter);
            }
            f.Papers.push_back(paper);
        }
        const QList<int> resolutions = info.supportedResolutions();
        f.Resolutions.assign(resolutions.begin(), resolutions.end());
        std::sort(f.Resolutions.begin(), f.Resolutions.end());
        f.Resolutions.erase(std::unique(f.Resolutions.begin(), f.Resolutions.end()),
                            f.Resolutions.end());
        const auto duplex = info.supportedDuplexModes();
        f.Duplex =
            duplex.contains(QPrinter::DuplexLongSide) || duplex.contains(QPrinter::DuplexShortSide);
        f.Color = info.supportedColorModes().contains(QPrinter::Color);
        f.DefaultPageSize = info.defaultPageSize();
        f.DefaultDuplex = info.defaultDuplexMode() == QPrinter::DuplexLongSide    ? DMDUP_VERTICAL
                          : info.defaultDuplexMode() == QPrinter::DuplexShortSide ? DMDUP_HORIZONTAL
                                                                                  : DMDUP_SIMPLEX;
        f.DefaultColor = info.defaultColorMode() == QPrinter::Color;
        out.Printers.push_back(std::move(f));
    }
    return out;
}

std::mutex listingLock;
std::shared_future<TSystemPrinters> listing;
std::chrono::steady_clock::time_point listingAsked;

// The server's answer to a job: its number, or 0 and why not.
struct JobAnswer {
    int id = 0;
    QString reason;
};

} // namespace

int PrintServerWait() {
    return serverWait.load();
}

void SetPrintServerWait(int milliseconds) {
    serverWait = std::max(1, milliseconds);
}

void PreparePrinters() {
    std::lock_guard lock(preparedLock);
    if (prepared.valid())
        return;
    std::promise<void> loaded;
    prepared = loaded.get_future().share();
    std::thread([loaded = std::move(loaded)]() mutable {
        QPrinterInfo::defaultPrinterName();
        loaded.set_value();
    }).detach();
}

TSystemPrinters ListSystemPrinters() {
    std::shared_future<TSystemPrinters> answer;
    std::chrono::steady_clock::time_point asked;
    {
        std::lock_guard lock(listingLock);
        if (!listing.valid() ||
            listing.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            listing = onThreadOfItsOwn(readPrinters);
            listingAsked = std::chrono::steady_clock::now();
        }
        answer = listing;
        asked = listingAsked;
    }
    // A listing joined is waited for as long as it has left, and a little (a server that woke
    // up answers it soon): a server that let one caller wait its time out does not hold the
    // next one that long again.
    const auto began = std::chrono::steady_clock::now();
    const auto grace = std::chrono::milliseconds(std::min(serverWait.load(), 3000));
    asked = std::max(asked, began + grace - std::chrono::milliseconds(serverWait.load()));
    switch (awaitAnswer(answer, trServer("Asking the print server for its printers..."), asked)) {
    case WaitEnd::Answered:
        return answer.get();
    case WaitEnd::TimedOut: {
        TSystemPrinters none;
        none.Unavailable =
            trServer("The print server does not answer (waited %1 s).").arg(waitedSince(began));
        return none;
    }
    case WaitEnd::Cancelled:
        break;
    }
    TSystemPrinters none;
    none.Unavailable = trServer("The print server was not waited for (cancelled after %1 s).")
                           .arg(waitedSince(began));
    none.Cancelled = true;
    return none;
}

void SubmitToPrintServer(const QString& printer, const QString& file, const QString& title,
                         const TPrintServerOptions& options, std::shared_ptr<void> keep) {
    const std::shared_future<JobAnswer> answer =
        onThreadOfItsOwn([printer, file, title, options, keep = std::move(keep)] {
            waitForPreparedPrinters();
            JobAnswer a;
            if (!clientLibraryThere()) {
                a.reason = noClientLibrary();
                return a;
            }
            cups_option_t* list = nullptr;
            int count = 0;
            for (const auto& [name, value] : options)
                count = KX_CUPS(cupsAddOption)(name.c_str(), value.c_str(), count, &list);
            a.id = KX_CUPS(cupsPrintFile2)(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(),
                                           QFile::encodeName(file).constData(),
                                           title.toUtf8().constData(), count, list);
            if (a.id <= 0)
                a.reason = QString::fromUtf8(KX_CUPS(cupsLastErrorString)());
            KX_CUPS(cupsFreeOptions)(count, list);
            return a;
        });
    const auto began = std::chrono::steady_clock::now();
    switch (awaitAnswer(answer, trServer("Handing the document to \"%1\"...").arg(printer))) {
    case WaitEnd::Answered:
        break;
    case WaitEnd::TimedOut:
        throw EPrinter(trServer("The print server did not answer in %1 s. The document may "
                                "still be printed on \"%2\" once it does.")
                           .arg(waitedSince(began), printer)
                           .toStdString());
    case WaitEnd::Cancelled:
        throw EPrinter(trServer("The print server was not waited for (cancelled after %1 s). "
                                "The document may still be printed on \"%2\" once it answers.")
                           .arg(waitedSince(began), printer)
                           .toStdString());
    }
    const JobAnswer a = answer.get();
    if (a.id <= 0)
        throw EPrinter(
            trServer("\"%1\" did not take the document: %2")
                .arg(printer, a.reason.isEmpty() ? trServer("no reason given") : a.reason)
                .toStdString());
}

} // namespace classlib
