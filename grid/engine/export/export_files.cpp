/*
 * Moves exported text to disk and reads files back whole. TExportFile gathers UTF-16 in pending_,
 * flush converts it to the byte form chosen at construction, and Commit sends the rest before it
 * completes the file, so an export has to end with Commit. Markup is escaped on its way into that
 * buffer. File errors of the platform layer are passed on as EGridFileError, so callers handle one
 * type. TGridRowWalk brackets a pass over the grid's rows.
 */
#include "grid/engine/export/export_files.h"

#include "grid/engine/core/custom_grid_control.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QStringView>

namespace grid {

void WriteWholeFile(const QString& fileName, const QByteArray& data) {
    try {
        platform::writeFileAtomically(fileName.toStdString(),
                                      std::string_view(data.constData(), size_t(data.size())));
    } catch (const platform::EFileWriteError& e) {
        throw EGridFileError(e.what());
    }
}

QByteArray ReadWholeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EGridFileError("Cannot open file \"" + fileName.toStdString() +
                             "\": " + file.errorString().toStdString());
    return file.readAll();
}

QByteArray Utf16Bytes(const std::u16string& text, bool bigEndian) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(2 + 2 * text.size()));
    auto put = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    };
    // The mark goes through the same put as the text, so its byte order always matches: A becomes
    // FF FE 41 00, or FE FF 00 41 with bigEndian. Empty text yields the mark alone.
    put(0xFEFF);
    for (char16_t u : text)
        put(u);
    return out;
}

namespace {

// Latin-1 bytes; every other character as a character reference.
QByteArray latin1WithReferences(std::u16string_view text) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t ch = text[i];
        if (ch < 0x100) {
            out.append(static_cast<char>(ch));
            continue;
        }
        // Joins a surrogate pair into one code point, and ++i consumes its second half. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as &#128512;.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size())
            ch = 0x10000 + ((ch - 0xD800) << 10) + (text[++i] - 0xDC00);
        out.append("&#" + QByteArray::number(static_cast<uint>(ch)) + ";");
    }
    return out;
}

} // namespace

TExportFile::TExportFile(const QString& fileName, TExportTextForm form)
    : form_(form) {
    try {
        file_.Open(fileName.toStdString());
    } catch (const platform::EFileWriteError& e) {
        throw EGridFileError(e.what());
    }
    pending_.reserve(kPiece + 256);
    // The mark is queued as ordinary text, so flush gives it the byte order of the form. The other
    // forms start without one.
    if (form == TExportTextForm::tfUtf16 || form == TExportTextForm::tfUtf16BigEndian)
        pending_ += u'\xFEFF'; // the byte-order mark
}

void TExportFile::flush(bool all) {
    size_t n = pending_.size();
    // A high surrogate at the end waits for its other half, since converting the halves in
    // separate pieces would spoil the character. With 100 units pending and D83D last, 99 are
    // written and D83D becomes the first unit of the next piece. The final flush holds nothing
    // back.
    if (!all && n > 0 && pending_[n - 1] >= 0xD800 && pending_[n - 1] <= 0xDBFF)
        --n;
    const std::u16string_view text(pending_.data(), n);
    QByteArray bytes;
    switch (form_) {
    case TExportTextForm::tfUtf8:
        bytes = QStringView(text.data(), static_cast<qsizetype>(n)).toUtf8();
        break;
    case TExportTextForm::tfLatin1:
        bytes = latin1WithReferences(text);
        break;
    case TExportTextForm::tfUtf16:
    case TExportTextForm::tfUtf16BigEndian: {
        const bool big = form_ == TExportTextForm::tfUtf16BigEndian;
        bytes.resize(static_cast<qsizetype>(2 * n));
        char* out = bytes.data();
        for (char16_t u : text) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            *out++ = big ? hi : lo;
            *out++ = big ? lo : hi;
        }
        break;
    }
    case TExportTextForm::tfAnsi: {
        const std::string ansi = platform::wideToAnsi(text);
        bytes = QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size()));
        break;
    }
    }
    // The view text points into pending_, so this must come after the conversion; bytes holds its
    // own copy for the write.
    pending_.erase(0, n);
    try {
        file_.Write(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const platform::EFileWriteError& e) {
        throw EGridFileError(e.what());
    }
}

void TExportFile::Commit() {
    // Text short of a full piece is still in pending_ here and would be missing from the file
    // without this flush.
    flush(true);
    try {
        file_.Commit();
    } catch (const platform::EFileWriteError& e) {
        throw EGridFileError(e.what());
    }
}

namespace {
// The characters XML 1.0 permits: control characters other than tab, LF and CR are out, as are
// surrogates, FFFE and FFFF.
bool allowedInXml(char32_t ch) {
    return ch == 0x9 || ch == 0xA || ch == 0xD || (ch >= 0x20 && ch <= 0xD7FF) ||
           (ch >= 0xE000 && ch <= 0xFFFD) || (ch >= 0x10000 && ch <= 0x10FFFF);
}
} // namespace

std::u16string EscapeMarkup(const std::u16string& text, bool quotes) {
    std::u16string out;
    out.reserve(text.size());
    AppendMarkup(out, text, quotes);
    return out;
}

// Appends without clearing out, which lets WriteMarkup escape straight into pending_. With quotes
// set, both quote characters are replaced too, as attribute values need.
void AppendMarkup(std::u16string& out, std::u16string_view text, bool quotes) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        // A complete pair is copied whole, because its halves would each fail the checks below.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out += ch;
            out += text[++i];
            continue;
        }
        if (ch >= 0xD800 && ch <= 0xDFFF) // half a pair: not a character
            continue;
        switch (ch) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += quotes ? u"&quot;" : u"\"";
            break;
        case u'\'':
            out += quotes ? u"&apos;" : u"'";
            break;
        default:
            // Characters XML forbids are dropped silently, so the output can be shorter than the
            // input or empty.
            if (allowedInXml(ch))
                out += ch;
        }
    }
}

bool TExportFile::WriteMarkup(std::u16string_view text, bool quotes) {
    const size_t before = pending_.size();
    AppendMarkup(pending_, text, quotes);
    // Must be worked out before flush, which shortens pending_. The result is false when nothing
    // was added, for empty text or text made up only of dropped characters.
    const bool written = pending_.size() > before;
    if (pending_.size() >= kPiece)
        flush(false);
    return written;
}

TGridRowWalk::TGridRowWalk(TVlCustomGridControl& grid) : grid_(grid) {
    grid_.BeginRowWalk();
}

// Also runs when an exception leaves the loop, so a walk that was begun is ended on every way out.
TGridRowWalk::~TGridRowWalk() {
    grid_.EndRowWalk();
}

void TGridRowWalk::Row(int ARow) {
    grid_.SetActiveRow(ARow);
}

} // namespace grid
