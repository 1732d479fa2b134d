// The PDF writer's document assembly: objects, font objects with their widths and encodings,
// document information and the cross-reference table.
#include "report/output/pdf_filter.h"

#include "classlib/fonts/font_file.h"
#include "classlib/format/date_time.h"
#include "platform/text_codec.h"
#include "report/core/report_types.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace report {

namespace {

// The names are held in the table itself: a table of pointers would be relocated, page by
// page, at every start of the program, and most starts write no PDF.
struct GlyphEntry {
    char32_t Unicode;
    // Holds the terminating zero too, so a name has at most 39 characters.
    char Name[40];
};

// The order of entries matters: where a character has several names, the lookups below keep the
// first that fits.
constexpr GlyphEntry BkGlyphList[] = {
#include "report/output/glyph_names.inc"
};

// Parentheses delimit a PDF string and the backslash escapes within it, so "A(1)" is written as
// "A\(1\)".
std::string escapeInfo(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        out += c;
    }
    return out;
}

// Pads to two digits: 3 gives "F03" and 12 gives "F12". The resource dictionary and the font's own
// objects have to use the same tag.
std::string fontTagOf(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%-2.2d", n);
    return buf;
}

// Reads a big-endian value; a position past the end of the table gives 0 instead of reading
// outside it.
uint16_t be16(std::span<const uint8_t> t, size_t at) {
    return at + 2 <= t.size() ? static_cast<uint16_t>((t[at] << 8) | t[at + 1]) : 0;
}

// "D:YYYYMMDDHHmmSS" of the class library's clock.
std::string pdfDate() {
    // The clock is read once, so date and time belong to the same moment even at midnight.
    const classlib::TDateTime now = classlib::Now();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    classlib::DecodeDate(now, y, mo, d);
    classlib::DecodeTime(now, h, mi, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d", y, mo, d, h, mi, s);
    return buf;
}

} // namespace

// The map is built on the first call and points into the static table, which outlives it. A
// character the list does not know gives an empty string.
std::string BkGlyphName(char32_t c) {
    static const std::unordered_map<char32_t, const char*> byChar = [] {
        std::unordered_map<char32_t, const char*> m;
        for (const GlyphEntry& e : BkGlyphList)
            m.try_emplace(e.Unicode, e.Name); // the first name in the list's order
        return m;
    }();
    const auto it = byChar.find(c);
    return it == byChar.end() ? std::string() : it->second;
}

std::string BkEncodingGlyphName(char32_t c) {
    // Windows-1252's letters by their first names, which every reader knows.
    if (c < 0x100 ||
        platform::wideToAnsi(std::u16string(1, char16_t(c)), platform::CP_WINDOWS_1252) != "?")
        return BkGlyphName(c);
    // Readers that draw a font not embedded know the list's older names of other letters
    // ("afii10017" for a Cyrillic A) but not all the newer ones ("Acyrillic").
    static const std::unordered_map<char32_t, const char*> older = [] {
        std::unordered_map<char32_t, const char*> m;
        for (const GlyphEntry& e : BkGlyphList)
            if (std::string_view(e.Name).rfind("afii", 0) == 0)
                m.try_emplace(e.Unicode, e.Name);
        return m;
    }();
    if (const auto it = older.find(c); it != older.end())
        return it->second;
    // A letter without an "afii" name takes its first name in the list. If it has none, the name
    // is made from its code, so 0x20BF without an entry becomes "uni20BF".
    std::string name = BkGlyphName(c);
    if (name.empty() && c >= 0xA0) {
        char uni[16];
        std::snprintf(uni, sizeof uni, "uni%04X", static_cast<unsigned>(c));
        name = uni;
    }
    return name;
}

