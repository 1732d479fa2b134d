#pragma once
// VT52 dialect: ESC followed by one letter, ESC "/Z", and ESC "Y" with a row and a column byte.
#include "serialui/escape_codes.h"

namespace serialui {

class TEscapeCodesVT52 : public TEscapeCodes {
public:
    TEscapeResult ProcessChar(char Ch) override;
    std::string EscCodeToStr(TEscapeCode Code, const TEscapeParams* Params) const override;

private:
    TEscapeCode DetectCode();

    bool inSequence_ = false;
};

} // namespace serialui
