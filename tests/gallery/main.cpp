// kx_gallery --list | kx_gallery <scene> <file.png> | kx_gallery --all <folder>
#include "tests/gallery/gallery.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Draws gallery scenes into PNG files from the command line, or lists their names. One scene is
// found by name, while --all walks the whole list and carries on past a scene that fails. Both
// ways end in gallery::render, which returns an error text that is empty on success. The exit code
// is 0 for success, 1 when a folder, name or rendering fails, and 2 for wrong arguments.
int main(int argc, char** argv) {
    // The last argument 0 keeps a platform the caller has already set. This must come before
    // QApplication, which picks its platform plugin while it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    auto usage = [] {
        std::fprintf(stderr, "usage: kx_gallery --list | <scene> <file.png> | --all <folder>\n");
        return 2;
    };
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& s : gallery::scenes())
            std::printf("%-24s %s\n", s.name.c_str(), s.description.c_str());
        return 0;
    }
    if (argc != 3)
        return usage();
    if (std::strcmp(argv[1], "--all") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "kx_gallery: cannot make %s\n", argv[2]);
            return 1;
        }
        int failed = 0;
        for (const auto& s : gallery::scenes()) {
            const std::string error =
                gallery::render(s, folder + "/" + QString::fromStdString(s.name) + ".png");
            if (!error.empty()) {
                std::fprintf(stderr, "kx_gallery: %s\n", error.c_str());
                ++failed;
            }
        }
        return failed ? 1 : 0;
    }
    const gallery::Scene* scene = gallery::findScene(argv[1]);
    if (!scene) {
        std::fprintf(stderr, "kx_gallery: no scene named %s (see --list)\n", argv[1]);
        return 1;
    }
    const std::string error = gallery::render(*scene, QString::fromLocal8Bit(argv[2]));
    if (!error.empty()) {
        std::fprintf(stderr, "kx_gallery: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
