// A simulated panel for trying Kanterix without hardware: prints the device path to enter in
// the settings dialog and serves until interrupted.
//
//   kx_sim_panel [hx2|hx3] [--paced] [--silent] [--version TEXT] [--image FILE] [--dump FILE]
//                [--clock Y,M,D,h,m,s] [--write-error-at-block N]
//   kx_sim_panel boot ...   (the simulated bootloader, see simulated_bootloader.h)
//   kx_sim_panel echo       a device that sends back every byte it receives; each line of hex
//                           digits on its standard input is sent as bytes too
//   kx_sim_panel tcfg hx2|hx3 <image> <file.tcfg>     the .tcfg file of a plain image
//   kx_sim_panel untcfg hx2|hx3 <file.tcfg> <image>   the plain image of a .tcfg file
//
// Without a model it only answers the read command with a short fixed reply. FILE holds a plain
// image (8192 / 12288 bytes); a written image is reported on stderr as it arrives and, with
// --dump, stored whole in the dump file (replaced at once, so a reader never sees half of it).
// --clock sets the panel's clock bytes (year after 2000 first). Each change of the count of bytes
// received is reported on stderr ("N bytes received"). The echo device prints each
// chunk it received as a line "received <hex>". The .tcfg conversions are the panel side's own,
// written from the file format, so that files of the program are checked against them.
#include "tests/sim/pty_line.h"
#include "tests/sim/simulated_bootloader.h"
#include "tests/sim/simulated_panel.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}
int usage() {
    std::fprintf(stderr, "usage: kx_sim_panel [hx2|hx3] [--paced] [--silent] [--version TEXT] "
                         "[--image FILE] [--dump FILE] [--clock Y,M,D,h,m,s]\n"
                         "       [--write-error-at-block N]\n"
                         "       kx_sim_panel echo\n"
                         "       kx_sim_panel tcfg|untcfg hx2|hx3 <in> <out>\n");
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

std::optional<std::vector<uint8_t>> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

std::optional<std::array<uint8_t, 6>> parseClock(const std::string& text) {
    std::array<uint8_t, 6> clock{};
    std::istringstream in(text);
    std::string part;
    size_t n = 0;
    while (std::getline(in, part, ',')) {
        if (n == clock.size() || part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return std::nullopt;
        clock[n++] = static_cast<uint8_t>(std::stoi(part));
    }
    if (n != clock.size())
        return std::nullopt;
    return clock;
}

int convertTcfg(const std::vector<std::string>& args) {
    if (args.size() != 4 || (args[1] != "hx2" && args[1] != "hx3"))
        return usage();
    const sim::PanelModel model = args[1] == "hx2" ? sim::PanelModel::HX2 : sim::PanelModel::HX3;
    const std::optional<std::vector<uint8_t>> in = readFile(args[2]);
    if (!in) {
        std::fprintf(stderr, "kx_sim_panel: cannot read %s\n", args[2].c_str());
        return 1;
    }
    std::vector<uint8_t> out;
    if (args[0] == "tcfg") {
        if (in->size() != sim::ImageSize(model)) {
            std::fprintf(stderr, "kx_sim_panel: %s holds %zu bytes, not %zu\n", args[2].c_str(),
                         in->size(), sim::ImageSize(model));
            return 1;
        }
        out = sim::EncodeTcfg(model, *in);
    } else {
        std::string why;
        if (!sim::DecodeTcfg(model, *in, out, why)) {
            std::fprintf(stderr, "kx_sim_panel: %s %s\n", args[2].c_str(), why.c_str());
            return 1;
        }
    }
    if (!dumpImage(out, args[3])) {
        std::fprintf(stderr, "kx_sim_panel: cannot write %s\n", args[3].c_str());
        return 1;
    }
    return 0;
}

// The far end of a serial line that sends back what it receives, as a modem in echo mode or a
// loop-back plug does; what arrived is printed, so that the sender's bytes can be checked.
int runEcho() {
    const sim::PtyLine line = sim::OpenPtyLine();
    const int master = line.master;
    std::printf("%s\n", line.path.c_str());
    std::fflush(stdout);
    uint8_t buffer[4096];
    std::string input; // lines of hex from the standard input: bytes the device sends
    bool inputOpen = true;
    auto sendAll = [master](const uint8_t* data, size_t size) {
        for (size_t off = 0; off < size;) {
            const ssize_t w = write(master, data + off, size - off);
            if (w > 0) {
                off += static_cast<size_t>(w);
            } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                pollfd out{master, POLLOUT, 0};
                poll(&out, 1, 50);
            }
        }
    };
    while (!stopRequested) {
        pollfd p[2] = {{master, POLLIN, 0}, {inputOpen ? 0 : -1, POLLIN, 0}};
        if (poll(p, 2, 200) <= 0)
            continue;
        if (p[1].revents & (POLLIN | POLLHUP)) {
            char chunk[512];
            const ssize_t got = read(0, chunk, sizeof chunk);
            if (got <= 0)
                inputOpen = false;
            else
                input.append(chunk, static_cast<size_t>(got));
            for (size_t end; (end = input.find('\n')) != std::string::npos;) {
                std::vector<uint8_t> bytes;
                for (size_t i = 0; i + 1 < end; i += 2)
                    bytes.push_back(static_cast<uint8_t>(
                        std::strtoul(input.substr(i, 2).c_str(), nullptr, 16)));
                input.erase(0, end + 1);
                sendAll(bytes.data(), bytes.size());
            }
        }
        if (!(p[0].revents & POLLIN))
            continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        std::string hex;
        for (ssize_t i = 0; i < n; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", buffer[i]);
            hex += digits;
        }
        std::printf("received %s\n", hex.c_str());
        std::fflush(stdout);
        sendAll(buffer, static_cast<size_t>(n));
    }
    close(line.slave);
    close(master);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "boot")
        return sim::RunBootloaderProgram(argc, argv);
    if (argc > 1 && (std::string(argv[1]) == "tcfg" || std::string(argv[1]) == "untcfg"))
        return convertTcfg(std::vector<std::string>(argv + 1, argv + argc));
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (argc == 2 && std::string(argv[1]) == "echo") {
        try {
            return runEcho();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kx_sim_panel: %s\n", e.what());
            return 1;
        }
    }
    std::optional<sim::PanelModel> model;
    std::optional<std::array<uint8_t, 6>> clock;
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
        else if (a == "--clock" && i + 1 < argc && (clock = parseClock(argv[++i])))
            continue;
        else if (a == "--write-error-at-block" && i + 1 < argc)
            writeErrorAtBlock = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (!model && (paced || silent || clock || !version.empty() || !imageFile.empty() ||
                   !dumpFile.empty() || writeErrorAtBlock))
        return usage();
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
            if (clock)
                panel->setClock(*clock);
        }
        std::printf("%s\n", panel->devicePath().c_str());
        std::fflush(stdout);
        int images = 0, clockSets = 0, refused = 0;
        size_t received = 0;
        while (!stopRequested) {
            usleep(100 * 1000);
            // Whatever reached the panel, a read's command too: a program refused its port
            // sends nothing.
            if (const size_t now = panel->received().size(); now != received) {
                received = now;
                std::fprintf(stderr, "kx_sim_panel: %zu bytes received\n", received);
            }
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