// Every byte of the document goes through here, which makes written_ the offset of the next byte
// in the file; the cross-reference table relies on that. The head is written by the first call,
// even an empty one. Without a file name the document gathers in memory. Once complete_ is set,
// further bytes are ignored.
void TBkPDFDocumentFilter::putBytes(std::string_view bytes) {
    if (complete_)
        return;
    if (written_ == 0) {
        // The head: the version and a line of high bytes that marks the file as binary.
        constexpr std::string_view head = "%PDF-1.3\r\n%\xC5\xAD\x6F\x81\r\n";
        written_ = static_cast<long long>(head.size());
        if (FileName().empty()) {
            document_.assign(head);
        } else {
            if (!file_.IsOpen())
                file_.Open(FileName());
            file_.Write(head);
        }
    }
    if (FileName().empty())
        document_.append(bytes);
    else
        file_.Write(bytes);
    written_ += static_cast<long long>(bytes.size());
}

void TBkPDFDocumentFilter::putLine(std::string_view text) {
    putBytes(text);
    putBytes("\r\n");
}

// Objects may be begun in any order, as each offset is stored under its number. Numbers passed
// over hold -1 until they are begun. Without the empty write the first object would be recorded at
// 0 instead of 17, the length of the head.
void TBkPDFDocumentFilter::beginObject(int number) {
    putBytes({}); // the head first
    const auto index = static_cast<size_t>(number - 1);
    if (offsets_.size() <= index)
        offsets_.resize(index + 1, -1);
    offsets_[index] = written_;
    putLine(std::to_string(number) + " 0 obj");
}

namespace {

std::string pdfMediaBox(long double width, long double height) {
    // The page's exact size: a whole-point box would move everything by its cut-off fraction.
    return "/MediaBox [0 0 " + BkPDFNumber(width) + " " + BkPDFNumber(height) + "]";
}

} // namespace

// Page `index` takes two object numbers, the page and its contents: 4 and 5 for the first, 6 and 7
// for the second. Numbers 1 to 3 are left for the catalogue, the outlines and the page tree, which
// writeTail writes.
void TBkPDFDocumentFilter::writePage(size_t index) {
    Page& p = pages_[index];
    const int number = 4 + 2 * static_cast<int>(index);
    beginObject(number);
    putLine("<<");
    putLine("/Type /Page");
    putLine("/Parent 3 0 R");
    putLine("/Contents " + std::to_string(number + 1) + " 0 R");
    putLine(pdfMediaBox(p.Width, p.Height));
    putLine(">>");
    putLine("endobj");
    beginObject(number + 1);
    // The bytes between "stream" and "endstream", counted as written.
    const size_t length = textOnTop_ ? p.Graphics.size() + p.Text.size() + 4 : p.Content.size();
    // The 4 added to the length is the line "BT" with its CR LF. Any change to the bytes written
    // below must change the length as well.
    putLine("<< /Length " + std::to_string(length) + " >>");
    putLine("stream");
    // Later operators paint over earlier ones. Without a value in textOnTop_ the page keeps the
    // order in which it was drawn; true puts the texts over the graphics, false puts them below.
    if (!textOnTop_) {
        putBytes(p.Content);
    } else if (*textOnTop_) {
        putBytes(p.Graphics);
        putLine("BT");
        putBytes(p.Text);
    } else {
        putLine("BT");
        putBytes(p.Text);
        putBytes(p.Graphics);
    }
    putLine("endstream");
    putLine("endobj");
    // Swapping with an empty string gives the memory back, which clear() need not do. The page's
    // size stays, since writeTail reads the first page's.
    std::string().swap(p.Content);
    std::string().swap(p.Text);
    std::string().swap(p.Graphics);
}

