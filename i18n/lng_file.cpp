/*
 * Reads and writes language files: a count of languages and their names, then a count of entries,
 * each a key followed by one text per language. Numbers are 32-bit with the low byte first, and
 * strings are a byte length followed by the bytes. LngReader moves a position through the bytes
 * and checks each length and count against what is left, while LngWriter appends the same layout
 * to a buffer. Reading a file checks its kind and size, loads it whole and then parses it; writing
 * serializes everything before the disk is touched. Damage and file errors are reported as
 * ELngError.
 */
#include "i18n/lng_file.h"

#include "platform/file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace i18n {

namespace {
// File names are UTF-8, whatever the desktop's locale.
QString qpath(const std::string& path) {
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}
} // namespace

LngReader::LngReader(std::string_view bytes, std::string fileName)
    : bytes_(bytes), fileName_(std::move(fileName)) {}

// Only builds the message, so that parseLng can also hand it out without throwing. The position is
// where reading stands now: a negative count at the very start is reported at byte 4, since its
// four bytes are already taken.
std::string LngReader::damage(const std::string& what) const {
    return "File \"" + fileName_ + "\" is damaged or not a language file: " + what + " at byte " +
           std::to_string(pos_) + ".";
}

void LngReader::fail(const std::string& what) const {
    throw ELngError(damage(what));
}

int32_t LngReader::readInt32() {
    // Subtracting is sound because the position never passes the end.
    if (bytes_.size() - pos_ < 4)
        fail("unexpected end of file");
    uint32_t v = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0xFF would otherwise widen
    // to all ones and spoil the higher bytes. The bytes 2C 01 00 00 give 44 + 256 = 300.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return static_cast<int32_t>(v);
}

// minItemBytes is the least an item can take in the file, so a damaged count is refused before the
// caller reserves memory for it. With 100 bytes left and 4 per item, 25 passes and 26 fails.
// Dividing avoids a product that could overflow, and 0 turns this check off.
int32_t LngReader::readCount(size_t minItemBytes) {
    const int32_t n = readInt32();
    if (n < 0)
        fail("negative count " + std::to_string(n));
    if (minItemBytes > 0 && size_t(n) > (bytes_.size() - pos_) / minItemBytes)
        fail("count " + std::to_string(n) + " larger than the file");
    return n;
}

std::string LngReader::readString() {
    const int32_t n = readInt32();
    if (n < 0 || n > kMaxLngString)
        fail("string length " + std::to_string(n) + " outside 0.." + std::to_string(kMaxLngString));
    if (bytes_.size() - pos_ < size_t(n))
        fail("unexpected end of file");
    std::string s(bytes_.substr(pos_, size_t(n)));
    pos_ += size_t(n);
    return s;
}

// Returns plain ASCII, replacing typographic characters by their nearest ASCII form. A character
// with no replacement is left out of the result and added once to unheld, which is not cleared
// here, so it can gather over several calls. A character outside the 16-bit range arrives as two
// surrogates, which are handled separately.
std::string portableLngText(const QString& text, QString& unheld) {
    std::string out;
    out.reserve(size_t(text.size()));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        switch (u) {
        case 0x2018: // single quotes
        case 0x2019:
        case 0x201A:
        case 0x201B:
        case 0x2032:
            out += '\'';
            break;
        case 0x201C: // double quotes and guillemets
        case 0x201D:
        case 0x201E:
        case 0x201F:
        case 0x2033:
        case 0x00AB:
        case 0x00BB:
            out += '"';
            break;
        case 0x2010: // dashes and the minus sign
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2212:
            out += '-';
            break;
        case 0x2026:
            out += "...";
            break;
        case 0x00A0: // spaces
        case 0x2007:
        case 0x2009:
        case 0x202F:
            out += ' ';
            break;
        default:
            if (!unheld.contains(c))
                unheld += c;
        }
    }
    return out;
}

void LngWriter::writeInt32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void LngWriter::writeString(std::string_view text) {
    // Checked before anything is appended, so a refused text leaves no stray length in the buffer.
    // The limit is the one readString enforces, and it counts bytes.
    if (text.size() > size_t(kMaxLngString))
        throw ELngError("Text longer than " + std::to_string(kMaxLngString) +
                        " characters cannot be stored: \"" + std::string(text.substr(0, 40)) +
                        "...\"");
    writeInt32(static_cast<int32_t>(text.size()));
    bytes_.append(text);
}

