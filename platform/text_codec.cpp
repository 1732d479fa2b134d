/*
 * Converts between 8-bit code page bytes and UTF-16 so that bytes the code page cannot read still
 * survive the way back. A whole text is converted at once and checked by converting it back; when
 * that differs it is redone character by character, and bytes that fail become lone low
 * surrogates, which wideToAnsi turns into bytes again. The QString functions wrap this pair, and
 * the shown variants replace the surrogates for output. Code page 0 stands for one setting shared
 * by all threads, so changing it between decoding and encoding changes the bytes. The rest chooses
 * a code page by locale and recognises UTF-8.
 */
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

// ansiToWide, wideToAnsi and unencodable call this once and pass the number on, so one conversion
// keeps to one code page even when another thread changes the setting meanwhile.
int resolve(int codePage) {
    return codePage == 0 ? currentCodePage.load() : codePage;
}

QByteArray qtCodecName(int codePage) {
    return "windows-" + QByteArray::number(codePage);
}

// A converter of the code page, made once per thread: the desktop's code page is converted at
// every text the screen shows. Stateless, so that a text cut inside a character leaves nothing
// for the next one.
template <class Converter> Converter& converterOf(int codePage) {
    // Each thread holds one converter per Converter type, so no lock is needed, but switching
    // between two code pages makes it anew each time. The starting 0 matches no resolved code
    // page. A converter that came out invalid is kept too; callers test isValid().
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
    // The bytes are read as unsigned, since a negative char would miss the table's range. 0x80
    // takes entry 0, U+20AC, while 0xE9 lies outside the range and becomes U+00E9 directly.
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
        // The position in the table gives the byte: U+2022 stands at index 21, so it is written as
        // 0x80 + 21 = 0x95. A character found nowhere stays '?'.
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

// A byte the code page does not turn into a character and back (unassigned, a lead byte without
// its trail, a second spelling of a character) is kept as a lone low surrogate: shown as no
// letter, and written back as the byte it was.
constexpr char16_t kKeptByte = 0xDC00;

// The unit before decides, because the low half of a real pair can fall in the same range: in D83D
// DC4D the second unit belongs to U+1F44D, while DC4D alone would be the byte 0x4D.
bool isKeptByte(std::u16string_view text, size_t i) {
    return text[i] >= kKeptByte && text[i] <= kKeptByte + 0xFF &&
           (i == 0 || !QChar::isHighSurrogate(text[i - 1]));
}

// Code pages whose every byte is a character of its own, and back.
bool bijective(int cp) {
    return cp == CP_WINDOWS_1252 || cp == CP_LATIN1;
}

// The conversions of the code page itself, without kept bytes.
std::u16string rawDecode(std::string_view text, int cp) {
    switch (cp) {
    case CP_WINDOWS_1252:
        return decode1252(text);
    case CP_LATIN1: {
        std::u16string out; // bytes are the code points
        for (unsigned char c : text)
            out.push_back(c);
        return out;
    }
    case CP_UTF8:
        return toU16(QString::fromUtf8(text.data(), qsizetype(text.size())));
    default: {
        QStringDecoder& dec = converterOf<QStringDecoder>(cp);
        // rawEncode falls back to 1252 in the same way, so an unknown code page still converts
        // there and back consistently.
        if (!dec.isValid())
            return decode1252(text);
        return toU16(dec.decode(QByteArrayView(text.data(), qsizetype(text.size()))));
    }
    }
}

std::string rawEncode(std::u16string_view text, int cp) {
    switch (cp) {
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
        QByteArray b = enc.encode(
            QStringView(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())));
        return std::string(b.constData(), size_t(b.size()));
    }
    }
}

