// kx_lexmill_drill: Lexmill as shipped (its main, its code, its options and symbols in its module
// data, the library with its hooks and the leak catcher), with this drill on top for the tests
// and benchmarks that need the whole program. The environment says what the drill does:
//   KX_DRILL_STARTS  a file: each start of the program (the reporter's too) appends a line, its
//                    arguments after the program's name
//   KX_DRILL_OUTPUT  folder of the log file (OutputPath)
//   KX_DRILL_DIALOG  DialogStyle
//   KX_DRILL_FREEZE  FreezeTimeout, in seconds
//   KX_DRILL_BLOCK   seconds: once the main window has been up for a moment, a slot keeps the
//                    main thread that long; then the program ends through its Exit menu
//   KX_DRILL_EXIT    chooses Exit in the main window's menu once the window is on the screen,
//                    after writing "!" and the processor time the program has taken so far
//                    (all its threads, in microseconds) and a line end to standard output
//   KX_DRILL_THROWS  depth: once the main window is on the screen, the time of one handled
//                    throw from that depth (bench/handled_throws.h) is written to standard
//                    output in nanoseconds; then the program ends through its Exit menu
//   KX_EDGE_...      the edges drill (edge_drill.cpp) runs once the main window shows
#include "faultlog/core/core_state.h"
#include "faultlog/core/dispatch.h"
#include "faultlog/core/options.h"
#include "handled_throws.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Before main: the reporter process never runs it.
struct TStartNote {
    TStartNote() {
        const char* file = std::getenv("KX_DRILL_STARTS");
        if (!file)
            return;
        std::ifstream self("/proc/self/cmdline", std::ios::binary);
        std::string arguments((std::istreambuf_iterator<char>(self)), {});
        const auto first = arguments.find('\0');
        arguments = first == std::string::npos ? std::string() : arguments.substr(first + 1);
        if (!arguments.empty() && arguments.back() == '\0')
            arguments.pop_back();
        for (char& c : arguments)
            if (c == '\0')
                c = ' ';
        std::ofstream(file, std::ios::app)
            << "start" << (arguments.empty() ? "" : " ") << arguments << "\n";
    }
};
const TStartNote startNote;

QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MainFrm"))
            return w;
    return nullptr;
}

bool onScreen(QWidget* w) {
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

void chooseExit(QWidget* window) {
    if (auto* exit = window->findChild<QAction*>(QStringLiteral("Iseiti1")))
        exit->trigger();
}

__attribute__((noinline)) void keepMainThread(int seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void whenOnScreen(const std::function<void(QWidget*)>& then) {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll, then] {
        QWidget* window = mainWindow();
        if (!onScreen(window))
            return;
        poll->deleteLater();
        poll->stop();
        then(window);
    });
    poll->start(10);
}

void drill() {
    if (!faultlog::IsMishapLogInstalled() || faultlog::Core().Reporter)
        return;
    faultlog::TMishapModuleOptionsEx* o = faultlog::CurrentMishapLogOptions();
    if (const char* v = std::getenv("KX_DRILL_OUTPUT"))
        o->SetOutputPath(v);
    if (const char* v = std::getenv("KX_DRILL_DIALOG"))
        o->SetDialogStyle(static_cast<uint8_t>(std::atoi(v)));
    if (const char* v = std::getenv("KX_DRILL_FREEZE"))
        o->SetFreezeTimeout(std::atoi(v));
    if (std::getenv("KX_DRILL_EXIT")) {
        whenOnScreen([](QWidget* window) {
            QCoreApplication::processEvents();
            rusage used{};
            getrusage(RUSAGE_SELF, &used);
            const long long micro = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000LL +
                                    used.ru_utime.tv_usec + used.ru_stime.tv_usec;
            const std::string chosen = "!" + std::to_string(micro) + "\n";
            if (write(STDOUT_FILENO, chosen.data(), chosen.size()) !=
                static_cast<ssize_t>(chosen.size()))
                std::perror("kx_lexmill_drill");
            chooseExit(window);
        });
    }
    if (const char* v = std::getenv("KX_DRILL_THROWS")) {
        const int depth = std::atoi(v);
        whenOnScreen([depth](QWidget* window) {
            std::printf("%.3f\n", handled_throws::nanosecondsPerThrow(depth));
            std::fflush(stdout);
            chooseExit(window);
        });
    }
    if (const char* v = std::getenv("KX_DRILL_BLOCK")) {
        const int seconds = std::atoi(v);
        whenOnScreen([seconds](QWidget* window) {
            // The watchdog learns of the main window from its first answered probe.
            QTimer::singleShot(700, window, [seconds, window] {
                keepMainThread(seconds);
                chooseExit(window);
            });
        });
    }
}

} // namespace

// Runs when the program makes its application object, the library installed already.
Q_COREAPP_STARTUP_FUNCTION(drill)
