#pragma once
// A picture holding any kind of graphic: bitmap, JPEG image or metafile (enhanced or the older
// Windows format). Loading looks at the bytes to tell the kind. A picture is a persistent object:
// it streams as the property "Data" of its owner ("Picture.Data"), holding the graphic's class
// name and its bytes.
#include "classlib/component/component.h"
#include "classlib/graphics/graphic.h"

#include <functional>
#include <memory>

namespace classlib {

class TBitmap;
class TJPEGImage;
class TMetafile;

class TPicture : public PersistentObject {
    Q_OBJECT
public:
    TPicture() = default;
    ~TPicture() override;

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

    void Assign(const TPicture& other);
    // Recognises BMP, JPEG, enhanced and placeable Windows metafiles; EInvalidGraphic for
    // anything else.
    void LoadFromBytes(std::span<const uint8_t> bytes);
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) const;
    void Clear() { SetGraphic(nullptr); }

    // The streamed form of "Data": the graphic's class name (a length byte and the name), then
    // its data (a 32-bit length and the file bytes). Reading raises EInvalidGraphic on an unknown
    // class or damaged bytes and leaves the picture as it was.
    std::vector<uint8_t> WriteData() const;
    void ReadData(std::span<const uint8_t> data);
    void DefineProperties(TFiler& filer) override;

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

// The kind of picture the bytes hold: "bmp", "jpg", "emf", "wmf", or nullptr.
const char* pictureKind(std::span<const uint8_t> bytes);

} // namespace classlib
