/*
 * Holds an INI file as a vector of text lines, so lines that are neither headers nor pairs are
 * written back with the rest. The constructor loads the lines once; reads then search memory only,
 * first for the section header and then for the key below it. A write edits the lines and saves
 * the whole file before it returns. A read error other than a missing file is remembered at
 * loading: reads then give their defaults, and a save throws instead of writing.
 */
#include "platform/ini_file.h"

#include "platform/file_bytes.h"
#include "platform/file_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for negative values, which bytes above 127 are where
    // char is signed.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool sameText(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Blanks outside and inside the brackets are dropped, so " [ Main ] " gives "Main", and "[]" is a
// header with an empty name. Text after the closing bracket makes the line no header. The name is
// set only when the result is true.
bool isHeader(const std::string& line, std::string* name = nullptr) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    if (name)
        *name = trim(t.substr(1, t.size() - 2));
    return true;
}
} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    load();
}

void TIniFile::load() {
    lines_.clear();
    int error = 0;
    const std::optional<std::string> data = readFileBytes(fileName_, &error);
    if (!data) {
        // A file that is there but cannot be read is never replaced by what little was written.
        if (error != ENOENT && error != ENOTDIR)
            readError_ = error;
        return;
    }
    std::string line;
    for (char c : *data) {
        if (c == '\n') {
            // Files with "\n" and with "\r\n" endings load alike; save ends each line with "\r\n"
            // whichever it was.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines_.push_back(std::move(line));
            // A moved-from string has no defined content, so it is emptied before the next line is
            // collected.
            line.clear();
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line break. A file that ends in a break gets no extra empty
    // line here.
    if (!line.empty())
        lines_.push_back(std::move(line));
}

void TIniFile::save() const {
    if (readError_)
        throw EIniFileException("Cannot read file \"" + fileName_ + "\": " +
                                systemErrorText(readError_) + ".");
    std::string data;
    for (const auto& l : lines_) {
        data += l;
        data += "\r\n";
    }
    try {
        writeFileAtomically(fileName_, data);
    } catch (const EFileWriteError& e) {
        // Callers of the write methods then have one exception type to catch for read and write
        // trouble.
        throw EIniFileException(e.what());
    }
}

// With two sections of the same name the first one is used for reading, writing and erasing.
long TIniFile::findSection(const std::string& section) const {
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (isHeader(lines_[i], &name) && sameText(name, section))
            return static_cast<long>(i);
    return -1;
}

// The header must be a real index. With -1 the start would wrap to 0 and the search would run over
// the lines before the first section, so callers test for -1 first.
long TIniFile::findKey(long header, const std::string& key) const {
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
        if (isHeader(lines_[i]))
            break;
        // The first '=' splits the line: "a=b=c" has the key "a" and the value "b=c". The line's
        // key is trimmed, the key asked for is not. Of repeated keys the first counts.
        const auto eq = lines_[i].find('=');
        if (eq != std::string::npos && sameText(trim(lines_[i].substr(0, eq)), key))
            return static_cast<long>(i);
    }
    return -1;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    const long header = findSection(section);
    return header >= 0 && findKey(header, key) >= 0;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const long header = findSection(section);
    const long at = header >= 0 ? findKey(header, key) : -1;
    if (at < 0)
        return defaultValue;
    const std::string& l = lines_[static_cast<size_t>(at)];
    // findKey returns only lines with an '=', so find cannot fail here.
    return trim(l.substr(l.find('=') + 1));
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t defaultValue) const {
    // A missing key and an empty value both come back as empty text and give the default.
    const std::string text = ReadString(section, key, "");
    if (text.empty())
        return defaultValue;
    // A bare "0x" is too short for hexadecimal; it is read as decimal, stops at the 'x' and gives
    // the default.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(begin, &end, hex ? 16 : 10);
    // Hexadecimal may use all 32 bits: "0xFFFFFFFF" passes and becomes -1 below, while decimal
    // "4294967295" exceeds INT32_MAX and gives the default.
    if (end == begin || *end != '\0' || errno || v < INT32_MIN ||
        v > (hex ? UINT32_MAX : INT32_MAX))
        return defaultValue;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    long header = findSection(section);
    if (header < 0) {
        // A new section is set off by one blank line, unless the file is empty or already ends in
        // one.
        if (!lines_.empty() && !trim(lines_.back()).empty())
            lines_.emplace_back();
        lines_.push_back("[" + section + "]");
        header = static_cast<long>(lines_.size()) - 1;
    }
    const long at = findKey(header, key);
    if (at >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and blanks around the
        // '=' go.
        lines_[static_cast<size_t>(at)] = key + "=" + value;
    } else {
        // After the section's last non-empty line.
        size_t end = static_cast<size_t>(header) + 1;
        while (end < lines_.size() && !isHeader(lines_[end]))
            ++end;
        size_t insert = end;
        // Stepping back keeps the blank lines between sections below the new key. For "[A]",
        // "x=1", "", "[B]" end is 3 and insert becomes 2, right after "x=1".
        while (insert > static_cast<size_t>(header) + 1 && trim(lines_[insert - 1]).empty())
            --insert;
        lines_.insert(lines_.begin() + static_cast<long>(insert), key + "=" + value);
    }
    save();
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& key,
                              bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& section) {
    const long header = findSection(section);
    // Returning before save means that erasing a missing section neither rewrites nor creates the
    // file.
    if (header < 0)
        return;
    size_t end = static_cast<size_t>(header) + 1;
    while (end < lines_.size() && !isHeader(lines_[end]))
        ++end;
    // The range runs up to the next header, so blank lines after the section's last key go with
    // it.
    lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<long>(end));
    save();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

} // namespace platform
