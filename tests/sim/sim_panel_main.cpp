// A simulated panel for trying Kanterix without hardware: prints the device path to enter in
// the settings dialog and serves until interrupted.
//
//   kx_sim_panel [hx2|hx3] [--paced] [--silent] [--version TEXT] [--image FILE] [--dump FILE]
//                [--write-error-at-block N]
//   kx_sim_panel boot ...   (the simulated bootloader, see simulated_bootloader.h)
//
// Without a model it only answers the read command with a short fixed reply. FILE holds a plain
// image (8192 / 12288 bytes); a written image is reported on stderr as it arrives and, with
// --dump, stored whole in the dump file (replaced at once, so a reader never sees half of it).
#include "tests/sim/simulated_bootloader.h"
#include "tests/sim/simulated_panel.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}
int usage() {
    std::fprintf(stderr, "usage: kx_sim_panel [hx2|hx3] [--paced] [--silent] [--version TEXT] "
                         "[--image FILE] [--dump FILE] [--write-error-at-block N]\n");
    return 2;
}

bool dumpImage(const std::vector<uint8_t>& image, const std::string& file) {
    const std::string partial = file + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    return !ec;
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "boot")
        return sim::RunBootloaderProgram(argc, argv);
    std::optional<sim::PanelModel> model;
    bool paced = false, silent = false;
    std::string version, imageFile, dumpFile;
    std::optional<int> writeErrorAtBlock; // the block answered with "WRITEERROR" (1-based)
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "hx2")
            model = sim::PanelModel::HX2;
        else if (a == "hx3")
            model = sim::PanelModel::HX3;
        else if (a == "--paced")
            paced = true;
        else if (a == "--silent")
            silent = true;
        else if (a == "--version" && i + 1 < argc)
            version = argv[++i];
        else if (a == "--image" && i + 1 < argc)
            imageFile = argv[++i];
        else if (a == "--dump" && i + 1 < argc)
            dumpFile = argv[++i];
        else if (a == "--write-error-at-block" && i + 1 < argc)
            writeErrorAtBlock = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (!model && (paced || silent || !version.empty() || !imageFile.empty() || !dumpFile.empty() ||
                   writeErrorAtBlock))
        return usage();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        std::optional<sim::SimulatedPanel> panel;
        if (model)
            panel.emplace(*model);
        else
            panel.emplace();
        if (model) {
            if (!imageFile.empty()) {
                std::ifstream in(imageFile, std::ios::binary);
                if (!in) {
                    std::fprintf(stderr, "kx_sim_panel: cannot read %s\n", imageFile.c_str());
                    return 1;
                }
                std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
                if (image.size() != sim::ImageSize(*model)) {
                    std::fprintf(stderr, "kx_sim_panel: %s holds %zu bytes, not %zu\n",
                                 imageFile.c_str(), image.size(), sim::ImageSize(*model));
                    return 1;
                }
                panel->setImage(std::move(image));
            }
            if (!version.empty())
                panel->setVersionText(version);
            panel->setPaced(paced);
            panel->setFaults({.silent = silent, .writeErrorAtBlock = writeErrorAtBlock});
        }
        std::printf("%s\n", panel->devicePath().c_str());
        std::fflush(stdout);
        int images = 0, clockSets = 0, refused = 0;
        while (!stopRequested) {
            usleep(100 * 1000);
            if (model && panel->imagesWritten() != images) {
                images = panel->imagesWritten();
                if (!dumpFile.empty() && !dumpImage(panel->image(), dumpFile))
                    std::fprintf(stderr, "kx_sim_panel: cannot write %s\n", dumpFile.c_str());
                std::fprintf(stderr, "kx_sim_panel: configuration written (%d)\n", images);
            }
            if (model && panel->writeErrors() != refused) {
                refused = panel->writeErrors();
                std::fprintf(stderr, "kx_sim_panel: write refused (%d)\n", refused);
            }
            if (model && panel->clockSets() != clockSets) {
                clockSets = panel->clockSets();
                const auto c = panel->clock();
                std::fprintf(stderr, "kx_sim_panel: clock set to 20%02u/%02u/%02u %02u:%02u:%02u\n",
                             c[0], c[1], c[2], c[3], c[4], c[5]);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_sim_panel: %s\n", e.what());
        return 1;
    }
    return 0;
}
