#include "classlib/printing/print_server.h"

#include "platform/on_demand_library.h"
#include "platform/thread_call.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cups/cups.h>
#include <functional>
#include <future>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace classlib {

namespace {

using Clock = std::chrono::steady_clock;

QString trServer(const char* text) {
    return QCoreApplication::translate("Printers", text);
}

// The print server's client library, opened at the first question to the server. Its routines
// are looked up by name with the header's own types, never defined here.
constinit platform::TOnDemandLibrary cupsLibrary("libcups.so.2");

template <class Routine> Routine* cupsRoutine(const char* name) {
    return reinterpret_cast<Routine*>(cupsLibrary.Symbol(name));
}
#define KX_CUPS(name) cupsRoutine<std::remove_pointer_t<decltype(&name)>>(#name)

bool clientLibraryThere() {
    return KX_CUPS(cupsGetNamedDest) && KX_CUPS(cupsFreeDests) && KX_CUPS(cupsLastError) &&
           KX_CUPS(cupsLastErrorString) && KX_CUPS(cupsAddOption) && KX_CUPS(cupsFreeOptions) &&
           KX_CUPS(cupsEncodeOptions2) && KX_CUPS(cupsDoRequest) && KX_CUPS(cupsDoIORequest) &&
           KX_CUPS(cupsUser) && KX_CUPS(ippNewRequest) && KX_CUPS(ippDelete) &&
           KX_CUPS(ippAddString) && KX_CUPS(ippAddStrings) && KX_CUPS(ippFirstAttribute) &&
           KX_CUPS(ippNextAttribute) && KX_CUPS(ippFindAttribute) && KX_CUPS(ippGetName) &&
           KX_CUPS(ippGetGroupTag) && KX_CUPS(ippGetCount) && KX_CUPS(ippGetValueTag) &&
           KX_CUPS(ippGetString) && KX_CUPS(ippGetInteger) && KX_CUPS(ippGetCollection) &&
           KX_CUPS(ippGetResolution) && KX_CUPS(pwgMediaForSize) && KX_CUPS(pwgMediaForPWG) &&
           KX_CUPS(cupsServer) && KX_CUPS(httpStatus) && KX_CUPS(ippErrorString);
}

QString noClientLibrary() {
    return trServer("The print server's client library (%1) cannot be loaded.")
        .arg(QString::fromUtf8(cupsLibrary.Soname()));
}

std::atomic<int> serverWait{10000};

// The client library's first load, on a thread of its own. Everything that asks the server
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

// What a thread asking the server shares with the one waiting for it: when the server last
// answered. The wait is bounded per answer, not for a whole conversation.
struct Exchange {
    std::atomic<Clock::rep> lastAnswer{0};
    void answered() { lastAnswer = Clock::now().time_since_epoch().count(); }
    Clock::time_point last() const { return Clock::time_point(Clock::duration(lastAnswer.load())); }
};

enum class WaitEnd { Answered, TimedOut, Cancelled };

struct Waited {
    WaitEnd end = WaitEnd::Answered;
    QString seconds; // the wait the user had, as said
    bool quit = false;
};

// A wait the user stopped, or that ran out, whose question the server has not answered yet: no
// other wait begins for it until the user does something again (one command, one wait). A wait
// the program's quit ended holds until no event loop runs any more.
struct GivenUp {
    std::function<bool()> answered;
    Waited waited;
};
std::mutex givenUpLock;
std::optional<GivenUp> givenUp;

// Clears what was given up at the user's next key or click (the ones a wait takes for itself
// never come here: the wait's own filter, installed later, sees them first).
class NextInput : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin: {
            std::lock_guard lock(givenUpLock);
            if (givenUp && !givenUp->waited.quit)
                givenUp.reset();
            break;
        }
        default:
            break;
        }
        return false;
    }
};

void giveUp(std::function<bool()> answered, const Waited& waited) {
    // One watch, the application's own: it goes with it.
    static QPointer<NextInput> watch;
    if (!watch) {
        watch = new NextInput;
        watch->setParent(qApp);
        qApp->installEventFilter(watch);
    }
    std::lock_guard lock(givenUpLock);
    givenUp = GivenUp{std::move(answered), waited};
}

// The end of the wait given up, when it still stands.
std::optional<Waited> stillGivenUp() {
    std::lock_guard lock(givenUpLock);
    if (!givenUp)
        return std::nullopt;
    const bool stands =
        givenUp->waited.quit ? QThread::currentThread()->loopLevel() > 0 : !givenUp->answered();
    if (!stands) {
        givenUp.reset();
        return std::nullopt;
    }
    return givenUp->waited;
}

