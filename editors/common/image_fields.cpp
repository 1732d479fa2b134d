/*
 * Converts single fields between the editors' QStrings and the bytes of a configuration image, in
 * both directions. Texts, pick-list positions and hexadecimal words each have a writing and a
 * reading function that mirror one another. A TextsNotHeld object puts its list into a
 * thread-local pointer, so putText can report letters to it without taking it as a parameter. Its
 * owner calls Check() after the last putText and before the image is used.
 */
#include "editors/common/image_fields.h"

#include "link/checksum.h"
#include "platform/ansi_letters.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cstring>

namespace editors::common {

namespace {
thread_local QStringList* textsNamed = nullptr;
} // namespace

// Saves the pointer of an enclosing object, which the destructor puts back. Nested ones must
// therefore end in reverse order, and an inner one keeps its letters to itself.
TextsNotHeld::TextsNotHeld() : outer_(textsNamed) {
    textsNamed = &named_;
}

TextsNotHeld::~TextsNotHeld() {
    textsNamed = outer_;
}

void TextsNotHeld::Check() const {
    constexpr int kNamed = 12;
    if (named_.isEmpty())
        return;
    QStringList lines = named_.mid(0, kNamed);
    if (named_.size() > kNamed)
        lines << QString("and %1 texts more").arg(named_.size() - kNamed);
    throw ETextsNotHeld(
        QString("The panel keeps its texts in code page %1 of this desktop, which has no place "
                "for these letters:\n%2\nNothing was written.")
            .arg(QString::fromStdString(platform::charsetName()), lines.join('\n'))
            .toStdString());
}

void putText(uint8_t* dst, size_t slot, const QString& text, size_t maxChars) {
    if (textsNamed)
        if (const QStringList letters = platform::unencodable(text); !letters.isEmpty()) {
            // The letters alone: the text may be a secret, and its field is not known here.
            const QString named = letters.join(' ');
            if (!textsNamed->contains(named))
                textsNamed->append(named);
        }
    const std::string ansi = platform::toAnsi(text);
    const size_t n = platform::letterCut(ansi, std::min(maxChars, slot));
    // The whole slot is cleared first, so a shorter text is followed by zeros and not by remains
    // of the former one. A text of exactly `slot` bytes ends without a terminator.
    std::memset(dst, 0, slot);
    std::memcpy(dst, ansi.data(), n);
}

QString getText(const uint8_t* p, size_t slot) {
    size_t n = 0;
    while (n < slot && p[n] != 0)
        ++n;
    return platform::fromAnsi(std::string_view(reinterpret_cast<const char*>(p), n));
}

uint8_t pickIndex(const QStringList& list, const QString& text) {
    const int i = list.indexOf(text);
    // 255 means "not in the list", so 254 is the last position that can be stored.
    return i < 0 || i > 254 ? 255 : static_cast<uint8_t>(i);
}

QString pickEntry(const QStringList& list, uint8_t index) {
    return index < list.size() ? list.at(index) : QStringLiteral("ERROR");
}

uint16_t hexWord(const QString& text) {
    const std::string ansi = platform::toAnsi(text);
    unsigned value = 0;
    for (size_t i = 0; i < 4; ++i) {
        // Digits count from the left: "1F" becomes 0x1F00, not 0x001F.
        const int digit = i < ansi.size() ? devlink::HexValue(ansi[i]) : 0;
        value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    return static_cast<uint16_t>(value);
}

QString hexWordText(uint16_t v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace editors::common
