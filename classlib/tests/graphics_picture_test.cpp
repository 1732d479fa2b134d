/*
 * Checks bitmaps, JPEG images, metafiles and the picture that holds one of them, mostly by putting
 * pixels or bytes in one way and reading them back another. What is set by pixel or canvas is read
 * again through scan lines, saved files, a second load or a drawing on a white ImageCanvas. Each
 * metafile is recorded in an inner block, so its canvas is gone before the metafile is drawn or
 * saved. Input that must be refused has to throw a particular exception type, and several tests
 * then check that the target kept its content. The tests build their own objects, and the one that
 * registers a resource name takes it out again.
 */
#include "canvas_support.h"

#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/bitmap_resource.h"
#include "classlib/graphics/dib.h"
#include "classlib/graphics/jpeg_image.h"
#include "classlib/graphics/picture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace graphics_picture_test {

using namespace classlib;
using canvas_testing::ImageCanvas;

namespace {

// A smooth picture that JPEG keeps well: a gradient with a dark square.
TBitmap gradient(int w, int h) {
    TBitmap b(w, h, TPixelFormat::pf24bit);
    // Red grows with x and green with y, at width 64 from 0 to 63 * 255 / 64 = 251. Blue stays at
    // 128, so no pixel is ever white and a drawn gradient can be told from an untouched canvas.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, static_cast<TColor>(RGB(x * 255 / w, y * 255 / h, 128)));
    // The right and bottom edges are exclusive: at 64 x 48 the square covers x 16 to 31 and y 12
    // to 23.
    b.Canvas().Brush().SetColor(clBlack);
    b.Canvas().FillRect(Rect(w / 4, h / 4, w / 2, h / 2));
    return b;
}

// The largest difference in red, green or blue, with alpha ignored. JPEG loses detail, so decoded
// pixels are compared within a tolerance instead of for equality.
int maxChannelDiff(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

TEST(GraphicsBitmap, ScanLinesHoldDeviceIndependentPixels) {
    TBitmap b(4, 2, TPixelFormat::pf24bit);
    b.SetPixel(1, 0, static_cast<TColor>(RGB(10, 20, 30)));
    const uint8_t* row = b.ScanLine(0);
    // Three bytes a pixel, so pixel 1 starts at byte 3.
    EXPECT_EQ(row[3], 30); // blue, green, red
    EXPECT_EQ(row[4], 20);
    EXPECT_EQ(row[5], 10);
    EXPECT_EQ(b.ScanLine(2), nullptr);

    // The conversion keeps the colours but widens each pixel from 3 to 4 bytes, so the row is
    // asked for again instead of using the earlier pointer.
    b.SetPixelFormat(TPixelFormat::pf32bit);
    b.ScanLine(1)[0] = 0x33; // blue of (0, 1)
    // A new bitmap is white, and only the blue byte was overwritten; this shows that writes
    // through a scan line reach the pixels themselves.
    EXPECT_EQ(b.Pixel(0, 1), static_cast<TColor>(RGB(255, 255, 0x33)));
    EXPECT_EQ(b.Pixel(1, 0), static_cast<TColor>(RGB(10, 20, 30)));

    // Resizing keeps what fits.
    b.SetSize(8, 8);
    EXPECT_EQ(b.Pixel(1, 0), static_cast<TColor>(RGB(10, 20, 30)));
    EXPECT_EQ(b.Pixel(7, 7), clWhite);
    // The canvas follows the new size.
    EXPECT_EQ(b.Canvas().GetDeviceCaps(HORZRES), 8);
    // Drawing in the area added by the resize proves that the canvas paints on the present pixels
    // and not on the 4 x 2 ones it started with.
    b.Canvas().Brush().SetColor(clRed);
    b.Canvas().FillRect(Rect(6, 6, 8, 8));
    EXPECT_EQ(b.Pixel(7, 7), clRed);
}

TEST(GraphicsBitmap, TransparentColourIsLeftOutWhenDrawn) {
    TBitmap glyph(4, 4, TPixelFormat::pf24bit);
    glyph.Canvas().Brush().SetColor(clFuchsia);
    glyph.Canvas().FillRect(Rect(0, 0, 4, 4));
    glyph.SetPixel(1, 1, clBlack);
    EXPECT_EQ(glyph.TransparentColor(), clFuchsia); // the bottom-left pixel
    glyph.SetTransparent(true);

    ImageCanvas c(10, 10);
    // Drawn at (2, 2), the glyph's black pixel (1, 1) lands on (3, 3), while its fuchsia corner
    // falls on (2, 2) and must leave the white there.
    c->Draw(2, 2, glyph);
    EXPECT_EQ(c.at(3, 3), clBlack);
    EXPECT_EQ(c.at(2, 2), clWhite);

    // A colour of one's own switches the mode to fixed, and clDefault switches it back. The way
    // back matters below: with black still the transparent colour, the metafile would lose the one
    // pixel it is checked for.
    glyph.SetTransparentColor(clBlack);
    EXPECT_EQ(glyph.TransparentMode(), TTransparentMode::tmFixed);
    glyph.SetTransparentColor(clDefault);
    EXPECT_EQ(glyph.TransparentMode(), TTransparentMode::tmAuto);

    // In a metafile the transparent parts stay transparent when played.
    TMetafile mf;
    mf.SetWidth(10);
    mf.SetHeight(10);
    {
        TMetafileCanvas mc(mf);
        mc.Draw(2, 2, glyph);
    }
    ImageCanvas p(10, 10);
    p->StretchDraw(Rect(0, 0, 10, 10), mf);
    EXPECT_EQ(p.at(3, 3), clBlack);
    EXPECT_EQ(p.at(2, 2), clWhite);
}

TEST(GraphicsBitmap, BmpFilesRoundTripInEveryDepth) {
    struct Case {
        TPixelFormat format;
        int bits;
    };
    for (Case k : {Case{TPixelFormat::pf1bit, 1}, Case{TPixelFormat::pf4bit, 4},
                   Case{TPixelFormat::pf8bit, 8}, Case{TPixelFormat::pf24bit, 24},
                   Case{TPixelFormat::pf32bit, 32}}) {
        // A width of 13 leaves rows that need padding to the 4-byte boundary of BMP files in all
        // depths but 32 bits: at 24 bits, 39 bytes become 40. The black pixels in opposite corners
        // would show rows read upside down or with the wrong stride.
        TBitmap b(13, 5, k.format);
        b.SetPixel(0, 0, clBlack);
        b.SetPixel(12, 4, clBlack);
        const std::vector<uint8_t> bytes = b.SaveToBytes();
        // The file header takes 14 bytes and the info header 40; the bit count is at offset 28,
        // and its low byte is enough for values up to 32.
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[28], k.bits);
        TBitmap back;
        back.LoadFromBytes(bytes);
        EXPECT_EQ(back.PixelFormat(), k.format) << k.bits;
        EXPECT_EQ(back.Width(), 13);
        EXPECT_EQ(back.Height(), 5);
        EXPECT_EQ(back.Pixel(0, 0), clBlack) << k.bits;
        EXPECT_EQ(back.Pixel(12, 4), clBlack) << k.bits;
        EXPECT_EQ(back.Pixel(5, 2), clWhite) << k.bits;
    }

    // Damaged files: a clear message, the bitmap unchanged.
    TBitmap keep(3, 3);
    std::vector<uint8_t> bytes = keep.SaveToBytes();
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    EXPECT_THROW(keep.LoadFromBytes(cut), EInvalidGraphic);
    std::vector<uint8_t> huge = bytes;
    // The little-endian width field becomes 0x7FFFFFFF, far more than the file's few pixels can
    // fill.
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F; // width
    EXPECT_THROW(keep.LoadFromBytes(huge), EInvalidGraphic);
    EXPECT_EQ(keep.Width(), 3);
}

TEST(GraphicsJpeg, EncodeDecodeRoundTripWithScaleAndQuality) {
    TBitmap source = gradient(64, 48);
    TJPEGImage jpeg;
    jpeg.Assign(source);
    jpeg.SetCompressionQuality(95);
    const std::vector<uint8_t> high = jpeg.SaveToBytes();
    ASSERT_GT(high.size(), 2u);
    EXPECT_EQ(high[0], 0xFF);
    EXPECT_EQ(high[1], 0xD8);

    TJPEGImage back;
    back.LoadFromBytes(high);
    EXPECT_EQ(back.Width(), 64);
    EXPECT_EQ(back.Height(), 48);
    const QImage& img = back.image();
    // The first pixel lies in the gradient, the second inside the dark square, both away from its
    // edges, where JPEG errors are largest.
    EXPECT_LE(maxChannelDiff(img.pixel(5, 40), source.image().pixel(5, 40)), 12);
    EXPECT_LE(maxChannelDiff(img.pixel(20, 16), qRgb(0, 0, 0)), 12);
    // Unchanged pictures save their own bytes.
    EXPECT_EQ(back.SaveToBytes(), high);

    TJPEGImage low;
    low.Assign(source);
    low.SetCompressionQuality(10);
    EXPECT_LT(low.SaveToBytes().size(), high.size());

    // The scale applies to a picture already loaded and decoded: Width() and the next image() both
    // give 64 / 4 = 16. img refers to the earlier result and is not read after this.
    back.SetScale(TJPEGScale::jsQuarter);
    back.SetPerformance(TJPEGPerformance::jpBestSpeed);
    EXPECT_EQ(back.Width(), 16);
    EXPECT_EQ(back.image().width(), 16);
    EXPECT_EQ(back.image().height(), 12);
    back.SetScale(TJPEGScale::jsEighth);
    EXPECT_EQ(back.image().width(), 8);
    back.SetGrayscale(true);
    const QRgb g = back.image().pixel(1, 1);
    EXPECT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g));

    // Garbage is refused with a message, never a crash.
    std::vector<uint8_t> broken(high.begin(), high.begin() + 20);
    TJPEGImage bad;
    EXPECT_THROW(bad.LoadFromBytes(std::vector<uint8_t>{1, 2, 3, 4, 5}), EInvalidGraphic);
    // These 20 bytes begin with a valid JPEG marker, so the refusal must come from the missing
    // rest and not from the signature.
    EXPECT_THROW(bad.LoadFromBytes(broken), EInvalidGraphic);
    std::vector<uint8_t> corrupt = high;
    for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 40; ++i)
        corrupt[i] = 0xFF;
    // Damage in the middle may load or be refused, and both pass; an exception of another type
    // would fail the test.
    try {
        bad.LoadFromBytes(corrupt);
        (void)bad.image();
    } catch (const EInvalidGraphic&) {
    }
}