bool userInput(QEvent::Type type) {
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

// Drops the user's input while it stands.
class DropInput : public QObject {
public:
    DropInput() { qApp->installEventFilter(this); }
    ~DropInput() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override { return userInput(event->type()); }
};

// While the program's main thread waits for the server, the user's input reaches the small
// progress window of the wait and nothing else: a click on the window behind is dropped (as a
// modal window drops it), never held back to be handled later, and Escape stops the wait
// wherever it is typed, before that window shows as once it shows. Input dropped before the
// window shows brings it up at once, so that the user sees why the click did nothing. The
// program's quit going by is noted.
//
// The progress window is no modal window of the toolkit's: the window system hands a key typed
// the instant the window maps to the window that had the keyboard until then, and the toolkit
// drops a key to a window a modal one blocks before any filter sees it; that Escape was lost and
// the print went on. Here it reaches the filter, which takes it as the stop it is. The window
// system's close of another window is dropped while the progress window is up, as the
// toolkit's modality drops it.
class WaitInput : public QObject {
public:
    explicit WaitInput(QEventLoop& loop) : loop_(loop) { qApp->installEventFilter(this); }
    ~WaitInput() override { qApp->removeEventFilter(this); }
    QPointer<QWidget> progress;
    bool cancelled = false;
    bool quit = false;
    std::function<void()> showProgress;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Quit && target == QCoreApplication::instance()) {
            quit = true;
            return false;
        }
        if (event->type() == QEvent::Close && progress && event->spontaneous() &&
            !ofProgress(target))
            return true;
        if (!userInput(event->type()))
            return false;
        if (ofProgress(target))
            return false;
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
    // Input comes to the progress window's native window first, then to its widgets.
    bool ofProgress(QObject* target) const {
        if (!progress)
            return false;
        if (target->isWidgetType())
            return target == progress || progress->isAncestorOf(static_cast<QWidget*>(target));
        return target == progress->windowHandle();
    }

    QEventLoop& loop_;
};

// How long a wait goes before its progress window shows: most answers come sooner.
constexpr int progressAfterMs = 400;
// How long the main thread simply blocks for an answer before it keeps its windows alive: a
// server nearby answers within it, and no event loop runs for it.
constexpr auto blockAtMost = std::chrono::milliseconds(25);

// The seconds a wait begun at `since` took, as said to the user.
QString waitedSince(Clock::time_point since) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    return QString::number(std::max<long long>(1, (ms + 500) / 1000));
}

