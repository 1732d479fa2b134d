// Metafiles written by other programs (made by fixtures/foreign/make_foreign_emf.py from the
// published record layout): mapping modes, world transforms, paths, curves, figure lists,
// bitmaps, clip regions and turned text play where their records put them, and where
// emf2svg-conv draws them.
#include "canvas_support.h"
#include "svg_support.h"

#include "classlib/emf/metafile.h"
#include "classlib/graphics/graphic.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace emf_foreign_test {

using namespace classlib;
using canvas_testing::ImageCanvas;
using namespace svg_testing;

namespace {

QString fixture(const QString& name) {
    return (QString(KX_SOURCE_DIR) + "/classlib/tests/fixtures/foreign/") + name;
}

QString artifactPath(const QString& name) {
    QDir dir(QString(KX_BINARY_DIR) + "/test-artifacts");
    dir.mkpath(".");
    return dir.filePath(name);
}

// Every file has a frame of 200 x 200 device pixels: played into 200 x 200, one unit is a pixel.
QImage play(const QString& name) {
    TMetafile mf;
    mf.LoadFromFile(fixture(name));
    ImageCanvas c(200, 200);
    c->StretchDraw(Rect(0, 0, 200, 200), mf);
    QImage img = c.done();
    img.save(artifactPath("emf_foreign_" + QString(name).replace(".emf", ".png")));
    return img;
}

// The box of the pixels of one colour (exact: the canvas does not smooth edges).
QRect colourBox(const QImage& img, QRgb colour) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    return box;
}

QString svgOf(const QString& name) {
    const QString tool = QStandardPaths::findExecutable("emf2svg-conv");
    if (tool.isEmpty())
        return {};
    const QString svg = artifactPath("emf_foreign_" + QString(name).replace(".emf", ".svg"));
    QFile::remove(svg);
    QProcess p;
    p.start(tool, {"-i", fixture(name), "-o", svg});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return svg;
}

bool near(const QRect& a, const QRectF& b, double tolerance) {
    const QRectF f(a.x(), a.y(), a.width(), a.height());
    return std::abs(f.left() - b.left()) <= tolerance && std::abs(f.top() - b.top()) <= tolerance &&
           std::abs(f.right() - b.right()) <= tolerance &&
           std::abs(f.bottom() - b.bottom()) <= tolerance;
}

std::string show(const QRectF& r) {
    return QString("(%1,%2 %3x%4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

struct Shape {
    const char* file;
    QRgb colour;
    QRect expected;  // from the record layout, worked out by hand
    bool compareSvg; // emf2svg-conv draws this one soundly
};

} // namespace

TEST(ForeignMetafiles, FiguresLandWhereTheirRecordsAndEmf2svgPutThem) {
    // emf2svg-conv leaves out the window origin under the metric modes, the stroke-path's pen
    // width and the clip path; those shapes are checked by hand only.
    const Shape shapes[] = {
        {"mapping.emf", qRgb(255, 0, 0), QRect(QPoint(20, 20), QPoint(59, 49)), true},
        {"mapping.emf", qRgb(0, 0, 255), QRect(QPoint(100, 130), QPoint(179, 189)), false},
        {"mapping.emf", qRgb(0, 255, 0), QRect(QPoint(10, 100), QPoint(59, 149)), true},
        {"world.emf", qRgb(0, 255, 0), QRect(QPoint(55, 22), QPoint(144, 97)), true},
        {"world.emf", qRgb(0, 0, 255), QRect(QPoint(10, 130), QPoint(89, 169)), true},
        {"path.emf", qRgb(0, 0, 255), QRect(QPoint(10, 120), QPoint(90, 190)), true},
        {"path.emf", qRgb(255, 0, 0), QRect(QPoint(118, 18), QPoint(192, 92)), false},
        {"path.emf", qRgb(0, 255, 0), QRect(QPoint(120, 120), QPoint(159, 159)), false},
        {"curves.emf", qRgb(255, 0, 0), QRect(QPoint(9, 21), QPoint(91, 61)), true},
        {"curves.emf", qRgb(0, 0, 255), QRect(QPoint(110, 10), QPoint(189, 89)), true},
        {"curves.emf", qRgb(0, 255, 0), QRect(QPoint(10, 120), QPoint(90, 190)), true},
        {"curves.emf", qRgb(0, 0, 0), QRect(QPoint(110, 110), QPoint(189, 189)), true},
        {"cliptext.emf", qRgb(255, 0, 0), QRect(QPoint(10, 10), QPoint(149, 59)), false},
    };
    std::map<QString, QImage> played;
    std::map<QString, SvgShapes> drawn;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.file);
        if (!played.count(s.file)) {
            played[s.file] = play(s.file);
            const QString svg = svgOf(s.file);
            if (!svg.isEmpty())
                drawn[s.file] = readSvg(svg);
        }
        const QRect box = colourBox(played[s.file], s.colour);
        EXPECT_TRUE(near(box, s.expected, 2)) << show(box) << " expected " << show(s.expected);
        if (s.compareSvg && drawn.count(s.file)) {
            const QString key = QColor(s.colour).name().toUpper();
            ASSERT_TRUE(drawn[s.file].byColour.count(key)) << key.toStdString();
            const QRectF theirs = drawn[s.file].byColour[key];
            EXPECT_TRUE(near(box, theirs, 3)) << show(box) << " emf2svg " << show(theirs);
        }
    }
    if (drawn.empty())
        std::cout << "emf2svg-conv is not installed: compared with the worked-out places only\n";

    // What only one side of a figure shows.
    const QImage& curves = played["curves.emf"];
    EXPECT_EQ(curves.pixel(150, 50) & 0xFFFFFF, 0xFFFFFFu); // alternate: the inner square is a hole
    EXPECT_EQ(curves.pixel(150, 150) & 0xFFFFFF, 0u);       // winding: filled
    const QImage& path = played["path.emf"];
    EXPECT_EQ(path.pixel(50, 150) & 0xFFFFFF, 0x0000FFu);  // inside the curved figure
    EXPECT_EQ(path.pixel(150, 50) & 0xFFFFFF, 0xFFFFFFu);  // the stroked path stays open
    EXPECT_EQ(path.pixel(165, 165) & 0xFFFFFF, 0xFFFFFFu); // outside the clip path
    const QImage& clip = played["cliptext.emf"];
    EXPECT_EQ(clip.pixel(80, 30) & 0xFFFFFF, 0xFFFFFFu); // between the two clip rectangles
    const QImage& world = played["world.emf"];
    EXPECT_EQ(world.pixel(100, 60) & 0xFFFFFF, 0x00FF00u); // the turned rectangle's centre
    EXPECT_EQ(world.pixel(58, 25) & 0xFFFFFF, 0xFFFFFFu);  // outside its turned corner
}

