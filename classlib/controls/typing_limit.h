#pragma once
// A limit on what the user types into an edit, as the slot the text goes into counts it: in the
// bytes the text takes in the desktop's code page (a double-byte letter takes two). A letter
// typed, pasted or committed by an input method goes in whole or not at all; what does not fit
// is left out, and a hint below the edit says so. A longer text the program shows (ShowWhole)
// stays whole and can be shortened, not lengthened, until it is within the limit again.
#include <QString>

class QLineEdit;

namespace classlib {

// 0 lifts the limit. `digits`: the edit takes a number, and the limit counts its digits (of any
// script, whatever bytes they take), not its group separators, signs or marks.
void SetTypingLimit(QLineEdit* edit, int limit, bool digits = false);
// The limit set by SetTypingLimit; 0 when there is none.
int TypingLimit(const QLineEdit* edit);
// Shows `text` whole, whatever the edit's typing limit.
void ShowWhole(QLineEdit* edit, const QString& text);

// The names of the refusal's texts: a form translates them with hidden label components of
// these names (the texts hold %1 for the limit, %2 for the code page, %3 for what was left out),
// else they are the program's own. An edit that hides its text (a code, a password) says only
// that it is full: neither what was left out nor how many bytes a letter took.
inline constexpr const char* kTypingLimitText = "TypingLimitText";
inline constexpr const char* kTypingLimitBytesText = "TypingLimitBytesText";
inline constexpr const char* kTypingLimitHiddenText = "TypingLimitHiddenText";
inline constexpr const char* kTypingLimitDigitsText = "TypingLimitDigitsText";
// The refusal's text in the program's language, for the code page's kind of letters.
QString TypingLimitRefusal(bool multiByte);
// The refusal's text for an edit that hides its text.
QString TypingLimitHiddenRefusal();
// The refusal's text for an edit of a number.
QString TypingLimitDigitsRefusal();

} // namespace classlib
