#pragma once
// What the design dialogs share: the dialog face, placing a widget at its designed rectangle under
// its designer name (registered for the language files), and a fixed dialog centred on the screen.
#include <QFont>
#include <QString>
#include <functional>
#include <string>

class QDialog;
class QLineEdit;
class QWidget;

namespace report {

// The dialogs' face ("MS Sans Serif" 8 pt, 11 pixels high) on Linux.
QFont BkDesignFont();

// Names `widget`, places it in its parent at the designed rectangle and registers it with `form`
// under the class name the language files know.
void BkPlaceWidget(QWidget* form, QWidget* widget, const char* name, const char* className,
                   int left, int top, int width, int height);

template <class W>
W* BkPlace(QWidget* form, W* widget, const char* name, const char* className, int left, int top,
           int width, int height) {
    BkPlaceWidget(form, widget, name, className, left, top, width, height);
    return widget;
}

// A dialog of fixed client size, centred on the screen.
void BkSetUpDesignForm(QDialog* form, const char* name, const char* className,
                       const QString& caption, int clientWidth, int clientHeight);

// The edit's text as ANSI bytes, and back.
std::string BkEditText(const QLineEdit* edit);
void BkSetEditText(QLineEdit* edit, const std::string& text);

// Delivers events until `done` holds or the program quits: the local loops of the design
// dialogs. The caller guards what it uses afterwards, and takes a quit as "no answer".
void BkProcessUntil(const std::function<bool()>& done);

} // namespace report
