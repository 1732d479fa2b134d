// The edges drill: a run brought into one of the states it can be in when an exception comes,
// and exceptions of one kind let come there, on command, for the table test of what the
// exception library does at the edges of a run (faultlog/editor-build/tests/hooks/
// run_edges_test.cpp). The fault demonstration ("kx_faultdemo edges") and Lexmill's drill carry
// it. The environment says what it does:
//   KX_EDGE_STATE   the state: running (nothing else goes on), dialog (an exception's dialog
//                   shows), waiting (the GUI thread waits its turn behind another thread's
//                   handling, whose event handler takes its time), send-gui (a report is mailed
//                   on the handling's thread to a server that keeps it waiting), send-thread
//                   (the same on a thread of its own), quitting (a dialog shows and the program
//                   was asked to quit), end-send (the event loop has ended and the end waits for
//                   a send), crash-limit (the exception that reaches the crash limit shows its
//                   dialog), terminate (a terminate's dialog shows) or signal (a fault of another
//                   thread is being reported)
//   KX_EDGE_KIND    what comes there: gui (exceptions of the GUI thread, each from a timer of its
//                   own), thread (exceptions of threads of their own), terminate (a terminate on
//                   the GUI thread) or crash (a null pointer read on the GUI thread)
//   KX_EDGE_COUNT   how many come of kind gui or thread (2 when not given)
//   KX_EDGE_PLACES  one (all from one place, with one message) or many (each from a place and
//                   with a message of its own)
//   KX_EDGE_NOTES   a file: what the run met, a line each: "start", "restarted", "reporter",
//                   "dialog <name>|<text>", "box <caption>|<text>", "at once <count>" (more than
//                   one of the library's windows stood at once), "storm" (everything has come),
//                   "environment changed <names>" (a handling left the process's environment
//                   changed), "end"
//   KX_EDGE_OUTPUT  the log's folder
//   KX_EDGE_SMTP    the port of the mail server on 127.0.0.1 (the send states)
//   KX_EDGE_BOUND   seconds the run may take at most (240 when not given); it then ends, noting
//                   "gave up"
//   KX_EDGE_ANSWER  "ok" (the default): every dialog is answered with OK (and its send); "end":
//                   with the button that ends or restarts the program where a dialog shows one
// The library's dialogs are answered once everything has come (the send states' first dialog at
// once, with its send); a reporter process's dialog likewise. A run that is not ended by what
// comes ends once every exception has been handled and no window of the library stands.
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/dispatch_stages.h"
#include "faultlog/core/events.h"
#include "faultlog/core/exception_dialogs.h"
#include "faultlog/core/options.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace edge_drill {
namespace {

std::string setting(const char* name, const char* otherwise = "") {
    const char* value = std::getenv(name);
    return value ? value : otherwise;
}

bool wanted() {
    return std::getenv("KX_EDGE_STATE") != nullptr;
}

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Each line, and beside the notes (in "<notes>.times") when it came, in milliseconds of the
// steady clock: what the closing figures of a storm are read from.
void note(const std::string& line) {
    const std::string file = setting("KX_EDGE_NOTES");
    if (file.empty())
        return;
    std::ofstream(file, std::ios::app) << line << "\n";
    std::ofstream(file + ".times", std::ios::app) << nowMs() << " " << line << "\n";
}

bool noted(const std::string& line) {
    std::ifstream in(setting("KX_EDGE_NOTES"));
    std::string l;
    while (std::getline(in, l))
        if (l == line)
            return true;
    return false;
}

// A reporter process: the same program, started with the facts of a fault.
bool reporterProcess() {
    std::ifstream self("/proc/self/cmdline", std::ios::binary);
    const std::string arguments((std::istreambuf_iterator<char>(self)), {});
    return arguments.find("--mishap-") != std::string::npos;
}

// ---- The exceptions

volatile int* volatile nowhere = nullptr;

__attribute__((noinline)) void throwFromOnePlace() {
    throw std::runtime_error("Thrown from one place");
}

template <int Place> __attribute__((noinline)) void throwFromPlace() {
    throw std::runtime_error("Thrown from place #" + std::to_string(Place));
}

template <int... Places>
constexpr std::array<void (*)(), sizeof...(Places)> placesOf(std::integer_sequence<int, Places...>) {
    return {&throwFromPlace<Places>...};
}
constexpr auto places = placesOf(std::make_integer_sequence<int, 100>());

void throwOne(int i) {
    if (setting("KX_EDGE_PLACES", "one") == "one")
        throwFromOnePlace();
    places[static_cast<size_t>(i) % places.size()]();
}

__attribute__((noinline)) void throwSetup(const char* what) {
    throw std::runtime_error(what);
}

__attribute__((noinline)) void failsAtTheEnd() {
    throw std::runtime_error("Ends in terminate");
}

// An exception that leaves a function that throws none ends in std::terminate.
__attribute__((noinline)) void throwsNone() noexcept {
    failsAtTheEnd();
}

__attribute__((noinline)) void readNowhere() {
    std::printf("%d\n", *nowhere);
}

// ---- The run

std::atomic<int> raised{0};   // every exception let come (the setup's too)
std::atomic<int> handled{0};  // the handlings that reached the events
std::atomic<int> reached{0};  // the exceptions that entered the library's handling
std::atomic<bool> stormCame{false};
bool stormStarted = false;
// The event loop has ended: the program's end runs.
bool ending = false;
QObject* storms = nullptr;

void countHandled(faultlog::TMishapExceptionRecord&, bool&) {
    ++handled;
}

// The slow event handler of the "waiting" state: the handling of the thread's exception takes
// until everything has come.
void slowNotify(faultlog::TMishapExceptionRecord& record, bool& handled) {
    countHandled(record, handled);
    const std::string message = faultlog::ExceptionMessageOf(record.Exception);
    if (message.find("Setup exception of a thread") == std::string::npos)
        return;
    for (int i = 0; i < 1200 && !stormCame; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

std::string kind() {
    return setting("KX_EDGE_KIND", "gui");
}

int count() {
    return std::max(1, std::atoi(setting("KX_EDGE_COUNT", "2").c_str()));
}

// When the program was asked to quit (the "quitting" state), on the steady clock's milliseconds.
std::atomic<long long> quitAskedAt{0};

// Everything has come: the dialogs are answered from now on. While quitting, the quit is asked
// now, as a Quit action asks it: it ends the dialog unanswered.
void stormOver() {
    if (stormCame.exchange(true))
        return;
    note("storm");
    if (setting("KX_EDGE_STATE") == "quitting") {
        quitAskedAt = nowMs();
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    }
}

void startStorm() {
    if (stormStarted)
        return;
    stormStarted = true;
    const std::string k = kind();
    if (k == "terminate" || k == "crash") {
        // Answers come once it has: the program ends with it.
        QTimer::singleShot(200, storms, [k] {
            stormOver();
            ++raised;
            if (k == "terminate")
                throwsNone();
            else
                readNowhere();
        });
        return;
    }
    const int n = count();
    const int before = raised.load();
    const int reachedBefore = reached.load();
    if (k == "gui") {
        // Each from a timer of its own: one timer does not fire again while its handler is held.
        for (int i = 1; i <= n; ++i)
            QTimer::singleShot(0, storms, [i] {
                ++raised;
                throwOne(i);
            });
    } else {
        for (int i = 1; i <= n; ++i)
            std::thread([i] {
                ++raised;
                throwOne(i);
            }).detach();
    }
    // Everything has come once the last was thrown and has entered the library's handling (a
    // thread started last on a busy machine may enter it seconds after it was started).
    auto* wait = new QTimer(storms);
    QObject::connect(wait, &QTimer::timeout, [wait, n, before, reachedBefore] {
        // On the clock from the moment the last was thrown: a second at least, then until each
        // has entered (a minute at most: one that never does shows in the log's check).
        static long long thrownAt = 0;
        if (raised.load() < before + n)
            return;
        if (thrownAt == 0)
            thrownAt = nowMs();
        const long long since = nowMs() - thrownAt;
        if (since < 1000 || (reached.load() < reachedBefore + n && since < 60000))
            return;
        wait->stop();
        stormOver();
    });
    wait->start(20);
}

// ---- The environment after each handling

std::set<std::string>& environmentAtStart() {
    static std::set<std::string> entries;
    return entries;
}

std::set<std::string> environmentNow() {
    std::set<std::string> entries;
    for (char** e = environ; e && *e; ++e)
        entries.insert(*e);
    return entries;
}

void checkEnvironment() {
    const std::set<std::string> now = environmentNow();
    if (now == environmentAtStart())
        return;
    std::string names;
    for (const std::string& e : now)
        if (!environmentAtStart().count(e))
            names += " " + e.substr(0, e.find('='));
    static std::set<std::string> said;
    if (said.insert(names).second)
        note("environment changed" + names);
}

// ---- The user at the screen

bool press(QWidget* dialog, const char* id) {
    auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(id));
    if (!button || button->isHidden() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// The library's windows that the user answers (the send's progress window is none of them).
bool libraryWindow(QWidget* w) {
    if (qobject_cast<QMessageBox*>(w))
        return true;
    const QString name = w->objectName();
    return name == faultlog::kDetailedDialogName || name == faultlog::kClassicDialogName ||
           name == faultlog::kRequestDialogName;
}

QString textOf(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w))
        return box->windowTitle() + "|" + box->text();
    return w->objectName() + "|" + w->windowTitle();
}

bool answerNow(bool reporter) {
    if (reporter) {
        static bool cameInNotes = false;
        if (!cameInNotes)
            cameInNotes = noted("storm");
        return cameInNotes;
    }
    // While quitting the quit ends the dialog; what shows a moment past it is answered.
    if (stormCame)
        return setting("KX_EDGE_STATE") != "quitting" || nowMs() - quitAskedAt.load() > 2000;
    // The send states' first dialog starts the send.
    const std::string state = setting("KX_EDGE_STATE");
    return (state == "send-gui" || state == "send-thread" || state == "end-send" ||
            state == "crash-limit") &&
           raised.load() == 1 && !stormStarted;
}

void answer(QWidget* w) {
    // A dialog is answered once it has been drawn (the library falls back to a box for one
    // that never was).
    if (!qobject_cast<QMessageBox*>(w) && !w->property("kxEdgePainted").toBool())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (QAbstractButton* button = box->buttons().value(0))
            button->click();
        return;
    }
    const QString name = w->objectName();
    const bool end = setting("KX_EDGE_ANSWER") == "end";
    if (name == faultlog::kDetailedDialogName) {
        if (!end || !press(w, "103"))
            press(w, "102");
    } else if (name == faultlog::kClassicDialogName) {
        if (!end || !press(w, "104"))
            press(w, "1000");
    }
    else if (name == faultlog::kRequestDialogName)
        press(w, "2");
}

void watchWindows(bool reporter) {
    faultlog::SetDialogWatcher(
        [](QDialog* dialog) { dialog->setProperty("kxEdgePainted", true); });
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [reporter] {
        int standing = 0;
        QWidget* first = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !libraryWindow(w))
                continue;
            ++standing;
            if (!w->property("kxEdgeSeen").toBool()) {
                w->setProperty("kxEdgeSeen", true);
                const bool box = qobject_cast<QMessageBox*>(w) != nullptr;
                note(std::string(reporter ? "reporter " : "") + (box ? "box " : "dialog ") +
                     textOf(w).toStdString());
            }
            if (!first)
                first = w;
        }
        static int most = 1;
        if (standing > most) {
            most = standing;
            note("at once " + std::to_string(standing));
        }
        if (first && answerNow(reporter))
            answer(first);
    });
    timer->start(20);
}

