/*
 * Records drawings into EMF metafiles and checks them in three ways: by playing them and comparing
 * pixels with the same drawing made directly, by walking their records, and by passing the file to
 * an external converter. The shared drawing functions take a plain TCanvas, so one sequence of
 * calls serves both an image canvas and a recording canvas. A recording has to be finished, by
 * Close or by the canvas's destructor, before its metafile is read or played, which is why
 * recording canvases mostly live in a block of their own. Further tests cover coordinates at the
 * ends of int, damaged bytes, scaling, clipping and recording on another thread.
 */
#include "canvas_support.h"

#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/dib.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <thread>

namespace emf_metafile_test {

using namespace classlib;
using canvas_testing::differingShare;
using canvas_testing::ImageCanvas;

namespace {

// The page size and, in the comparison tests, also the target rectangle. Playback is then one to
// one, and pixels can be compared without scaling differences.
constexpr int kW = 400;
constexpr int kH = 300;

// A page with a bit of everything the report engine draws.
void drawScene(TCanvas& c) {
    // The clip check in the first comparison test looks for exactly this background colour to the
    // right of the clipped text, so the two must change together.
    c.Brush().SetColor(static_cast<TColor>(RGB(240, 240, 255)));
    c.FillRect(Rect(0, 0, kW, kH));
    c.Pen().SetColor(clNavy);
    c.Pen().SetWidth(3);
    c.Brush().SetColor(clYellow);
    c.Rectangle(10, 10, 120, 70);
    c.Pen().SetWidth(1);
    c.Brush().SetColor(clLime);
    c.Ellipse(130, 10, 230, 70);
    c.Brush().SetStyle(TBrushStyle::bsDiagCross);
    c.Brush().SetColor(clRed);
    c.RoundRect(240, 10, 390, 70, 20, 20);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clAqua);
    c.Polygon({TPoint(20, 90), TPoint(100, 90), TPoint(60, 140)});
    c.Pen().SetStyle(TPenStyle::psDash);
    c.MoveTo(110, 90);
    c.LineTo(390, 90);
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Pie(110, 100, 170, 160, 170, 130, 140, 100);

    c.Font().SetName("Arial");
    c.Font().SetSize(12);
    c.Font().SetColor(clBlack);
    c.SetBkMode(TRANSPARENT);
    c.TextOut(190, 110, "Zone 1 armed");
    // With this alignment the point given to TextOut is the right end of the baseline, so the text
    // ends at x 390. The alignment stays set on the canvas and is put back below, as the later
    // texts are placed by their top left corner.
    c.SetTextAlign(TA_RIGHT | TA_BASELINE);
    c.Font().SetStyle(fsBold);
    c.TextOut(390, 150, "Partition A");
    c.SetTextAlign(TA_LEFT | TA_TOP);
    c.Font().SetStyle(0);

    c.Font().SetName("Courier New");
    c.Font().SetSize(10);
    c.Brush().SetColor(clWhite);
    // At 180 pixels wide the box is too narrow for the sentence, which therefore wraps. The record
    // test relies on this when it looks for a shortened line beginning with "Event".
    TRect box(20, 170, 200, 230);
    c.DrawText("Event codes are sent to the monitoring station", box,
               DT_WORDBREAK | DT_END_ELLIPSIS);

    // The text starts at the clip's left edge and is long enough to run past x 300, so that a lost
    // clip would show as dark pixels to the right of it.
    c.IntersectClipRect(Rect(210, 170, 300, 200));
    c.Font().SetName("Times New Roman");
    c.Font().SetSize(14);
    c.Font().SetColor(clMaroon);
    c.TextOut(210, 172, "Clipped text runs on");
    // A null region removes the clip. Without this the rotated text, the bitmap and the single
    // pixel below, all outside the clip, would not appear.
    c.SelectClipRgn(nullptr);

