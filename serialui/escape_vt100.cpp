/*
 * Recognises VT100 sequences one character at a time and builds the bytes for sending them.
 * ProcessChar appends each character to the shared sequence_ and asks one of two detectors whether
 * the sequence is complete: DetectExtCode once a "[" has opened it, DetectCode otherwise. The two
 * flags carry the parser's position between calls and drop together when a code completes.
 * Building a code reads no parser state, so it can happen in the middle of a received sequence.
 */
#include "serialui/escape_vt100.h"

namespace serialui {

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Splits the text between "[" and the final letter at ";". A ";" that would end an empty
// parameter is kept as a character of it instead, so "[;5" gives the one parameter ";5".
TEscapeParams splitParams(const std::string& text) {
    TEscapeParams params;
    std::string current;
    for (char c : text) {
        // Only a ";" after some text separates: "1;;2" gives "1" and ";2", because the second ";"
        // finds current empty and joins the next parameter.
        if (c == ';' && !current.empty()) {
            params.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied explicitly before the
            // next parameter is collected.
            current.clear();
        } else {
            current += c;
        }
    }
    // Text that ends in a separator leaves nothing here, so "5;" gives one parameter and no empty
    // entry is ever stored.
    if (!current.empty())
        params.push_back(std::move(current));
    return params;
}

// Indexing [0][0] relies on splitParams never storing an empty text. The '\0' stands for no
// parameters at all.
char firstOf(const TEscapeParams& params) {
    return params.empty() ? '\0' : params[0][0];
}

// The code of a final letter whose first parameter picks between two codes ("J", "K", "g"): none
// or "0" gives `from`, `allChar` gives `all`. The parameters are not kept.
TEscapeCode pickAndDrop(TEscapeParams& params, TEscapeCode from, char allChar, TEscapeCode all) {
    const char first = firstOf(params);
    const TEscapeCode code =
        params.empty() || first == '0' ? from : (first == allChar ? all : ecUnknown);
    params.clear();
    return code;
}

// ESC "[" a ";" b final, the numbers in decimal.
std::string numbered(int a, int b, char letter) {
    return "\033[" + std::to_string(a) + ";" + std::to_string(b) + letter;
}

} // namespace

TEscapeResult TEscapeCodesVT100::ProcessChar(char Ch) {
    TEscapeResult result = erNothing;
    if (startOrPlain(Ch, inSequence_, result))
        return result;
    // Appending comes before detection, so both detectors can count on a non-empty sequence_ whose
    // last character is Ch.
    sequence_ += Ch;
    TEscapeCode code;
    if (inControlSequence_) {
        code = DetectExtCode();
    } else if (sequence_[0] == '[') {
        // The "[" stays at index 0 of sequence_, and DetectExtCode first runs on the character
        // after it. That guarantees it at least two characters.
        inControlSequence_ = true;
        code = ecNotCompleted;
    } else {
        code = DetectCode();
    }
    // Only a control sequence can get this far, since DetectCode decides by the second character.
    // The limit counts the "[": the 256th character after ESC ends the sequence unless it is a
    // letter.
    if (code == ecNotCompleted && sequence_.size() >= kMaxSequence) {
        // The final letter is not coming: give the sequence up and read plain text again.
        params_.clear();
        code = ecUnknown;
    }
    if (code != ecNotCompleted)
        inSequence_ = inControlSequence_ = false;
    return finish(code);
}

// Sees one or two characters. Only "#" and "O" ask for a second one; any other first character
// settles the code at once, known or not.
TEscapeCode TEscapeCodesVT100::DetectCode() const {
    if (sequence_.size() == 1) {
        switch (sequence_[0]) {
        case '#':
        case 'O':
            return ecNotCompleted;
        case '7':
            return ecSaveCaretAndAttr;
        case '8':
            return ecRestoreCaretAndAttr;
        case 'H':
            return ecSetTab;
        case 'c':
            return ecReset;
        default:
            return ecUnknown;
        }
    }
    if (sequence_ == "#8")
        return ecTest;
    if (sequence_[0] == 'O') {
        switch (sequence_[1]) {
        case 'A':
            return ecAppCursorUp;
        case 'B':
            return ecAppCursorDown;
        case 'C':
            return ecAppCursorRight;
        case 'D':
            return ecAppCursorLeft;
        default:
            break;
        }
    }
    return ecUnknown;
}