// The code page's bytes of a text; a character they do not bring back becomes '?', as the
// system's conversion writes it (the converters would write a control character or a look-alike).
std::string checkedEncode(std::u16string_view text, int cp) {
    std::string bytes = rawEncode(text, cp);
    // Comparing the decoded bytes with the text finds any substitute the converter wrote, whatever
    // it chose.
    if (bijective(cp) || rawDecode(bytes, cp) == text)
        return bytes;
    bytes.clear();
    for (size_t i = 0; i < text.size();) {
        // A surrogate pair is tried as one character, so one that does not fit gives a single '?'
        // and not two.
        const size_t length = QChar::isHighSurrogate(text[i]) && i + 1 < text.size() &&
                                      QChar::isLowSurrogate(text[i + 1])
                                  ? 2
                                  : 1;
        const std::u16string_view ch = text.substr(i, length);
        const std::string one = rawEncode(ch, cp);
        // In 1251, which has no U+00E9, whatever the converter writes for it decodes to something
        // else, so '?' is stored; the letters around it keep their bytes.
        bytes += rawDecode(one, cp) == ch ? one : std::string("?");
        i += length;
    }
    return bytes;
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

int activeCodePage() {
    return currentCodePage.load();
}
void setActiveCodePage(int codePage) {
    // Storing 1252 for 0 keeps the setting itself from ever being 0, which resolve relies on.
    currentCodePage.store(codePage == 0 ? CP_WINDOWS_1252 : codePage);
}

std::u16string ansiToWide(std::string_view text, int codePage) {
    const int cp = resolve(codePage);
    std::u16string wide = rawDecode(text, cp);
    // Most texts come back as they were; the others are taken character by character.
    if (bijective(cp) || rawEncode(wide, cp) == text)
        return wide;
    wide.clear();
    for (size_t i = 0; i < text.size();) {
        // The bytes the character at i takes, as its first byte says.
        const auto first = static_cast<unsigned char>(text[i]);
        // This length is only what the first byte promises; the check below decides. A UTF-8
        // continuation byte (0x80 to 0xBF) cannot start a character, so it is tried alone and
        // fails there.
        const size_t n = cp != CP_UTF8  ? (isLeadByte(first, cp) ? 2 : 1)
                         : first < 0xC0 ? 1
                         : first < 0xE0 ? 2
                         : first < 0xF0 ? 3
                                        : 4;
        const std::string_view piece = text.substr(i, n);
        const std::u16string ch = rawDecode(piece, cp);
        const bool one = ch.size() == 1 || (ch.size() == 2 && QChar::isHighSurrogate(ch[0]) &&
                                            QChar::isLowSurrogate(ch[1]));
        // The piece counts only if it is complete, gives exactly one character and encodes to the
        // same bytes. In code page 932 a final 0x81 promises two bytes but has one, so it is kept
        // as U+DC81.
        const size_t length = piece.size() == n && one && rawEncode(ch, cp) == piece ? n : 0;
        if (length == 0) {
            wide.push_back(char16_t(kKeptByte + static_cast<unsigned char>(text[i])));
            // Only the first byte is given up, so the next one gets its own chance: in UTF-8 the
            // bytes C3 28 become U+DCC3 and then '('.
            ++i;
        } else {
            wide += ch;
            i += length;
        }
    }
    return wide;
}

std::string wideToAnsi(std::u16string_view text, int codePage) {
    const int cp = resolve(codePage);
    std::string out;
    // Start of the stretch not yet written. Ordinary text between kept bytes is encoded in whole
    // stretches, so the quick path of checkedEncode still serves it.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (isKeptByte(text, i)) {
            out += checkedEncode(text.substr(run, i - run), cp);
            out.push_back(static_cast<char>(text[i] - kKeptByte));
            run = i + 1;
        }
    // A kept byte sets run to at least 1, so 0 means that none was found and the whole text goes
    // through at once.
    return run == 0 ? checkedEncode(text, cp) : out + checkedEncode(text.substr(run), cp);
}

void replaceLoneSurrogates(std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The extra step passes over the low half of a proper pair, which would otherwise be taken
        // for a lone surrogate on the next turn.
        if (QChar::isHighSurrogate(text[i]) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1]))
            ++i;
        else if (QChar::isSurrogate(text[i]))
            text[i] = 0xFFFD;
    }
}

std::u16string ansiToShown(std::string_view text, int codePage) {
    std::u16string wide = ansiToWide(text, codePage);
    // The kept bytes are lost here: U+FFFD no longer says which byte it stood for.
    replaceLoneSurrogates(wide);
    return wide;
}

QString fromAnsiShown(std::string_view text, int codePage) {
    const std::u16string w = ansiToShown(text, codePage);
    return QString(reinterpret_cast<const QChar*>(w.data()), qsizetype(w.size()));
}

int codePageOfLocale(std::string_view locale) {
    // The language: up to the territory, the encoding or the modifier ("sr_RS@latin").
    const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
    const bool latin = locale.find("@latin") != std::string_view::npos;
    const bool cyrillic = locale.find("@cyrillic") != std::string_view::npos;
    // Two letters after the underscore: "zh_TW.UTF-8" gives "TW" and so 950, while "zh_CN" or a
    // bare "zh" ends at 936.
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
    // These languages are written in more than one script or character set, so the modifier or
    // territory decides and they are handled before the table.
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
    // An empty variable counts as unset. The first one with a value settles it even if its
    // language is not in the table: LC_ALL=C gives 1252 although LANG may say ru_RU.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value)
            return codePageOfLocale(value);
    return CP_WINDOWS_1252;
}

QStringList unencodable(const QString& text, int codePage) {
    const int cp = resolve(codePage);
    // A text that survives the way to bytes and back has nothing missing, which spares the search
    // below.
    if (cp == CP_UTF8 || fromAnsi(toAnsi(text, cp), cp) == text)
        return {};
    QStringList missing;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, length);
        i += length;
        // A '?' typed in the text comes back as itself and is not reported; a character replaced
        // by '?' comes back different and is.
        if (fromAnsi(toAnsi(ch, cp), cp) != ch && !missing.contains(ch))
            missing.append(ch);
    }
    return missing;
}

bool isLeadByte(unsigned char byte, int codePage) {
    // Only the first byte is judged. Whether a valid trail byte follows is left to the caller, as
    // ansiToWide does by converting back.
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
        // The smallest value a sequence of this length may carry; it exposes spellings longer than
        // needed. C0 80 yields 0, below 0x80, and is refused.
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
        // The sequence needs more + 1 bytes from i on; this keeps the loop below inside the text.
        if (text.size() - i <= more)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            const auto n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            value = (value << 6) | (n & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

QString messageText(std::string_view text) {
    // Plain ASCII and empty messages pass as UTF-8.
    return isUtf8(text) ? QString::fromUtf8(text.data(), qsizetype(text.size())) : fromAnsi(text);
}

std::string toAnsi(const QString& text, int codePage) {
    // The view borrows the string's own units, which last for the length of this call.
    return wideToAnsi(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())),
        codePage);
}

} // namespace platform