TEST(ForeignMetafiles, BitmapsOfEveryRecordKindAreDrawn) {
    const QImage img = play("bitmaps.emf");
    // A 2 x 2 bitmap stretched to 40 x 40: red top-left and bottom-right, blue elsewhere.
    EXPECT_EQ(img.pixel(15, 15) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(45, 15) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(img.pixel(15, 45) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(img.pixel(45, 45) & 0xFFFFFF, 0xFF0000u);
    EXPECT_TRUE(near(colourBox(img, qRgb(0, 200, 0)), QRect(100, 10, 30, 20), 1));
    const QRect device = colourBox(img.copy(0, 100, 200, 100), qRgb(0, 0, 255)).translated(0, 100);
    EXPECT_TRUE(near(device, QRect(20, 120, 8, 8), 1)) << show(device);
    const QString svg = svgOf("bitmaps.emf");
    if (svg.isEmpty())
        GTEST_SKIP() << "emf2svg-conv is not installed";
    // emf2svg-conv draws the stretched and the copied bitmap (not the device-bits one).
    const SvgShapes theirs = readSvg(svg);
    ASSERT_EQ(theirs.images.size(), 2u);
    EXPECT_TRUE(near(QRect(10, 10, 40, 40), theirs.images[0], 1)) << show(theirs.images[0]);
    EXPECT_TRUE(near(QRect(100, 10, 30, 20), theirs.images[1], 1)) << show(theirs.images[1]);
}

TEST(ForeignMetafiles, TurnedTextRunsUpwardsFromItsReferencePoint) {
    const QImage img = play("cliptext.emf");
    const QRect text = colourBox(img, qRgb(0, 0, 255));
    ASSERT_FALSE(text.isEmpty());
    // Escapement 900 with a baseline reference at 150,190: the glyphs stand left of x = 150
    // and run upwards, 20 pixels high, "Zone" about 45 long.
    EXPECT_GE(text.left(), 150 - 22);
    EXPECT_LE(text.right(), 150 + 6);
    EXPECT_LE(text.bottom(), 191);
    EXPECT_GT(text.height(), 30);
    EXPECT_LT(text.width(), 24);
}

TEST(ForeignMetafiles, RestoresReachOnlyTheMetafilesOwnSaves) {
    // Restoring saves the metafile never made must not unwind the canvas's own.
    TMetafile mf;
    mf.LoadFromFile(fixture("restores.emf"));
    ImageCanvas c(200, 200);
    c->Pen().SetColor(clGreen);
    const int mine = c->SaveDC();
    c->IntersectClipRect(Rect(0, 0, 150, 150));
    c->StretchDraw(Rect(0, 0, 200, 200), mf);
    EXPECT_EQ(c.at(100, 100), clRed);   // the metafile's own clip went with its restore
    EXPECT_EQ(c.at(160, 160), clWhite); // the canvas's clip held
    EXPECT_EQ(c->ClipRect(), Rect(0, 0, 150, 150));
    EXPECT_TRUE(c->RestoreDC(mine));
    EXPECT_FALSE(c->ClipRegion().has_value());
    EXPECT_EQ(c->Pen().Color(), clGreen);
}

} // namespace emf_foreign_test
