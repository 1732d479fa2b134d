#pragma once
// Building blocks the editor windows share: named controls registered for translation, the
// typing filters and exit rules of edits, and the look and behaviour of boolean grid cells.
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPainter;
class QRect;
class QWidget;

namespace classlib {
class TColumn;
class TDBGrid;
class TField;
} // namespace classlib

namespace editors::common {

QLineEdit* makeEdit(QWidget* form, const char* name, const QString& text, int maxLength,
                    bool password = false);
// `index` -1 with a `text`: the text is shown with no item selected.
QComboBox* makeCombo(QWidget* form, const char* name, const QStringList& items, int index,
                     const QString& text = {});
QCheckBox* makeCheck(QWidget* form, const char* name, const QString& caption);
QGroupBox* makeGroup(QWidget* form, const char* name, const QString& caption);

// Digits-only (or hex-only) while typing: the text is replaced by its allowed characters.
void filterWhileTyping(QLineEdit* e, bool hex);
// Replaces the text by rule(text) when the user leaves the edit.
void onExit(QLineEdit* e, QString (*rule)(const QString&));

bool isBoolColumn(const classlib::TColumn* column);
// A boolean cell: the window colour with a check-box frame, ticked as the field is.
void drawBoolCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                  classlib::TColumn* column, unsigned state);
// A secret cell: one "*" per character of the field.
void drawMaskedCell(classlib::TDBGrid* grid, QPainter* canvas, const QRect& rect,
                    classlib::TColumn* column, unsigned state);
// Puts the row into edit state, inverts a boolean field and posts it.
void invertField(classlib::TField* field);

} // namespace editors::common