void checkLngFileToRead(const std::string& path) {
    const QFileInfo info(qpath(path));
    // A missing file passes here, and opening it in readFileBytes then reports the reason given by
    // the system.
    if (!info.exists())
        return;
    if (!info.isFile())
        throw ELngError("\"" + path + "\" is not a language file: it is a folder or a device.");
    if (info.size() > kLargestLngFile)
        throw ELngError("\"" + path + "\" is too large (" + std::to_string(info.size() >> 20) +
                        " MB) to be a language file: they hold at most " +
                        std::to_string(kLargestLngFile >> 20) + " MB.");
}

std::string readFileBytes(const std::string& path) {
    QFile f(qpath(path));
    if (!f.open(QIODevice::ReadOnly))
        throw ELngError("Cannot open file \"" + path + "\". " + f.errorString().toStdString());
    QByteArray data = f.readAll();
    // readAll returns what it got even when reading breaks off, so only the error state tells a
    // partial read from a full one.
    if (f.error() != QFileDevice::NoError)
        throw ELngError("Cannot read file \"" + path + "\". " + f.errorString().toStdString());
    return std::string(data.constData(), size_t(data.size()));
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
    try {
        platform::writeFileAtomically(path, bytes);
    } catch (const platform::EFileWriteError& e) {
        throw ELngError(e.what());
    }
}

// With tolerated given, bytes after the last entry are described there and the parsed file is
// still returned; with null they are an error. Any other damage throws either way, leaving
// tolerated as it was.
LngFile parseLng(std::string_view bytes, const std::string& fileName, std::string* tolerated) {
    LngReader r(bytes, fileName);
    LngFile file;
    const int32_t languages = r.readCount(4);
    file.languages.reserve(size_t(languages));
    for (int32_t i = 0; i < languages; ++i)
        file.languages.push_back(r.readString());
    // Even an empty entry has the length of its key and one length per language: with 3 languages
    // that is 16 bytes, so 160 bytes left allow at most 10 entries.
    const int32_t entries = r.readCount(4 * (size_t(languages) + 1));
    file.entries.reserve(size_t(entries));
    for (int32_t k = 0; k < entries; ++k) {
        LngEntry e;
        e.key = r.readString();
        e.texts.reserve(size_t(languages));
        for (int32_t i = 0; i < languages; ++i)
            e.texts.push_back(r.readString());
        file.entries.push_back(std::move(e));
    }
    if (tolerated)
        tolerated->clear();
    if (!r.atEnd()) {
        const std::string what = std::to_string(r.remaining()) + " bytes follow the last of its " +
                                 std::to_string(entries) + " entries";
        if (!tolerated)
            r.fail(what);
        *tolerated = r.damage(what);
    }
    return file;
}

std::string serializeLng(const LngFile& file) {
    LngWriter w;
    w.writeInt32(static_cast<int32_t>(file.languages.size()));
    for (const auto& name : file.languages)
        w.writeString(name);
    w.writeInt32(static_cast<int32_t>(file.entries.size()));
    for (const auto& e : file.entries) {
        w.writeString(e.key);
        // Goes by the languages, not by the texts of the entry: missing texts are written empty
        // and surplus ones dropped, because parseLng expects exactly one text per language.
        for (size_t i = 0; i < file.languages.size(); ++i)
            w.writeString(i < e.texts.size() ? std::string_view(e.texts[i]) : std::string_view());
    }
    return std::move(w.bytes());
}

LngFile readLngFile(const std::string& path, std::string* tolerated) {
    checkLngFileToRead(path);
    return parseLng(readFileBytes(path), path, tolerated);
}

// Stops after the names, so damage among the entries does not keep the languages from being
// listed.
std::vector<std::string> readLngLanguageNames(const std::string& path) {
    checkLngFileToRead(path);
    const std::string bytes = readFileBytes(path);
    LngReader r(bytes, path);
    std::vector<std::string> names;
    const int32_t n = r.readCount(4);
    names.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        names.push_back(r.readString());
    return names;
}

void writeLngFile(const std::string& path, const LngFile& file) {
    writeFileBytes(path, serializeLng(file));
}

// Leaves the file alone when it already holds these bytes. The size is compared first to save
// reading a file that differs anyway; a missing file has size 0 and never matches, as the two
// counts alone take 8 bytes. If the old file cannot be opened, it is written.
void refreshLngFile(const std::string& path, const LngFile& file) {
    const std::string bytes = serializeLng(file);
    QFile old(qpath(path));
    if (old.size() == qint64(bytes.size()) && old.open(QIODevice::ReadOnly) &&
        old.readAll() == QByteArrayView(bytes.data(), qsizetype(bytes.size())))
        return;
    writeFileBytes(path, bytes);
}

// Shortens a text to the limit in bytes, so that writeString takes it instead of throwing.
std::string clipLngString(std::string text) {
    if (text.size() > size_t(kMaxLngString))
        text.resize(size_t(kMaxLngString));
    return text;
}

} // namespace i18n
