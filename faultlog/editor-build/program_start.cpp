// The library's start and stop in a program that carries it. The program is linked with
// --wrap=main: its start code calls this main, which installs the library once every static
// object of the program exists and then runs the program's own main; the library stops when the
// program ends, before those objects go. Started as the reporter of another process (with the
// facts file on its command line), the program reports and ends instead.
#include "faultlog/editor-build/program_start.h"
#include "faultlog/core/core_state.h"
#include "faultlog/core/installation.h"
#include "faultlog/core/leak_procedures.h"
#include "faultlog/core/reporter.h"
#include "platform/widgets/application.h"
#include "platform/widgets/qt_dialogs.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

extern "C" int __real_main(int argc, char** argv, char** envp);

namespace {

// Constant-initialised: a test program's static objects may set it before this file's run.
constinit faultlog::TReporterDialogs reporterDialogs = nullptr;

// The reporter's application: one with a screen where there is one.
std::unique_ptr<QCoreApplication> reporterApplication() {
    static int argc = 1;
    static char name[] = "reporter";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // Dialogs need a screen; without one the report goes to the console.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
        std::getenv("QT_QPA_PLATFORM")) {
        app = std::make_unique<platform::widgets::Application>(argc, argv);
        if (reporterDialogs)
            reporterDialogs();
        else
            platform::widgets::UseQtDialogs();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return app;
}

int runReporter(const std::string& factsFile) {
    const std::unique_ptr<QCoreApplication> app = reporterApplication();
    return faultlog::ReporterMain(factsFile);
}

void stopLibrary() {
    faultlog::SaveOptionsForLeakReport();
    faultlog::Core().InFinalization = true;
    faultlog::MishapCoreDone();
}

} // namespace

void faultlog::SetReporterDialogs(TReporterDialogs install) {
    reporterDialogs = install;
}

extern "C" int __wrap_main(int argc, char** argv, char** envp) {
    const std::string facts = faultlog::ReporterFactsArgument(argc, argv);
    if (!facts.empty())
        return runReporter(facts);
    std::string folder;
    int error = 0;
    if (faultlog::NoReportArguments(argc, argv, folder, error)) {
        const std::unique_ptr<QCoreApplication> app = reporterApplication();
        return faultlog::NoReportMain(folder, error);
    }
    if (faultlog::MishapCoreInit()) {
        faultlog::InstallLeakProcedures();
        std::atexit(stopLibrary); // before the program's static objects go
    }
    return __real_main(argc, argv, envp);
}
