#pragma once
// Field encodings the configuration images share: texts in fixed zero-terminated slots, pick-list
// positions, four-digit hexadecimal words and little-endian numbers.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace editors::common {

// Copies at most `maxChars` bytes of the text in the code page into a `slot`-byte field, never half
// a letter; the rest of the slot is zero. A text read from an image and left alone goes back as
// the bytes it was read from.
void putText(uint8_t* dst, size_t slot, const QString& text, size_t maxChars);

// Letters of an edited text that the desktop's code page cannot hold.
class ETextsNotHeld : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// While one lives on a thread, putText notes the letters of each text that the code page cannot
// hold (it writes them as '?' meanwhile), never the text, which may be a secret; Check() then
// throws ETextsNotHeld naming them, so that an image holding them is never written.
class TextsNotHeld {
public:
    TextsNotHeld();
    ~TextsNotHeld();
    TextsNotHeld(const TextsNotHeld&) = delete;
    TextsNotHeld& operator=(const TextsNotHeld&) = delete;
    void Check() const;

private:
    QStringList named_;
    QStringList* outer_;
};
// The zero-terminated text of a slot, never read past the slot's end.
QString getText(const uint8_t* p, size_t slot);

// The position of `text` in `list`, or 255.
uint8_t pickIndex(const QStringList& list, const QString& text);
// The pick-list entry at a stored position, or "ERROR" when the position names no entry.
QString pickEntry(const QStringList& list, uint8_t index);

// Four hexadecimal digits as a number; a missing or invalid digit counts as 0.
uint16_t hexWord(const QString& text);
// A number as four upper-case hexadecimal digits.
QString hexWordText(uint16_t v);

inline uint16_t getU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
inline void putU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        p[b] = static_cast<uint8_t>(v >> (8 * b));
}

} // namespace editors::common
