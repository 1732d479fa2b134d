#pragma once
// Translation between a serial terminal's byte stream and abstract terminal operations. A parser
// is fed one received character at a time; the same object builds the bytes of a code for sending.
#include <string>
#include <vector>

namespace serialui {

enum TEscapeResult {
    erChar,   // a plain character is ready
    erCode,   // an escape code is ready
    erNothing // the character was absorbed
};

enum TEscapeCode {
    ecUnknown, // a completed sequence that is not recognised
    ecNotCompleted,
    ecCursorUp,
    ecCursorDown,
    ecCursorLeft,
    ecCursorRight,
    ecCursorHome,
    ecCursorMove,
    ecReverseLineFeed,
    ecAppCursorLeft,
    ecAppCursorRight,
    ecAppCursorUp,
    ecAppCursorDown,
    ecEraseLineFrom,
    ecEraseScreenFrom,
    ecEraseLine,
    ecEraseScreen,
    ecSetTab,
    ecClearTab,
    ecClearAllTabs,
    ecIdentify,
    ecIdentResponse,
    ecQueryDevice,
    ecReportDeviceOK,
    ecReportDeviceFailure,
    ecQueryCursorPos,
    ecReportCursorPos,
    ecAttributes,
    ecSetMode,
    ecResetMode,
    ecReset,
    ecSaveCaretAndAttr,
    ecRestoreCaretAndAttr,
    ecSaveCaret,
    ecRestoreCaret,
    ecTest
};

// Parameters of a code, one text per parameter, in order.
using TEscapeParams = std::vector<std::string>;

class TEscapeCodes {
public:
    // Longest sequence (characters after ESC) collected before it is given up as unknown, so that
    // a sequence whose final character never comes cannot swallow the input without bound.
    static constexpr size_t kMaxSequence = 256;

    TEscapeCodes() = default;
    virtual ~TEscapeCodes() = default;
    TEscapeCodes(const TEscapeCodes&) = delete;
    TEscapeCodes& operator=(const TEscapeCodes&) = delete;

    // Feeds one received character. After erChar read Character(); after erCode read Code(),
    // Params() and Sequence().
    virtual TEscapeResult ProcessChar(char Ch) = 0;
    // The bytes that express Code in this dialect; empty for codes it cannot express.
    virtual std::string EscCodeToStr(TEscapeCode Code, const TEscapeParams* Params) const = 0;

    // Parameter Num (from 1) as an integer; 1 when Params is null, too short, or the entry is not
    // a decimal integer.
    static int GetParam(int Num, const TEscapeParams* Params);

    char Character() const { return character_; }
    TEscapeCode Code() const { return code_; }
    // The characters received after ESC.
    const std::string& Sequence() const { return sequence_; }
    // The parameters of the last code. The caller clears them after using a code.
    TEscapeParams& Params() { return params_; }
    const TEscapeParams& Params() const { return params_; }

protected:
    // Common first step: outside a sequence an ESC starts one and anything else is a plain
    // character. Returns true when Ch was handled that way.
    bool startOrPlain(char Ch, bool& inSequence, TEscapeResult& result);
    // Common last step: stores a completed code.
    TEscapeResult finish(TEscapeCode code);

    char character_ = 0;
    TEscapeCode code_ = ecUnknown;
    std::string sequence_;
    TEscapeParams params_;
};

} // namespace serialui
