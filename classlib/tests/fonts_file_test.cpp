// Font files behind the canvas's faces: substitution, raw tables, widths against Qt's own
// measuring, outline metrics, family codes.
#include "canvas_support.h"

#include "classlib/fonts/font_file.h"
#include "classlib/tests/font_collections.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fonts_file_test {

using namespace classlib;

TEST(FontFiles, RequestedNamesResolveToTheirStandInFaces) {
    struct Case {
        const char16_t* asked;
        bool bold;
        bool italic;
        const char16_t* family;
        // The family code is in the high four bits and the pitch in the low bits, so one value
        // describes both.
        uint8_t pitchAndFamily;
    };
    const Case cases[] = {
        {u"Arial", false, false, u"Liberation Sans", FF_SWISS | VARIABLE_PITCH},
        {u"Arial", true, true, u"Liberation Sans", FF_SWISS | VARIABLE_PITCH},
        {u"Times New Roman", false, false, u"Liberation Serif", FF_ROMAN | VARIABLE_PITCH},
        {u"Courier New", true, false, u"Liberation Mono", FF_MODERN | FIXED_PITCH},
        {u"MS Sans Serif", false, false, u"Liberation Sans", FF_SWISS | VARIABLE_PITCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toQString(c.asked).toStdString());
        auto face = TFontFile::ForName(c.asked, c.bold, c.italic);
        ASSERT_TRUE(face);
        // The face reports the name of the font that stands in, not the name that was asked for.
        EXPECT_EQ(face->FamilyName(), c.family);
        EXPECT_EQ(face->Bold(), c.bold);
        EXPECT_EQ(face->Italic(), c.italic);
        EXPECT_EQ(face->PitchAndFamily(), c.pitchAndFamily);
        EXPECT_TRUE(face->FilePath().endsWith(".ttf")) << face->FilePath().toStdString();
    }
    // The same request gives the same face object.
    EXPECT_EQ(TFontFile::ForName(u"Arial"), TFontFile::ForName(u"arial"));
}

TEST(FontFiles, WidthsAgreeWithQtAtAThousandUnits) {
    auto face = TFontFile::ForName(u"Liberation Sans");
    ASSERT_TRUE(face);
    QFont qf(QStringLiteral("Liberation Sans"));
    // With an em of 1000 pixels, Qt's advances are in thousandths of the em, the unit of
    // AdvanceWidth1000. Kerning and hinting are switched off because both can change an advance
    // from its design width.
    qf.setPixelSize(1000);
    qf.setKerning(false);
    qf.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(qf);
    int compared = 0;
    for (char16_t c = 0x20; c < 0x17F; ++c) {
        // Leaves out the delete character and the control characters after it. Of the 351 codes in
        // the range 33 are skipped, so 318 are compared, and the count below makes sure that the
        // loop really ran.
        if (c >= 0x7F && c < 0xA0)
            continue;
        EXPECT_NEAR(face->AdvanceWidth1000(c), fm.horizontalAdvance(QChar(c)), 0.6)
            << static_cast<int>(c);
        ++compared;
    }
    EXPECT_GT(compared, 300);
    // Known design widths (2048 units per em): space 569, "W" 1933.
    EXPECT_EQ(face->UnitsPerEm(), 2048);
    // The design widths scaled to a thousand units: 569 gives about 277.83 and 1933 about 943.85.
    // The tiny tolerance means that the result must not be rounded to whole units.
    EXPECT_NEAR(face->AdvanceWidth1000(U' '), 569 * 1000.0 / 2048, 1e-9);
    EXPECT_NEAR(face->AdvanceWidth1000(U'W'), 1933 * 1000.0 / 2048, 1e-9);
    // A character the face lacks takes the missing glyph.
    EXPECT_EQ(face->GlyphIndex(U'\U0001F600'), 0u);
}

