#pragma once
// JPEG pictures through libjpeg: decoded at a chosen scale and DCT method, encoded at a chosen
// quality. The compressed bytes are kept, so saving an unchanged picture writes them unchanged.
#include "classlib/graphics/graphic.h"

#include <QImage>
#include <optional>

namespace classlib {

class TBitmap;

enum class TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };
enum class TJPEGPerformance { jpBestQuality, jpBestSpeed };

struct JpegDecodeOptions {
    TJPEGScale scale = TJPEGScale::jsFullSize;
    TJPEGPerformance performance = TJPEGPerformance::jpBestQuality;
    bool grayscale = false;
};

// Largest JPEG picture taken: 50 million pixels (200 MB decoded), and no more pixels than one
// million plus 4096 per byte of the file. A sequential JPEG spends at least about two bits on
// every 8 x 8 block even when it is flat, so a file claiming far more pixels than that is damage,
// refused from its header before anything is allocated.
constexpr uint64_t kMaxJpegPixels = 50'000'000;
constexpr uint64_t kJpegFreePixels = 1'000'000;
constexpr uint64_t kMaxJpegPixelsPerByte = 4096;

// Decodes JPEG bytes; raises EInvalidGraphic on data libjpeg cannot read, on a premature end or
// corrupt data, and on a declared size over the limits above.
QImage decodeJpeg(std::span<const uint8_t> bytes, const JpegDecodeOptions& options = {});
// Encodes at quality 1..100 (clamped).
std::vector<uint8_t> encodeJpeg(const QImage& image, int quality, bool grayscale = false);

class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    TJPEGImage(const TJPEGImage& other);
    TJPEGImage& operator=(const TJPEGImage& other);

    // Size of the picture as decoded at the current scale.
    int Width() const override;
    int Height() const override;
    bool Empty() const override { return data_.empty() && image_.isNull(); }

    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int q);
    TJPEGScale Scale() const { return options_.scale; }
    void SetScale(TJPEGScale s);
    TJPEGPerformance Performance() const { return options_.performance; }
    void SetPerformance(TJPEGPerformance p);
    bool Grayscale() const { return options_.grayscale; }
    void SetGrayscale(bool g);

    // Takes a bitmap's pixels; they are encoded when the bytes are needed.
    void Assign(const TBitmap& bitmap);
    // The decoded pixels.
    const QImage& image() const;
    void JPEGNeeded() const;

    void Draw(TCanvas& canvas, const TRect& r) const override;
    void LoadFromBytes(std::span<const uint8_t> bytes) override;
    std::vector<uint8_t> SaveToBytes() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    const char* DefaultExtension() const override { return "jpg"; }
    const char* GraphicClassName() const override { return "TJPEGImage"; }

private:
    void invalidate();

    mutable std::vector<uint8_t> data_; // compressed
    mutable QImage image_;              // decoded (or assigned) pixels
    int fullWidth_ = 0;
    int fullHeight_ = 0;
    int quality_ = 90;
    JpegDecodeOptions options_;
};

} // namespace classlib
