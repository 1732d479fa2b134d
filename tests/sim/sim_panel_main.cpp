// A simulated panel for trying Kanterix without hardware: prints the device path to enter in
// the settings dialog and serves until interrupted.
#include "tests/sim/simulated_bootloader.h"
#include "tests/sim/simulated_panel.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "boot")
        return sim::RunBootloaderProgram(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        sim::SimulatedPanel panel;
        std::printf("%s\n", panel.devicePath().c_str());
        std::fflush(stdout);
        while (!stopRequested)
            pause();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_sim_panel: %s\n", e.what());
        return 1;
    }
    return 0;
}
