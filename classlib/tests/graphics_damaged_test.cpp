// Damaged pictures from outside: each kept input is refused with a message saying what is wrong,
// plays (where playback takes raw bytes) without reading or allocating beyond what it carries,
// and random damage never faults.
#include "canvas_support.h"

#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/dib.h"
#include "classlib/graphics/jpeg_image.h"
#include "classlib/graphics/picture.h"

#include <gtest/gtest.h>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace graphics_damaged_test {

using namespace classlib;
using canvas_testing::ImageCanvas;

namespace {

QString fixture(const char* name) {
    return (QString(KX_SOURCE_DIR) + "/classlib/tests/fixtures/damaged/") + name;
}

std::vector<uint8_t> fixtureBytes(const char* name) {
    return readWholeFile(fixture(name));
}

// Peak resident memory of the process in MB.
long peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

std::string loadError(TGraphic& g, const std::vector<uint8_t>& bytes) {
    try {
        g.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(DamagedPictures, MetafilesFromTheFieldAreRefusedAndPlayBounded) {
    struct Case {
        const char* file;
        const char* why;
    };
    const Case cases[] = {
        {"emf-header-millimeters-2pow30.emf", "reference device millimetres"},
        {"emf-ubsan-metafile42-frame-width-overflow.emf", "header:"},
        {"emf-ubsan-font_engine107-lfWidth-overflow.emf", "frame out of range"},
        {"emf-ubsan-player245-textout-dx-overflow.emf", "frame out of range"},
        {"emf-ubsan-gdi_h155-rect-width-overflow.emf", "header:"},
        {"emf-stretchdibits-cysrc-negative-min.emf", "source rectangle outside the bitmap"},
        {"emf-stretchdibits-cysrc-negative-23GB.emf", "source rectangle outside the bitmap"},
        {"emf-stretchdibits-cysrc-40M-1GB-7s.emf", "source rectangle outside the bitmap"},
    };
    const long before = peakMB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = fixtureBytes(c.file);
        ASSERT_FALSE(bytes.empty());
        TMetafile mf;
        const std::string error = loadError(mf, bytes);
        EXPECT_NE(error.find("Not a valid metafile"), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_TRUE(mf.Empty());
        TPicture picture;
        EXPECT_THROW(picture.LoadFromFile(fixture(c.file)), EInvalidGraphic);

        // The page store and the preview play raw bytes: the same input draws what it carries.
        ImageCanvas target(120, 90);
        PlayEnhMetaFile(*target, bytes, Rect(0, 0, 120, 90));
        target.done();
    }
#if !defined(KX_ASAN)
    EXPECT_LT(peakMB() - before, 100);
#endif
    (void)before;
}

TEST(DamagedPictures, JpegsThatClaimTooMuchOrEndEarlyAreRefused) {
    const long before = peakMB();
    TJPEGImage jpeg;
    std::string error = loadError(jpeg, fixtureBytes("jpeg-16000x16000-704bytes.jpg"));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    error = loadError(jpeg, fixtureBytes("jpeg-truncated-650-of-704-loads-silently.jpg"));
    EXPECT_NE(error.find("Premature end"), std::string::npos) << error;
    EXPECT_TRUE(jpeg.Empty());
    EXPECT_THROW(decodeJpeg(fixtureBytes("jpeg-16000x16000-704bytes.jpg")), EInvalidGraphic);
#if !defined(KX_ASAN)
    EXPECT_LT(peakMB() - before, 100);
#endif
    (void)before;

    // Every truncation of a sound picture is refused at loading, not drawn grey later.
    TBitmap bmp(40, 30, TPixelFormat::pf24bit);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            bmp.SetPixel(x, y, static_cast<TColor>(RGB(x * 6, y * 8, 100)));
    TJPEGImage sound;
    sound.Assign(bmp);
    const std::vector<uint8_t> good = sound.SaveToBytes();
    // 4000 x 4000 pixels declared in a file of a few hundred bytes: within the fixed limit, but
    // far more than the data can describe.
    std::vector<uint8_t> claims = good;
    for (size_t i = 2; i + 9 < claims.size(); ++i)
        if (claims[i] == 0xFF && claims[i + 1] == 0xC0) { // start of frame
            claims[i + 5] = 4000 >> 8, claims[i + 6] = 4000 & 0xFF;
            claims[i + 7] = 4000 >> 8, claims[i + 8] = 4000 & 0xFF;
            break;
        }
    error = loadError(jpeg, claims);
    EXPECT_NE(error.find("larger than its data"), std::string::npos) << error;
    for (size_t n = 2; n < good.size() - 2; n += 7) {
        TJPEGImage cut;
        EXPECT_THROW(cut.LoadFromBytes(std::span(good).first(n)), EInvalidGraphic) << n;
    }
}

TEST(DamagedPictures, PolyDrawRecordsShorterThanTheirCountDrawNothing) {
    // A 16-byte POLYDRAW16 record: its count lies beyond it, in the next record.
    const std::vector<uint8_t> bytes =
        fixtureBytes("emf-polydraw16-record-shorter-than-its-count.emf");
    ASSERT_FALSE(bytes.empty());
    ImageCanvas target(120, 90);
#if defined(KX_ASAN)
    PlayEnhMetaFile(*target, bytes, Rect(0, 0, 120, 90));
#else
    // Untouched memory costs nothing here, so the address space is bounded while it plays: a
    // reservation for points the record cannot hold fails.
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit bounded = old;
    bounded.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       (rlim_t(1) << 30);
    setrlimit(RLIMIT_AS, &bounded);
    EXPECT_NO_THROW(PlayEnhMetaFile(*target, bytes, Rect(0, 0, 120, 90)));
    setrlimit(RLIMIT_AS, &old);
#endif
    target.done();
}

TEST(DamagedPictures, BlockFillsReachingPastTheIntRangeFillToTheEdge) {
    // Two BitBlt records that fill with the brush: one from x 10 with a width of INT32_MAX, one
    // from y 60 with that height. Their far corners lie past what an int holds: they end at the
    // canvas's edge, not wrapped round to its other side.
    const std::vector<uint8_t> bytes =
        fixtureBytes("emf-ubsan-bitblt-rectangle-past-the-int-range.emf");
    ASSERT_FALSE(bytes.empty());
    ImageCanvas target(120, 90);
    PlayEnhMetaFile(*target, bytes, Rect(0, 0, 120, 90));
    const TColor brush = 0x000080FF;
    EXPECT_EQ(target.at(60, 25), brush);
    EXPECT_EQ(target.at(115, 25), brush);
    EXPECT_EQ(target.at(5, 25), clWhite);
    EXPECT_EQ(target.at(105, 85), brush);
    EXPECT_EQ(target.at(105, 45), clWhite);
    target.done();
}

TEST(DamagedPictures, ClipPathsFarBeyondTheDeviceCostOnlyTheDevice) {
    TMetafile mf;
    mf.LoadFromFile((QString(KX_SOURCE_DIR) + "/classlib/tests/fixtures/foreign/hugeclip.emf"));
    const long before = peakMB();
    ImageCanvas c(200, 200);
    c->StretchDraw(Rect(0, 0, 200, 200), mf);
    EXPECT_EQ(c.at(100, 100), clRed);
#if !defined(KX_ASAN)
    EXPECT_LT(peakMB() - before, 100);
#endif
    (void)before;
}

TEST(DamagedPictures, StretchSourcesAreClippedToTheBitmap) {
    // A 2 x 2 red bitmap asked for 4 x 2 pixels: GDI draws the half it has.
    TBitmap red(2, 2, TPixelFormat::pf24bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            red.SetPixel(x, y, clRed);
    const TDib dib = GetDIB(red);
    ImageCanvas c(40, 20);
    EXPECT_EQ(c->StretchDIBits(0, 0, 40, 20, 0, 0, 4, 2, dib), 2);
    EXPECT_EQ(c.at(5, 5), clRed);
    EXPECT_EQ(c.at(30, 5), clWhite);
    // Rows far beyond the bitmap cost nothing.
    ImageCanvas far(40, 20);
    EXPECT_EQ(far->StretchDIBits(0, 0, 40, 20, 0, 0, 2, -2000000000, dib), 0);
    far->StretchDIBits(0, 0, 40, 20, 0, 2000000000, 2, 2000000000, dib);
    far->DrawImage(Rect(0, 0, 40, 20), red.image(), QRect(0, -100000000, 1, 200000000));
    // Rectangles whose corners lie further apart than an int have saturated sizes.
    EXPECT_EQ(TRect(INT32_MIN, 0, INT32_MAX, 1).Width(), INT32_MAX);
    EXPECT_EQ(TRect(0, INT32_MAX, 1, INT32_MIN).Height(), INT32_MIN);
}

namespace {

// Flips, truncations, extreme length fields and noise on a sound picture's bytes; every result
// loads or is refused, and whatever loads draws.
void fuzzPictureReader(const std::vector<uint8_t>& good, uint32_t seed, int rounds,
                       bool playRaw = false) {
    std::mt19937 rng(seed);
    const uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x40000000, 0xFFFF};
    ImageCanvas target(48, 48);
    int loaded = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bad = good;
        switch (round % 4) {
        case 0:
            for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k)
                bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
            break;
        case 1:
            bad.resize(rng() % bad.size());
            break;
        case 2: {
            const size_t at = (rng() % (bad.size() / 4)) * 4;
            const uint32_t v = extremes[rng() % std::size(extremes)];
            for (size_t i = 0; i < 4 && at + i < bad.size(); ++i)
                bad[at + i] = static_cast<uint8_t>(v >> (8 * i));
            break;
        }
        default: {
            const size_t from = rng() % bad.size();
            for (size_t i = from; i < std::min(bad.size(), from + 1 + rng() % 64); ++i)
                bad[i] = static_cast<uint8_t>(rng());
            break;
        }
        }
        if (playRaw) // pages from the page store are played without loading
            PlayEnhMetaFile(*target, bad, Rect(0, 0, 48, 48));
        TPicture picture;
        try {
            picture.LoadFromBytes(bad);
        } catch (const EInvalidGraphic&) {
            continue;
        }
        ++loaded;
        target->StretchDraw(Rect(0, 0, 48, 48), *picture.Graphic());
    }
    target.done();
    EXPECT_GT(loaded, 0); // some damage is harmless; the loop did draw
}

} // namespace

TEST(DamagedPictures, RandomDamageToEveryPictureKindNeverFaults) {
    TBitmap bmp(24, 16, TPixelFormat::pf8bit);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            bmp.SetPixel(x, y, (x + y) % 3 ? clNavy : clYellow);
    fuzzPictureReader(bmp.SaveToBytes(), 1, 600);

    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    fuzzPictureReader(jpeg.SaveToBytes(), 2, 600);

    TMetafile mf;
    mf.SetWidth(60);
    mf.SetHeight(40);
    {
        TMetafileCanvas mc(mf);
        mc.Brush().SetColor(clAqua);
        mc.Rectangle(2, 2, 50, 30);
        mc.Polygon({TPoint(1, 1), TPoint(40, 5), TPoint(20, 35)});
        mc.Font().SetName("Arial");
        mc.TextOut(5, 5, "Zone");
        mc.IntersectClipRect(Rect(0, 0, 30, 30));
        mc.StretchDraw(Rect(10, 10, 40, 30), bmp);
    }
    fuzzPictureReader(mf.bytes(), 3, 1500, true);

    // Metafiles from other programs: mapping modes, transforms, paths, curves, bitmaps, regions.
    uint32_t seed = 10;
    for (const char* name : {"mapping.emf", "world.emf", "path.emf", "curves.emf", "bitmaps.emf",
                             "cliptext.emf", "restores.emf"}) {
        SCOPED_TRACE(name);
        fuzzPictureReader(
            readWholeFile((QString(KX_SOURCE_DIR) + "/classlib/tests/fixtures/foreign/") + name),
            seed++, 400, true);
    }
    // Windows metafiles, ours and other programs'.
    mf.SetEnhanced(false);
    fuzzPictureReader(mf.SaveToBytes(), 20, 600);
    for (const char* name : {"figures.wmf", "text.wmf", "bitmaps.wmf"}) {
        SCOPED_TRACE(name);
        fuzzPictureReader(
            readWholeFile((QString(KX_SOURCE_DIR) + "/classlib/tests/fixtures/foreign/") + name),
            seed++, 400);
    }
}

} // namespace graphics_damaged_test
