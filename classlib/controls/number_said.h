#pragma once
// The number rule's words in a window: a form translates them with hidden label components named
// after the texts (classlib::NumberRuleTexts), as it translates its other texts; a control tells
// a refusal by the name the user sees it under.
#include "classlib/format/number_reading.h"

#include <QString>

class QLineEdit;
class QWidget;

namespace classlib {

// The rule's texts in the language of the form `w` stands in; the program's own where it has none.
TNumberTranslation NumberTextsOf(const QWidget* w);

// The name the user sees a control under: the text of the label that stands for it (its buddy),
// else its accessible name; empty when it has neither.
QString ShownNameOf(const QWidget* w);
// A label's or title's text as a name: without the mnemonic's marks and a closing colon.
QString NameOfLabelText(QString text);

// A refusal of a hidden value (a code, a password): what was typed is told as the mask the screen
// shows for it, one per character; the character at fault stays named.
TNumberRefusal MaskedRefusal(TNumberRefusal refusal, char16_t mask);
// What the user is told of a refused number, named after `name`; `mask` (0: none) hides what was
// typed as MaskedRefusal does.
QString RefusalSaid(const ENumberRefused& refused, const QString& name,
                    const TNumberTranslation& texts, char16_t mask);
// An edit that takes a number: a paste (the keys, the context menu) or a drop of a text that holds
// no digit changes nothing, and a hint below the edit says so, as the number edits of the grid
// library do. `on` false lifts it.
void RefuseTextsWithoutNumber(QLineEdit* edit, bool on = true);

} // namespace classlib