TEscapeCode TEscapeCodesVT100::DetectExtCode() {
    const char letter = sequence_.back();
    // Digits, ";" and "?" are not letters, so they keep the sequence open; the first letter closes
    // it, whether or not it is known below.
    if (!isLetter(letter))
        return ecNotCompleted;
    // Cuts off the leading "[" and the final letter: "[12;40H" has 7 characters, so 5 are taken
    // from index 1, and "12;40" splits into "12" and "40".
    TEscapeParams params = splitParams(sequence_.substr(1, sequence_.size() - 2));
    TEscapeCode code = ecUnknown;
    switch (letter) {
    case 'A':
        code = ecCursorUp;
        break;
    case 'B':
        code = ecCursorDown;
        break;
    case 'C':
        code = ecCursorRight;
        break;
    case 'D':
        code = ecCursorLeft;
        break;
    case 'H':
        code = ecCursorHome;
        break;
    case 'f':
        code = ecCursorMove;
        break;
    case 'R':
        code = ecReportCursorPos;
        break;
    case 'h':
        code = ecSetMode;
        break;
    case 'l':
        code = ecResetMode;
        break;
    case 'm':
        code = ecAttributes;
        break;
    case 's':
        code = ecSaveCaret;
        break;
    case 'u':
        code = ecRestoreCaret;
        break;
    case 'J':
        code = pickAndDrop(params, ecEraseScreenFrom, '2', ecEraseScreen);
        break;
    case 'K':
        code = pickAndDrop(params, ecEraseLineFrom, '2', ecEraseLine);
        break;
    case 'g':
        code = pickAndDrop(params, ecClearTab, '3', ecClearAllTabs);
        break;
    // Status reports and queries share this letter and differ by the first parameter. That
    // parameter is spent on choosing the code, so the caller gets an empty list.
    case 'n': {
        const char first = firstOf(params);
        code = params.empty() ? ecUnknown
               : first == '0' ? ecReportDeviceOK
               : first == '3' ? ecReportDeviceFailure
               : first == '5' ? ecQueryDevice
               : first == '6' ? ecQueryCursorPos
                              : ecUnknown;
        params.clear();
        break;
    }
    // "[c" and "[0c" are the question, "[?1;2c" the answer; the answer keeps "?1" and "2" as its
    // parameters.
    case 'c':
        if (params.empty() || (params.size() == 1 && params[0] == "0"))
            code = ecIdentify;
        else if (params.size() == 2 && params[0] == "?1")
            code = ecIdentResponse;
        break;
    default:
        break;
    }
    // Stored for unknown letters too, so the caller can still inspect what arrived with them.
    params_ = std::move(params);
    return code;
}

std::string TEscapeCodesVT100::EscCodeToStr(TEscapeCode Code, const TEscapeParams* Params) const {
    switch (Code) {
    case ecCursorUp:
        return "\033[A";
    case ecCursorDown:
        return "\033[B";
    case ecCursorLeft:
        return "\033[D";
    case ecCursorRight:
        return "\033[C";
    case ecCursorHome:
        return "\033[H";
    case ecCursorMove:
        // GetParam turns a missing entry into 1, so null Params gives ESC "[1;1f".
        return numbered(GetParam(1, Params), GetParam(2, Params), 'f');
    case ecAppCursorLeft:
        return "\033OD";
    case ecAppCursorRight:
        return "\033OC";
    case ecAppCursorUp:
        return "\033OA";
    case ecAppCursorDown:
        return "\033OB";
    case ecEraseLineFrom:
        return "\033[K";
    case ecEraseScreenFrom:
        return "\033[J";
    case ecEraseLine:
        return "\033[2K";
    case ecEraseScreen:
        return "\033[2J";
    case ecSetTab:
        return "\033H";
    case ecClearTab:
        return "\033[g";
    case ecClearAllTabs:
        return "\033[3g";
    case ecIdentify:
        return "\033[c";
    case ecIdentResponse:
        // The caller's first parameter is the number after "?1;", whereas a parsed answer holds
        // that number second.
        return "\033[?1;" + std::to_string(GetParam(1, Params)) + "c";
    case ecQueryDevice:
        return "\033[5n";
    case ecReportDeviceOK:
        return "\033[0n";
    case ecReportDeviceFailure:
        return "\033[3n";
    case ecQueryCursorPos:
        return "\033[6n";
    case ecReportCursorPos:
        return numbered(GetParam(1, Params), GetParam(2, Params), 'R');
    case ecAttributes:
        return "\033[m";
    case ecSetMode:
        return "\033[h";
    case ecResetMode:
        return "\033[l";
    case ecReset:
        return "\033c";
    case ecSaveCaretAndAttr:
        // An octal escape takes at most three digits, so this is ESC followed by the character
        // "7"; the same holds for "8" below.
        return "\0337";
    case ecRestoreCaretAndAttr:
        return "\0338";
    case ecSaveCaret:
        return "\033[s";
    case ecRestoreCaret:
        return "\033[u";
    case ecTest:
        return "\033#8";
    default:
        // Covers ecReverseLineFeed as well, which ProcessChar here never reports.
        return {};
    }
}

} // namespace serialui