// ---- The states

void useOptions() {
    faultlog::TMishapModuleOptionsEx* o = faultlog::CurrentMishapLogOptions();
    o->SetOutputPath(setting("KX_EDGE_OUTPUT"));
    // Every report kept, to be counted; a program held a while by a busy machine is no freeze
    // (Lexmill's own limit, which the demonstration keeps at two seconds for its tests).
    o->SetErrorsNumberToSave(1000);
    o->SetFreezeTimeout(60);
    const std::string state = setting("KX_EDGE_STATE");
    if (const std::string port = setting("KX_EDGE_SMTP"); !port.empty()) {
        o->SetEMailSendOptions(faultlog::esoSMTPClient);
        o->SetSMTPHost("127.0.0.1");
        o->SetSMTPPort(static_cast<uint16_t>(std::atoi(port.c_str())));
        o->SetSMTPFrom("drill@peer.test");
        o->SetEMailAddresses("authors@peer.test");
        o->SetAppendLogs(false);
        uint16_t flags = faultlog::sndShowProgress | faultlog::sndShowOutcome;
        if (state != "send-gui")
            flags |= faultlog::sndSendInThread;
        o->SetSendFlags(flags);
    }
    if (state == "crash-limit") {
        // The program's own action (the demonstration has none: it terminates).
        if (o->CrashLimitAction == 0)
            o->SetCrashLimitAction(faultlog::toTerminate);
        o->SetCrashLimitCount(2);
        o->SetCrashLimitMinutes(1);
    }
}