// Runs after the pages have been written, as their offsets must be known for the cross-reference
// table, and needs at least one page. All object numbers are settled first, because objects refer
// to others that come later in the file.
void TBkPDFDocumentFilter::writeTail() {
    auto object = [&](int number) { beginObject(number); };
    auto ln = [&](std::string_view text) { putLine(text); };
    const int pageCount = static_cast<int>(pages_.size());
    // Object numbers of the simple fonts: three each (the font, its descriptor and its
    // ToUnicode map), five when the font file and its length go in before the map; then the
    // composite fonts.
    std::vector<int> fontObject;
    // With two pages the fonts begin at 8. If the first is embedded it takes 8 to 12, a second
    // that is not takes 13 to 15, and the composite fonts begin at 16.
    int next = 2 * pageCount + 4;
    for (const FontKey& f : fonts_) {
        fontObject.push_back(next);
        next += std::find(embed_.begin(), embed_.end(), f.BaseFont) != embed_.end() ? 5 : 3;
    }
    const int compositeObject = next;
    next += composite_.Count() * TBkPDFCompositeFonts::ObjectsPerFont;
    const int infoObject = next;
    const int procSetObject = next + 1;

    object(1);
    ln("<<");
    ln("/Type /Catalog");
    ln("/Pages 3 0 R");
    ln("/Outlines 2 0 R");
    ln("/ViewerPreferences << /HideToolbar false /FitWindow true >>");
    ln(">>");
    ln("endobj");
    object(2);
    ln("<<");
    ln("/Type /Outlines");
    ln("/Count 0");
    ln(">>");
    ln("endobj");

    object(3);
    ln("<<");
    ln("/Type /Pages");
    ln("/Count " + std::to_string(pageCount));
    putBytes("/Kids [");
    // The numbers must follow the same rule as in writePage, 4 + 2 * i.
    for (int i = 0; i < pageCount; ++i)
        putBytes(std::to_string(4 + 2 * i) + (i + 1 < pageCount ? " 0 R " : " 0 R"));
    ln("]");
    // A default for the tree; each page states its own size, which takes precedence.
    ln(pdfMediaBox(pages_.front().Width, pages_.front().Height));
    // The resources stand on the page tree and every page inherits them. The pages need not name
    // the fonts, which are listed here once all of them are known.
    ln("/Resources << ");
    ln("/Font << ");
    for (size_t n = 0; n < fonts_.size(); ++n)
        ln("  /" + fontTagOf(static_cast<int>(n)) + " " + std::to_string(fontObject[n]) + " 0 R ");
    for (int n = 0; n < composite_.Count(); ++n)
        ln("  /" + TBkPDFCompositeFonts::Tag(n) + " " +
           std::to_string(compositeObject + n * TBkPDFCompositeFonts::ObjectsPerFont) + " 0 R ");
    ln("  >>");
    ln("/ProcSet " + std::to_string(procSetObject) + " 0 R");
    ln(">>");
    ln(">>");
    ln("endobj");

    for (size_t n = 0; n < fonts_.size(); ++n) {
        const FontKey& f = fonts_[n];
        const auto face =
            classlib::TFontFile::ForName(platform::ansiToWide(f.Name), f.Bold, f.Italic);
        if (!face || face->Data().empty()) {
            // A font file that was found but refused gets a message naming the file; otherwise the
            // error is the general one.
            const QString refused =
                classlib::TFontFile::RefusedFileFor(platform::ansiToWide(f.Name), f.Bold, f.Italic);
            if (!refused.isEmpty())
                throw EBkError(platform::toAnsi(
                    QCoreApplication::translate("TBkPDFDocumentFilter",
                                                "The font file \"%1\" of the font \"%2\" is "
                                                "damaged and cannot be used. Choose another font "
                                                "or install a sound copy of this one.")
                        .arg(refused, platform::fromAnsi(f.Name))));
            throw EBkError("GetFontData error");
        }
        const std::span<const uint8_t> os2 = face->Table("OS/2");
        const std::span<const uint8_t> head = face->Table("head");
        // The sizes cover the furthest bytes used below: byte 30 of OS/2, and bytes 42 and 43 of
        // head.
        if (os2.size() < 32 || head.size() < 44)
            throw EBkError("GetFontData error");
        const int familyClass = os2[30];
        // The values are sums of the PDF descriptor flags: 4 is symbolic, 32 nonsymbolic, 2 serif
        // and 8 script. So 40 is a nonsymbolic script, and 34, a nonsymbolic serif, is what every
        // class not listed gets.
        const int flags = familyClass == 0    ? 4
                          : familyClass == 8  ? 32
                          : familyClass == 10 ? 40
                          : familyClass == 12 ? 4
                                              : 34;
        // Glyph space is 1000 units an em; the face's own units are scaled to it.
        const double unitScale = 1000.0 / std::max<int>(1, face->UnitsPerEm());
        // The table's values are signed: -400 in a face of 2048 units an em becomes -400 * 1000 /
        // 2048 = -195.3, rounded to -195.
        auto scaled = [&](size_t at) {
            return static_cast<int>(std::lround(static_cast<int16_t>(be16(head, at)) * unitScale));
        };
        // Asked for at -1000, the ascent and descent go into the descriptor without further
        // scaling.
        const classlib::TOutlineTextMetric otm = face->OutlineTextMetrics(-1000);
        const int lastChar = 255;
        const int codePage = BkPDFCodePageOfCharSet(f.CharSet);

        std::vector<int> widths;
        const std::string custom = customWidths_.Value(f.BaseFont);
        if (customWidths_.KeyExists(f.BaseFont)) {
            std::istringstream in(custom);
            int w = 0;
            // Reading stops at the first thing that is not a number. Fewer than 256 widths are an
            // error; those beyond 256 are not written.
            while (in >> w)
                widths.push_back(w);
            if (widths.size() < 256)
                throw std::range_error("Not enough Custom widths (" +
                                       std::to_string(widths.size()) + " < 256) for font \"" +
                                       f.BaseFont + "\"  ");
        } else {
            for (int c = 0; c <= lastChar; ++c) {
                // A byte without a character in the code page is measured under its own value. The
                // encoding below uses the same mapping, so widths and glyph names describe the
                // same characters.
                const char32_t u = BkPDFCharOfByte(static_cast<uint8_t>(c), codePage);
                widths.push_back(static_cast<int>(std::lround(face->AdvanceWidth1000(u ? u : c))));
            }
        }

        std::string encoding;
        if (customEncodings_.KeyExists(f.BaseFont)) {
            encoding =
                " <</Type/Encoding /Differences [ " + customEncodings_.Value(f.BaseFont) + " ]>>";
        } else {
            encoding = " <</Type/Encoding /Differences [ 2 ";
            // The list gives one start code and then one name for each following code. A byte
            // without a name is therefore filled with "space"; leaving it out would shift all
            // names after it by one.
            for (int c = 2; c <= 255; ++c) {
                const char32_t u = BkPDFCharOfByte(static_cast<uint8_t>(c), codePage);
                const std::string name = u ? BkEncodingGlyphName(u) : std::string();
                encoding += "/" + (name.empty() ? std::string("space") : name);
            }
            encoding += "]>>";
        }

        // This must be the same test as in the numbering above, since it decides between five
        // objects and three.
        const bool embed = std::find(embed_.begin(), embed_.end(), f.BaseFont) != embed_.end();
        // An embedded font numbered 8 has its descriptor at 9, the file at 10, the file's length
        // at 11 and the ToUnicode map at 12. Without the file the map moves up to 10.
        object(fontObject[n]);
        ln("<<");
        ln("/Type /Font");
        ln("/Subtype /TrueType");
        ln("/Name /" + fontTagOf(static_cast<int>(n)));
        ln("/BaseFont /" + f.BaseFont);
        ln("/FirstChar 0");
        ln("/LastChar " + std::to_string(lastChar));
        std::string w = "/Widths [ ";
        for (int i = 0; i <= lastChar; ++i)
            w += std::to_string(widths[static_cast<size_t>(i)]) + " ";
        ln(w + " ]");
        ln("/Encoding" + encoding);
        ln("/FontDescriptor " + std::to_string(fontObject[n] + 1) + " 0 R");
        ln("/ToUnicode " + std::to_string(fontObject[n] + (embed ? 4 : 2)) + " 0 R");
        ln(">>");
        ln("endobj");
        object(fontObject[n] + 1);
        ln("<<");
        ln("/Type /FontDescriptor");
        ln("/Ascent " + std::to_string(otm.otmAscent));
        ln("/Descent " + std::to_string(otm.otmDescent));
        ln("/Flags " + std::to_string(flags));
        // Offsets 36 to 42 of the head table are xMin, yMin, xMax and yMax, the order a FontBBox
        // wants.
        ln("/FontBBox [ " + std::to_string(scaled(36)) + " " + std::to_string(scaled(38)) + " " +
           std::to_string(scaled(40)) + " " + std::to_string(scaled(42)) + " ]");
        ln("/FontName /" + fontTagOf(static_cast<int>(n)));
        // Tenths of a degree in the metrics, degrees in the document.
        ln("/ItalicAngle " + BkFormatFixed(otm.otmItalicAngle / 10.0, 1));
        if (embed)
            ln("/FontFile2 " + std::to_string(fontObject[n] + 2) + " 0 R");
        ln(">>");
        ln("endobj");
        if (embed) {
            const std::vector<uint8_t>& data = face->Data();
            // The length is an object of its own, written after the stream. Both entries can point
            // to it because the file goes in uncompressed, so its stored and its real size are
            // equal.
            const std::string k = std::to_string(fontObject[n] + 3);
            object(fontObject[n] + 2);
            ln("<<");
            ln("/Length " + k + " 0 R /Length1 " + k + " 0 R ");
            ln(">>");
            ln("stream");
            putBytes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            // Ends the font data with a line break that the length does not count.
            ln("");
            ln("endstream");
            ln("endobj");
            object(fontObject[n] + 3);
            ln("   " + std::to_string(data.size()));
            ln("endobj");
        }
        // Copying text out reads each byte as the code page's character.
        object(fontObject[n] + (embed ? 4 : 2));
        putBytes(BkPDFSimpleToUnicode(codePage));
        ln("endobj");
    }
    for (int n = 0; n < composite_.Count(); ++n) {
        const int first = compositeObject + n * TBkPDFCompositeFonts::ObjectsPerFont;
        // The list has to hold ObjectsPerFont entries. One fewer would leave an offset of -1,
        // which stops the cross-reference table below, and one more would take a number that
        // belongs to the next object.
        const std::vector<std::string> objects = composite_.Objects(n, first);
        for (size_t k = 0; k < objects.size(); ++k) {
            object(first + static_cast<int>(k));
            putBytes(objects[k]);
            ln("endobj");
        }
    }

    object(infoObject);
    ln("<<");
    ln("/CreationDate (" + pdfDate() + ")");
    ln(std::string("/Producer (") + BkPDFProducer + ")");
    // The texts given from outside pass through escapeInfo, as a single unmatched parenthesis
    // would otherwise upset the rest of the dictionary.
    ln("/Subject (" + escapeInfo(subject_) + " )");
    ln("/Creator (" + escapeInfo(creator_) + ")");
    ln("/Title (" + escapeInfo(title_) + ")");
    ln("/Author (" + escapeInfo(author_) + ")");
    ln(">>");
    ln("endobj");
    object(procSetObject);
    ln("[/PDF /Text]");
    ln("endobj");

    // Taken before the table is written, because startxref has to give the position of the word
    // "xref" itself.
    const long long xref = written_;
    ln("xref");
    // One more than the objects written, as the table begins with the entry of object 0, the head
    // of the free list.
    ln("0 " + std::to_string(offsets_.size() + 1));
    ln("0000000000 65535 f");
    for (long long o : offsets_) {
        if (o < 0)
            throw EBkError("Internal error: a PDF object was not written");
        char buf[32];
        // Each entry must be exactly 20 bytes, CR LF included, because readers reach entry n by
        // multiplication. Offset 17 is written as "0000000017 00000 n", which is 18 characters and
        // the line end.
        std::snprintf(buf, sizeof buf, "%-10.10lld 00000 n", o);
        ln(buf);
    }
    ln("trailer");
    ln("<<");
    ln("/Size " + std::to_string(offsets_.size() + 1));
    ln("/Root 1 0 R");
    ln("/Info " + std::to_string(infoObject) + " 0 R");
    ln(">>");
    ln("startxref");
    ln(std::to_string(xref));
    ln("%%EOF");
}

} // namespace report
