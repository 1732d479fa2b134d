#pragma once
// What the two setup forms share: the form font, placing a widget at its designed rectangle and
// naming it for the language files.
#include <QFont>
#include <QString>

class QDialog;
class QWidget;

namespace serialui {

// The forms' face ("MS Sans Serif" 8 pt, 11 pixels high) on Linux.
QFont formFont();

// Names `widget`, gives it its designed rectangle and registers it with `form` under the class
// name the language files know.
void placeWidget(QDialog* form, QWidget* widget, const char* name, const char* className, int left,
                 int top, int width, int height);

template <class W>
W* place(QDialog* form, W* widget, const char* name, const char* className, int left, int top,
         int width, int height) {
    placeWidget(form, widget, name, className, left, top, width, height);
    return widget;
}

// A dialog of fixed client size, centred on the screen.
void setUpForm(QDialog* form, const char* name, const char* className, const QString& caption,
               int clientWidth, int clientHeight);

} // namespace serialui
