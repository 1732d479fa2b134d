#pragma once
// Edit masks as masked edits and FormatMaskText read them. An edit mask is up to three fields
// separated by ";": the mask itself, whether the literals are kept in the value ("0": not kept,
// anything else: kept; kept when left out), and the blank character (the first character of the
// third field; "_" when left out).
//
// Mask characters: "L" "l" letter, "A" "a" letter or digit, "C" "c" any character, "0" "9" digit,
// "#" digit or sign (upper case: required, lower case: optional; formatting does not check
// either); ">" upper case and "<" lower case for what follows, "<>" neither; "!" the blanks of a
// short value go to the start instead of the end; "\" the next character is a literal; ":" and
// "/" the time and date separators of the locale; "_" a literal space; anything else a literal.
#include "classlib/format/format_settings.h"

#include <string>
#include <string_view>

namespace classlib {

struct TEditMaskParts {
    std::string Mask;
    bool SaveLiterals = true;
    char Blank = '_';
};

// The three fields of an edit mask; an escaped ";" belongs to the mask.
TEditMaskParts SplitEditMask(std::string_view editMask);

// Value (ANSI) laid out by the edit mask: every input position takes the next character of the
// value (in the mask's letter case), every literal stands at its place. When the mask keeps its
// literals the value carries them at their places (a literal the value lacks is put in); when it
// does not, the value holds only the characters of the input positions. Input positions left
// over are blanks (spaces), at the end or, with "!", at the start; characters left over are
// dropped. An empty mask gives the value unchanged.
std::string FormatMaskText(std::string_view editMask, std::string_view value,
                           const TFormatSettings& settings = FormatSettings());

} // namespace classlib