// Waits for the answer until the server has been silent for its wait: from `asked`, or from its
// last answer when that came later. On the program's main thread its windows are kept alive
// meanwhile, and a wait that lasts shows a progress window with Cancel, which alone takes the
// user's input; elsewhere the thread simply blocks.
template <class T>
Waited awaitAnswer(const std::shared_future<T>& answer, const QString& what,
                   const std::shared_ptr<Exchange>& exchange,
                   Clock::time_point asked = Clock::now()) {
    const Clock::time_point began = Clock::now();
    const auto deadline = [&] {
        return std::max(asked, exchange->last()) + std::chrono::milliseconds(serverWait.load());
    };
    const auto ready = [&] {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    if (!(qobject_cast<QApplication*>(QCoreApplication::instance()) && platform::isMainThread())) {
        for (;;) {
            const auto now = Clock::now();
            if (now >= deadline())
                return {ready() ? WaitEnd::Answered : WaitEnd::TimedOut, waitedSince(began)};
            if (answer.wait_for(deadline() - now) == std::future_status::ready)
                return {WaitEnd::Answered, {}};
        }
    }
    if (ready())
        return {};
    if (const std::optional<Waited> before = stillGivenUp())
        return *before;
    if (answer.wait_for(std::min<Clock::duration>(blockAtMost, deadline() - Clock::now())) ==
        std::future_status::ready)
        return {};
    // What was typed before the wait began is not the wait's (Escape typed right behind the
    // Enter that answered a question): what the window system holds of it is taken in and
    // dropped before the wait listens.
    {
        const DropInput typedBefore;
        QGuiApplication::sync();
    }
    if (ready())
        return {};
    QEventLoop loop;
    WaitInput input(loop);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready() || Clock::now() >= deadline())
            loop.quit();
    });
    poll.start(5);
    std::unique_ptr<QProgressDialog> progress;
    input.showProgress = [&] {
        if (progress)
            return;
        progress = std::make_unique<QProgressDialog>(what, QString(), 0, 0);
        // Only a click or Escape stops the wait: Enter typed on (a question answered a moment
        // ago) does not press Cancel.
        auto* cancel = new QPushButton(trServer("Cancel"));
        cancel->setAutoDefault(false);
        cancel->setDefault(false);
        progress->setCancelButton(cancel);
        progress->setWindowTitle(trServer("Print server"));
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        // Cancel, Escape (which rejects the dialog without its cancel) and a close alike.
        const auto stop = [&] {
            input.cancelled = true;
            loop.quit();
        };
        QObject::connect(progress.get(), &QProgressDialog::canceled, &loop, stop);
        QObject::connect(progress.get(), &QDialog::rejected, &loop, stop);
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
        return {};
    Waited waited{WaitEnd::TimedOut, waitedSince(began)};
    // A wait the program's quit ended is no answer either: nothing goes on as if it came.
    if (input.cancelled || input.quit || Clock::now() < deadline()) {
        waited.end = WaitEnd::Cancelled;
        waited.quit = !input.cancelled;
    }
    giveUp(
        [answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        waited);
    return waited;
}

// A printer's name as the wait's window shows it: cut in its middle past some 40 letters, as
// the printer setup shows it, so that the window fits the screen (a name of thousands of
// letters made it 32,767 pixels wide, its Cancel off the screen). The window shows on the
// program's main thread alone.
QString inView(const QString& printer) {
    if (!(qobject_cast<QApplication*>(QCoreApplication::instance()) && platform::isMainThread()))
        return printer;
    const QFontMetrics metrics(QApplication::font("QLabel"));
    return metrics.elidedText(printer, Qt::ElideMiddle, metrics.averageCharWidth() * 40);
}

QString notAnswered(const Waited& w) {
    return trServer("The print server does not answer (waited %1 s).").arg(w.seconds);
}

QString notWaitedFor(const Waited& w) {
    return trServer("The print server was not waited for (cancelled after %1 s).").arg(w.seconds);
}

// Asks `question` on a thread of its own: a server that does not answer holds that thread alone.
template <class F> auto askOnThreadOfItsOwn(F question) {
    using T = std::invoke_result_t<F&>;
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(question));
    std::shared_future<T> answer = task->get_future().share();
    std::thread([task] { (*task)(); }).detach();
    return answer;
}

// The server's answer, or none and why: it did not answer in time, or was not waited for.
template <class T> T answerOrWhyNot(const std::shared_future<T>& answer, const Waited& waited) {
    switch (waited.end) {
    case WaitEnd::Answered:
        return answer.get();
    case WaitEnd::TimedOut: {
        T none;
        none.Unavailable = notAnswered(waited);
        return none;
    }
    case WaitEnd::Cancelled:
        break;
    }
    T none;
    none.Unavailable = notWaitedFor(waited);
    none.Cancelled = true;
    return none;
}

// ---- requests ---------------------------------------------------------------------------------

// What the server is asked of each printer: everything a page is laid out with.
constexpr const char* factsAttributes[] = {"printer-name",
                                           "printer-make-and-model",
                                           "media-col-database",
                                           "media-col-default",
                                           "media-default",
                                           "media-supported",
                                           "printer-resolution-supported",
                                           "sides-supported",
                                           "sides-default",
                                           "print-color-mode-supported",
                                           "print-color-mode-default"};

ipp_t* newRequest(ipp_op_t operation) {
    ipp_t* request = KX_CUPS(ippNewRequest)(operation);
    KX_CUPS(ippAddString)
    (request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
     KX_CUPS(cupsUser)());
    return request;
}

void askForFacts(ipp_t* request) {
    KX_CUPS(ippAddStrings)
    (request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
     static_cast<int>(std::size(factsAttributes)), nullptr, factsAttributes);
}

// The resource of a printer (or class) on the server, as the client library takes it: it
// encodes the request's path itself ("/printers/KxB%C3%BCro", "Kx%251" for "Kx%1"), so that a
// name encoded here would be encoded twice. It leaves '#', '?' and '/' as they are, which end
// the printer's part of the path ("/printers/Kx#1" names "Kx"), and cannot be given them
// encoded (its '%' would be encoded again): a name holding one goes to the printers' place on
// the server, the request's printer URI naming the printer (the server takes a job's printer
// from it, and its rules for "/printers" hold for both).
QByteArray resourceOf(const QString& printer) {
    if (printer.contains(QLatin1Char('#')) || printer.contains(QLatin1Char('?')) ||
        printer.contains(QLatin1Char('/')))
        return "/printers/";
    return "/printers/" + printer.toUtf8();
}