TEST(FontFiles, FontDataGivesTheWholeFileAndEachTable) {
    canvas_testing::ImageCanvas c;
    c->Font().SetName("Arial");
    c->Font().SetHeight(-1024);
    // Table 0 stands for the whole file, and a null buffer asks only for the size. The same two
    // steps, size first and then data, are used for the single tables below.
    const uint32_t whole = GetFontData(*c, 0, 0, nullptr, 0);
    ASSERT_NE(whole, GDI_ERROR);
    std::vector<uint8_t> file(whole);
    ASSERT_EQ(GetFontData(*c, 0, 0, file.data(), whole), whole);
    auto face = TFontFile::ForName(u"Arial");
    EXPECT_EQ(file, face->Data());
    // The table directory: big-endian table count at byte 4, 16-byte records from byte 12.
    const int tables = (file[4] << 8) | file[5];
    EXPECT_GE(tables, 9);
    for (const char* tag :
         {"head", "hhea", "OS/2", "hmtx", "cmap", "glyf", "loca", "name", "post", "maxp"}) {
        SCOPED_TRACE(tag);
        const uint32_t size = GetFontData(*c, FontTableTag(tag), 0, nullptr, 0);
        ASSERT_NE(size, GDI_ERROR);
        std::vector<uint8_t> table(size);
        ASSERT_EQ(GetFontData(*c, FontTableTag(tag), 0, table.data(), size), size);
        bool found = false;
        for (int i = 0; i < tables; ++i) {
            const uint8_t* e = file.data() + 12 + 16 * i;
            if (std::string(reinterpret_cast<const char*>(e), 4) != tag)
                continue;
            // A directory record holds tag, checksum, offset and length, 4 bytes each with the
            // high byte first, so the offset starts at byte 8. The table read by its tag must
            // equal the file's bytes from that offset.
            const uint32_t off = (e[8] << 24) | (e[9] << 16) | (e[10] << 8) | e[11];
            found = std::equal(table.begin(), table.end(), file.begin() + off);
        }
        EXPECT_TRUE(found);
    }
    // Reading from an offset, and past the end.
    uint8_t magic[4];
    // The head table holds a fixed magic number at byte 12. Reading just these four bytes shows
    // that the offset counts from the start of the table, not of the file.
    ASSERT_EQ(GetFontData(*c, FontTableTag("head"), 12, magic, 4), 4u);
    EXPECT_EQ(magic[0] << 24 | magic[1] << 16 | magic[2] << 8 | magic[3], 0x5F0F3CF5);
    EXPECT_EQ(GetFontData(*c, FontTableTag("zzzz"), 0, nullptr, 0), GDI_ERROR);
    EXPECT_EQ(GetFontData(*c, FontTableTag("head"), 1u << 30, magic, 4), GDI_ERROR);
}

TEST(FontFiles, OutlineMetricsAndCharacterWidthsAtTheRequestHeight) {
    canvas_testing::ImageCanvas c;
    c->Font().SetName("Arial");
    // A negative height asks for the em size rather than the cell height. With 1024 pixels for
    // 2048 units the expected values are simply halved: 1854 gives 927 and 434 gives 217.
    c->Font().SetHeight(-1024);
    auto otm = GetOutlineTextMetrics(*c);
    ASSERT_TRUE(otm);
    EXPECT_EQ(otm->otmEMSquare, 2048u);
    // usWinAscent 1854 and usWinDescent 434 of 2048, at an em of 1024 pixels.
    EXPECT_EQ(otm->otmTextMetrics.tmAscent, 927);
    EXPECT_EQ(otm->otmTextMetrics.tmDescent, 217);
    EXPECT_GT(otm->otmAscent, 0);
    // otmDescent is measured from the baseline and is negative below it, whereas tmDescent above
    // is a positive distance.
    EXPECT_LT(otm->otmDescent, 0);
    EXPECT_EQ(otm->otmItalicAngle, 0);
    EXPECT_EQ(otm->otmTextMetrics.tmPitchAndFamily & 0xF0, FF_SWISS);
    EXPECT_GE(otm->otmTextMetrics.tmLastChar, 0xFF);
    EXPECT_LT(otm->otmrcFontBox.Bottom, 0);
    EXPECT_EQ(otm->otmpFamilyName, u"Liberation Sans");

    c->Font().SetStyle(fsItalic);
    auto italic = GetOutlineTextMetrics(*c);
    ASSERT_TRUE(italic);
    // The angle is counted anticlockwise from the vertical, so a face leaning to the right has a
    // negative one.
    EXPECT_LT(italic->otmItalicAngle, 0);

    // Character widths of the selected font are the canvas's own advances.
    c->Font().SetStyle(0);
    c->Font().SetHeight(-20);
    int32_t widths[256];
    // Both ends of the range are included, so 0 to 255 fills all 256 elements. A range whose first
    // code is above its last is refused, as the final check shows.
    ASSERT_TRUE(GetCharWidth32(*c, 0, 255, widths));
    EXPECT_EQ(widths[size_t{'W'}], c->TextWidth("W"));
    EXPECT_EQ(widths[0xE9], c->TextWidth("\xE9"));
    EXPECT_FALSE(GetCharWidth32(*c, 10, 5, widths));
}

TEST(FontFiles, FamiliesListTheInstalledFacesWithTheirCodes) {
    const std::vector<TFontFamilyInfo> families = EnumFontFamilies();
    // Returns a pointer into the families vector, or null when the name is not listed. The
    // pointers stay valid because the vector is const and lives until the end of the test.
    auto find = [&](const char16_t* name) -> const TFontFamilyInfo* {
        for (const TFontFamilyInfo& f : families)
            if (f.Name == name)
                return &f;
        return nullptr;
    };
    const TFontFamilyInfo* sans = find(u"Liberation Sans");
    const TFontFamilyInfo* mono = find(u"Liberation Mono");
    const TFontFamilyInfo* serif = find(u"Liberation Serif");
    ASSERT_TRUE(sans && mono && serif);
    // The shift drops the pitch bits, so that only the family code is compared here.
    EXPECT_EQ(sans->PitchAndFamily >> 4, FF_SWISS >> 4);
    EXPECT_EQ(mono->PitchAndFamily, FF_MODERN | FIXED_PITCH);
    EXPECT_EQ(serif->PitchAndFamily >> 4, FF_ROMAN >> 4);
    EXPECT_TRUE(sans->TrueType);
    // Neighbours must compare as strictly less, so the list is sorted without regard to case and a
    // name cannot appear twice, not even in different case.
    for (size_t i = 1; i < families.size(); ++i)
        EXPECT_LT(toQString(families[i - 1].Name)
                      .compare(toQString(families[i].Name), Qt::CaseInsensitive),
                  0);
}

