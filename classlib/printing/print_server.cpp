#include "classlib/printing/print_server.h"

#include "platform/on_demand_library.h"
#include "platform/thread_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cups/cups.h>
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

// Waits for the answer until the server's wait from `asked` is over; false when it did not
// come. The program's windows are kept alive meanwhile when this is its main thread.
template <class T>
bool awaitAnswer(const std::shared_future<T>& answer,
                 std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now()) {
    const auto deadline = asked + std::chrono::milliseconds(serverWait.load());
    const bool window = QCoreApplication::instance() && platform::isMainThread();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        const auto step = window ? std::min<std::chrono::steady_clock::duration>(
                                       deadline - now, std::chrono::milliseconds(20))
                                 : deadline - now;
        if (answer.wait_for(step) == std::future_status::ready)
            return true;
        if (window)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

QString seconds() {
    return QString::number((serverWait.load() + 999) / 1000);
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
    // server is asked itself first.
    cups_dest_t* dests = nullptr;
    const int count = KX_CUPS(cupsGetDests2)(CUPS_HTTP_DEFAULT, &dests);
    const ipp_status_t status = KX_CUPS(cupsLastError)();
    if (count == 0 && status > IPP_STATUS_OK_EVENTS_COMPLETE)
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
    const auto grace = std::chrono::milliseconds(std::min(serverWait.load(), 3000));
    asked = std::max(asked, std::chrono::steady_clock::now() + grace -
                                std::chrono::milliseconds(serverWait.load()));
    if (!awaitAnswer(answer, asked)) {
        TSystemPrinters none;
        none.Unavailable =
            trServer("The print server does not answer (waited %1 s).").arg(seconds());
        return none;
    }
    return answer.get();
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
    if (!awaitAnswer(answer))
        throw EPrinter(trServer("The print server did not answer in %1 s. The document may "
                                "still be printed on \"%2\" once it does.")
                           .arg(seconds(), printer)
                           .toStdString());
    const JobAnswer a = answer.get();
    if (a.id <= 0)
        throw EPrinter(
            trServer("\"%1\" did not take the document: %2")
                .arg(printer, a.reason.isEmpty() ? trServer("no reason given") : a.reason)
                .toStdString());
}

} // namespace classlib