// The storm starts once the state stands (`stands` is asked every 20 ms), or when `then` says.
void whenItStands(const std::function<bool()>& stands,
                  const std::function<void()>& then = startStorm) {
    auto* timer = new QTimer(storms);
    QObject::connect(timer, &QTimer::timeout, [timer, stands, then] {
        if (!stands())
            return;
        timer->stop();
        // The storm's reports are logged, not sent: the send under way is the one report sent.
        if (!setting("KX_EDGE_SMTP").empty())
            faultlog::CurrentMishapLogOptions()->SetEMailSendOptions(faultlog::esoNoSend);
        then();
    });
    timer->start(20);
}

bool windowStands(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (name ? w->objectName() == QLatin1String(name) : libraryWindow(w)))
            return true;
    return false;
}

void setupThrowOnGui(const char* what) {
    QTimer::singleShot(0, storms, [what] {
        ++raised;
        throwSetup(what);
    });
}

void bringIntoState() {
    const std::string state = setting("KX_EDGE_STATE");
    if (state == "running") {
        startStorm();
    } else if (state == "dialog" || state == "quitting") {
        setupThrowOnGui("Setup exception of the GUI thread");
        whenItStands([] { return windowStands(nullptr); });
    } else if (state == "waiting") {
        faultlog::MishapLogProcedures().ExceptionNotify = slowNotify;
        std::thread([] {
            ++raised;
            throwSetup("Setup exception of a thread");
        }).detach();
        // Once that one's handling holds the lock, one of the GUI thread waits its turn.
        static bool queued = false;
        whenItStands([] {
            if (raised.load() < 1 || faultlog::CurrentExceptionRecord() == nullptr)
                return false;
            if (!queued) {
                queued = true;
                setupThrowOnGui("Setup exception of the GUI thread");
                return false;
            }
            // Standing in its wait, the GUI thread runs this timer.
            return raised.load() >= 2;
        });
    } else if (state == "send-gui" || state == "send-thread" || state == "end-send") {
        setupThrowOnGui("Setup exception whose report is sent");
        const auto stands = [] { return windowStands(faultlog::kSendDialogName); };
        if (state == "end-send") {
            // The program's end: the rest comes while the end waits for the send.
            whenItStands(stands, [] {
                QCoreApplication::quit();
                // The end waits for the send in a loop of its own, which runs this.
                auto* timer = new QTimer(storms);
                QObject::connect(timer, &QTimer::timeout, [timer] {
                    if (!ending)
                        return;
                    timer->stop();
                    startStorm();
                });
                timer->start(20);
            });
        } else {
            whenItStands(stands);
        }
    } else if (state == "crash-limit") {
        setupThrowOnGui("Setup exception before the crash limit");
        whenItStands([] {
            static bool second = false;
            if (!second && raised.load() == 1 && !windowStands(nullptr) &&
                faultlog::CurrentExceptionRecord() == nullptr && handled.load() >= 1) {
                second = true;
                setupThrowOnGui("Setup exception that reaches the crash limit");
                return false;
            }
            return second && raised.load() == 2 && windowStands(nullptr);
        });
    } else if (state == "terminate") {
        QTimer::singleShot(0, storms, [] {
            ++raised;
            throwsNone();
        });
        whenItStands([] { return windowStands(nullptr); });
    } else if (state == "signal") {
        std::thread([] {
            ++raised;
            readNowhere();
        }).detach();
        // The fault's handler runs its reporter meanwhile.
        whenItStands([] { return noted("reporter start"); });
    }
}

