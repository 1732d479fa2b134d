// Pixel probes of the serial controls' gallery pictures: the terminal's bold, reversed,
// underlined and coloured cells and its caret, and the LEDs lit, dark and disabled.
#include "tests/gallery/gallery.h"

#include "serialui/serial_terminal.h"

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace serialui_gallery_test {

namespace {

QImage rendered(const char* name) {
    static QTemporaryDir dir;
    const gallery::Scene* scene = gallery::findScene(name);
    if (!scene)
        return QImage();
    const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
    if (!gallery::render(*scene, path).empty())
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

int count(const QImage& image, const QRect& box, const std::function<bool(QRgb)>& test) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += test(image.pixel(x, y) & 0xFFFFFF);
    return n;
}

bool is(QRgb p, QRgb want) {
    return (p & 0xFFFFFF) == (want & 0xFFFFFF);
}

// Text is drawn smoothed: its strokes come near their colour.
bool near(QRgb p, QRgb want) {
    return std::abs(qRed(p) - qRed(want)) < 24 && std::abs(qGreen(p) - qGreen(want)) < 24 &&
           std::abs(qBlue(p) - qBlue(want)) < 24;
}

} // namespace

TEST(SerialGallery, TerminalCellsShowTheirAttributesAndTheCaret) {
    const QImage image = rendered("serialui-terminal");
    ASSERT_FALSE(image.isNull());
    serialui::TSerialTerminal metrics;
    const int cw = metrics.CharWidth(), ch = metrics.CharHeight();
    const int edge = 2; // the sunken border
    // Cells x1..x2 of row y (1-based) as a pixel box.
    const auto cells = [&](int x1, int x2, int y) {
        return QRect(edge + (x1 - 1) * cw, edge + (y - 1) * ch, (x2 - x1 + 1) * cw, ch);
    };
    EXPECT_EQ(image.width(), 40 * cw + 2 * edge);

    // Row 1 plain white text, row 2 bold in the grey alternative colour and no white.
    EXPECT_GT(count(image, cells(1, 26, 1), [](QRgb p) { return near(p, 0xFFFFFF); }), 30);
    const QRect bold = cells(1, 30, 2);
    EXPECT_GT(count(image, bold, [](QRgb p) { return near(p, 0xA6A6A6); }), 30);
    EXPECT_EQ(count(image, bold, [](QRgb p) { return qGray(p) > 200; }), 0);

    // Row 3: "Reversed" is black on white; "underlined" has a line under all its cells.
    const QRect reversed = cells(1, 8, 3);
    EXPECT_GT(count(image, reversed, [](QRgb p) { return is(p, 0xFFFFFF); }),
              reversed.width() * reversed.height() / 2);
    const QRect under = cells(14, 23, 3);
    int lineRows = 0;
    for (int y = under.top() + ch / 2; y <= under.bottom(); ++y)
        if (count(image, QRect(under.left(), y, under.width(), 1),
                  [](QRgb p) { return qGray(p) > 128; }) >= under.width() - 2)
            ++lineRows;
    EXPECT_GE(lineRows, 1);

    // Row 4: red, then blue text on a white ground.
    EXPECT_GT(count(image, cells(1, 3, 4), [](QRgb p) { return near(p, qRgb(255, 0, 0)); }), 10);
    EXPECT_GT(count(image, cells(18, 21, 4), [](QRgb p) { return near(p, qRgb(0, 0, 255)); }), 10);
    EXPECT_GT(count(image, cells(18, 21, 4), [](QRgb p) { return is(p, 0xFFFFFF); }), 20);

    // Row 5: bold and reversed together, the alternative colour on white.
    EXPECT_GT(count(image, cells(1, 13, 5), [](QRgb p) { return near(p, 0xA6A6A6); }), 20);

    // Row 7: the block caret after "> " inverts its whole (empty, black) cell to white.
    const QRect caret = cells(3, 3, 7);
    EXPECT_EQ(count(image, caret, [](QRgb p) { return is(p, 0xFFFFFF); }),
              caret.width() * caret.height());
    EXPECT_EQ(count(image, cells(4, 4, 7), [](QRgb p) { return is(p, 0xFFFFFF); }), 0);
}

TEST(SerialGallery, LedsShowLitDarkAndDisabledPictures) {
    const QImage image = rendered("serialui-leds");
    ASSERT_FALSE(image.isNull());
    const QRgb face = qRgb(212, 208, 200);
    // Each LED is 25 x 25 with its 15 x 15 picture centred: the lamp's middle is at (12, 12).
    const struct {
        int column;
        QRgb lit, dark;
    } kinds[] = {{0, qRgb(255, 0, 0), qRgb(128, 0, 0)},
                 {1, qRgb(0, 255, 0), qRgb(0, 128, 0)},
                 {2, qRgb(0, 0, 255), qRgb(0, 0, 128)},
                 {3, qRgb(255, 255, 0), qRgb(128, 128, 0)},
                 {4, qRgb(255, 0, 255), qRgb(128, 0, 128)}};
    for (const auto& k : kinds) {
        EXPECT_TRUE(is(image.pixel(k.column * 25 + 12, 12), k.lit)) << k.column;
        EXPECT_TRUE(is(image.pixel(k.column * 25 + 12, 25 + 12), k.dark)) << k.column;
        // The picture's corners are left out: the control's face shows there.
        EXPECT_TRUE(is(image.pixel(k.column * 25 + 6, 6), face)) << k.column;
    }
    // The bulb: yellow glass lit, grey glass dark.
    EXPECT_TRUE(is(image.pixel(5 * 25 + 12, 8), qRgb(255, 255, 0)));
    EXPECT_TRUE(is(image.pixel(5 * 25 + 12, 25 + 8), qRgb(192, 192, 192)));
    // A disabled LED shows the dark picture although it is on.
    EXPECT_TRUE(is(image.pixel(12, 50 + 12), qRgb(0, 128, 0)));
}

} // namespace serialui_gallery_test