// Its URI as the server's own clients name it, encoded.
QByteArray uriOf(const QString& printer) {
    return "ipp://localhost/printers/" + QUrl::toPercentEncoding(printer);
}

bool failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

QString lastError() {
    return QString::fromUtf8(KX_CUPS(cupsLastErrorString)());
}

// The client library gives its last call's system error as the reason a server was not
// reached, whatever it was: "Success" for an answer that broke off or was none of a print
// server's, "Bad file descriptor" for a server that has ended. Such a text is no reason.
bool noReason(const char* text) {
    if (!text || !*text)
        return true;
    for (const int error : {0, EBADF, ENOENT, EINVAL})
        if (std::strcmp(text, std::strerror(error)) == 0)
            return true;
    return false;
}

// The request got no answer that could be read: the server never took it (nothing answers
// there), or its answer broke off or was none of a print server's.
bool answerMissing() {
    const ipp_status_t status = KX_CUPS(cupsLastError)();
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
           (status == IPP_STATUS_ERROR_INTERNAL && noReason(KX_CUPS(cupsLastErrorString)()));
}

// The client library's reason for a request that got no answer it could read is a system
// error's text (or none); a server that answered gives its own.
bool systemErrorText(const char* text) {
    if (!text || !*text)
        return true;
    for (int error = 0; error < 256; ++error)
        if (std::strcmp(text, std::strerror(error)) == 0)
            return true;
    return false;
}

// The web server's status the last request was refused with (the client library gives the
// status's text as its reason: "Internal Server Error"), or 0.
int httpRefusal() {
    const char* text = KX_CUPS(cupsLastErrorString)();
    if (systemErrorText(text))
        return 0;
    const char* unknown = KX_CUPS(httpStatus)(static_cast<http_status_t>(999));
    for (int code = 400; code < 600; ++code) {
        const char* known = KX_CUPS(httpStatus)(static_cast<http_status_t>(code));
        if (known && std::strcmp(known, text) == 0 && (!unknown || std::strcmp(known, unknown)))
            return code;
    }
    return 0;
}

// The print server's own "not found" (it has no printers, or none of that name), which comes in
// an answer of its own; a web server's "404 Not Found", which the client library reports by the
// same status, comes without one and is a refusal like any other.
bool printServersNotFound(const ipp_t* response) {
    return KX_CUPS(cupsLastError)() == IPP_STATUS_ERROR_NOT_FOUND && response && httpRefusal() == 0;
}

// Whether the last request's answer was read: a print server's answer is given back whatever
// its status; Unknown where the client library asked for us and kept it.
enum class AnswerRead { Yes, No, Unknown };

// How the server refused the last request when it answered it with an error: the web server's
// status ("HTTP 500 (Internal Server Error)") or the print server's own ("Out of spool space
// (server-error-internal-error)"); empty when no answer came that could be read.
QString refusal(AnswerRead read) {
    if (read != AnswerRead::Yes) {
        if (const int code = httpRefusal())
            return QStringLiteral("HTTP %1 (%2)").arg(code).arg(lastError());
        if (read == AnswerRead::No || systemErrorText(KX_CUPS(cupsLastErrorString)()))
            return {};
    }
    const QString status = QString::fromUtf8(KX_CUPS(ippErrorString)(KX_CUPS(cupsLastError)()));
    const QString said = lastError();
    return said.isEmpty() || said == status ? status : said + " (" + status + ')';
}

QString unreachable() {
    const char* text = KX_CUPS(cupsLastErrorString)();
    QString why = lastError();
    if (KX_CUPS(cupsLastError)() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        why = trServer("nothing answers at %1").arg(QString::fromUtf8(KX_CUPS(cupsServer)()));
        if (!noReason(text))
            why += ": " + lastError();
    } else if (answerMissing()) {
        why = trServer("its answer broke off or was no print server's answer");
    }
    return trServer("The print server cannot be reached (%1).").arg(why);
}

// Why the last request failed, as said: a server that answered is said to have answered, with
// its status; one that did not, as out of reach.
QString failedRequest(AnswerRead read) {
    const QString refused = refusal(read);
    if (!refused.isEmpty())
        return trServer("The print server answered with an error: %1.").arg(refused);
    return unreachable();
}

QString stringOf(ipp_attribute_t* a, int i = 0) {
    const char* s = a ? KX_CUPS(ippGetString)(a, i, nullptr) : nullptr;
    return s ? QString::fromUtf8(s) : QString();
}

