// The library's PNG writer and the screenshot's reduction to 256 colours: the chunk layout, the
// rows, the palette, the IDAT cuts and the CRCs, checked with pngcheck and read back by QImage.
#include "faultlog/core/png_writer.h"
#include "faultlog/core/screenshot_palette.h"
#include "platform/testing/outside_programs.h"

#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace png_writer_test {

using namespace faultlog;

namespace {

// Encodes palette images with the library, takes the resulting PNG apart again and compares the
// pieces with the source image. The helpers build a test image, split the file into chunks, join
// and inflate its IDAT data and save it for outside readers. The PngWriter tests go from bytes to
// chunks to rows, and the largest image is also judged by pngcheck and QImage, which share no code
// with the writer. The ScreenshotColors tests look at the step before encoding, where a picture is
// reduced to indices into 256 colours.
struct TChunk {
    std::string Type;
    std::vector<uint8_t> Data;
    uint32_t Crc = 0;
};

uint32_t bigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::vector<TChunk> chunksOf(const std::vector<uint8_t>& png) {
    std::vector<TChunk> chunks;
    // The first chunk follows the 8-byte signature.
    size_t at = 8;
    // A chunk has 12 bytes besides its data: length, type and CRC, four each. An empty IEND
    // therefore still passes this test with exactly 12 bytes left, and the loop ends after it.
    while (at + 12 <= png.size()) {
        const uint32_t length = bigEndian(&png[at]);
        TChunk c;
        c.Type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        c.Data.assign(png.begin() + static_cast<long>(at + 8),
                      png.begin() + static_cast<long>(at + 8 + length));
        c.Crc = bigEndian(&png[at + 8 + length]);
        chunks.push_back(c);
        at += 12 + length;
    }
    return chunks;
}

// The image data of the IDAT chunks, inflated.
std::vector<uint8_t> inflated(const std::vector<TChunk>& chunks, size_t expected) {
    // A PNG's IDAT chunks are one zlib stream cut into pieces, so they are joined in file order
    // before inflating; a later piece can't be inflated by itself.
    std::vector<uint8_t> stream;
    for (const TChunk& c : chunks)
        if (c.Type == "IDAT")
            stream.insert(stream.end(), c.Data.begin(), c.Data.end());
    // The 16 spare bytes let slightly too long data inflate and show up in the size. Stride
    // padding written by mistake at width 5 would add 3 bytes in each of 3 rows, 9 in all, which
    // fits here and then fails the caller's size check.
    std::vector<uint8_t> out(expected + 16);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
    out.resize(size);
    return out;
}

TPaletteImage image(int width, int height, const std::function<uint8_t(int, int)>& pixel) {
    TPaletteImage i;
    i.Width = width;
    i.Height = height;
    i.Stride = PaletteStride(width);
    // The loop below writes just the visible pixels, so the padding stays 0xEE. At width 5 and
    // stride 8, a writer that stepped by the width would start row 1 at offset 5 and read 0xEE
    // instead of the pixel at offset 8.
    i.Pixels.assign(static_cast<size_t>(i.Stride) * static_cast<size_t>(height), 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            i.Pixels[static_cast<size_t>(y * i.Stride + x)] = pixel(x, y);
    // No two entries are equal, so a wrong index gives a wrong colour: entry 10 is {10, 245, 5},
    // entry 11 is {11, 244, 5}.
    for (int k = 0; k < 256; ++k)
        i.Palette[static_cast<size_t>(k)] = {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k),
                                             static_cast<uint8_t>(k / 2)};
    return i;
}

// pngcheck's exit code and what it said (and why it did not end normally).
std::pair<int, std::string> pngcheck(const std::string& file) {
    const testing_support::ProgramRun run =
        testing_support::RunProgram("pngcheck", {"-v", QString::fromStdString(file)});
    return {run.ExitCode, run.Out + run.Err + (run.Why.empty() ? "" : testing_support::Said(run))};
}

std::string save(const QTemporaryDir& dir, const std::vector<uint8_t>& png) {
    const std::string file = dir.path().toStdString() + "/image.png";
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before another program opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return file;
}

} // namespace

