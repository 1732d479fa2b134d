#include "platform/ansi_letters.h"

#include "platform/text_codec.h"

namespace platform {

bool isMultiByte(int codePage) {
    if (codePage == 0)
        codePage = activeCodePage();
    if (codePage == CP_UTF8)
        return true;
    for (int b = 0x81; b <= 0xFE; ++b)
        if (isLeadByte(static_cast<unsigned char>(b), codePage))
            return true;
    return false;
}

size_t ansiLength(const QString& text, int codePage) {
    return toAnsi(text, codePage).size();
}

size_t letterCut(std::string_view bytes, size_t limit, int codePage) {
    if (bytes.size() <= limit)
        return bytes.size();
    if (!isMultiByte(codePage))
        return limit;
    // The letters as the screen shows them; each comes back as its own bytes, a byte that is
    // no letter as itself.
    const QString letters = fromAnsi(bytes, codePage);
    size_t at = 0;
    for (qsizetype i = 0; i < letters.size();) {
        const qsizetype units = letters[i].isHighSurrogate() && i + 1 < letters.size() ? 2 : 1;
        const size_t length = toAnsi(letters.mid(i, units), codePage).size();
        if (at + length > limit)
            break;
        at += length;
        i += units;
    }
    return at;
}

} // namespace platform
