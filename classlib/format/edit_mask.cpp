/*
 * Lays a value out by an edit mask. SplitEditMask cuts the mask into its fields, parseMask turns
 * the first field into a list of positions, and FormatMaskText walks that list twice: once to pull
 * the input characters out of the value, once to write literals, characters and blanks. The layout
 * is done in UTF-16 and converted back at the end, so a position stands for one UTF-16 unit of the
 * value, not one byte.
 */
#include "classlib/format/edit_mask.h"

#include "platform/text_codec.h"

#include <QChar>
#include <vector>

namespace classlib {

namespace {

enum class MaskCase { none, upper, lower };

// One position of the laid-out text.
struct MaskPosition {
    bool input = false;
    char16_t literal = 0;
    MaskCase letterCase = MaskCase::none;
};

// Directives such as ">" or "!" leave no position behind; they only set the letter case of later
// positions or blanksFirst, which holds for the whole mask wherever the "!" stands.
struct ParsedMask {
    std::vector<MaskPosition> positions;
    bool blanksFirst = false;
};

bool isInputChar(char c) {
    switch (c) {
    case 'L':
    case 'l':
    case 'A':
    case 'a':
    case 'C':
    case 'c':
    case '0':
    case '9':
    case '#':
        return true;
    default:
        return false;
    }
}

char16_t wideOf(char c) {
    const std::u16string w = platform::ansiToWide(std::string_view(&c, 1));
    return w.empty() ? u'?' : w[0];
}

ParsedMask parseMask(std::string_view mask, const TFormatSettings& settings) {
    ParsedMask parsed;
    MaskCase letterCase = MaskCase::none;
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        MaskPosition p;
        // The case in force is stored with the position, so a later directive does not alter
        // positions already laid out.
        p.letterCase = letterCase;
        if (c == '!') {
            parsed.blanksFirst = true;
            continue;
        }
        // Has to be tested before the single "<", which would otherwise switch to lower case and
        // leave the ">" to switch to upper.
        if (c == '<' && i + 1 < mask.size() && mask[i + 1] == '>') {
            letterCase = MaskCase::none;
            ++i;
            continue;
        }
        if (c == '>') {
            letterCase = MaskCase::upper;
            continue;
        }
        if (c == '<') {
            letterCase = MaskCase::lower;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= mask.size())
                break; // a trailing escape escapes nothing
            // Stepping past the escaped character here keeps it from being read as a directive or
            // input position: "\L" yields the literal L.
            p.literal = wideOf(mask[++i]);
        } else if (isInputChar(c)) {
            p.input = true;
        } else if (c == ':') {
            p.literal = wideOf(settings.TimeSeparator);
        } else if (c == '/') {
            p.literal = wideOf(settings.DateSeparator);
        } else if (c == '_') {
            p.literal = u' ';
        } else {
            p.literal = wideOf(c);
        }
        parsed.positions.push_back(p);
    }
    return parsed;
}

char16_t withLetterCase(char16_t c, MaskCase letterCase) {
    switch (letterCase) {
    case MaskCase::upper:
        return QChar(c).toUpper().unicode();
    case MaskCase::lower:
        return QChar(c).toLower().unicode();
    default:
        return c;
    }
}

} // namespace

TEditMaskParts SplitEditMask(std::string_view editMask) {
    // Fields are split at the last two unescaped separators, so a mask may hold escaped ones.
    std::vector<size_t> separators;
    // The character after a backslash is skipped, so an escaped ";" is never counted as a
    // separator.
    for (size_t i = 0; i < editMask.size(); ++i) {
        if (editMask[i] == '\\')
            ++i;
        else if (editMask[i] == ';')
            separators.push_back(i);
    }
    TEditMaskParts parts;
    if (separators.empty()) {
        parts.Mask = std::string(editMask);
        return parts;
    }
    // With one separator the second field is the literal flag; with more, the last two are.
    const size_t count = separators.size();
    // For "a;b;0;*" the last two separators are at 3 and 5, which gives the mask "a;b", the flag
    // "0" and the blank "*".
    const size_t maskEnd = count >= 2 ? separators[count - 2] : separators[0];
    parts.Mask = std::string(editMask.substr(0, maskEnd));
    const size_t flagStart = maskEnd + 1;
    const size_t flagEnd = count >= 2 ? separators[count - 1] : editMask.size();
    const std::string_view flag = editMask.substr(flagStart, flagEnd - flagStart);
    // Only a flag of exactly "0" drops the literals; an empty field or "00" keeps them.
    parts.SaveLiterals = !(flag.size() == 1 && flag[0] == '0');
    if (count >= 2 && flagEnd + 1 < editMask.size())
        parts.Blank = editMask[flagEnd + 1];
    return parts;
}

std::string FormatMaskText(std::string_view editMask, std::string_view value,
                           const TFormatSettings& settings) {
    const TEditMaskParts parts = SplitEditMask(editMask);
    if (parts.Mask.empty())
        return std::string(value);
    const ParsedMask mask = parseMask(parts.Mask, settings);
    const std::u16string text = platform::ansiToWide(value);

    // The value's characters for the input positions, in order.
    std::u16string inputs;
    size_t inputCount = 0;
    size_t v = 0;
    for (const MaskPosition& p : mask.positions) {
        if (p.input) {
            ++inputCount;
            if (v < text.size())
                inputs += text[v++];
        } else if (parts.SaveLiterals && v < text.size() && text[v] == p.literal) {
            ++v;
        }
    }
    // Cannot wrap below zero, since each input position adds at most one character. Mask "!0000"
    // with value "12" gives 4 - 2 = 2 leading blanks.
    const size_t leading = mask.blanksFirst ? inputCount - inputs.size() : 0;

    std::u16string out;
    size_t slot = 0;
    for (const MaskPosition& p : mask.positions) {
        if (!p.input) {
            out += p.literal;
            continue;
        }
        const size_t index = slot++;
        if (index < leading || index - leading >= inputs.size())
            out += u' ';
        else
            out += withLetterCase(inputs[index - leading], p.letterCase);
    }
    return platform::wideToAnsi(out);
}

} // namespace classlib