bool holds(ipp_attribute_t* a, const char* value) {
    for (int i = 0; a && i < KX_CUPS(ippGetCount)(a); ++i)
        if (stringOf(a, i) == QLatin1String(value))
            return true;
    return false;
}

ipp_attribute_t* member(ipp_t* collection, const char* name) {
    return collection ? KX_CUPS(ippFindAttribute)(collection, name, IPP_TAG_ZERO) : nullptr;
}

// A size in hundredths of millimetres as a page size: a standard one where it is one (within
// the few points a driver rounds its sizes by), named as the server names it.
std::optional<TSystemPaper> paperOf(int width, int length) {
    if (width <= 0 || length <= 0)
        return std::nullopt;
    TSystemPaper p;
    const QSize points(qRound(width * 72.0 / 2540), qRound(length * 72.0 / 2540));
    if (const pwg_media_t* media = KX_CUPS(pwgMediaForSize)(width, length))
        p.Media = QString::fromUtf8(media->pwg);
    p.Size = QPageSize(points, QString(), QPageSize::FuzzyMatch);
    return p;
}

// An entry of "media-col-database" or "media-col-default": its size and margins. Ranges
// (the custom sizes a driver allows) are no paper.
std::optional<TSystemPaper> paperOfCollection(ipp_t* media) {
    ipp_attribute_t* size = member(media, "media-size");
    ipp_t* dimensions = size ? KX_CUPS(ippGetCollection)(size, 0) : nullptr;
    ipp_attribute_t* x = member(dimensions, "x-dimension");
    ipp_attribute_t* y = member(dimensions, "y-dimension");
    if (!x || !y || KX_CUPS(ippGetValueTag)(x) != IPP_TAG_INTEGER ||
        KX_CUPS(ippGetValueTag)(y) != IPP_TAG_INTEGER)
        return std::nullopt;
    std::optional<TSystemPaper> p =
        paperOf(KX_CUPS(ippGetInteger)(x, 0), KX_CUPS(ippGetInteger)(y, 0));
    if (!p)
        return p;
    const auto margin = [&](const char* name) {
        ipp_attribute_t* m = member(media, name);
        return m ? KX_CUPS(ippGetInteger)(m, 0) / 100.0 : 0.0;
    };
    // The same margins whichever way the page is turned, as the platform's print support has
    // them.
    p->Margins = QMarginsF(margin("media-left-margin"), margin("media-top-margin"),
                           margin("media-right-margin"), margin("media-bottom-margin"));
    return p;
}

std::optional<TSystemPaper> paperOfKeyword(const QString& name) {
    const pwg_media_t* media = KX_CUPS(pwgMediaForPWG)(name.toUtf8().constData());
    if (!media)
        return std::nullopt;
    std::optional<TSystemPaper> p = paperOf(media->width, media->length);
    if (p)
        p->Media = name;
    return p;
}

// One printer's facts from its attributes: those from `first` up to the next printer's.
TSystemPrinterFacts factsOf(ipp_t* response, ipp_attribute_t* first, ipp_attribute_t** next) {
    TSystemPrinterFacts f;
    ipp_attribute_t *database = nullptr, *supported = nullptr;
    std::optional<TSystemPaper> byCollection, byKeyword;
    ipp_attribute_t* a = first;
    for (; a && KX_CUPS(ippGetName)(a); a = KX_CUPS(ippNextAttribute)(response)) {
        const QByteArray name = KX_CUPS(ippGetName)(a);
        if (name == "printer-name") {
            f.Name = stringOf(a);
        } else if (name == "printer-make-and-model") {
            f.MakeAndModel = stringOf(a);
        } else if (name == "media-col-database") {
            database = a;
        } else if (name == "media-supported") {
            supported = a;
        } else if (name == "media-col-default") {
            byCollection = paperOfCollection(KX_CUPS(ippGetCollection)(a, 0));
        } else if (name == "media-default") {
            byKeyword = paperOfKeyword(stringOf(a));
        } else if (name == "printer-resolution-supported") {
            for (int i = 0; i < KX_CUPS(ippGetCount)(a); ++i) {
                int y = 0;
                ipp_res_t units = IPP_RES_PER_INCH;
                const int x = KX_CUPS(ippGetResolution)(a, i, &y, &units);
                f.Resolutions.push_back(units == IPP_RES_PER_CM ? qRound(x * 2.54) : x);
            }
        } else if (name == "sides-supported") {
            f.Duplex = holds(a, "two-sided-long-edge") || holds(a, "two-sided-short-edge");
        } else if (name == "sides-default") {
            const QString sides = stringOf(a);
            f.DefaultDuplex = sides == QLatin1String("two-sided-long-edge")    ? DMDUP_VERTICAL
                              : sides == QLatin1String("two-sided-short-edge") ? DMDUP_HORIZONTAL
                                                                               : DMDUP_SIMPLEX;
        } else if (name == "print-color-mode-supported") {
            f.Color = holds(a, "color");
        } else if (name == "print-color-mode-default") {
            f.DefaultColor = stringOf(a) == QLatin1String("color");
        }
    }
    if (next)
        *next = a;
    if (byCollection || byKeyword)
        f.DefaultPageSize = (byCollection ? byCollection : byKeyword)->Size;
    // Each paper once (the database repeats it for its sources and types), in the driver's
    // order; a server without the database names its papers only.
    const auto add = [&](std::optional<TSystemPaper> p) {
        if (p && std::none_of(f.Papers.begin(), f.Papers.end(), [&](const TSystemPaper& q) {
                return q.Size.isEquivalentTo(p->Size);
            }))
            f.Papers.push_back(std::move(*p));
    };
    for (int i = 0; database && i < KX_CUPS(ippGetCount)(database); ++i)
        add(paperOfCollection(KX_CUPS(ippGetCollection)(database, i)));
    for (int i = 0; !database && supported && i < KX_CUPS(ippGetCount)(supported); ++i)
        add(paperOfKeyword(stringOf(supported, i)));
    std::sort(f.Resolutions.begin(), f.Resolutions.end());
    f.Resolutions.erase(std::unique(f.Resolutions.begin(), f.Resolutions.end()),
                        f.Resolutions.end());
    return f;
}