TEST(GraphicsPicture, HoldsAnyKindAndTellsThemApartByContent) {
    QTemporaryDir dir;
    TPicture pic;
    int changes = 0;
    pic.OnChange = [&] { ++changes; };
    EXPECT_TRUE(pic.Empty());

    TBitmap bmp = gradient(20, 10);
    pic.SetGraphic(&bmp);
    EXPECT_EQ(pic.Width(), 20);
    const QString bmpPath = dir.filePath("a.bmp");
    pic.SaveToFile(bmpPath);

    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    // The extension says nothing about the format, so loading this file as a JPEG below has to go
    // by its first bytes.
    const QString jpgPath = dir.filePath("b.dat");
    jpeg.SaveToFile(jpgPath);

    TMetafile mf;
    mf.SetWidth(30);
    mf.SetHeight(40);
    {
        TMetafileCanvas mc(mf);
        mc.Rectangle(0, 0, 30, 40);
    }
    const QString emfPath = dir.filePath("c.emf");
    mf.SaveToFile(emfPath);

    TPicture loaded;
    loaded.LoadFromFile(bmpPath);
    EXPECT_NE(dynamic_cast<TBitmap*>(loaded.Graphic()), nullptr);
    loaded.LoadFromFile(jpgPath);
    EXPECT_NE(dynamic_cast<TJPEGImage*>(loaded.Graphic()), nullptr);
    EXPECT_EQ(loaded.Height(), 10);
    loaded.LoadFromFile(emfPath);
    EXPECT_NE(dynamic_cast<TMetafile*>(loaded.Graphic()), nullptr);
    EXPECT_EQ(loaded.Width(), 30);
    EXPECT_EQ(loaded.Height(), 40);

    // A hundred equal bytes match no picture format. Bad content and a missing file throw
    // different types, and neither may replace the metafile already held.
    EXPECT_THROW(loaded.LoadFromBytes(std::vector<uint8_t>(100, 7)), EInvalidGraphic);
    EXPECT_THROW(loaded.LoadFromFile(dir.filePath("missing.bmp")), EGraphicFileError);
    EXPECT_NE(dynamic_cast<TMetafile*>(loaded.Graphic()), nullptr); // kept

    // Asking for the bitmap of a metafile picture replaces it with an empty bitmap.
    TBitmap& b = loaded.Bitmap();
    EXPECT_TRUE(b.Empty());
    // The reference is to the picture's own bitmap, so its new size shows in the picture's width.
    b.SetSize(5, 5);
    EXPECT_EQ(loaded.Width(), 5);
    // The counter hangs on pic alone; the loads and the resize of loaded do not count here.
    EXPECT_GT(changes, 0);

    // Drawing a picture's graphic on a canvas.
    ImageCanvas c(40, 40);
    c->StretchDraw(Rect(0, 0, 40, 40), *pic.Graphic());
    EXPECT_NE(c.at(1, 1), clWhite);
}

