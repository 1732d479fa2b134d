// Writes the programs' icons for their desktop entries: <out>/hicolor/<n>x<n>/apps/<name>.png at
// the usual sizes and <out>/hicolor/scalable/apps/<name>.svg.
#include "platform/widgets/program_icons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

using platform::widgets::ProgramIcon;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QFile::decodeName(argv[1]) + QStringLiteral("/hicolor/");
    const std::pair<ProgramIcon, QString> icons[] = {{ProgramIcon::Kanterix, "kanterix"},
                                                     {ProgramIcon::Lexmill, "lexmill"}};
    for (const auto& [which, name] : icons) {
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString folder = out + QStringLiteral("%1x%1/apps/").arg(size);
            if (!QDir().mkpath(folder) ||
                !platform::widgets::programIconImage(which, size).save(folder + name + ".png")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(folder + name + ".png"));
                return 1;
            }
        }
        const QString folder = out + QStringLiteral("scalable/apps/");
        QFile svg(folder + name + ".svg");
        if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly) ||
            svg.write(platform::widgets::programIconSvg(which).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
            return 1;
        }
    }
    return 0;
}
