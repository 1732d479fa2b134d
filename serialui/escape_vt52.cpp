/*
 * Recognises VT52 sequences and builds them for sending. Each character after ESC joins sequence_,
 * and DetectCode judges the whole text again from its first character until it names a code. No
 * length limit is needed, because the longest sequence is "Y" with its two coordinate bytes.
 */
#include "serialui/escape_vt52.h"

#include <algorithm>

namespace serialui {

TEscapeResult TEscapeCodesVT52::ProcessChar(char Ch) {
    TEscapeResult result = erNothing;
    if (startOrPlain(Ch, inSequence_, result))
        return result;
    sequence_ += Ch;
    const TEscapeCode code = DetectCode();
    if (code != ecNotCompleted)
        inSequence_ = false;
    return finish(code);
}

TEscapeCode TEscapeCodesVT52::DetectCode() {
    switch (sequence_[0]) {
    case 'A':
        return ecCursorUp;
    case 'B':
        return ecCursorDown;
    case 'C':
        return ecCursorRight;
    case 'D':
        return ecCursorLeft;
    case 'H':
        return ecCursorHome;
    case 'I':
        return ecReverseLineFeed;
    case 'J':
        return ecEraseScreenFrom;
    case 'K':
        return ecEraseLineFrom;
    case 'Z':
        return ecIdentify;
    case '/':
        // A lone "/" waits for one more character, and that second character always settles it.
        if (sequence_.size() == 1)
            return ecNotCompleted;
        return sequence_ == "/Z" ? ecIdentResponse : ecUnknown;
    case 'Y':
        if (sequence_.size() < 3)
            return ecNotCompleted;
        // Subtracting 31 makes the coordinates count from 1: a space (32) gives 1, and "%" (37)
        // gives 6. The unsigned cast keeps bytes above 127 positive where char is signed. The list
        // was emptied at ESC, so row and column end up as parameters 1 and 2.
        params_.push_back(std::to_string(static_cast<unsigned char>(sequence_[1]) - 31));
        params_.push_back(std::to_string(static_cast<unsigned char>(sequence_[2]) - 31));
        return ecCursorMove;
    default:
        return ecUnknown;
    }
}

std::string TEscapeCodesVT52::EscCodeToStr(TEscapeCode Code, const TEscapeParams* Params) const {
    switch (Code) {
    case ecCursorUp:
        return "\033A";
    case ecCursorDown:
        return "\033B";
    case ecCursorLeft:
        return "\033D";
    case ecCursorRight:
        return "\033C";
    case ecCursorHome:
        return "\033H";
    case ecCursorMove: {
        // Row and column travel as one byte each, offset by 31; keep them printable so that a
        // stray value cannot become a control byte that breaks the stream.
        const auto coordinate = [&](int n) {
            // The bounds map to bytes 32 to 255: 0 is raised to 1 and sent as 32, and 224 is the
            // largest value that still fits one byte after the offset.
            return static_cast<char>(std::clamp(GetParam(n, Params), 1, 224) + 31);
        };
        return std::string("\033Y") + coordinate(1) + coordinate(2);
    }
    case ecReverseLineFeed:
        return "\033I";
    case ecEraseLineFrom:
        return "\033K";
    case ecEraseScreenFrom:
        return "\033J";
    case ecIdentify:
        return "\033Z";
    case ecIdentResponse:
        return "\033/Z";
    default:
        return {};
    }
}

} // namespace serialui
