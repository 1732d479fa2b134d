#pragma once
// The programs' own icons, drawn from a few shapes at build time: the PNG and SVG files of the
// desktop entries, and the pixels of the window icon that the programs carry ready-made.
#include <QIcon>
#include <QImage>
#include <QString>

namespace platform::widgets {

enum class ProgramIcon { Kanterix, Lexmill };

// The sizes of the window icon, those window managers ask for.
inline constexpr int kWindowIconSizes[] = {16, 24, 32, 48, 64};

// The window icon at those sizes, from the pixels made at build time: nothing is drawn. Set
// before the first window is shown, it goes to the screen with the window.
QIcon programIcon(ProgramIcon which);
// The icon drawn into a square image of the size given.
QImage programIconImage(ProgramIcon which, int size);
// The same icon as an SVG document.
QString programIconSvg(ProgramIcon which);

} // namespace platform::widgets