    c.Font().SetName("Arial");
    c.Font().SetSize(11);
    // Escapement counts tenths of a degree anticlockwise, so 900 makes the text run straight up
    // from its starting point.
    c.Font().SetEscapement(900);
    c.Font().SetColor(clGreen);
    c.TextOut(370, 290, "Rotated");
    c.Font().SetEscapement(0);

    QImage checker(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker.setPixel(x, y, ((x + y) & 1) ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
    // Eight pixels of 24 bits make rows of 24 bytes, already a multiple of four, so these rows
    // need no padding. Stretched to 64 by 64, each source pixel covers a block of 8 by 8.
    const TDib dib = imageToDib(checker, 24);
    c.SetStretchBltMode(COLORONCOLOR);
    c.StretchDIBits(220, 220, 64, 64, 0, 0, 8, 8, dib);
    c.SetPixel(5, 290, clRed);
}

// Records the scene on a page of fixed size. Close comes before the return because mc is destroyed
// only after the return value has been made; a recording left for the destructor to finish could
// miss the returned metafile. The two strings passed to the canvas turn up again in the header's
// description.
TMetafile recordScene() {
    TMetafile mf;
    mf.SetWidth(kW);
    mf.SetHeight(kH);
    TMetafileCanvas mc(mf, u"Kanterix", u"Scene");
    drawScene(mc);
    mc.Close();
    return mf;
}

// Gives the path for a picture kept for viewing after the run. mkpath creates missing parent
// directories and also succeeds when the directory is already there, so tests can call this in any
// order.
QString artifactPath(const char* name) {
    QDir dir(QString(KX_BINARY_DIR) + "/test-artifacts");
    dir.mkpath(".");
    return dir.filePath(name);
}

} // namespace

// Draws the scene once directly and once by way of a metafile, then compares the two images. Both
// are saved before the comparison, so they can be looked at when it fails.
TEST(EmfMetafile, PlayedMetafileMatchesDirectDrawing) {
    ImageCanvas direct(kW, kH);
    drawScene(*direct);
    const QImage& a = direct.done();

    TMetafile mf = recordScene();
    ASSERT_FALSE(mf.Empty());
    EXPECT_EQ(mf.Width(), kW);
    EXPECT_EQ(mf.Height(), kH);

    ImageCanvas played(kW, kH);
    played->StretchDraw(Rect(0, 0, kW, kH), mf);
    const QImage& b = played.done();
    a.save(artifactPath("emf_scene_direct.png"));
    b.save(artifactPath("emf_scene_played.png"));
    // The page has 400 by 300, or 120,000 pixels, and a share of 0.001 of that is 120. This leaves
    // room for a few edge pixels but not for a missing shape or text.
    const double share = differingShare(a, b, 48);
    EXPECT_LT(share, 0.001) << share;
    // The clipped text stops at the clip in both.
    for (const QImage* img : {&a, &b})
        for (int y = 170; y < 200; ++y)
            for (int x = 300; x < 390; ++x)
                ASSERT_EQ(img->pixel(x, y), qRgb(240, 240, 255)) << x << "," << y;
    // The canvas is as it was after playback.
    EXPECT_EQ(played->Pen().Color(), clBlack);
    // The scene sets and removes a clip while it plays. The target canvas had none before, so none
    // may be left on it afterwards.
    EXPECT_FALSE(played->ClipRegion().has_value());
}

TEST(EmfMetafile, RecordsCarryTheSceneAndAValidHeader) {
    TMetafile mf = recordScene();
    const auto& bytes = mf.bytes();
    auto h = readEmfHeader(bytes);
    ASSERT_TRUE(h);
    // The header states the length of the whole metafile, not just of its own record.
    EXPECT_EQ(h->nBytes, bytes.size());
    EXPECT_EQ(h->device.cx, kEmfRefWidthPx);
    EXPECT_EQ(h->millimeters.cx, kEmfRefWidthMM);
    // The frame is in hundredths of a millimetre, 2540 to the inch. At 96 pixels to the inch, 400
    // pixels give 400 * 2540 / 96 = 10583.3, which MulDiv rounds to 10583.
    EXPECT_EQ(h->frame.Right, MulDiv(kW, 2540, 96));
    // The length is given because the text contains null characters, at which the plain
    // constructor would stop. It counts 8 and 5 letters, one null between the two strings and two
    // at the end: 16.
    EXPECT_EQ(h->description, std::u16string(u"Kanterix\0Scene\0\0", 16));
    EXPECT_GE(h->bounds.Left, 0);
    EXPECT_LE(h->bounds.Right, kW);
    // The signature lies at offset 40, as the page file's reader expects.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 40, 4), " EMF");

    std::vector<std::u16string> texts;
    uint32_t records = 0, last = 0;
    bool sawDib = false, sawFont = false, sawClip = false;
    // The callback returns true to go on, and the enumeration returns true once it has walked the
    // whole file. The header record is passed to the callback too, so the count can be compared
    // directly with the header's nRecords.
    EXPECT_TRUE(EnumEnhMetaFile(bytes, [&](const EmfRecord& r) {
        ++records;
        last = r.type;
        // Records that carry no text give an empty optional, so the same callback can look at
        // records of every type.
        if (auto t = emfRecordText(r))
            texts.push_back(*t);
        // The flags are gathered with |= so that a later record of another type does not clear
        // them.
        sawDib |= r.type == EMR_STRETCHDIBITS;
        sawFont |= r.type == EMR_EXTCREATEFONTINDIRECTW;
        sawClip |= r.type == EMR_EXTSELECTCLIPRGN;
        return true;
    }));
    EXPECT_EQ(records, h->nRecords);
    EXPECT_EQ(last, static_cast<uint32_t>(EMR_EOF));
    EXPECT_TRUE(sawDib && sawFont && sawClip);
    for (const char16_t* want : {u"Zone 1 armed", u"Partition A", u"Rotated"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end());
    // DrawText goes out line by line as text records.
    bool wrapped = false;
    // rfind from position 0 tests only the start of the string. The full sentence has 46
    // characters, so a text that starts with "Event" and is shorter than 40 must be one wrapped
    // line.
    for (const auto& t : texts)
        wrapped |= t.rfind(u"Event", 0) == 0 && t.size() < 40;
    EXPECT_TRUE(wrapped);
}

// What a screen leaves out of a long text (the part outside the rectangle) a recorded page keeps:
// its text is searched and copied from the metafile.
TEST(EmfMetafile, LongTextsOutsideTheirRectangleAreRecordedWhole) {
    // The phrase has 24 characters, so the loop ends after 125 rounds with exactly 3000.
    std::u16string line;
    while (line.size() < 3000)
        line += u"Melder Wintergarten Ost ";
    TMetafile mf;
    mf.SetWidth(kW);
    mf.SetHeight(kH);
    {
        TMetafileCanvas mc(mf, u"Kanterix", u"Long");
        mc.Font().SetName("Arial");
        mc.Font().SetSize(10);
        TRect one(10, 10, 110, 30);
        mc.DrawTextW(line, one, DT_SINGLELINE | DT_NOPREFIX);
        // The box is 100 pixels wide and 30 high, room for very few lines. The others fall below
        // it and must be recorded all the same.
        TRect lines(10, 40, 110, 70);
        mc.DrawTextW(line, lines, DT_WORDBREAK | DT_NOPREFIX);
        mc.Close();
    }
    // Counts text records and their UTF-16 units over both drawings together, the single line and
    // the wrapped one.
    size_t units = 0, records = 0;
    EXPECT_TRUE(EnumEnhMetaFile(mf.bytes(), [&](const EmfRecord& r) {
        if (auto t = emfRecordText(r)) {
            units += t->size();
            ++records;
        }
        return true;
    }));
    EXPECT_GT(records, 100u) << "every wrapped line";
    // The text was drawn twice, which makes 6000 units. Wrapping may drop the space at a line's
    // end, so one unit is allowed for each record: with 200 records at least 5800 units must be
    // there.
    EXPECT_GE(units, 2 * line.size() - records) << "every character, less the spaces at line ends";
}

// A report places a band far below its page where a definition says so: its rectangle reaches
// the ends of int. The records keep the ends of int, the header stays within what a reader takes,
// and the page reads back and plays.
TEST(EmfMetafile, DrawingAtTheEndsOfIntRecordsAPageThatReadsBack) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    TBitmap bmp(4, 4, TPixelFormat::pf24bit);
    // No size is set here, so the header has to be worked out from drawing that reaches the ends
    // of int.
    TMetafile mf;
    {
        TMetafileCanvas mc(mf);
        mc.Brush().SetColor(clYellow);
        mc.FillRect(Rect(100, 100, kMax, kMax));
        mc.FillRect(Rect(kMin, kMin, -100, -100));
        // A wide pen reaches beyond the outline it draws. With the outline already at the ends of
        // int, adding half the pen's width in int would overflow.
        mc.Pen().SetWidth(9);
        mc.Rectangle(kMin, kMin, kMax, kMax);
        mc.MoveTo(kMin, 0);
        mc.LineTo(kMax, 0);
        mc.StretchDraw(Rect(kMin, kMin, kMax, kMax), bmp);
        // The text starts one unit before the largest int, so its extent to the right and below
        // does not fit into int either.
        mc.TextOut(kMax - 1, kMax - 1, "Z\xFCrich-Ost");
    }
    const auto header = readEmfHeader(mf.bytes());
    ASSERT_TRUE(header);
    EXPECT_EQ(emfHeaderProblem(*header), std::nullopt);
    // The header's bounds are limited to kEmfMaxCoord in both directions, while the records keep
    // the coordinates as they were given. The enumeration below checks the second half of this.
    EXPECT_EQ(header->bounds.Right, kEmfMaxCoord);
    EXPECT_EQ(header->bounds.Left, -kEmfMaxCoord);
    bool sawEnd = false;
    EXPECT_TRUE(EnumEnhMetaFile(mf.bytes(), [&](const EmfRecord& r) {
        if (r.type == EMR_RECTANGLE && !sawEnd) {
            // A rectangle record has its type and size in the first 8 bytes, then left, top, right
            // and bottom at 4 bytes each, so the right edge is at offset 16. Only the first such
            // record is read, which is the one from the yellow fill.
            ByteReader right(r.bytes, 16);
            EXPECT_EQ(right.i32(), kMax); // the first fill's right edge: the end of int, not past
            sawEnd = true;
        }
        return true;
    }));
    EXPECT_TRUE(sawEnd);
    TBitmap target(40, 40, TPixelFormat::pf24bit);
    // No pixel is checked here: the test asks only that playing these coordinates into a small
    // bitmap comes to an end normally.
    target.Canvas().StretchDraw(Rect(0, 0, 40, 40), mf);
}

// A square in the lower right quarter of a 100 by 100 page is played at double size. It must land
// on 100 to 200, which also shows that the set page size is scaled and not the drawn bounds; with
// those, the square would fill the whole target.
TEST(EmfMetafile, PlaybackScalesIntoTheRectangle) {
    TMetafile mf;
    mf.SetWidth(100);
    mf.SetHeight(100);
    {
        TMetafileCanvas mc(mf);
        mc.Pen().SetStyle(TPenStyle::psClear);
        mc.Brush().SetColor(clRed);
        mc.FillRect(Rect(50, 50, 100, 100));
    }
    ImageCanvas big(200, 200);
    big->StretchDraw(Rect(0, 0, 200, 200), mf);
    // 50 maps to 100, so pixel 99 is the last white one and 100 the first red one. The right edge,
    // 200, is exclusive, which makes 199 the last red pixel.
    EXPECT_EQ(big.at(99, 99), clWhite);
    EXPECT_EQ(big.at(100, 100), clRed);
    EXPECT_EQ(big.at(199, 199), clRed);

    // Playback stays inside the target's own clip.
    ImageCanvas clipped(200, 200);
    // The clip is set before playback, and the metafile must be drawn within it. Pixel 160 would
    // be red from the square if playback replaced the clip.
    clipped->IntersectClipRect(Rect(0, 0, 150, 150));
    clipped->StretchDraw(Rect(0, 0, 200, 200), mf);
    EXPECT_EQ(clipped.at(149, 149), clRed);
    EXPECT_EQ(clipped.at(160, 160), clWhite);
    EXPECT_EQ(clipped->ClipRect(), Rect(0, 0, 150, 150));
}

TEST(EmfMetafile, DamagedBytesAreRefusedAndNeverOverrun) {
    TMetafile mf = recordScene();
    std::vector<uint8_t> bytes = mf.bytes();

    TMetafile copy;
    copy.LoadFromBytes(bytes);
    EXPECT_EQ(copy.bytes(), bytes);

    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    EXPECT_THROW(copy.LoadFromBytes(cut), EInvalidGraphic);
    EXPECT_THROW(copy.LoadFromBytes(std::vector<uint8_t>{1, 2, 3}), EInvalidGraphic);
    EXPECT_EQ(copy.bytes(), bytes); // a failed load keeps the old picture

    // A record whose size runs past the end stops the enumeration.
    std::vector<uint8_t> bad = bytes;
    // The second field of the header record is its size, stored low byte first. Two bytes are
    // enough for a header, and the sum is the offset at which the next record begins.
    const uint32_t headerSize = bad[4] | (bad[5] << 8);
    // The size field follows the four bytes of the type. Setting its three low bytes to 0xFF gives
    // a size of at least 16,777,215, far more than the data holds.
    bad[headerSize + 4] = 0xFF;
    bad[headerSize + 5] = 0xFF;
    bad[headerSize + 6] = 0xFF;
    int seen = 0;
    // The comma expression counts the record and returns true, so the callback itself never ends
    // the walk. The header is still delivered, and the next record is refused before the callback
    // sees it.
    EXPECT_FALSE(EnumEnhMetaFile(bad, [&](const EmfRecord&) { return ++seen, true; }));
    EXPECT_EQ(seen, 1);

    // Scrambled record bodies play without reading outside the data.
    ImageCanvas target(100, 100);
    // Starts behind the type and size of the first record after the header. The step of 37 is not
    // a multiple of four, so the noise falls on fields at changing positions, sizes and types of
    // later records included.
    for (size_t i = headerSize + 8; i < bytes.size(); i += 37) {
        std::vector<uint8_t> noisy = bytes;
        // Flips up to 16 bytes but leaves the last 20 alone, the length of an end record without a
        // palette. XOR with a value other than zero changes every byte it touches.
        for (size_t k = i; k < std::min(noisy.size() - 20, i + 16); ++k)
            noisy[k] ^= 0xA5;
        PlayEnhMetaFile(*target, noisy, Rect(0, 0, 100, 100));
    }
}

TEST(EmfMetafile, TextRecordsOfBothKindsAreRead) {
    TMetafile mf;
    {
        TMetafileCanvas mc(mf);
        mc.TextOut(0, 0, "caf\xE9"); // ANSI, Windows-1252
    }
    std::u16string seen;
    // The canvas was given one byte, 0xE9, for the last letter. Reading the record back must give
    // the Unicode character U+00E9.
    EnumEnhMetaFile(mf.bytes(), [&](const EmfRecord& r) {
        if (auto t = emfRecordText(r))
            seen = *t;
        return true;
    });
    EXPECT_EQ(seen, u"caf\u00E9");
    // A metafile with no size given takes its frame from what was drawn.
    EXPECT_GT(mf.Width(), 0);
}

TEST(EmfMetafile, OutsideReaderAcceptsTheFile) {
    // The converter is looked up on the PATH, and the test is skipped where it is not installed.
    const QString tool = QStandardPaths::findExecutable("emf2svg-conv");
    if (tool.isEmpty())
        GTEST_SKIP() << "emf2svg-conv is not installed";
    TMetafile mf = recordScene();
    QTemporaryDir dir;
    const QString emf = dir.filePath("scene.emf");
    const QString svg = dir.filePath("scene.svg");
    mf.SaveToFile(emf);
    QProcess p;
    p.start(tool, {"-i", emf, "-o", svg});
    // False means that the program did not start or took longer than 20 seconds. The assertion
    // stops the test there, as the exit code would have no meaning.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile out(svg);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray content = out.readAll();
    EXPECT_TRUE(content.contains("<svg"));
    // The words must be present as text in the SVG; letters turned into outlines would not be
    // found.
    EXPECT_TRUE(content.contains("Zone 1 armed"));
    EXPECT_TRUE(content.contains("Partition A"));
    QFile::copy(svg, artifactPath("emf_scene.svg"));
}

TEST(EmfMetafile, PagesRecordedOnAWorkerThreadPlayOnTheMainThread) {
    // The report engine records pages on its own thread while the preview shows them.
    TMetafile mf;
    std::thread worker([&] {
        mf.SetWidth(kW);
        mf.SetHeight(kH);
        TMetafileCanvas mc(mf);
        drawScene(mc);
    });
    // The recording canvas is local to the thread's function, so it is destroyed, and the
    // recording finished, before join returns. Only then does the main thread touch mf, which the
    // worker fills by reference without a lock.
    worker.join();
    ImageCanvas direct(kW, kH);
    drawScene(*direct);
    ImageCanvas played(kW, kH);
    played->StretchDraw(Rect(0, 0, kW, kH), mf);
    EXPECT_LT(differingShare(direct.done(), played.done(), 48), 0.001);
}

namespace {

// Curves, figure lists, paths and turned text, as the report's shapes and turned labels draw.
void drawFigures(TCanvas& c) {
    c.Pen().SetColor(clNavy);
    c.Pen().SetWidth(2);
    c.Brush().SetStyle(TBrushStyle::bsClear);
    // Four points make one curve: start, two control points and end. PolyBezierTo below starts at
    // the current position, so three points are enough there.
    c.PolyBezier({TPoint(10, 80), TPoint(10, 10), TPoint(110, 10), TPoint(110, 80)});
    c.MoveTo(10, 140);
    c.PolyBezierTo({TPoint(40, 100), TPoint(80, 180), TPoint(110, 140)});
    c.Pen().SetWidth(1);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clTeal);
    // Both outlines run in the same direction, so a point in the inner square is wound around
    // twice. Winding fills it because the number is not zero; alternate, used for the next pair,
    // leaves it open because the number of crossings is even.
    c.SetPolyFillMode(WINDING);
    c.PolyPolygon({{TPoint(130, 10), TPoint(230, 10), TPoint(230, 90), TPoint(130, 90)},
                   {TPoint(150, 30), TPoint(210, 30), TPoint(210, 70), TPoint(150, 70)}});
    c.SetPolyFillMode(ALTERNATE);
    c.PolyPolygon({{TPoint(250, 10), TPoint(350, 10), TPoint(350, 90), TPoint(250, 90)},
                   {TPoint(270, 30), TPoint(330, 30), TPoint(330, 70), TPoint(270, 70)}});
    c.PolyPolyline({{TPoint(130, 110), TPoint(230, 110)}, {TPoint(130, 130), TPoint(230, 170)}});
    c.Brush().SetColor(clFuchsia);
    // Between BeginPath and EndPath the calls only collect outlines. CloseFigure adds the edge
    // from (350, 180) back to (250, 180), the ellipse becomes a second figure, and
    // StrokeAndFillPath paints both with the current pen and brush.
    c.BeginPath();
    c.MoveTo(250, 180);
    c.LineTo(300, 110);
    c.PolyBezierTo({TPoint(320, 100), TPoint(350, 130), TPoint(350, 180)});
    c.CloseFigure();
    c.Ellipse(260, 190, 300, 230);
    c.EndPath();
    c.StrokeAndFillPath();
    c.BeginPath();
    c.Rectangle(20, 200, 120, 280);
    c.EndPath();
    // The rectangle's path becomes the clip and is not painted itself. RGN_COPY replaces the
    // current clip instead of combining with it.
    c.SelectClipPath(RGN_COPY);
    c.Brush().SetColor(clOlive);
    c.Ellipse(0, 180, 100, 300);
    c.SelectClipRgn(nullptr);
    c.Font().SetName("Arial");
    c.Font().SetSize(14);
    c.Font().SetColor(clMaroon);
    c.SetBkMode(TRANSPARENT);
    // Turns the text by 45, 180 and 270 degrees about one starting point. The converter check at
    // the end of the test counts on three texts.
    for (int esc : {450, 1800, 2700}) {
        c.Font().SetEscapement(esc);
        c.TextOut(200, 250, "Turned");
    }
    c.Font().SetEscapement(0);
}

} // namespace

TEST(EmfMetafile, CurvesPathsAndTurnedTextReplayAsDrawn) {
    ImageCanvas direct(kW, kH);
    drawFigures(*direct);
    TMetafile mf;
    mf.SetWidth(kW);
    mf.SetHeight(kH);
    {
        TMetafileCanvas mc(mf);
        drawFigures(mc);
    }
    ImageCanvas played(kW, kH);
    played->StretchDraw(Rect(0, 0, kW, kH), mf);
    const QImage& a = direct.done();
    const QImage& b = played.done();
    a.save(artifactPath("emf_figures_direct.png"));
    b.save(artifactPath("emf_figures_played.png"));
    EXPECT_LT(differingShare(a, b, 48), 0.001);
    EXPECT_EQ(b.pixel(180, 50), qRgb(0, 128, 128));    // winding: the inner square is filled
    EXPECT_EQ(b.pixel(300, 50), qRgb(255, 255, 255));  // alternate: a hole
    EXPECT_EQ(b.pixel(110, 270), qRgb(255, 255, 255)); // the ellipse stops at the clip path
    // This point lies inside both the ellipse and the rectangle from (20, 200) to (120, 280) that
    // clips it, so it has the ellipse's colour.
    EXPECT_EQ(b.pixel(60, 270), qRgb(128, 128, 0));

    // Each figure goes out as its own record, 16-bit where the points fit.
    std::map<uint32_t, int> kinds;
    // Indexing the map creates a missing entry with the count 0. A kind that was not recorded
    // therefore fails the check below with its number shown.
    EnumEnhMetaFile(mf.bytes(), [&](const EmfRecord& r) { return ++kinds[r.type], true; });
    for (uint32_t kind : {EMR_POLYBEZIER16, EMR_POLYPOLYGON16, EMR_POLYPOLYLINE16, EMR_BEGINPATH,
                          EMR_POLYBEZIERTO16, EMR_CLOSEFIGURE, EMR_STROKEANDFILLPATH,
                          EMR_SETPOLYFILLMODE, EMR_EXTSELECTCLIPRGN})
        EXPECT_GT(kinds[kind], 0) << kind;
    EXPECT_FALSE(checkEnhMetaFile(mf.bytes()));

    // The converter part comes last, so that the pixel and record checks above still run where the
    // tool is not installed.
    const QString tool = QStandardPaths::findExecutable("emf2svg-conv");
    if (tool.isEmpty())
        GTEST_SKIP() << "emf2svg-conv is not installed";
    QTemporaryDir dir;
    mf.SaveToFile(dir.filePath("figures.emf"));
    QProcess p;
    p.start(tool, {"-i", dir.filePath("figures.emf"), "-o", dir.filePath("figures.svg")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    QFile svg(dir.filePath("figures.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray content = svg.readAll();
    EXPECT_TRUE(content.contains(" C ")); // the curves came through as curves
    EXPECT_EQ(content.count("Turned"), 3);
}


TEST(EmfMetafile, PenRulesStayAboveTheNextRowsBackgroundAtEveryScale) {
    // Rows as a report draws them: each row's white background, then rules with a pen along its
    // last line (a line and a polyline); the next row's background starts right below. Scaled
    // down, that background rounds onto the rules' pixel.
    constexpr int kRow = 13, kRows = 28, kSide = 400;
    TMetafile mf;
    mf.SetWidth(kSide);
    mf.SetHeight(kSide);
    {
        TMetafileCanvas mc(mf);
        for (int row = 0; row < kRows; ++row) {
            // For row 0 the rule is at 12 and the next background starts at 13. At 40% these
            // become 4.8 and 5.2, which both round to pixel 5, so the background drawn later would
            // cover the rule if playback did nothing about it.
            const int top = row * kRow, last = top + kRow - 1;
            mc.Brush().SetStyle(TBrushStyle::bsSolid);
            mc.Brush().SetColor(clWhite);
            mc.FillRect(Rect(0, top, kSide, top + kRow));
            mc.Pen().SetColor(clBlack);
            mc.Pen().SetWidth(1);
            mc.MoveTo(20, last);
            mc.LineTo(150, last);
            mc.Polyline({TPoint(160, last), TPoint(290, last)});
        }
    }
    for (int zoom : {25, 33, 40, 50, 60, 67, 75, 80, 90, 100, 110, 125, 150, 200, 300, 400}) {
        const double scale = zoom / 100.0;
        const int side = static_cast<int>(std::lround(kSide * scale));
        ImageCanvas page(side, side);
        page->StretchDraw(Rect(0, 0, side, side), mf);
        const QImage& image = page.done();
        // The pen's width on the screen: one unit scaled, at least a pixel.
        const int width = std::max(1, static_cast<int>(std::lround(scale)));
        // Each column crosses one kind of rule at its middle: 85 lies halfway along the line from
        // 20 to 150, 225 halfway along the polyline from 160 to 290.
        for (int x : {85, 225}) {
            const int column = static_cast<int>(std::lround(x * scale));
            // dark counts the dark pixels of the whole column, shown the rows whose rule was
            // found. The first reveals rules that are too thick, the second rules that are
            // missing.
            int dark = 0, shown = 0;
            for (int y = 0; y < side; ++y)
                dark += qGray(image.pixel(column, y)) < 128;
            for (int row = 0; row < kRows; ++row) {
                // The rule's pixel where the row's last line maps; a wider pen spreads about it.
                const int at = static_cast<int>(std::lround((row * kRow + kRow - 1) * scale));
                bool found = false;
                // A pen of width 1 is looked for at one pixel only. A width of 4 covers two pixels
                // before the mapped position and one after it. The bounds test keeps the search
                // inside the image.
                for (int y = at - width / 2; y <= at + (width - 1) / 2 && !found; ++y)
                    found = y >= 0 && y < side && qGray(image.pixel(column, y)) < 128;
                shown += found;
            }
            EXPECT_EQ(shown, kRows) << "zoom " << zoom << "%, column " << x;
            // From full size up nothing is drawn thicker than the pen.
            if (zoom >= 100) {
                // Background and untouched page are white, so dark pixels come from the rules
                // alone. At 400% the pen is 4 pixels wide and the column must hold 28 * 4 = 112 of
                // them.
                EXPECT_EQ(dark, kRows * width)
                    << "zoom " << zoom << "%, column " << x;
            }
        }
    }
}

} // namespace emf_metafile_test
