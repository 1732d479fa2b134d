// Builds the five binary character tables (TYPE, CASE, DECOMPOSE, COMBINE, NUMBERS) from the
// Unicode character database and writes them as C++ byte arrays. Run at build time:
//   make_unicode_tables <folder with UnicodeData.txt and PropList.txt> <output .inc>
// All numbers are written little-endian with the 0xFEFF mark first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// One past the last code point, U+10FFFF, so it serves as an array size and as an exclusive loop
// limit.
constexpr uint32_t kCodeSpace = 0x110000;
// Properties are numbered 0 to 48. In the TYPE table the number is the position in the offset
// list, so renumbering one changes the meaning of the output.
constexpr int kProperties = 49;

struct CharData {
    std::string category;
    int combining = 0;
    std::string bidi;
    std::string decomposition; // as written, tag included
    std::string numeric;
    bool mirrored = false;
    uint32_t upper = 0, lower = 0, title = 0; // 0: none
};

// The output file is replaced only at the very end of main, so a failure while reading or building
// leaves an older one untouched.
[[noreturn]] void fail(const std::string& what) {
    std::cerr << "make_unicode_tables: " << what << "\n";
    std::exit(1);
}

// Empty fields are kept, so "a;;b" gives three parts and a line with n separators gives n + 1. The
// fixed field numbers in readUnicodeData depend on this.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    out.push_back(cur);
    return out;
}

// Also strips '\r', so data files with CR LF line ends read the same. A blank line gives an empty
// string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// An empty field gives 0, which CharData uses for "no mapping".
uint32_t hex(const std::string& s) {
    if (s.empty())
        return 0;
    return static_cast<uint32_t>(std::stoul(s, nullptr, 16));
}

// Returns an ordered map. The builders depend on its ascending order: the tables come out sorted
// by code, and buildCombine can merge neighbours by looking at its last entry only.
std::map<uint32_t, CharData> readUnicodeData(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        fail("cannot read " + path);
    std::map<uint32_t, CharData> chars;
    std::string line;
    uint32_t rangeFirst = 0;
    bool inRange = false;
    while (std::getline(in, line)) {
        if (trim(line).empty())
            continue;
        auto f = split(line, ';');
        // The highest field read below is number 14, so at least 15 fields are needed.
        if (f.size() < 15)
            fail("short line in UnicodeData.txt: " + line);
        uint32_t code = hex(f[0]);
        CharData d;
        d.category = f[2];
        d.combining = std::atoi(f[3].c_str());
        d.bidi = f[4];
        d.decomposition = f[5];
        d.numeric = f[8];
        d.mirrored = f[9] == "Y";
        d.upper = hex(f[12]);
        d.lower = hex(f[13]);
        d.title = hex(f[14]);
        const std::string& name = f[1];
        // Large blocks are listed as two lines, such as "<Hangul Syllable, First>" at AC00 and
        // "<Hangul Syllable, Last>" at D7A3. The first line only marks the start; the second then
        // fills each code in between, both ends included, with its own data.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ", First>") == 0) {
            rangeFirst = code;
            inRange = true;
            continue;
        }
        if (inRange && name.size() > 7 && name.compare(name.size() - 7, 7, ", Last>") == 0) {
            for (uint32_t c = rangeFirst; c <= code; ++c)
                chars[c] = d;
            inRange = false;
            continue;
        }
        chars[code] = d;
    }
    return chars;
}

// Code points listed in PropList.txt under `property`.
std::vector<uint32_t> readPropList(const std::string& path, const std::string& property) {
    std::ifstream in(path);
    if (!in)
        fail("cannot read " + path);
    std::vector<uint32_t> codes;
    std::string line;
    while (std::getline(in, line)) {
        // Comments go first, as they may hold a ';' that would upset the split.
        auto hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        auto f = split(line, ';');
        if (f.size() < 2 || trim(f[1]) != property)
            continue;
        std::string range = trim(f[0]);
        // An entry is a single code or a range such as "0030..0039". Without dots, substr takes
        // the whole text and the last code equals the first.
        auto dots = range.find("..");
        uint32_t first = hex(range.substr(0, dots));
        uint32_t last = dots == std::string::npos ? first : hex(range.substr(dots + 2));
        for (uint32_t c = first; c <= last; ++c)
            codes.push_back(c);
    }
    // An empty result means a wrong file or property name. Stopping here keeps it from turning
    // into a table that silently lacks the property.
    if (codes.empty())
        fail("no " + property + " in " + path);
    return codes;
}

