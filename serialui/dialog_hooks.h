#pragma once
// The two ways the serial controls ask the user something: a built form shown modally, and a font
// dialog. Each goes through a hook, so that tests fill the form (or pick a font) and answer
// without a screen; without a hook the form runs as a modal Qt dialog and the font dialog is Qt's.
#include "classlib/canvas/graphics_objects.h"

#include <QString>
#include <functional>
#include <optional>

class QDialog;

namespace serialui {

// The class library's modal results (mrOk, mrCancel...) as platform/dialogs.h has them.
using TModalResult = int;

// Receives the built form and returns its modal result, as if the user had closed it.
using ModalFormHandler = std::function<TModalResult(QDialog& form)>;
// Installs a handler; an empty one shows the forms again. Returns the previous handler.
ModalFormHandler setModalFormHandler(ModalFormHandler handler);
// Shows `form` modally: through the handler when one is installed, else as a Qt dialog. A form
// closed by its window frame or by Escape answers mrCancel.
TModalResult ShowModal(QDialog& form);

// A font dialog request: the font to start from and whether only fixed-pitch faces are offered.
struct FontRequest {
    QString name;
    int size = 0; // points
    classlib::TColor color = classlib::clBlack;
    classlib::TFontStyles style = 0;
    bool fixedPitchOnly = false;
};
struct FontChoice {
    QString name;
    int size = 0;
    classlib::TColor color = classlib::clBlack;
    classlib::TFontStyles style = 0;
};
// Null answer: cancelled.
using FontDialogHandler = std::function<std::optional<FontChoice>(const FontRequest&)>;
FontDialogHandler setFontDialogHandler(FontDialogHandler handler);
std::optional<FontChoice> FontDialog(const FontRequest& request);

} // namespace serialui
