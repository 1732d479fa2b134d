#pragma once
// A bitmap over QImage with the pixel formats, scan lines, transparent colour and canvas the
// programs expect. Scan lines hold device-independent pixels: 24-bit blue, green, red; 32-bit
// blue, green, red, alpha; 8-bit palette indexes (also for pf4bit).
#include "classlib/graphics/graphic.h"

#include <QImage>
#include <memory>

namespace classlib {

class TCanvas;
class TPainterCanvas;

enum class TPixelFormat {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};
enum class TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pfDevice);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    ~TBitmap() override;

    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    void SetWidth(int w) { SetSize(w, Height()); }
    void SetHeight(int h) { SetSize(Width(), h); }
    // Keeps the pixels that still fit; new ones are white.
    void SetSize(int w, int h);
    bool Empty() const override { return image_.isNull() || Width() == 0 || Height() == 0; }

    TPixelFormat PixelFormat() const { return format_; }
    void SetPixelFormat(TPixelFormat f);
    bool Monochrome() const { return format_ == TPixelFormat::pf1bit; }

    // tmAuto: the bottom-left pixel's colour.
    TColor TransparentColor() const;
    // clDefault goes back to tmAuto.
    void SetTransparentColor(TColor c);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode m);

    // Painting on a palette bitmap turns it into a 24-bit one first.
    TCanvas& Canvas();
    uint8_t* ScanLine(int row);
    const uint8_t* ScanLine(int row) const;
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor c);

    void Assign(const TBitmap& other) { *this = other; }
    const QImage& image() const;
    void setImage(const QImage& image);

    void Draw(TCanvas& canvas, const TRect& r) const override;
    // BMP files.
    void LoadFromBytes(std::span<const uint8_t> bytes) override;
    std::vector<uint8_t> SaveToBytes() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    const char* DefaultExtension() const override { return "bmp"; }
    const char* GraphicClassName() const override { return "TBitmap"; }

private:
    void releaseCanvas() const;
    void attachCanvas();
    static QImage::Format qtFormat(TPixelFormat f);
    static TPixelFormat formatOf(const QImage& image);

    QImage image_;
    TPixelFormat format_ = TPixelFormat::pfDevice;
    TTransparentMode transparentMode_ = TTransparentMode::tmAuto;
    TColor transparentColor_ = clDefault;
    std::unique_ptr<TPainterCanvas> canvas_;
};

// The bitmap's header, colour table and bits as a device-independent bitmap of its own depth.
struct TDib;
TDib GetDIB(const TBitmap& bitmap);

} // namespace classlib
