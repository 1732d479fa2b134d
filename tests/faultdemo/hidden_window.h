#pragma once
// The fault demonstration's window of hidden values, for the journey that looks for a code on
// every way out of a program (its crash report among them): a password field (PIN, six
// characters), a code column of the class library's table and one of the grid library's, each
// masked; the tables' first two rows hold the codes KX_FAULTDEMO_CODES gives ("<code>,<code>").
// Once shown it prints where each lies on the screen, one line each:
//   field 0 <left> <top> <width> <height>       and label 0 ...: the field's label ("PIN")
//   table <row> ... and table-user <row> ...   the code and user cells of the class library's
//   grid <row> ... and grid-user <row> ...     the same of the grid library's
// and then "shown".
#include <QWidget>

namespace faultdemo {

void ShowHiddenValues(QWidget& window);

} // namespace faultdemo
