#pragma once
// The common face of pictures: bitmaps, JPEG images and metafiles draw themselves into a
// rectangle of any canvas and load and save their own file format.
#include "classlib/canvas/gdi.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace classlib {

class TCanvas;

// A picture's bytes that cannot be read (damaged, cut short, unknown kind).
class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture file that cannot be read or written.
class EGraphicFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    virtual void Draw(TCanvas& canvas, const TRect& r) const = 0;
    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool t) {
        if (t != transparent_) {
            transparent_ = t;
            Changed();
        }
    }
    // Raise EInvalidGraphic on bytes that are not a picture of this kind.
    virtual void LoadFromBytes(std::span<const uint8_t> bytes) = 0;
    virtual std::vector<uint8_t> SaveToBytes() const = 0;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // The file extension the picture is saved with ("bmp", "jpg", "emf").
    virtual const char* DefaultExtension() const = 0;
    // The class name picture streams record ("TBitmap", "TJPEGImage", "TMetafile").
    virtual const char* GraphicClassName() const = 0;

    // EGraphicFileError when the file cannot be read, EInvalidGraphic when it is no picture.
    void LoadFromFile(const QString& path);
    // Written to a temporary file that replaces the old one only when complete.
    void SaveToFile(const QString& path) const;

    std::function<void()> OnChange;

protected:
    void Changed() {
        if (OnChange)
            OnChange();
    }
    bool transparent_ = false;
};

std::vector<uint8_t> readWholeFile(const QString& path);
void writeFileAtomically(const QString& path, std::span<const uint8_t> bytes);

} // namespace classlib