TEST(PngWriter, RowsAreTheWidthOfTheImageWhateverTheStride) {
    struct Case {
        int width, stride;
    };
    // Widths below, at and just above a multiple of four, and a real screen width: 1366 rounds up
    // to 1368.
    for (const Case c : {Case{1, 4}, Case{4, 4}, Case{5, 8}, Case{1366, 1368}}) {
        EXPECT_EQ(PaletteStride(c.width), c.stride) << c.width;
        const TPaletteImage i = image(c.width, 3, [](int x, int y) { return uint8_t(x + 7 * y); });
        const auto chunks = chunksOf(EncodePalettePng(i));
        ASSERT_GE(chunks.size(), 4u);
        EXPECT_EQ(chunks[0].Type, "IHDR");
        EXPECT_EQ(bigEndian(&chunks[0].Data[0]), static_cast<uint32_t>(c.width));
        EXPECT_EQ(bigEndian(&chunks[0].Data[4]), 3u);
        // After width and height, IHDR holds bit depth 8, colour type 3 (palette), then zero for
        // compression, filter method and no interlacing.
        EXPECT_EQ(std::vector<uint8_t>(chunks[0].Data.begin() + 8, chunks[0].Data.end()),
                  (std::vector<uint8_t>{8, 3, 0, 0, 0}));
        // A filter byte 0 and the width's bytes per row; the stride's padding stays out.
        const std::vector<uint8_t> rows = inflated(chunks, 3u * (c.width + 1u));
        ASSERT_EQ(rows.size(), 3u * (c.width + 1u)) << c.width;
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(rows[static_cast<size_t>(y * (c.width + 1))], 0);
            EXPECT_EQ(rows[static_cast<size_t>(y * (c.width + 1) + 1)], uint8_t(7 * y));
        }
    }
}