TEST(GraphicsBitmap, StretchDIBitsCopiesAndCombinesWithTheTarget) {
    // A mask (black shape on white) ANDed in, then the picture ORed over it.
    TBitmap mask(4, 4, TPixelFormat::pf24bit);
    mask.SetPixel(1, 1, clBlack);
    TBitmap color(4, 4, TPixelFormat::pf24bit);
    color.Canvas().Brush().SetColor(clBlack);
    color.Canvas().FillRect(Rect(0, 0, 4, 4));
    color.SetPixel(1, 1, clRed);

    ImageCanvas c(8, 8);
    c->Brush().SetColor(clBlue);
    c->FillRect(Rect(0, 0, 8, 8));
    // Each source pixel covers 2 x 2 on the target, so (1, 1) becomes (2, 2) to (3, 3). AND with
    // white keeps the blue and AND with black clears it; OR then adds red to the cleared block and
    // black changes nothing elsewhere. Without the AND step the block would be red and blue mixed.
    c->StretchDIBits(0, 0, 8, 8, 0, 0, 4, 4, GetDIB(mask), SRCAND);
    c->StretchDIBits(0, 0, 8, 8, 0, 0, 4, 4, GetDIB(color), SRCPAINT);
    EXPECT_EQ(c.at(2, 2), clRed);
    EXPECT_EQ(c.at(3, 3), clRed);
    EXPECT_EQ(c.at(0, 0), clBlue);
    EXPECT_EQ(c.at(7, 7), clBlue);

    // The source origin of a bottom-up bitmap is its lower-left corner.
    ImageCanvas part(4, 4);
    // Source y 2 with height 2 counts from the bottom of 4 rows, which selects the top two, where
    // the red pixel is. Counted from the top, the same numbers would give only black.
    part->StretchDIBits(0, 0, 2, 2, 0, 2, 2, 2, GetDIB(color), SRCCOPY);
    EXPECT_EQ(part.at(1, 1), clRed);
    EXPECT_EQ(part.at(0, 0), clBlack);
}

TEST(GraphicsBitmap, ResourcesLoadByNameAndAMissingOneSaysSo) {
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    RegisterBitmapResource("TESTPICTURE", picture);
    TBitmap b;
    LoadBitmapResource(b, "TESTPICTURE");
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(b.Pixel(2, 1), static_cast<TColor>(RGB(1, 2, 3)));
    try {
        LoadBitmapResource(b, "NOSUCHPICTURE");
        // Reached only if the missing name did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE();
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "Resource NOSUCHPICTURE not found");
    }
    EXPECT_EQ(b.Width(), 3); // left as it was
    // Registering a null image removes the name, so the entry does not stay behind for later tests
    // in the same process.
    RegisterBitmapResource("TESTPICTURE", QImage());
    EXPECT_FALSE(HasBitmapResource("TESTPICTURE"));
}

} // namespace graphics_picture_test
