/*
 * Trims, splits, compares, converts and formats texts, with a few small readers for file times and
 * registry values. Nearly everything here is a free function that builds a new string and keeps no
 * state, so calls need no order. The larger ones rest on the smaller: version comparison on the
 * normalised form, splitting on Trim, durations on Plural, mail dates on the offset text. Bad or
 * absent input gives an empty or neutral result, and failures while reading the registry are
 * turned into an empty text.
 */
#include "faultlog/core/text_helpers.h"

#include "platform/registry.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace faultlog {
namespace {
// Only the characters before the first blank count towards the width, so "5 beta" becomes "00005
// beta". An empty part becomes "00000", and a part with five or more stays as it is.
std::string padPart(std::string part) {
    const size_t blank = part.find(' ');
    const size_t digits = blank == std::string::npos ? part.size() : blank;
    if (digits < 5)
        part.insert(0, 5 - digits, '0');
    return part;
}
} // namespace

std::string Trim(std::string_view text) {
    size_t a = 0, b = text.size();
    // The cast matters: where char is signed, bytes from 0x80 up would be negative and be trimmed
    // like control characters.
    while (a < b && static_cast<unsigned char>(text[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ')
        --b;
    return std::string(text.substr(a, b - a));
}

std::string NormalizeVersion(std::string_view version) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = version.find('.', start);
        // For the last part dot is npos, and the huge length that results is cut by substr to what
        // is left of the text.
        parts.push_back(padPart(std::string(version.substr(start, dot - start))));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // Versions with more than four parts keep them all; only shorter ones are filled up.
    while (parts.size() < 4)
        parts.push_back("00000");
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '.';
        out += parts[i];
    }
    return out;
}

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty())
        return std::nullopt;
    // Padding makes a plain text comparison follow the numbers: 6.10 against 6.9 compares 00010
    // with 00009, where the bare texts would put 9 above 10. This holds for parts of up to five
    // digits.
    const int c = NormalizeVersion(a).compare(NormalizeVersion(b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separators,
                                   bool keepAsIs, bool keepEmpty) {
    std::string whole = keepAsIs ? std::string(text) : Trim(text);
    std::vector<std::string> parts;
    size_t start = 0;
    // The end itself is a valid start, so a text that ends in a separator gets one more round with
    // an empty last part. "a;" gives "a" and then an empty part, which is dropped.
    while (start <= whole.size()) {
        const size_t cut = whole.find_first_of(separators, start);
        const bool last = cut == std::string::npos;
        std::string part = whole.substr(start, (last ? whole.size() : cut) - start);
        if (!keepAsIs)
            part = Trim(part);
        // With keepEmpty "a;;b" gives three parts, the middle one empty; without it, two.
        if (!part.empty() || (keepEmpty && !last))
            parts.push_back(std::move(part));
        if (last)
            break;
        start = cut + 1;
    }
    return parts;
}

std::vector<std::string> SplitTrimmed(std::string_view text, std::string_view separators) {
    const size_t first = text.find_first_not_of(separators);
    if (first == std::string_view::npos)
        return {};
    return SplitText(text.substr(first), separators, false, false);
}

std::string Utf8OfAnsi(std::string_view text, size_t maxBytes) {
    const std::u16string wide = platform::ansiToWide(text);
    std::string out;
    for (char16_t c : wide) {
        char bytes[3];
        size_t n;
        if (c < 0x80) {
            bytes[0] = static_cast<char>(c);
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            n = 2;
        } else {
            // For the euro sign, U+20AC, the three bytes come out as E2, 82 and AC.
            bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            n = 3;
        }
        // The limit is tested before the whole character is added, so the result never ends inside
        // one: two euro signs with a limit of 4 give 3 bytes.
        if (maxBytes != std::string::npos && out.size() + n > maxBytes)
            break;
        out.append(bytes, n);
    }
    return out;
}

std::string FloatToText(double value) {
    char buffer[64];
    // Fifteen significant digits hide the rounding noise of binary fractions, so 0.1 + 0.2 is
    // written as 0.3.
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

std::optional<double> TextToFloat(std::string_view text) {
    const std::string t = Trim(text);
    double v = 0;
    const char* begin = t.data();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (!t.empty() && t[0] == '+')
        ++begin;
    const auto r = std::from_chars(begin, t.data() + t.size(), v);
    // The number has to use up the whole trimmed text; "1.5x" and "1,5" give nothing rather than
    // 1.5 and 1.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty())
        return std::nullopt;
    return v;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty search text is found at every position without moving start on, and the loop below
    // would never end.
    if (from.empty())
        return std::string(text);
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(from, start);
        if (at == std::string_view::npos)
            break;
        out.append(text.substr(start, at - start));
        out.append(to);
        // The search goes on behind the match in the source, so inserted text is never replaced
        // again: "aaa" with "aa" to "b" gives "ba".
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

size_t PosFrom(std::string_view what, std::string_view text, size_t start) {
    if (start == 0 || start > text.size() || what.empty())
        return 0;
    // Positions count from 1 outside and from 0 inside: looking for "b" in "abcb" from 3 searches
    // from index 2, finds index 3 and returns 4.
    const size_t at = text.find(what, start - 1);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string SquashControlChars(std::string_view text) {
    std::string out;
    bool inRun = false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 32) {
            if (!inRun)
                out += ' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

std::string PadRight(std::string_view text, size_t width) {
    std::string out(text);
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

std::string Plural(std::string_view word, long long number) {
    std::string out(word);
    if (number > 1)
        out += 's';
    return out;
}

std::string DurationText(TDateTime days) {
    // NaN, infinities and negative spans count as zero, since rounding them to an integer would
    // have no useful result.
    if (!std::isfinite(days) || days < 0)
        days = 0;
    // The cap of ten million days keeps the milliseconds well inside a long long. Rounding to
    // milliseconds before cutting to seconds keeps a tiny binary error from losing a whole second.
    // A span of 1.5 days gives 129600 seconds and the text "1 day, 12 hours, 0 second".
    const long long totalMs = std::llround(std::min(days, 1e7) * 86400000.0);
    const long long totalSeconds = totalMs / 1000;
    const long long d = totalSeconds / 86400;
    const long long h = totalSeconds / 3600 % 24;
    const long long m = totalSeconds / 60 % 60;
    const long long s = totalSeconds % 60;
    std::string out;
    auto part = [&](long long n, const char* word, bool always) {
        if (n == 0 && !always)
            return;
        out += std::to_string(n) + " " + Plural(word, n);
        // The optional parts can end in a comma because the seconds always follow.
        if (!always)
            out += ", ";
    };
    part(d, "day", false);
    part(h, "hour", false);
    part(m, "minute", false);
    part(s, "second", true);
    return out;
}

std::string UtcOffsetText(int offsetMinutes) {
    // The sign is taken before the division, otherwise -30 minutes would lose it with its zero
    // hours; it gives "-0030", and 330 gives "+0530".
    const char sign = offsetMinutes < 0 ? '-' : '+';
    const int a = std::abs(offsetMinutes);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%02d%02d", sign, a / 60 % 100, a % 60);
    return buffer;
}

std::string MailDateText(TDateTime local) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const TDecodedDateTime d = DecodeDateTime(local);
    char buffer[96];
    // Weekdays count from 0 for Sunday and months from 1. The names come from the tables, not from
    // the locale.
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %d %02d:%02d:%02d %s", days[d.DayOfWeek], d.Day,
                  months[d.Month - 1], d.Year, d.Hour, d.Minute, d.Second,
                  UtcOffsetText(LocalOffsetMinutesAt(local)).c_str());
    return buffer;
}

int LocalOffsetHours() {
    // Halves are rounded away from zero, so an offset of 330 minutes gives 6 and -330 gives -6.
    return static_cast<int>(std::lround(LocalOffsetMinutesAt(NowLocal()) / 60.0));
}

std::string LongFileName(const std::string& path) {
    return path;
}

TDateTime FileTime(const std::string& fileName) {
    struct stat st {};
    if (fileName.empty() || stat(fileName.c_str(), &st) != 0)
        return 0;
    return DateTimeFromUnixLocal(st.st_mtim.tv_sec, static_cast<int>(st.st_mtim.tv_nsec / 1000000));
}

std::string RegistryText(bool machine, std::string_view key, const std::string& valueName) {
    std::string k(key);
    // One leading backslash is removed here and one is put in front below, so a key opens the same
    // with or without it.
    if (!k.empty() && k[0] == '\\')
        k.erase(0, 1);
    try {
        platform::TRegistry reg(machine ? platform::RootKey::HKEY_LOCAL_MACHINE
                                        : platform::RootKey::HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly("\\" + k) || !reg.ValueExists(valueName))
            return {};
        return reg.ReadString(valueName);
    } catch (...) {
        return {};
    }
}

} // namespace faultlog
