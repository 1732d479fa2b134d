// The older Windows metafile: files from other programs (fixtures/foreign/make_foreign_wmf.py)
// replay where their records put them, our own open in wmf2svg with their layout, load back as
// they were saved and stream unchanged; damaged ones are refused with what and where.
#include "canvas_support.h"
#include "svg_support.h"

#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/emf/wmf_records.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/byte_io.h"
#include "classlib/graphics/picture.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wmf_metafile_test {

using namespace classlib;
using canvas_testing::differingShare;
using canvas_testing::ImageCanvas;
using namespace svg_testing;

namespace {

QString fixture(const QString& name) {
    return (QString(KX_SOURCE_DIR) + "/classlib/tests/fixtures/foreign/") + name;
}

// mkpath creates the folder and its missing parents and does no harm when they exist, so each
// caller can save straight to the returned path.
QString artifactPath(const QString& name) {
    QDir dir(QString(KX_BINARY_DIR) + "/test-artifacts");
    dir.mkpath(".");
    return dir.filePath(name);
}

// Stretches the picture over the whole image whatever its own size: the foreign files are 96 wide
// and are drawn here at 200 x 200.
QImage draw(const TMetafile& mf, int w, int h) {
    ImageCanvas c(w, h);
    c->StretchDraw(Rect(0, 0, w, h), mf);
    return c.done();
}

// Only exact matches count, alpha aside, so edge pixels blended with the background are left out
// and a box can come out slightly smaller than its figure. A colour that does not occur gives a
// null rectangle.
QRect colourBox(const QImage& img, QRgb colour) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Compares the four edges, so both place and size must agree. A QRect passed here becomes a
// QRectF, whose right edge is x + width: pixels 20 to 59 give 60, not 59.
bool near(const QRectF& a, const QRectF& b, double tolerance) {
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.right() - b.right()) <= tolerance &&
           std::abs(a.bottom() - b.bottom()) <= tolerance;
}

