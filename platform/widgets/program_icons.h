#pragma once
// The programs' own icons, drawn from a few shapes: the window icon at run time, and the PNG and
// SVG files of the desktop entries at build time come from the same description.
#include <QIcon>
#include <QImage>
#include <QString>

namespace platform::widgets {

enum class ProgramIcon { Kanterix, Lexmill };

// The icon at the usual window-icon sizes.
QIcon programIcon(ProgramIcon which);
// The icon drawn into a square image of the size given.
QImage programIconImage(ProgramIcon which, int size);
// The same icon as an SVG document.
QString programIconSvg(ProgramIcon which);

} // namespace platform::widgets
