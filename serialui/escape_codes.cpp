/*
 * Supplies the steps the dialect parsers share: entering a sequence on ESC, recording a finished
 * code and reading a numeric parameter. A parser calls startOrPlain first, collects the characters
 * it declines, and passes its verdict to finish.
 */
#include "serialui/escape_codes.h"

#include <charconv>

namespace serialui {

int TEscapeCodes::GetParam(int Num, const TEscapeParams* Params) {
    if (Params == nullptr || Num < 1 || static_cast<size_t>(Num) > Params->size())
        return 1;
    const std::string& text = (*Params)[static_cast<size_t>(Num - 1)];
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a minus but no plus, so one plus is skipped here: "+5" gives 5, while
    // "+-5" is refused and gives 1.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return 1;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be a number that fits an int; "5x" stops before the end and gives 1.
    if (error != std::errc() || end != last || first == last)
        return 1;
    return value;
}

bool TEscapeCodes::startOrPlain(char Ch, bool& inSequence, TEscapeResult& result) {
    if (inSequence)
        return false;
    if (Ch == '\x1B') {
        sequence_.clear();
        // A caller that never clears the list must not see it grow from code to code.
        params_.clear();
        inSequence = true;
        result = erNothing;
    } else {
        character_ = Ch;
        result = erChar;
    }
    return true;
}

TEscapeResult TEscapeCodes::finish(TEscapeCode code) {
    if (code == ecNotCompleted)
        return erNothing;
    code_ = code;
    return erCode;
}

} // namespace serialui