// Collects a table byte by byte, low byte first whatever the machine, so the output does not
// depend on where the tool runs.
class Writer {
public:
    void u16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Eight bytes: the mark, a 16-bit count and a 32-bit number. Each builder gives the last two
    // its own meaning: the number is the byte length of what follows in four tables, but two
    // packed section sizes in the CASE table.
    void header(uint32_t n, uint32_t rest) {
        if (n > 0xFFFF)
            fail("count does not fit the header");
        u16(0xFEFF);
        u16(n);
        u32(rest);
    }
    std::vector<uint8_t> bytes;
};

// The results index the has array in buildType, so each must stay below kProperties. An unlisted
// category gives -1, which the caller skips.
int categoryProperty(const std::string& gc) {
    static const std::map<std::string, int> map = {
        {"Mn", 0},  {"Mc", 1},  {"Me", 2},  {"Nd", 3},  {"Nl", 4},  {"No", 5},
        {"Zs", 6},  {"Zl", 7},  {"Zp", 8},  {"Cc", 9},  {"Cf", 10}, {"Cs", 11},
        {"Co", 12}, {"Lu", 14}, {"Ll", 15}, {"Lt", 16}, {"Lm", 17}, {"Lo", 18},
        {"Pc", 19}, {"Pd", 20}, {"Ps", 21}, {"Pe", 22}, {"Po", 23}, {"Sm", 24},
        {"Sc", 25}, {"Sk", 26}, {"So", 27}, {"Pi", 47}, {"Pf", 48}};
    auto it = map.find(gc);
    return it == map.end() ? -1 : it->second;
}

// R and AL share number 29. Classes missing from the map, such as NSM, give -1 and set no
// property.
int bidiProperty(const std::string& bidi) {
    static const std::map<std::string, int> map = {{"L", 28},  {"R", 29},  {"AL", 29}, {"EN", 30},
                                                   {"ES", 31}, {"ET", 32}, {"AN", 33}, {"CS", 34},
                                                   {"B", 35},  {"S", 36},  {"WS", 37}, {"ON", 38}};
    auto it = map.find(bidi);
    return it == map.end() ? -1 : it->second;
}

// A tag in angle brackets, such as <noBreak>, marks a compatibility decomposition, which does not
// count here.
bool isCanonical(const CharData& d) {
    return !d.decomposition.empty() && d.decomposition[0] != '<';
}