// The attributes of the printer (or class of printers) `name`.
struct PrinterQuery {
    std::optional<TSystemPrinterFacts> facts;
    bool notFound = false;
    QString unavailable;
};

PrinterQuery queryPrinter(const QString& name, Exchange& exchange) {
    PrinterQuery q;
    ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    KX_CUPS(ippAddString)
    (request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uriOf(name).constData());
    askForFacts(request);
    ipp_t* response = KX_CUPS(cupsDoRequest)(CUPS_HTTP_DEFAULT, request, "/");
    exchange.answered();
    const ipp_status_t status = KX_CUPS(cupsLastError)();
    if (response && !failed(status)) {
        TSystemPrinterFacts f = factsOf(response, KX_CUPS(ippFirstAttribute)(response), nullptr);
        f.Name = name;
        q.facts = std::move(f);
    } else if (printServersNotFound(response)) {
        q.notFound = true;
    } else {
        q.unavailable = failedRequest(response ? AnswerRead::Yes : AnswerRead::No);
    }
    if (response)
        KX_CUPS(ippDelete)(response);
    return q;
}

// The default printer's name: the user's (environment, options file) or the server's. None
// when there is none or the server was not reached: the client library's last error tells which.
std::optional<QString> defaultPrinter() {
    cups_dest_t* dest = KX_CUPS(cupsGetNamedDest)(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return std::nullopt;
    QString name = QString::fromUtf8(dest->name);
    KX_CUPS(cupsFreeDests)(1, dest);
    return name;
}

// On a listing thread: what the server says of its printers.
TSystemPrinters readPrinters(Exchange& exchange) {
    waitForPreparedPrinters();
    TSystemPrinters out;
    if (!clientLibraryThere()) {
        out.Unavailable = noClientLibrary();
        return out;
    }
    ipp_t* request = newRequest(IPP_OP_CUPS_GET_PRINTERS);
    askForFacts(request);
    ipp_t* response = KX_CUPS(cupsDoRequest)(CUPS_HTTP_DEFAULT, request, "/");
    exchange.answered();
    const ipp_status_t status = KX_CUPS(cupsLastError)();
    // A server without printers answers "not found".
    if (failed(status) && !printServersNotFound(response)) {
        out.Unavailable = failedRequest(response ? AnswerRead::Yes : AnswerRead::No);
        if (response)
            KX_CUPS(ippDelete)(response);
        return out;
    }
    if (response) {
        ipp_attribute_t* a = KX_CUPS(ippFirstAttribute)(response);
        while (a) {
            // Each printer's attributes follow a nameless separator.
            while (a && !KX_CUPS(ippGetName)(a))
                a = KX_CUPS(ippNextAttribute)(response);
            if (!a)
                break;
            if (KX_CUPS(ippGetGroupTag)(a) != IPP_TAG_PRINTER) {
                a = KX_CUPS(ippNextAttribute)(response);
                continue;
            }
            TSystemPrinterFacts f = factsOf(response, a, &a);
            if (!f.Name.isEmpty())
                out.Printers.push_back(std::move(f));
        }
        KX_CUPS(ippDelete)(response);
    }
    if (out.Printers.empty())
        return out;
    if (const std::optional<QString> name = defaultPrinter())
        out.DefaultName = *name;
    exchange.answered();
    return out;
}

std::mutex listingLock;
std::shared_future<TSystemPrinters> listing;
std::shared_ptr<Exchange> listingExchange;
Clock::time_point listingAsked;

// The server's answer to a job: its number, or 0 and why not.
struct JobAnswer {
    int id = 0;
    QString reason;
    // The server gave no answer that could be read (and whether the document had gone to it).
    QString unreached;
    bool sent = false;
};

// The document in memory as a file the client library reads from its start.
int documentFile(const QByteArray& document) {
    const int fd = ::memfd_create("document.pdf", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    qsizetype done = 0;
    while (done < document.size()) {
        const ssize_t n = ::write(fd, document.constData() + done, size_t(document.size() - done));
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += n;
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

int PrintServerWait() {
    return serverWait.load();
}

void SetPrintServerWait(int milliseconds) {
    serverWait = std::max(1, milliseconds);
}

bool PrintServerWaitEndedByQuit() {
    const std::optional<Waited> w = stillGivenUp();
    return w && w->quit;
}

void PreparePrinters() {
    {
        std::lock_guard lock(preparedLock);
        if (prepared.valid())
            return;
        std::promise<void> loaded;
        prepared = loaded.get_future().share();
        std::thread([loaded = std::move(loaded)]() mutable {
            cupsLibrary.Open();
            loaded.set_value();
        }).detach();
    }
    // The printers are listed beside the program's start: its first report finds them.
    std::thread([] { (void)KnownPrinters(); }).detach();
}

TSystemPrinters ListSystemPrinters() {
    std::shared_future<TSystemPrinters> answer;
    std::shared_ptr<Exchange> exchange;
    Clock::time_point asked;
    {
        std::lock_guard lock(listingLock);
        if (!listing.valid() ||
            listing.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            auto shared = std::make_shared<Exchange>();
            listing = askOnThreadOfItsOwn([shared] { return readPrinters(*shared); });
            listingExchange = shared;
            listingAsked = Clock::now();
        }
        answer = listing;
        exchange = listingExchange;
        asked = listingAsked;
    }
    // A listing joined is waited for as long as it has left, and a little (a server that woke
    // up answers it soon): a server that let one caller wait its time out does not hold the
    // next one that long again.
    const auto began = Clock::now();
    const auto grace = std::chrono::milliseconds(std::min(serverWait.load(), 3000));
    asked = std::max(asked, began + grace - std::chrono::milliseconds(serverWait.load()));
    const Waited waited = awaitAnswer(
        answer, trServer("Asking the print server for its printers..."), exchange, asked);
    return answerOrWhyNot(answer, waited);
}

TSystemPrinterAnswer AskSystemPrinter(const QString& name) {
    auto exchange = std::make_shared<Exchange>();
    const auto answer = askOnThreadOfItsOwn([name, exchange] {
        waitForPreparedPrinters();
        TSystemPrinterAnswer a;
        if (!clientLibraryThere()) {
            a.Unavailable = noClientLibrary();
            return a;
        }
        QString printer = name;
        if (printer.isEmpty()) {
            const std::optional<QString> found = defaultPrinter();
            exchange->answered();
            if (found) {
                printer = *found;
            } else if (const ipp_status_t status = KX_CUPS(cupsLastError)();
                       failed(status) &&
                       (status != IPP_STATUS_ERROR_NOT_FOUND || httpRefusal() != 0)) {
                a.Unavailable = failedRequest(AnswerRead::Unknown);
                return a;
            } else {
                // No default: is there a printer at all?
                ipp_t* request = newRequest(IPP_OP_CUPS_GET_PRINTERS);
                KX_CUPS(ippAddString)
                (request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
                ipp_t* response = KX_CUPS(cupsDoRequest)(CUPS_HTTP_DEFAULT, request, "/");
                exchange->answered();
                const ipp_status_t listed = KX_CUPS(cupsLastError)();
                a.NoDefault = true;
                a.NoPrinters = listed == IPP_STATUS_ERROR_NOT_FOUND ||
                               !(response &&
                                 KX_CUPS(ippFindAttribute)(response, "printer-name", IPP_TAG_NAME));
                if (failed(listed) && !printServersNotFound(response)) {
                    a = TSystemPrinterAnswer();
                    a.Unavailable = failedRequest(response ? AnswerRead::Yes : AnswerRead::No);
                }
                if (response)
                    KX_CUPS(ippDelete)(response);
                return a;
            }
        }
        PrinterQuery q = queryPrinter(printer, *exchange);
        a.Facts = std::move(q.facts);
        a.NotFound = q.notFound;
        a.Unavailable = q.unavailable;
        return a;
    });
    const QString what =
        name.isEmpty() ? trServer("Asking the print server for its printers...")
                       : trServer("Asking the print server about \"%1\"...").arg(inView(name));
    const Waited waited = awaitAnswer(answer, what, exchange);
    return answerOrWhyNot(answer, waited);
}

void SubmitToPrintServer(const QString& printer, const QByteArray& document, const QString& title,
                         const TPrintServerOptions& options) {
    auto exchange = std::make_shared<Exchange>();
    const auto answer = askOnThreadOfItsOwn([printer, document, title, options, exchange] {
        waitForPreparedPrinters();
        JobAnswer a;
        if (!clientLibraryThere()) {
            a.reason = noClientLibrary();
            return a;
        }
        const int file = documentFile(document);
        if (file < 0) {
            a.reason = QString::fromLocal8Bit(strerror(errno));
            return a;
        }
        ipp_t* request = newRequest(IPP_OP_PRINT_JOB);
        KX_CUPS(ippAddString)
        (request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
         uriOf(printer).constData());
        if (!title.isEmpty())
            KX_CUPS(ippAddString)
        (request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.toUtf8().constData());
        KX_CUPS(ippAddString)
        (request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
         "application/pdf");
        cups_option_t* list = nullptr;
        int count = 0;
        for (const auto& [name, value] : options)
            count = KX_CUPS(cupsAddOption)(name.c_str(), value.c_str(), count, &list);
        KX_CUPS(cupsEncodeOptions2)(request, count, list, IPP_TAG_OPERATION);
        KX_CUPS(cupsEncodeOptions2)(request, count, list, IPP_TAG_JOB);
        KX_CUPS(cupsFreeOptions)(count, list);
        ipp_t* response = KX_CUPS(cupsDoIORequest)(CUPS_HTTP_DEFAULT, request,
                                                   resourceOf(printer).constData(), file, -1);
        exchange->answered();
        ::close(file);
        const ipp_status_t status = KX_CUPS(cupsLastError)();
        if (response && !failed(status))
            if (ipp_attribute_t* id =
                    KX_CUPS(ippFindAttribute)(response, "job-id", IPP_TAG_INTEGER))
                a.id = KX_CUPS(ippGetInteger)(id, 0);
        const bool read = response != nullptr;
        if (response)
            KX_CUPS(ippDelete)(response);
        if (a.id > 0)
            return a;
        // A print server's refusal says why itself ("The printer is not accepting jobs.").
        if (const int code = read ? 0 : httpRefusal()) {
            a.reason =
                trServer("the print server answered HTTP %1 (%2)").arg(code).arg(lastError());
        } else if (!read && answerMissing()) {
            a.unreached = unreachable();
            a.sent = status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        } else {
            a.reason = lastError();
        }
        return a;
    });
    const Waited waited = awaitAnswer(
        answer, trServer("Handing the document to \"%1\"...").arg(inView(printer)), exchange);
    switch (waited.end) {
    case WaitEnd::Answered:
        break;
    case WaitEnd::TimedOut:
        throw EPrinter(trServer("The print server did not answer in %1 s. The document may "
                                "still be printed on \"%2\" once it does.")
                           .arg(waited.seconds, printer)
                           .toStdString());
    case WaitEnd::Cancelled:
        throw EPrinter(trServer("The print server was not waited for (cancelled after %1 s). "
                                "The document may still be printed on \"%2\" once it answers.")
                           .arg(waited.seconds, printer)
                           .toStdString());
    }
    const JobAnswer a = answer.get();
    if (!a.unreached.isEmpty())
        throw EPrinter((a.unreached + ' ' +
                        (a.sent ? trServer("\"%1\" may have taken the document all the same.")
                                : trServer("Nothing was printed on \"%1\"."))
                            .arg(printer))
                           .toStdString());
    if (a.id <= 0)
        throw EPrinter(
            trServer("\"%1\" did not take the document: %2")
                .arg(printer, a.reason.isEmpty() ? trServer("no reason given") : a.reason)
                .toStdString());
}

} // namespace classlib
