#include "grid/engine/export/export_files.h"

#include "grid/engine/core/custom_grid_control.h"

#include <QFile>
#include <QSaveFile>

namespace grid {

void WriteWholeFile(const QString& fileName, const QByteArray& data) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EGridFileError("Cannot create file \"" + fileName.toStdString() +
                             "\": " + file.errorString().toStdString());
    if (file.write(data) != data.size() || !file.commit())
        throw EGridFileError("Cannot write file \"" + fileName.toStdString() +
                             "\": " + file.errorString().toStdString());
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
    put(0xFEFF);
    for (char16_t u : text)
        put(u);
    return out;
}

namespace {
bool allowedInXml(char32_t ch) {
    return ch == 0x9 || ch == 0xA || ch == 0xD || (ch >= 0x20 && ch <= 0xD7FF) ||
           (ch >= 0xE000 && ch <= 0xFFFD) || (ch >= 0x10000 && ch <= 0x10FFFF);
}
} // namespace

std::u16string EscapeMarkup(const std::u16string& text, bool quotes) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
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
            if (allowedInXml(ch))
                out += ch;
        }
    }
    return out;
}

TGridRowWalk::TGridRowWalk(TVlCustomGridControl& grid) : grid_(grid) {
    grid_.BeginRowWalk();
}

TGridRowWalk::~TGridRowWalk() {
    grid_.EndRowWalk();
}

void TGridRowWalk::Row(int ARow) {
    grid_.SetActiveRow(ARow);
}

} // namespace grid
