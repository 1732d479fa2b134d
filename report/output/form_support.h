#pragma once
// What the engine's windows share: their face, and placing a control at its designed rectangle
// under its designer name and the class name the language files know.
#include "report/controls/design/design_form.h"

#include <QFont>
#include <QString>

class QWidget;

namespace report {

// "MS Sans Serif" 8 pt on Linux.
QFont BkFormFont();

// BkPlace and BkPlaceWidget come from the design dialogs' support.

// Names the form for the language files and gives it its caption and face.
void BkSetUpForm(QWidget* form, const char* name, const char* className, const QString& caption);

// Centred across the screen and at a third of its free height.
void BkPlaceDialog(QWidget* form);

// An engine text (see engine_texts.h) for the screen.
QString BkText(int id);

} // namespace report
