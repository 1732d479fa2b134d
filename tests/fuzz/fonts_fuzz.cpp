// Font files as the PDF writer reads them for a report's fonts: a face of a font file or of a
// collection (the first byte picks which), then its names, classification, metrics, widths and
// the face as a file of its own; a text of the letters it holds laid out in it and the face
// embedded as a subset of their glyphs, as the writer embeds it.
#include "fuzz_target.h"

#include "classlib/fonts/font_file.h"
#include "report/output/pdf_text.h"

#include <algorithm>
#include <map>
#include <string>

namespace fonts_fuzz {
namespace {
using classlib::TFontFile;

void run(kxfuzz::Input input) {
    kxfuzz::Splitter s(input);
    const int index = s.Byte() % 4;
    const auto face = TFontFile::FromData(kxfuzz::Bytes(s.Rest().begin(), s.Rest().end()), index);
    if (!face)
        return;
    face->FamilyName();
    face->FullName();
    face->StyleName();
    face->PitchAndFamily();
    for (const char* tag : {"head", "OS/2", "name", "zzzz"})
        face->Table(tag);
    for (char32_t c : {U'A', U'z', U'\u00FC', U'\u20AC', U'\U0001F600', U'\uF041'})
        face->AdvanceWidth1000(c);
    face->OutlineTextMetrics(-1000);
    face->OutlineTextMetrics(12);
    face->OutlineTextMetrics(0);
    face->PostScriptName();
    // Only letters the face holds: any other would be laid out in an installed face.
    std::u16string text;
    for (char16_t c : std::u16string_view(u"Az \u00FC\u20AC\u05D0\u0628\u4E2D"))
        if (face->GlyphIndex(c) != 0)
            text += c;
    report::TBkPDFCompositeFonts fonts;
    const auto runs = fonts.Layout(text, face, u"Arial", false, false);
    fonts.Show(runs, 10, 10, 12);
    for (int n = 0; n < fonts.Count(); ++n)
        fonts.Objects(n, 1);
    // A face never takes more than its file (and a directory of its own), and on its own it
    // reads again.
    if (face->Data().size() > s.Rest().size() + 12 + 19 * 512 || !TFontFile::FromData(face->Data()))
        std::abort();
}

// A font file of the tables given, in the order given.
kxfuzz::Bytes fontOf(const std::map<std::string, kxfuzz::Bytes>& tables) {
    kxfuzz::Bytes out{0, 1, 0, 0, 0, static_cast<uint8_t>(tables.size()), 0, 0, 0, 0, 0, 0};
    auto put32 = [](kxfuzz::Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    out.resize(12 + 16 * tables.size());
    size_t entry = 12;
    for (const auto& [tag, bytes] : tables) {
        std::copy(tag.begin(), tag.end(), out.begin() + static_cast<std::ptrdiff_t>(entry));
        put32(out, entry + 8, static_cast<uint32_t>(out.size()));
        put32(out, entry + 12, static_cast<uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        while (out.size() % 4)
            out.push_back(0);
        entry += 16;
    }
    return out;
}

kxfuzz::Seeds seeds() {
    // The tables the reader looks at, taken from the face the reports draw with; the glyph
    // outlines it never reads stay out, which keeps the seeds small.
    const auto liberation = TFontFile::ForName(u"Liberation Sans");
    if (!liberation)
        return {};
    std::map<std::string, kxfuzz::Bytes> tables;
    for (const char* tag : {"head", "hhea", "maxp", "hmtx", "cmap", "name", "OS/2", "post"}) {
        const auto t = liberation->Table(tag);
        tables[tag] = kxfuzz::Bytes(t.begin(), t.end());
    }
    kxfuzz::Bytes single = fontOf(tables);
    // A collection of two faces that share every table but their names.
    kxfuzz::Bytes collection{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 0};
    const size_t base = collection.size();
    kxfuzz::Bytes face = fontOf(tables);
    auto get32 = [](const kxfuzz::Bytes& b, size_t at) {
        return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
    };
    auto put32 = [](kxfuzz::Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    for (size_t e = 12; e < 12 + 16 * tables.size(); e += 16)
        put32(face, e + 8, static_cast<uint32_t>(get32(face, e + 8) + base));
    collection.insert(collection.end(), face.begin(), face.end());
    // The second face: the first one's directory again, its name table pointing at the same
    // bytes (a collection shares tables between faces).
    const size_t second = collection.size();
    put32(collection, 16, static_cast<uint32_t>(second));
    collection.insert(collection.end(), face.begin(), face.begin() + 12 + 16 * tables.size());
    single.insert(single.begin(), 0);
    collection.insert(collection.begin(), 1);
    return {{"single.ttf", single}, {"two-faces.ttc", collection}};
}

const kxfuzz::Registration registration("fonts", run, seeds);
} // namespace
} // namespace fonts_fuzz
