#include "editors/common/image_fields.h"

#include "link/checksum.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cstring>

namespace editors::common {

void putText(uint8_t* dst, size_t slot, const QString& text, size_t maxChars) {
    const std::string ansi = platform::toAnsi(text);
    const size_t n = std::min({ansi.size(), maxChars, slot});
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
    return i < 0 || i > 254 ? 255 : static_cast<uint8_t>(i);
}

QString pickEntry(const QStringList& list, uint8_t index) {
    return index < list.size() ? list.at(index) : QStringLiteral("ERROR");
}

uint16_t hexWord(const QString& text) {
    const std::string ansi = platform::toAnsi(text);
    unsigned value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int digit = i < ansi.size() ? devlink::HexValue(ansi[i]) : 0;
        value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
    }
    return static_cast<uint16_t>(value);
}

QString hexWordText(uint16_t v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace editors::common