std::string show(const QRectF& r) {
    return QString("(%1,%2 %3x%4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// A page of figures in colours of their own, text, a picture and a clip.
void drawPage(TCanvas& c) {
    // Without an outline each filled figure shows its brush colour alone, so the box of that
    // colour is the box of the figure.
    c.Pen().SetStyle(TPenStyle::psClear);
    c.Brush().SetColor(clRed);
    c.Rectangle(20, 20, 140, 80);
    c.Brush().SetColor(clBlue);
    c.Ellipse(160, 20, 280, 100);
    c.Brush().SetColor(clLime);
    c.Polygon({TPoint(20, 120), TPoint(140, 120), TPoint(80, 200)});
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pen().SetColor(clBlack);
    c.Pen().SetWidth(3);
    c.MoveTo(160, 130);
    c.LineTo(280, 190);
    c.Pen().SetWidth(1);
    c.Pen().SetColor(clFuchsia);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.PolyBezier({TPoint(20, 230), TPoint(40, 210), TPoint(100, 250), TPoint(140, 230)});
    c.Font().SetName("Arial");
    c.Font().SetSize(12);
    c.Font().SetColor(clNavy);
    c.SetBkMode(TRANSPARENT);
    c.TextOut(160, 210, "Zone 1 armed");
    // Escapement counts tenths of a degree anticlockwise: 900 makes the text run upwards. It is
    // set back to 0 below, as the font keeps it.
    c.Font().SetEscapement(900);
    c.TextOut(290, 280, "Up");
    c.Font().SetEscapement(0);
    TBitmap bmp(8, 8, TPixelFormat::pf24bit);
    // A checkerboard of 8 x 8 pixels, stretched to 40 x 40, so each source pixel covers 5 x 5.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            bmp.SetPixel(x, y, (x + y) % 2 ? clTeal : clYellow);
    c.StretchDraw(Rect(20, 250, 60, 290), bmp);
    // The olive rectangle is drawn 100 x 70, but only the 40 x 40 inside this clip may show. The
    // olive box therefore tells whether the clip was kept.
    c.IntersectClipRect(Rect(200, 250, 240, 290));
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clOlive);
    c.Pen().SetStyle(TPenStyle::psClear);
    c.Rectangle(180, 230, 280, 300);
    c.SelectClipRgn(nullptr);
}

TMetafile recordPage() {
    TMetafile mf;
    mf.SetWidth(300);
    mf.SetHeight(300);
    TMetafileCanvas mc(mf);
    drawPage(mc);
    // Closed by hand because the destructor of mc runs only after the return statement has
    // evaluated its value.
    mc.Close();
    return mf;
}

// The records of a Windows metafile: offset, size in bytes and function.
struct WmfRecord {
    size_t offset;
    size_t size;
    uint16_t function;
};

// Walks the records on its own, apart from the loader, so that the damage test knows where to
// write. A record starts with its size in 16-bit words (4 bytes) and its function (2 bytes), hence
// the 6; a size field of 4 means 8 bytes. The end record is stored before the loop stops, so it is
// the last entry of an intact file.
std::vector<WmfRecord> records(const std::vector<uint8_t>& wmf) {
    std::vector<WmfRecord> out;
    size_t pos = kWmfPlaceableSize + kWmfHeaderSize;
    while (pos + 6 <= wmf.size()) {
        ByteReader r(wmf, pos);
        const size_t size = 2 * size_t(r.u32());
        const uint16_t function = r.u16();
        out.push_back({pos, size, function});
        // A size below 6 cannot hold even the record's own head, and a size of 0 would keep the
        // loop in place for ever.
        if (function == META_EOF || size < 6)
            break;
        pos += size;
    }
    return out;
}

// An empty result means the bytes loaded. Only EInvalidGraphic is turned into text; an exception
// of another type goes through and fails the test.
std::string loadError(const std::vector<uint8_t>& bytes) {
    TMetafile mf;
    try {
        mf.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(WmfMetafile, FilesFromOtherProgramsReplayWhereTheirRecordsPutThem) {
    struct Shape {
        const char* file;
        QRgb colour;
        QRect expected; // worked out by hand from the records
    };
    // The two-point form of QRect names the first and last pixel, both included: 20 to 59 is 40
    // pixels wide. The last row uses position and size instead, so 100 with width 30 ends at pixel
    // 129.
    const Shape shapes[] = {
        // The window is twice the picture box: every coordinate is halved.
        {"figures.wmf", qRgb(255, 0, 0), QRect(QPoint(20, 20), QPoint(59, 49))},
        {"figures.wmf", qRgb(0, 0, 255), QRect(QPoint(100, 20), QPoint(179, 59))},
        {"figures.wmf", qRgb(0, 255, 0), QRect(QPoint(20, 100), QPoint(99, 179))},
        {"figures.wmf", qRgb(0, 0, 0), QRect(QPoint(119, 119), QPoint(181, 181))},
        {"bitmaps.wmf", qRgb(0, 200, 0), QRect(100, 10, 30, 20)},
    };
    // Keeps the drawn image by file name, so the four rows about figures.wmf load and draw it
    // once. The pixel checks after the loop use these images too.
    std::map<QString, QImage> played;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.file);
        if (!played.count(s.file)) {
            TMetafile mf;
            mf.LoadFromFile(fixture(s.file));
            EXPECT_FALSE(mf.Enhanced());
            EXPECT_EQ(mf.Width(), 96); // one inch
            played[s.file] = draw(mf, 200, 200);
            played[s.file].save(artifactPath(QString("wmf_foreign_%1.png").arg(s.file)));
        }
        const QRect box = colourBox(played[s.file], s.colour);
        EXPECT_TRUE(near(box, s.expected, 2)) << show(box) << " expected " << show(s.expected);
    }
    const QImage& figures = played["figures.wmf"];
    // This point is the middle of the green figure's box, 20 to 99 across and 100 to 179 down.
    EXPECT_EQ(figures.pixel(60, 140) & 0xFFFFFF, 0xFFFFFFu); // alternate fill: the hole
    const QImage& bitmaps = played["bitmaps.wmf"];
    EXPECT_EQ(bitmaps.pixel(15, 15) & 0xFFFFFF, 0xFF0000u); // 2 x 2 stretched to 40 x 40
    EXPECT_EQ(bitmaps.pixel(45, 15) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(bitmaps.pixel(30, 140) & 0xFFFFFF, 0x0000FFu);  // inside the first clip window
    EXPECT_EQ(bitmaps.pixel(120, 140) & 0xFFFFFF, 0x0000FFu); // inside the second
    EXPECT_EQ(bitmaps.pixel(80, 140) & 0xFFFFFF, 0xFFFFFFu);  // between them
    EXPECT_EQ(bitmaps.pixel(170, 140) & 0xFFFFFF, 0xFFFFFFu);

    TMetafile text;
    text.LoadFromFile(fixture("text.wmf"));
    const QImage img = draw(text, 200, 200);
    img.save(artifactPath("wmf_foreign_text.png"));
    // The size of letters depends on the font the system supplies, so the text is held to bounds
    // instead of an exact box. Wider than 60 and lower than 26 means it runs across; the red text
    // must meet the same limits with the sides exchanged.
    const QRect across = colourBox(img, qRgb(0, 0, 255));
    EXPECT_LE(std::abs(across.left() - 10), 4) << show(across);
    EXPECT_LE(std::abs(across.top() - 22), 5) << show(across);
    EXPECT_GT(across.width(), 60);
    EXPECT_LT(across.height(), 26);
    const QRect upwards = colourBox(img, qRgb(255, 0, 0));
    EXPECT_LE(upwards.right(), 156);
    EXPECT_LE(upwards.bottom(), 191);
    EXPECT_GT(upwards.height(), 60);
    EXPECT_LT(upwards.width(), 26);
}

TEST(WmfMetafile, SavedPicturesLoadBackStreamUnchangedAndDrawAsTheEnhancedForm) {
    TMetafile mf = recordPage();
    // The setting decides which form SaveToBytes writes: a placeable Windows metafile now, and an
    // enhanced one for the other picture further down, once it is set to true there.
    mf.SetEnhanced(false);
    EXPECT_STREQ(mf.DefaultExtension(), "wmf");
    const std::vector<uint8_t> wmf = mf.SaveToBytes();
    ASSERT_TRUE(readWmfPlaceable(wmf));
    // At 96 units to the inch one unit is one pixel, so the right edge of the box equals the width
    // of 300.
    EXPECT_EQ(readWmfPlaceable(wmf)->inch, 96);
    EXPECT_EQ(readWmfPlaceable(wmf)->right, 300);

    TMetafile back;
    back.LoadFromBytes(wmf);
    EXPECT_FALSE(back.Enhanced());
    EXPECT_EQ(back.SaveToBytes(), wmf); // saved again as read
    EXPECT_EQ(back.Width(), 300);
    EXPECT_EQ(back.Height(), 300);
    back.SetEnhanced(true);
    EXPECT_TRUE(readEmfHeader(back.SaveToBytes()));
    back.SetEnhanced(false);

    const QImage a = draw(mf, 300, 300);
    const QImage b = draw(back, 300, 300);
    a.save(artifactPath("wmf_page_enhanced.png"));
    b.save(artifactPath("wmf_page_windows.png"));
    EXPECT_LT(differingShare(a, b, 48), 0.01);
    // A figure that moved a little could hide in the overall share of differing pixels, so the
    // boxes are compared too. Olive, the last colour, is the clipped rectangle and checks the
    // clip.
    for (QRgb c : {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(128, 128, 0)})
        EXPECT_TRUE(near(colourBox(a, c), colourBox(b, c), 1)) << c;

    // A picture holding it streams the same bytes back.
    TPicture picture;
    picture.LoadFromBytes(wmf);
    TPicture copy;
    copy.ReadData(picture.WriteData());
    ASSERT_TRUE(copy.Graphic());
    EXPECT_EQ(copy.Graphic()->SaveToBytes(), wmf);
    EXPECT_STREQ(copy.Graphic()->GraphicClassName(), "TMetafile");
}

// A text whose letters take several bytes in the file's code page keeps the places the page gave
// its letters and its reading direction: read back, it draws as the enhanced form does.
TEST(WmfMetafile, ATextOfLettersOfSeveralBytesKeepsItsPlacesAndDirection) {
    // A desktop whose code page is UTF-8: a Hebrew letter is two bytes.
    struct CodePage {
        // The member initialiser reads the old code page before the constructor body changes it.
        // The destructor puts it back however the test ends, so later tests do not run under
        // UTF-8.
        int was = platform::activeCodePage();
        CodePage() { platform::setActiveCodePage(platform::CP_UTF8); }
        ~CodePage() { platform::setActiveCodePage(was); }
    } utf8;
    TMetafile mf;
    mf.SetWidth(400);
    mf.SetHeight(60);
    {
        // The inner block ends the canvas's life, and with it the recording, before the picture is
        // saved.
        TMetafileCanvas mc(mf);
        mc.Font().SetName("DejaVu Sans");
        mc.Font().SetSize(14);
        mc.SetBkMode(TRANSPARENT);
        // Four Hebrew letters, a space and abc are 8 units here but 12 bytes in UTF-8, so advances
        // counted by byte would not match the 8 given below.
        const std::u16string text = u"\u05E9\u05DC\u05D5\u05DD abc";
        // A step of 30 for each letter is far wider than this font needs, so losing the advances
        // would visibly pull the text together. The whole takes 8 x 30 = 240 of the 400 available.
        const std::vector<int32_t> dx(text.size(), 30);
        mc.ExtTextOutW(10, 10, ETO_RTLREADING, nullptr, text, dx.data());
    }
    TMetafile windows;
    mf.SetEnhanced(false);
    windows.LoadFromBytes(mf.SaveToBytes());
    // Switched back so that the first image comes from the enhanced form and only the second from
    // the Windows form.
    mf.SetEnhanced(true);
    const QImage a = draw(mf, 400, 60);
    const QImage b = draw(windows, 400, 60);
    a.save(artifactPath("wmf_text_enhanced.png"));
    b.save(artifactPath("wmf_text_windows.png"));
    // The limit is tighter than for the full page, because a single line of text covers little of
    // the image and even a misplaced one changes few pixels.
    EXPECT_LT(differingShare(a, b, 48), 0.002);
}

TEST(WmfMetafile, WrittenFilesOpenInWmf2svgWithTheirLayout) {
    const QString tool = QStandardPaths::findExecutable("wmf2svg");
    if (tool.isEmpty())
        GTEST_SKIP() << "wmf2svg is not installed";
    TMetafile mf = recordPage();
    mf.SetEnhanced(false);
    QTemporaryDir dir;
    mf.SaveToFile(dir.filePath("page.wmf"));
    QProcess p;
    // Whatever the tool writes beside its output lands in the temporary folder and is removed with
    // it.
    p.setWorkingDirectory(dir.path());
    p.start(tool, {"--inline", "-o", dir.filePath("page.svg"), dir.filePath("page.wmf")});
    // Also false when the program could not be started, so the exit code below belongs to a run
    // that ended.
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // QFile::copy does not overwrite, so the picture of an earlier run has to go first.
    QFile::remove(artifactPath("wmf_page.svg"));
    QFile::copy(dir.filePath("page.svg"), artifactPath("wmf_page.svg"));
    QFile svg(dir.filePath("page.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray content = svg.readAll();
    // The text comes out a character at a time (it carries its advances).
    QString text;
    // Takes what stands directly before each closing text tag. Joined in document order, the
    // pieces of both texts follow each other without a gap, hence armedUp in the expected string.
    static const QRegularExpression piece(R"(>([^<]*)</text>)");
    auto it = piece.globalMatch(QString::fromUtf8(content));
    while (it.hasNext())
        text += it.next().captured(1);
    EXPECT_EQ(text, "Zone 1 armedUp");
    EXPECT_TRUE(content.contains("<image"));

    // wmf2svg fits the drawing into its own size: the shapes are compared within their union.
    const SvgShapes theirs = readSvg(dir.filePath("page.svg"));
    // Our side is drawn from the very file given to the tool, not from the recording, so both read
    // the same records.
    TMetafile back;
    back.LoadFromFile(dir.filePath("page.wmf"));
    const QImage ours = draw(back, 300, 300);
    // Olive is not among them: readSvg ignores clipping and would report that rectangle at its
    // full size.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(0, 0, 0)};
    QRectF unionOurs, unionTheirs;
    for (QRgb c : colours) {
        const QString key = QColor(c).name().toUpper();
        // Stops here when a colour is missing, because the at() calls below would throw.
        ASSERT_TRUE(theirs.byColour.count(key)) << key.toStdString();
        unionOurs |= QRectF(colourBox(ours, c));
        unionTheirs |= theirs.byColour.at(key);
    }
    // Gives a box as fractions of the whole, which removes the scale and offset of either drawing.
    // The figures together span about 20 to 280 by 20 to 200, that is 260 x 180, so red, 120 x 60
    // in the corner, becomes about 0, 0, 0.46 x 0.33.
    auto relative = [](const QRectF& r, const QRectF& whole) {
        return QRectF((r.x() - whole.x()) / whole.width(), (r.y() - whole.y()) / whole.height(),
                      r.width() / whole.width(), r.height() / whole.height());
    };
    for (QRgb c : colours) {
        const QRectF a = relative(QRectF(colourBox(ours, c)), unionOurs);
        const QRectF b = relative(theirs.byColour.at(QColor(c).name().toUpper()), unionTheirs);
        // 0.03 of the whole is about 8 pixels across and 5 down on our page.
        EXPECT_TRUE(near(a, b, 0.03)) << show(a) << " wmf2svg " << show(b);
    }
}

TEST(WmfMetafile, DamagedFilesAreRefusedWithWhatAndWhere) {
    const std::vector<uint8_t> good = readWholeFile(fixture("figures.wmf"));
    // The undamaged file must load, otherwise the errors below would prove nothing about the
    // damage.
    ASSERT_EQ(loadError(good), "");
    const std::vector<WmfRecord> recs = records(good);
    // When the function does not occur, the failure is reported and the first record is returned
    // only so that the caller has something to go on with.
    auto first = [&](uint16_t function) {
        for (const WmfRecord& r : recs)
            if (r.function == function)
                return r;
        ADD_FAILURE() << "no record " << function;
        return recs.front();
    };
    // Low byte first, as the format stores its numbers: 3000 is 0x0BB8 and goes in as B8, 0B.
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* why;
    };
    // Each case changes one thing and names words the message must contain. Parameters start 6
    // bytes into a record, after size and function; in the polypolygon record the number of
    // polygons comes first, so its first point count is at 8. Setting byte 2 of the ellipse's size
    // to 0x40 adds 0x400000 words, about 8 million bytes, far past the end of the data.
    const Case cases[] = {
        {"checksum", [&](auto& b) { b[6] ^= 1; }, "checksum"},
        {"empty box",
         [&](auto& b) {
             put16(b, 10, 0);
             // The checksum covers the box, so it is worked out again; otherwise the load would
             // stop at the checksum and never reach the empty box.
             put16(b, 20, wmfPlaceableChecksum(b));
         },
         "picture box"},
        {"select beyond the table",
         [&](auto& b) { put16(b, first(META_SELECTOBJECT).offset + 6, 9); },
         "object index 9 outside the object table (3)"},
        {"points beyond the record",
         [&](auto& b) { put16(b, first(META_POLYLINE).offset + 6, 3000); },
         "point count 3000 runs past the record"},
        {"polygon counts beyond the record",
         [&](auto& b) { put16(b, first(META_POLYPOLYGON).offset + 8, 9000); },
         "point counts run past the record"},
        {"record size beyond the data", [&](auto& b) { b[first(META_ELLIPSE).offset + 2] = 0x40; },
         "record size runs past"},
        {"cut short", [&](auto& b) { b.resize(b.size() - 20); }, "cut short"},
        {"no end record",
         [&](auto& b) {
             // records() stops at the end record, so the last entry is that one. Its function is
             // 0, and changing the low byte is enough to make it another record.
             const WmfRecord eof = recs.back();
             b[eof.offset + 4] = 0x35; // the end record becomes a palette record
         },
         "no end record"},
        {"object table too small", [&](auto& b) { put16(b, kWmfPlaceableSize + 10, 1); },
         "object table of 1 places is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that no damage adds to that of the case before.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        const std::string error = loadError(bad);
        EXPECT_NE(error.find("Not a valid metafile"), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    // The place is named: the record's number, function and offset.
    std::vector<uint8_t> bad = good;
    const WmfRecord select = first(META_SELECTOBJECT);
    put16(bad, select.offset + 6, 9);
    // The offset counts from the start of the file, placeable header included, just as records()
    // counts it.
    EXPECT_NE(loadError(bad).find("(function 0x012D) at offset " + std::to_string(select.offset)),
              std::string::npos)
        << loadError(bad);
}

} // namespace wmf_metafile_test