// Expands until no part has a canonical decomposition left. U+1EA5 is listed as 00E2 0301, and
// 00E2 as 0061 0302, so the result is 0061 0302 0301. A code without a decomposition gives itself,
// which ends the recursion.
std::vector<uint32_t> fullDecomposition(const std::map<uint32_t, CharData>& chars, uint32_t code) {
    auto it = chars.find(code);
    if (it == chars.end() || !isCanonical(it->second))
        return {code};
    std::vector<uint32_t> out;
    std::istringstream parts(it->second.decomposition);
    std::string part;
    while (parts >> part) {
        auto sub = fullDecomposition(chars, hex(part));
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

std::vector<uint8_t> buildType(const std::map<uint32_t, CharData>& chars,
                               const std::vector<uint32_t>& hexDigits,
                               const std::vector<uint32_t>& quotes) {
    // One flag per code for each property, because a character can have several at once, such as a
    // category, a direction and mirroring. Flags set in any order still come out below as sorted
    // ranges.
    std::vector<std::vector<bool>> has(kProperties, std::vector<bool>(kCodeSpace));
    for (const auto& [code, d] : chars) {
        if (int p = categoryProperty(d.category); p >= 0)
            has[p][code] = true;
        if (int p = bidiProperty(d.bidi); p >= 0)
            has[p][code] = true;
        if (isCanonical(d))
            has[39][code] = true;
        if (d.decomposition.rfind("<noBreak>", 0) == 0)
            has[40][code] = true;
        if (d.mirrored)
            has[41][code] = true;
        has[46][code] = true;
    }
    // Hangul syllables decompose by arithmetic; the database lists no decomposition for them.
    for (uint32_t c = 0xAC00; c <= 0xD7A3; ++c)
        has[39][c] = true;
    for (uint32_t c : hexDigits)
        has[42][c] = true;
    for (uint32_t c : quotes)
        has[43][c] = true;
    // 13 (space), 44 (mirroring) and 45 stay without ranges.

    std::vector<uint32_t> offsets, ranges;
    for (int p = 0; p < kProperties; ++p) {
        size_t start = ranges.size();
        for (uint32_t c = 0; c < kCodeSpace; ++c) {
            if (!has[p][c])
                continue;
            // Joins neighbouring codes into one range with both ends included, then continues
            // after its end.
            uint32_t last = c;
            while (last + 1 < kCodeSpace && has[p][last + 1])
                ++last;
            ranges.push_back(c);
            ranges.push_back(last);
            c = last;
        }
        // An offset counts 32-bit numbers, two per range, from the start of the range list. 0xFFFF
        // marks a property without ranges, so real offsets must stay below it, which the check
        // after the loop ensures.
        offsets.push_back(ranges.size() == start ? 0xFFFF : static_cast<uint32_t>(start));
    }
    if (ranges.size() >= 0xFFFF)
        fail("property ranges do not fit 16-bit offsets");
    // A closing offset marks where the last property's ranges end.
    offsets.push_back(static_cast<uint32_t>(ranges.size()));
    // Keeps the number of 16-bit offsets even, so that the 32-bit ranges start on a multiple of
    // four. With 49 properties there are already 50 offsets: 8 + 100 = 108 bytes, and no padding
    // is needed.
    if (kProperties % 2 == 0)
        offsets.push_back(0);

    Writer w;
    w.header(kProperties, static_cast<uint32_t>(offsets.size() * 2 + ranges.size() * 4));
    for (uint32_t o : offsets)
        w.u16(o);
    for (uint32_t r : ranges)
        w.u32(r);
    return w.bytes;
}

// Builds three sections of triples, each a code followed by its two other forms: lower and title
// for upper case, upper and title for lower case, upper and lower for title case. U+0061 gives
// 0061, 0041, 0041. Letters that map only to themselves are left out of the first two sections.
std::vector<uint8_t> buildCase(const std::map<uint32_t, CharData>& chars) {
    struct Entry {
        uint32_t code, a, b;
    };
    std::vector<Entry> upper, lower, title;
    for (const auto& [code, d] : chars) {
        uint32_t up = d.upper ? d.upper : code;
        uint32_t lo = d.lower ? d.lower : code;
        if (d.category == "Lu") {
            uint32_t ti = d.title ? d.title : code;
            if (lo != code || ti != code)
                upper.push_back({code, lo, ti});
        } else if (d.category == "Ll") {
            uint32_t ti = d.title ? d.title : up; // an empty title form is the upper-case form
            if (up != code || ti != code)
                lower.push_back({code, up, ti});
        } else if (d.category == "Lt") {
            title.push_back({code, up, lo});
        } else if (up != code || lo != code || (d.title && d.title != code)) {
            // Cased characters that are not letters (Roman numerals, circled letters, the
            // iota subscript) are looked up in the title section for upper and lower case and
            // in the lower section for title case, so they get entries in both.
            title.push_back({code, up, lo});
            lower.push_back({code, up, d.title ? d.title : up});
        }
    }
    Writer w;
    size_t n = upper.size() + lower.size() + title.size();
    // These two sizes share one 32-bit header field, 16 bits each, so neither may spill into the
    // other. The size of the title section is the total count less both.
    if (upper.size() > 0xFFFF || lower.size() > 0xFFFF)
        fail("case sections too large");
    w.header(static_cast<uint32_t>(n),
             static_cast<uint32_t>(upper.size()) | static_cast<uint32_t>(lower.size()) << 16);
    for (const auto* section : {&upper, &lower, &title})
        for (const Entry& e : *section) {
            w.u32(e.code);
            w.u32(e.a);
            w.u32(e.b);
        }
    return w.bytes;
}

std::vector<uint8_t> buildDecompose(const std::map<uint32_t, CharData>& chars) {
    std::vector<uint32_t> codes;
    std::vector<std::vector<uint32_t>> values;
    for (const auto& [code, d] : chars)
        if (isCanonical(d)) {
            codes.push_back(code);
            values.push_back(fullDecomposition(chars, code));
        }
    size_t n = codes.size();
    // Starts index the 32-bit numbers that follow the header.
    std::vector<uint32_t> table;
    // In front of the sequences stand n pairs of code and start, plus one closing start, which
    // makes 2n + 1 numbers. With n = 2 the first sequence starts at 5; if it holds two codes and
    // the closing 0, the second starts at 8.
    uint32_t start = static_cast<uint32_t>(2 * n + 1);
    std::vector<uint32_t> tail;
    for (size_t k = 0; k < n; ++k) {
        table.push_back(codes[k]);
        table.push_back(start + static_cast<uint32_t>(tail.size()));
        tail.insert(tail.end(), values[k].begin(), values[k].end());
        tail.push_back(0);
    }
    // The closing start lets the end of the last sequence be found in the same way as the others,
    // from the start that follows it.
    table.push_back(start + static_cast<uint32_t>(tail.size()));
    table.insert(table.end(), tail.begin(), tail.end());
    Writer w;
    w.header(static_cast<uint32_t>(n), static_cast<uint32_t>(table.size() * 4));
    for (uint32_t v : table)
        w.u32(v);
    return w.bytes;
}

std::vector<uint8_t> buildCombine(const std::map<uint32_t, CharData>& chars) {
    std::vector<uint32_t> table;
    for (const auto& [code, d] : chars) {
        if (d.combining == 0)
            continue;
        size_t k = table.size();
        // Entries are triples of first code, last code and class, so k - 2 is the last code of the
        // newest range and k - 1 its class. U+0300 to U+0314 all have class 230 and become one
        // entry; U+0315 has class 232 and opens the next.
        if (k >= 3 && table[k - 2] + 1 == code && table[k - 1] == uint32_t(d.combining)) {
            table[k - 2] = code;
            continue;
        }
        table.push_back(code);
        table.push_back(code);
        table.push_back(static_cast<uint32_t>(d.combining));
    }
    Writer w;
    w.header(static_cast<uint32_t>(table.size() / 3), static_cast<uint32_t>(table.size() * 4));
    for (uint32_t v : table)
        w.u32(v);
    return w.bytes;
}

// Values that do not fit the 16-bit numerator and denominator are left out.
std::vector<uint8_t> buildNumbers(const std::map<uint32_t, CharData>& chars) {
    std::vector<uint32_t> pairs;
    std::vector<int32_t> values;
    for (const auto& [code, d] : chars) {
        if (d.numeric.empty())
            continue;
        // "1/4" gives 1 and 4. A whole number has no slash, so substr takes all of it and the
        // denominator is 1.
        auto slash = d.numeric.find('/');
        long long num = std::stoll(d.numeric.substr(0, slash));
        long long den = slash == std::string::npos ? 1 : std::stoll(d.numeric.substr(slash + 1));
        // U+2188, with the value 100000, is one that drops out here. The check comes before
        // anything is stored, so the indexes stay in step with the values.
        if (num < -32768 || num > 32767 || den < 1 || den > 32767)
            continue;
        pairs.push_back(code);
        pairs.push_back(static_cast<uint32_t>(values.size())); // index of the numerator
        values.push_back(static_cast<int32_t>(num));
        values.push_back(static_cast<int32_t>(den));
    }
    Writer w;
    // The count here is the number of 32-bit values in the pair list, twice the number of
    // characters, unlike the DECOMPOSE and COMBINE tables, which count entries.
    w.header(static_cast<uint32_t>(pairs.size()),
             static_cast<uint32_t>(pairs.size() * 4 + values.size() * 2));
    for (uint32_t v : pairs)
        w.u32(v);
    // A negative numerator is kept in two's complement: -1/2 is stored as 0xFFFF and 2.
    for (int32_t v : values)
        w.u16(static_cast<uint16_t>(v));
    return w.bytes;
}

void writeArray(std::ostream& out, const char* name, const std::vector<uint8_t>& bytes) {
    out << "static const unsigned char " << name << "[" << bytes.size() << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0)
            out << "\n";
        // The conversion to int is needed because a stream prints uint8_t as a character, not as a
        // number.
        out << int(bytes[i]) << ",";
    }
    out << "\n};\n";
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        fail("usage: make_unicode_tables <unicode data folder> <output>");
    std::string dir = argv[1];
    auto chars = readUnicodeData(dir + "/UnicodeData.txt");
    auto hexDigits = readPropList(dir + "/PropList.txt", "Hex_Digit");
    auto quotes = readPropList(dir + "/PropList.txt", "Quotation_Mark");

    std::ostringstream out;
    out << "// Generated by make_unicode_tables from the Unicode character database. Do not "
           "edit.\n";
    writeArray(out, "kTypeResource", buildType(chars, hexDigits, quotes));
    writeArray(out, "kCaseResource", buildCase(chars));
    writeArray(out, "kDecomposeResource", buildDecompose(chars));
    writeArray(out, "kCombineResource", buildCombine(chars));
    writeArray(out, "kNumbersResource", buildNumbers(chars));

    // The text goes to a temporary file first and takes the final name only once it is complete,
    // so a failed write does not leave a cut-off table under that name.
    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream file(tmp, std::ios::binary);
        file << out.str();
        // Flushing here brings a write error, such as a full disk, to light before the rename. The
        // end of the block then closes the file.
        if (!file.flush())
            fail(std::string("cannot write ") + tmp);
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0)
        fail(std::string("cannot write ") + argv[2]);
    return 0;
}
