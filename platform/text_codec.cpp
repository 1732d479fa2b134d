#include "platform/text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <atomic>
#include <cstdlib>
#include <initializer_list>

namespace platform {
namespace {
std::atomic<int> currentCodePage{CP_WINDOWS_1252};

// 0x80..0x9F of Windows-1252; the five unassigned bytes map to the C1 control of the same value,
// as the system conversion does.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int resolve(int codePage) { return codePage == 0 ? currentCodePage.load() : codePage; }

QByteArray qtCodecName(int codePage) { return "windows-" + QByteArray::number(codePage); }

// A converter of the code page, made once per thread: the desktop's code page is converted at
// every text the screen shows. Stateless, so that a text cut inside a character leaves nothing
// for the next one.
template <class Converter> Converter& converterOf(int codePage) {
    thread_local int made = 0;
    thread_local Converter converter;
    if (made != codePage) {
        converter = Converter(qtCodecName(codePage).constData(), QStringConverter::Flag::Stateless);
        made = codePage;
    }
    return converter;
}

std::u16string toU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

std::u16string decode1252(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        out.push_back(c >= 0x80 && c <= 0x9F ? cp1252High[c - 0x80] : char16_t(c));
    return out;
}

std::string encode1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t w : text) {
        if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) {
            out.push_back(static_cast<char>(w));
            continue;
        }
        char c = '?';
        for (size_t i = 0; i < cp1252High.size(); ++i)
            if (cp1252High[i] == w) {
                c = static_cast<char>(0x80 + i);
                break;
            }
        out.push_back(c);
    }
    return out;
}
} // namespace

std::string charsetName(int codePage) {
    switch (const int cp = resolve(codePage)) {
    case CP_LATIN1:
        return "ISO-8859-1";
    case CP_UTF8:
        return "UTF-8";
    default:
        return "windows-" + std::to_string(cp);
    }
}

int activeCodePage() { return currentCodePage.load(); }
void setActiveCodePage(int codePage) { currentCodePage.store(codePage == 0 ? CP_WINDOWS_1252 : codePage); }

std::u16string ansiToWide(std::string_view text, int codePage) {
    switch (int cp = resolve(codePage)) {
    case CP_WINDOWS_1252:
        return decode1252(text);
    case CP_LATIN1:
    {
        std::u16string out; // bytes are the code points
        for (unsigned char c : text)
            out.push_back(c);
        return out;
    }
    case CP_UTF8:
        return toU16(QString::fromUtf8(text.data(), qsizetype(text.size())));
    default: {
        QStringDecoder& dec = converterOf<QStringDecoder>(cp);
        if (!dec.isValid())
            return decode1252(text);
        QString s = dec.decode(QByteArrayView(text.data(), qsizetype(text.size())));
        return toU16(s);
    }
    }
}

std::string wideToAnsi(std::u16string_view text, int codePage) {
    switch (int cp = resolve(codePage)) {
    case CP_WINDOWS_1252:
        return encode1252(text);
    case CP_LATIN1: {
        std::string out;
        for (char16_t w : text)
            out.push_back(w <= 0xFF ? static_cast<char>(w) : '?');
        return out;
    }
    case CP_UTF8: {
        QByteArray b =
            QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())).toUtf8();
        return std::string(b.constData(), size_t(b.size()));
    }
    default: {
        QStringEncoder& enc = converterOf<QStringEncoder>(cp);
        if (!enc.isValid())
            return encode1252(text);
        QByteArray b =
            enc.encode(QStringView(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())));
        return std::string(b.constData(), size_t(b.size()));
    }
    }
}

int codePageOfLocale(std::string_view locale) {
    // The language: up to the territory, the encoding or the modifier ("sr_RS@latin").
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    const bool latin = locale.find("@latin") != std::string_view::npos;
    const bool cyrillic = locale.find("@cyrillic") != std::string_view::npos;
    const std::string_view territory = locale.find('_') == std::string_view::npos
                                           ? std::string_view()
                                           : locale.substr(locale.find('_') + 1, 2);
    struct Group {
        int codePage;
        std::initializer_list<std::string_view> languages;
    };
    static const Group groups[] = {
        {1250, {"cs", "pl", "sk", "sl", "hu", "hr", "bs", "ro", "sq", "hsb", "dsb"}},
        {1251,
         {"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "ba", "mn", "tg", "sah", "cv", "os"}},
        {1253, {"el"}},
        {1254, {"tr", "az"}},
        {1255, {"he", "yi"}},
        {1256, {"ar", "fa", "ur", "ps", "ug", "sd"}},
        {1257, {"et", "lv", "lt"}},
        {1258, {"vi"}},
        {874, {"th"}},
        {932, {"ja"}},
        {949, {"ko"}},
    };
    if (language == "sr")
        return latin ? 1250 : 1251;
    if (language == "uz")
        return cyrillic ? 1251 : 1254;
    if (language == "zh")
        return territory == "TW" || territory == "HK" || territory == "MO" ? 950 : 936;
    for (const Group& g : groups)
        for (std::string_view l : g.languages)
            if (l == language)
                return g.codePage;
    return CP_WINDOWS_1252;
}

int desktopCodePage() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value)
            return codePageOfLocale(value);
    return CP_WINDOWS_1252;
}

QStringList unencodable(const QString& text, int codePage) {
    const int cp = resolve(codePage);
    if (cp == CP_UTF8 || fromAnsi(toAnsi(text, cp), cp) == text)
        return {};
    QStringList missing;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, length);
        i += length;
        if (fromAnsi(toAnsi(ch, cp), cp) != ch && !missing.contains(ch))
            missing.append(ch);
    }
    return missing;
}

bool isLeadByte(unsigned char byte, int codePage) {
    switch (resolve(codePage)) {
    case 932: // Shift JIS
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936: // GBK
    case 949: // Unified Hangul
    case 950: // Big5
        return byte >= 0x81 && byte <= 0xFE;
    case 1361: // Johab
        return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) ||
               (byte >= 0xE0 && byte <= 0xF9);
    default:
        return false;
    }
}

QString fromAnsi(std::string_view text, int codePage) {
    std::u16string w = ansiToWide(text, codePage);
    return QString(reinterpret_cast<const QChar*>(w.data()), qsizetype(w.size()));
}

bool isUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        uint32_t min = 0;
        uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, value = c & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= more)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            const auto n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (n & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

QString messageText(std::string_view text) {
    return isUtf8(text) ? QString::fromUtf8(text.data(), qsizetype(text.size())) : fromAnsi(text);
}

std::string toAnsi(const QString& text, int codePage) {
    return wideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          size_t(text.size())),
                      codePage);
}

} // namespace platform