TEST(FontFiles, DamagedFontDataIsRefused) {
    auto face = TFontFile::ForName(u"Liberation Serif");
    ASSERT_TRUE(face);
    std::vector<uint8_t> good = face->Data();
    EXPECT_TRUE(TFontFile::FromData(good));
    // 100 bytes hold the 12-byte header and five and a half directory records of 16 bytes, so the
    // directory itself is cut off.
    EXPECT_FALSE(TFontFile::FromData(std::vector<uint8_t>(good.begin(), good.begin() + 100)));
    std::vector<uint8_t> bad = good;
    // This is the high byte of the count, which becomes at least 0x7F00, or 32,512 tables. Their
    // directory records alone would take more than 520,000 bytes.
    bad[4] = 0x7F; // table count
    EXPECT_FALSE(TFontFile::FromData(bad));
    bad = good;
    // The first record starts at byte 12 and its offset field 8 bytes later. With 0xFF as the high
    // byte the table would begin beyond 4 billion, far past the end of the file.
    bad[12 + 8] = 0xFF; // first table's offset
    EXPECT_FALSE(TFontFile::FromData(bad));
    EXPECT_FALSE(TFontFile::FromData({}));
}

// A face of a collection is copied out with each table once: entries that share bytes share
// one copy, and a directory whose entries add up to more than the file (hundreds of them over
// the whole file) is damaged and refused rather than copied hundreds of times.
TEST(FontFiles, CollectionFacesCopyEachTableOnceAndNeverMoreThanTheFile) {
    using namespace font_collections;
    const Tables tables = faceTables("Kxsound");
    ASSERT_FALSE(tables.empty());
    // The same tables as a plain font file give the reference values for the faces read from
    // collections.
    const Bytes single = fontFile(tables);
    const auto reference = TFontFile::FromData(single);
    ASSERT_TRUE(reference);
    Tables withTwin = tables;
    // Adds a second tag with the bytes of the last table. As "zcpy" is named as shared when the
    // file is built, its entry points at those bytes and they are stored once.
    withTwin.emplace_back("zcpy", withTwin.back().second);
    struct Case {
        const char* name;
        Bytes file;
        bool read;
    };
    const Case cases[] = {
        {"one face", fontFile(tables, true), true},
        {"a table under two tags", fontFile(withTwin, true, 0, {"zcpy"}), true},
        {"one entry over the whole file", fontFile(tables, true, 1), false},
        {"the most entries over the whole file", fontFile(tables, true, 512 - tables.size()),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto face = TFontFile::FromData(c.file);
        ASSERT_EQ(bool(face), c.read);
        if (!face)
            continue;
        // A face copied out no longer has the collection's 16-byte header, so with each table
        // stored once it stays within the file's size. Copying shared bytes once per entry would
        // add to it.
        EXPECT_LE(face->Data().size(), c.file.size());
        EXPECT_EQ(face->FamilyName(), u"Kxsound");
        EXPECT_EQ(face->AdvanceWidth1000(U'W'), reference->AdvanceWidth1000(U'W'));
        EXPECT_EQ(face->OutlineTextMetrics(-1000).otmTextMetrics.tmAscent,
                  reference->OutlineTextMetrics(-1000).otmTextMetrics.tmAscent);
        // The copied data must be a complete font file by itself, so it is read a second time and
        // its outline table compared in size with the reference.
        const auto again = TFontFile::FromData(face->Data());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Table("glyf").size(), reference->Table("glyf").size());
    }
}

// Installed, such a collection is offered for its family (fontconfig and Qt take it); the reader
// refuses it and names the file, so that the writers can say which font is damaged.
TEST(FontFiles, AnInstalledDamagedCollectionIsRefusedAndNamed) {
    using namespace font_collections;
    const Tables tables = faceTables("Kxdamaged");
    ASSERT_FALSE(tables.empty());
    QTemporaryDir dir;
    const QString path = dir.filePath("kxdamaged.ttc");
    {
        // The block closes the file and so writes out its buffer before the font database opens it
        // by path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const Bytes file = fontFile(tables, true, 400);
        f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
    }
    // The font has to be registered first. If it were not, ForName would find nothing simply
    // because the family is unknown, and the next check would prove nothing.
    ASSERT_NE(QFontDatabase::addApplicationFont(path), -1);
    EXPECT_FALSE(TFontFile::ForName(u"Kxdamaged"));
    EXPECT_EQ(TFontFile::RefusedFileFor(u"Kxdamaged"), path);
    // A family that was not refused gives an empty path, so a caller can tell a damaged font from
    // other cases.
    EXPECT_EQ(TFontFile::RefusedFileFor(u"Arial"), QString());
}

} // namespace fonts_file_test
