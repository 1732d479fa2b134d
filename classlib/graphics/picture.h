#pragma once
// A picture holding any kind of graphic: bitmap, JPEG image or metafile. Loading looks at the
// bytes to tell the kind.
#include "classlib/graphics/graphic.h"

#include <functional>
#include <memory>

namespace classlib {

class TBitmap;
class TJPEGImage;
class TMetafile;

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture& other);
    TPicture& operator=(const TPicture& other);
    ~TPicture();

    // Null when empty.
    TGraphic* Graphic() const { return graphic_.get(); }
    // Takes a copy; null empties the picture.
    void SetGraphic(const TGraphic* graphic);
    // The held bitmap; a picture holding something else (or nothing) is replaced by an empty
    // bitmap first.
    TBitmap& Bitmap();
    TMetafile& Metafile();
    TJPEGImage& JPEG();

    int Width() const;
    int Height() const;
    bool Empty() const { return !graphic_ || graphic_->Empty(); }

    void Assign(const TPicture& other) { *this = other; }
    // Recognises BMP, JPEG and enhanced metafiles; EInvalidGraphic for anything else.
    void LoadFromBytes(std::span<const uint8_t> bytes);
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) const;
    void Clear() { SetGraphic(nullptr); }

    std::function<void()> OnChange;

private:
    template <class T> T& ensure();
    void take(std::unique_ptr<TGraphic> g);
    void changed() {
        if (OnChange)
            OnChange();
    }

    std::unique_ptr<TGraphic> graphic_;
};

// The kind of picture the bytes hold: "bmp", "jpg", "emf", or nullptr.
const char* pictureKind(std::span<const uint8_t> bytes);

} // namespace classlib
