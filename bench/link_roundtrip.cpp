// A configuration read and a write between the HX3 editor in the Kanterix main window and a
// simulated HX3 panel that paces its line at 115200 baud. Each is reported beside its wire floor:
// the bytes on the line at 10 bits per byte plus the pauses the exchange prescribes. The
// "ratio" counter is wall time over floor.
#include "editors/register_all.h"
#include "app/entry.h"
#include "app/main_form.h"
#include "platform/settings.h"
#include "editors/hx3/hx3_cfg.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "tests/sim/simulated_panel.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>


namespace {

using Clock = std::chrono::steady_clock;

QStringList shown; // texts of the dialogs, answered at once

bool waitForDialog(const QString& text) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!shown.contains(text)) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

bool idle() {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (MainForm->Port().Connected() || !MainForm->WriteDevice1->isEnabled()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

double wireSeconds(double bytes) {
    return bytes * sim::SimulatedPanel::kByteSeconds;
}

struct Rig {
    Rig() {
        // The port is stored before the start, which takes it.
        platform::WriteSetting("COM", panel.devicePath());
        app::CreateApplicationForms();
        panel.setPaced(true);
        panel.setVersionText("HX3-bench");
        MainForm->show();
        MainForm->HX31Click();
    }
    ~Rig() { app::DestroyApplicationForms(); }
    sim::SimulatedPanel panel{sim::PanelModel::HX3};
};

void report(benchmark::State& state, double wall, double floor) {
    state.counters["floor_ms"] = floor * 1000;
    state.counters["ratio"] = benchmark::Counter(wall / floor, benchmark::Counter::kAvgIterations);
}

void BM_Hx3Read(benchmark::State& state) {
    Rig rig;
    // "\n\rReadDevice\n\r", then "\r\nVerID:<text>\r\nCFGDATASEND" and the transfer. The read
    // command follows a pause of 50 ms; the 100 ms after it pass while the reply is on the line.
    const double bytes = 14 + (2 + 6 + 9 + 2 + 11) + 12294;
    const double floor = wireSeconds(bytes) + 0.050;
    double total = 0;
    for (auto _ : state) {
        shown.clear();
        const auto start = Clock::now();
        MainForm->ReadDevice1Click();
        if (!waitForDialog("Configuration was received")) {
            state.SkipWithError("no configuration received");
            break;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        total += wall;
        state.PauseTiming();
        idle();
        state.ResumeTiming();
    }
    report(state, total, floor);
}

void BM_Hx3Write(benchmark::State& state) {
    Rig rig;
    // Three blocks with their check words and three "\r\nCfgOK\r\n"; 100 ms after the port
    // opens and 50 ms after each header (the exit command and the headers travel meanwhile).
    const double bytes = 3 * (4096 + 2) + 3 * 9;
    const double floor = wireSeconds(bytes) + 0.100 + 3 * 0.050;
    double total = 0;
    for (auto _ : state) {
        shown.clear();
        const auto start = Clock::now();
        MainForm->ToolButton13Click();
        if (!waitForDialog("Configuration was sent")) {
            state.SkipWithError("no configuration sent");
            break;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        total += wall;
        state.PauseTiming();
        idle();
        state.ResumeTiming();
    }
    report(state, total, floor);
}

BENCHMARK(BM_Hx3Read)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Hx3Write)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir registryDir;
    setenv("KX_REGISTRY_USER", (registryDir.path() + "/user.registry").toLocal8Bit().constData(),
           1);
    setenv("KX_REGISTRY_MACHINE",
           (registryDir.path() + "/machine.registry").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    platform::setProgramFolder(std::string(KX_BINARY_DIR) + "/app/");
    platform::setDialogHandler([](const platform::DialogRequest& r) {
        shown << r.text;
        return platform::DialogAnswer{};
    });
    editors::RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
