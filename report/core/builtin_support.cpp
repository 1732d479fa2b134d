/*
 * Classifies and case-maps the bytes of text held in the active code page, asking the platform
 * codec which bytes lead a double-byte character. Both public functions walk from the first byte,
 * because a byte alone does not tell whether it is a character or the second half of one.
 */
#include "report/core/builtin_support.h"

#include "platform/text_codec.h"

#include <QChar>

namespace report {

namespace {

char otherCaseByte(unsigned char c, bool upper) {
    const char byte = char(c);
    const std::u16string wide = platform::ansiToWide(std::string_view(&byte, 1));
    if (wide.size() != 1)
        return byte;
    const QChar original(wide[0]);
    const QChar mapped = upper ? original.toUpper() : original.toLower();
    if (mapped == original)
        return byte;
    const std::u16string mappedText(1, mapped.unicode());
    const std::string back = platform::wideToAnsi(mappedText);
    // The way back must give one byte that decodes to the same character again; a substitute or a
    // longer result leaves the input byte as it was.
    if (back.size() != 1 || platform::ansiToWide(back) != mappedText)
        return byte;
    return back[0];
}

} // namespace

TBkByteKind BkByteKindAt(std::string_view text, int64_t position) {
    if (position < 0 || position >= int64_t(text.size()))
        return TBkByteKind::Single;
    const size_t target = size_t(position);
    size_t i = 0;
    // Needs no bound: target lies inside the text, and a step that does not return leaves i at or
    // before it. In lead, trail, 'A', position 2 is reached by one step of two.
    while (true) {
        if (platform::isLeadByte(static_cast<unsigned char>(text[i]))) {
            if (i == target)
                return TBkByteKind::Lead;
            if (i + 1 == target)
                return TBkByteKind::Trail;
            i += 2;
        } else {
            if (i == target)
                return TBkByteKind::Single;
            ++i;
        }
    }
}

std::string BkAnsiCase(std::string_view text, bool upper) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (upper && c >= 'a' && c <= 'z')
                out[i] = char(c - 32);
            else if (!upper && c >= 'A' && c <= 'Z')
                out[i] = char(c + 32);
        } else if (platform::isLeadByte(c)) {
            ++i; // the trail byte belongs to it
        } else {
            out[i] = otherCaseByte(c, upper);
        }
    }
    return out;
}

} // namespace report