TEST(PngWriter, ThePaletteAlwaysHas256EntriesAndIendItsFixedCrc) {
    TPaletteImage i = image(2, 2, [](int x, int) { return uint8_t(x); });
    // Clears the palette that image() filled, so the entries after the two set here must come out
    // as zeros.
    i.Palette = {};
    i.Palette[0] = {255, 0, 0};
    i.Palette[1] = {0, 0, 255};
    const std::vector<uint8_t> png = EncodePalettePng(i);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    const auto chunks = chunksOf(png);
    ASSERT_EQ(chunks[1].Type, "PLTE");
    ASSERT_EQ(chunks[1].Data.size(), 768u);
    EXPECT_EQ(chunks[1].Data[0], 255);
    // Three bytes per entry: the blue of entry 1 is at 3 + 2 = 5.
    EXPECT_EQ(chunks[1].Data[5], 255);
    EXPECT_TRUE(std::all_of(chunks[1].Data.begin() + 6, chunks[1].Data.end(),
                            [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(chunks.back().Type, "IEND");
    EXPECT_TRUE(chunks.back().Data.empty());
    // An empty IEND has the same CRC in every PNG. These fixed bytes tie the checksum to the
    // format; the loop below uses the library's own PngCrc and would by itself just show that the
    // writer agrees with it.
    EXPECT_EQ(std::vector<uint8_t>(png.end() - 4, png.end()),
              (std::vector<uint8_t>{0xAE, 0x42, 0x60, 0x82}));
    // The CRC covers the type and the data but not the length field.
    for (const TChunk& c : chunks) {
        std::vector<uint8_t> typed(c.Type.begin(), c.Type.end());
        typed.insert(typed.end(), c.Data.begin(), c.Data.end());
        EXPECT_EQ(c.Crc, PngCrc(typed.data(), typed.size())) << c.Type;
    }
}

TEST(PngWriter, CompressedDataBeyondOneChunkIsCutInto262143ByteChunks) {
    // Noise hardly compresses, so 700 rows of 701 bytes, 490700 in all, stay well above one chunk
    // of 262143 and below two. The fixed seed gives the same image on each run.
    std::mt19937 noise(7);
    const TPaletteImage i =
        image(700, 700, [&noise](int, int) { return static_cast<uint8_t>(noise()); });
    const std::vector<uint8_t> png = EncodePalettePng(i);
    std::vector<size_t> sizes;
    for (const TChunk& c : chunksOf(png))
        if (c.Type == "IDAT")
            sizes.push_back(c.Data.size());
    ASSERT_GE(sizes.size(), 2u);
    // Each chunk but the last must be full; the remainder goes into the last, which is checked
    // separately.
    for (size_t k = 0; k + 1 < sizes.size(); ++k)
        EXPECT_EQ(sizes[k], kPngChunkSize);
    EXPECT_GT(sizes.back(), 0u);
    EXPECT_LT(sizes.back(), kPngChunkSize);

    QTemporaryDir dir;
    const std::string file = save(dir, png);
    const auto [status, out] = pngcheck(file);
    EXPECT_EQ(status, 0) << out;
    // pngcheck takes this wording from the level bits in the zlib header, so it shows the level
    // the writer asked for, however little the noise shrank.
    EXPECT_NE(out.find("maximum compression"), std::string::npos) << out;
    const QImage back(QString::fromStdString(file));
    ASSERT_EQ(back.size(), QSize(700, 700));
    for (const auto& [x, y] : {std::pair{0, 0}, {699, 0}, {350, 350}, {0, 699}, {699, 699}}) {
        const TPaletteColor& c = i.Palette[i.Pixels[static_cast<size_t>(y * i.Stride + x)]];
        EXPECT_EQ(back.pixel(x, y), qRgb(c.Red, c.Green, c.Blue)) << x << "," << y;
    }
}

TEST(ScreenshotColors, FewColoursKeepTheirValuesAndFillTheRestWithBlack) {
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    picture.setPixel(1, 1, qRgb(250, 0, 0));
    picture.setPixel(4, 2, qRgb(0, 0, 250));
    const TPaletteImage reduced = ReduceTo256Colors(picture);
    EXPECT_EQ(reduced.Stride, 8);
    // Looks colours up through the pixel's index, so the checks don't depend on the order in which
    // the reducer fills the palette.
    auto colourAt = [&](int x, int y) {
        return reduced.Palette[reduced.Pixels[static_cast<size_t>(y * reduced.Stride + x)]];
    };
    EXPECT_EQ(colourAt(0, 0), (TPaletteColor{10, 20, 30}));
    EXPECT_EQ(colourAt(1, 1), (TPaletteColor{250, 0, 0}));
    EXPECT_EQ(colourAt(4, 2), (TPaletteColor{0, 0, 250}));
    // The picture has three colours, which take entries 0 to 2; the others must be black.
    EXPECT_TRUE(std::all_of(reduced.Palette.begin() + 3, reduced.Palette.end(),
                            [](const TPaletteColor& c) { return c == TPaletteColor{}; }));
}

TEST(ScreenshotColors, ManyColoursAreFoldedToAtMost256) {
    TOctreeQuantizer octree;
    // Steps of 3, 5 and 7 give 86 * 52 * 37 = 165464 different colours, far more than the palette
    // holds.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 7) {
                octree.AddColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                static_cast<uint8_t>(b));
                // Checked after each colour, because the tree has to fold while it grows and not
                // just when the palette is read.
                ASSERT_LE(octree.LeafCount(), 256);
            }
    // A lower bound too: folding far more than needed would keep the limit of 256 but lose the
    // picture's colours.
    EXPECT_GT(octree.LeafCount(), 64);
    EXPECT_EQ(octree.Colors().size(), static_cast<size_t>(octree.LeafCount()));

    // A gradient keeps close to itself.
    QImage gradient(256, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            gradient.setPixel(x, y, qRgb(x, 255 - x, y * 4));
    const TPaletteImage reduced = ReduceTo256Colors(gradient);
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const TPaletteColor& c =
                reduced.Palette[reduced.Pixels[static_cast<size_t>(y * reduced.Stride + x)]];
            const QRgb want = gradient.pixel(x, y);
            worst = std::max({worst, std::abs(c.Red - qRed(want)), std::abs(c.Green - qGreen(want)),
                              std::abs(c.Blue - qBlue(want))});
        }
    // The largest error of one channel at one pixel, not an average, so a single badly mapped
    // pixel fails the test.
    EXPECT_LE(worst, 40);
}

} // namespace png_writer_test