// A run the exceptions do not end ends once each was handled and no window stands.
void endWhenAllIsHandled() {
    auto* timer = new QTimer(storms);
    const long long began = nowMs();
    QObject::connect(timer, &QTimer::timeout, [timer, began] {
        static int quiet = 0;
        const bool done = stormCame && handled.load() >= raised.load() && !windowStands(nullptr) &&
                          !windowStands(faultlog::kSendDialogName) &&
                          faultlog::KeptExceptionCount() == 0 &&
                          faultlog::CurrentExceptionRecord() == nullptr;
        quiet = done ? quiet + 1 : 0;
        // KX_EDGE_BOUND seconds at most (four minutes when not given).
        const bool tooLong =
            nowMs() - began > 1000LL * std::max(1, std::atoi(setting("KX_EDGE_BOUND", "240").c_str()));
        if (quiet >= 25 || tooLong) { // half a second quiet
            if (tooLong)
                note("gave up: " + std::to_string(handled.load()) + " of " +
                     std::to_string(raised.load()) + " handled");
            timer->stop();
            checkEnvironment();
            QCoreApplication::quit();
        }
    });
    timer->start(20);
}

void start() {
    storms = new QObject(QCoreApplication::instance());
    useOptions();
    faultlog::MishapLogProcedures().ExceptionNotify = countHandled;
    faultlog::MishapLogProcedures().HandledExceptionNotify = countHandled;
    environmentAtStart() = environmentNow();
    // After each handling the process's environment is as before it.
    auto& trace = faultlog::DispatchStages().Trace;
    trace = [previous = trace](const char* name, const faultlog::TNotifyArguments* arguments,
                               const bool* result) {
        if (previous)
            previous(name, arguments, result);
        // Entered: at the manager, or at the notification where no manager came first.
        thread_local int inManager = 0;
        if (std::strcmp(name, "ExceptionManager") == 0) {
            if (!result) {
                ++reached;
                ++inManager;
            } else {
                --inManager;
            }
        } else if (!result && inManager == 0 && std::strcmp(name, "ExceptNotify") == 0) {
            ++reached;
        }
        if (result && std::strcmp(name, "ExceptNotify") == 0)
            checkEnvironment();
    };
    bringIntoState();
    endWhenAllIsHandled();
}

// The program's first window: the run begins once it shows.
void whenAWindowShows() {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !libraryWindow(w) && w->windowHandle() &&
                w->windowHandle()->isExposed()) {
                poll->stop();
                poll->deleteLater();
                start();
                return;
            }
    });
    poll->start(10);
}

// Before main: a start after the crash limit's restart ends at once; the reporter notes itself.
struct TEdgeStart {
    TEdgeStart() {
        if (!wanted())
            return;
        if (reporterProcess()) {
            note("reporter start");
            return;
        }
        if (noted("start")) {
            note("restarted");
            _exit(0);
        }
        note("start");
    }
};
const TEdgeStart edgeStart;

// Runs when the program makes its application object.
void edgeDrill() {
    if (!wanted())
        return;
    const bool reporter = faultlog::IsMishapLogInstalled() && faultlog::Core().Reporter;
    watchWindows(reporter || reporterProcess());
    if (reporterProcess())
        return;
    // Before the library's own watch of the end (made at the first send).
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        ending = true;
        note("end");
    });
    whenAWindowShows();
}

} // namespace

void Startup() {
    edgeDrill();
}

} // namespace edge_drill

namespace {
void startEdgeDrill() {
    edge_drill::Startup();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(startEdgeDrill)
