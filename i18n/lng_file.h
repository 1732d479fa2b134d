#pragma once
// The .lng language-file format: signed 32-bit little-endian counts and strings of ANSI bytes,
// each an int32 byte count followed by the bytes (at most 255). Language count and names, entry
// count, then per entry the key and one text per language. The same string encoding serves the
// .exp key lists.
//
// Strings stay ANSI bytes here; callers convert at the screen edge. File names are UTF-8.
//
// A file declares no code page: its bytes are read in the code page of the desktop that reads
// it. A file shipped to every desktop holds ASCII only, which every ANSI code page (single- and
// double-byte) reads alike.
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

// Longest string the format holds: the readers keep each in a 256-byte area.
constexpr int kMaxLngString = 255;

// A file that cannot be read, is damaged or cannot be written. The message names the file.
class ELngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LngEntry {
    std::string key;
    std::vector<std::string> texts; // one per language
};

struct LngFile {
    std::vector<std::string> languages;
    std::vector<LngEntry> entries;
};

// Reads values from a byte buffer, checking each against what is left. Every failure raises
// ELngError with a message that says what was wrong and where.
class LngReader {
public:
    LngReader(std::string_view bytes, std::string fileName);

    int32_t readInt32();
    // A count of items that each take at least `minItemBytes`: negative counts and counts the rest
    // of the file cannot hold are refused before anything is allocated.
    int32_t readCount(size_t minItemBytes);
    std::string readString();

    bool atEnd() const { return pos_ == bytes_.size(); }
    size_t position() const { return pos_; }
    size_t remaining() const { return bytes_.size() - pos_; }

    // The message of a damage found at the current position: names the file and the byte.
    std::string damage(const std::string& what) const;
    [[noreturn]] void fail(const std::string& what) const;

private:
    std::string_view bytes_;
    std::string fileName_;
    size_t pos_ = 0;
};

// Appends values in the file's encoding.
class LngWriter {
public:
    void writeInt32(int32_t value);
    // Refuses (ELngError) a string over kMaxLngString bytes: no reader could take it back.
    void writeString(std::string_view text);
    const std::string& bytes() const { return bytes_; }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

// The largest file the readers take, far past any translation: once read, a file takes many
// times its size in memory.
constexpr int64_t kLargestLngFile = int64_t(64) << 20;

// Raises ELngError, naming the file, for what no language file can be: a folder, a device or a
// pipe (which a reader would wait on for ever), or a file over kLargestLngFile. A missing file
// passes: opening it says so.
void checkLngFileToRead(const std::string& path);

// Whole file to bytes; ELngError when it cannot be opened or read.
std::string readFileBytes(const std::string& path);
// Writes a temporary file beside `path` and renames it over the old one; ELngError on failure
// (naming the file and the system's reason), in which case the old file is untouched.
void writeFileBytes(const std::string& path, std::string_view bytes);

// Bytes after the last entry have no place in the format: the entry count was damaged or data
// was appended, and writing the file back would drop them. Without `tolerated` they make the file
// damaged (ELngError); with it they are left unread and `*tolerated` receives the message (empty
// when the file ends where it should).
LngFile parseLng(std::string_view bytes, const std::string& fileName,
                 std::string* tolerated = nullptr);
std::string serializeLng(const LngFile& file);

// Both refuse what checkLngFileToRead refuses.
LngFile readLngFile(const std::string& path, std::string* tolerated = nullptr);
// Only the language names (item 2); the rest of the file is not looked at.
std::vector<std::string> readLngLanguageNames(const std::string& path);
void writeLngFile(const std::string& path, const LngFile& file);
// As writeLngFile, but a file that holds these bytes already is left alone: for the files a
// program writes again whenever it runs.
void refreshLngFile(const std::string& path, const LngFile& file);

// A string cut to the format's limit (whole bytes; ANSI has one byte per character).
std::string clipLngString(std::string text);

// A text as a file shipped to every desktop holds it: ASCII. Typographic quotes, apostrophes,
// dashes, the ellipsis and the no-break spaces become their ASCII forms; every other letter
// outside ASCII is left out and named in `unheld` (each once).
std::string portableLngText(const QString& text, QString& unheld);

} // namespace i18n
