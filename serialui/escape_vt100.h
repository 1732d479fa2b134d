#pragma once
// VT100 / ANSI dialect: short ESC sequences and control sequences introduced by ESC "[" that end
// at their first letter.
#include "serialui/escape_codes.h"

namespace serialui {

class TEscapeCodesVT100 : public TEscapeCodes {
public:
    TEscapeResult ProcessChar(char Ch) override;
    std::string EscCodeToStr(TEscapeCode Code, const TEscapeParams* Params) const override;

private:
    TEscapeCode DetectCode() const;
    TEscapeCode DetectExtCode();

    bool inSequence_ = false;
    bool inControlSequence_ = false;
};

} // namespace serialui
