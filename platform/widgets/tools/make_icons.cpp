// Writes the programs' icons: for their desktop entries, <out>/hicolor/<n>x<n>/apps/<name>.png at
// the usual sizes and <out>/hicolor/scalable/apps/<name>.svg; with --pixels, the window icons'
// pixels as a source file that the programs carry, so that they draw no icon at their start.
#include "platform/widgets/program_icons.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>
#include <cstring>

using platform::widgets::ProgramIcon;

namespace {

// Each name becomes the base name of that program's png and svg files. The pixel output ignores it
// and picks its array name from the enumerator, where all but Kanterix become kLexmill, so a third
// entry needs a name there as well.
const std::pair<ProgramIcon, QString> kIcons[] = {{ProgramIcon::Kanterix, "kanterix"},
                                                  {ProgramIcon::Lexmill, "lexmill"}};

bool writeFiles(const QString& out) {
    for (const auto& [which, name] : kIcons) {
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            // One arg() call fills both %1 marks, so size 48 gives 48x48/apps/. The text is joined
            // to the root as it stands, which is why main ends that root with a slash.
            const QString folder = out + QStringLiteral("%1x%1/apps/").arg(size);
            if (!QDir().mkpath(folder) ||
                !platform::widgets::programIconImage(which, size).save(folder + name + ".png")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(folder + name + ".png"));
                return false;
            }
        }
        const QString folder = out + QStringLiteral("scalable/apps/");
        QFile svg(folder + name + ".svg");
        // The folder has to be made before the open, which creates a file but no missing folders.
        // A negative count from write means that it failed.
        if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly) ||
            svg.write(platform::widgets::programIconSvg(which).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
            return false;
        }
    }
    return true;
}

bool writePixels(const QString& path) {
    QByteArray text = "// Made at build time by kx_make_icons from the icons' shapes.\n";
    for (const auto& [which, name] : kIcons) {
        const QString array = (which == ProgramIcon::Kanterix ? QStringLiteral("kKanterix")
                                                              : QStringLiteral("kLexmill")) +
                              QStringLiteral("IconPixels");
        text += "constexpr uint32_t " + array.toLatin1() + "[] = {";
        // Counts the values of one program across all its sizes, so the lines of eight run on from
        // one image to the next. Nothing marks where an image ends: a reader skips the squares of
        // the sizes before it in kWindowIconSizes.
        int column = 0;
        for (int size : platform::widgets::kWindowIconSizes) {
            // The conversion guarantees 32 bits a pixel, which reading the rows as uint32_t below
            // depends on.
            const QImage image = platform::widgets::programIconImage(which, size)
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < size; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
                for (int x = 0; x < size; ++x) {
                    text += column++ % 8 == 0 ? "\n    " : " ";
                    // Padding keeps leading zeros: ff00 is written as 0x0000ff00.
                    text += QByteArray("0x") +
                            QByteArray::number(row[x], 16).rightJustified(8, '0') + ",";
                }
            }
        }
        text += "\n};\n";
    }
    // QSaveFile puts the new text in place only at commit, so a failed run leaves an earlier
    // source file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool pixels = argc == 3 && std::strcmp(argv[1], "--pixels") == 0;
    if (argc != 2 && !pixels) {
        std::fprintf(stderr, "usage: %s <output folder> | --pixels <source file>\n", argv[0]);
        return 2;
    }
    // Qt chooses its platform plugin while the application object is constructed, so this has to
    // come first. With offscreen the tool draws without a display, as on a build machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (pixels)
        return writePixels(QFile::decodeName(argv[2])) ? 0 : 1;
    return writeFiles(QFile::decodeName(argv[1]) + QStringLiteral("/hicolor/")) ? 0 : 1;
}
