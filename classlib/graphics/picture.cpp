#include "classlib/graphics/picture.h"

#include "classlib/emf/metafile.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/jpeg_image.h"

#include <cstring>

namespace classlib {

const char* pictureKind(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return "bmp";
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return "jpg";
    if (readEmfHeader(bytes))
        return "emf";
    return nullptr;
}

TPicture::TPicture(const TPicture& other) {
    *this = other;
}

TPicture& TPicture::operator=(const TPicture& other) {
    if (this != &other)
        take(other.graphic_ ? other.graphic_->Clone() : nullptr);
    return *this;
}

TPicture::~TPicture() = default;

void TPicture::take(std::unique_ptr<TGraphic> g) {
    graphic_ = std::move(g);
    if (graphic_)
        graphic_->OnChange = [this] { changed(); };
    changed();
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    take(graphic ? graphic->Clone() : nullptr);
}

template <class T> T& TPicture::ensure() {
    if (auto* g = dynamic_cast<T*>(graphic_.get()))
        return *g;
    take(std::make_unique<T>());
    return static_cast<T&>(*graphic_);
}

TBitmap& TPicture::Bitmap() {
    return ensure<TBitmap>();
}
TMetafile& TPicture::Metafile() {
    return ensure<TMetafile>();
}
TJPEGImage& TPicture::JPEG() {
    return ensure<TJPEGImage>();
}

int TPicture::Width() const {
    return graphic_ ? graphic_->Width() : 0;
}
int TPicture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}

void TPicture::LoadFromBytes(std::span<const uint8_t> bytes) {
    const char* kind = pictureKind(bytes);
    std::unique_ptr<TGraphic> g;
    if (!kind)
        throw EInvalidGraphic("Unknown picture format");
    if (std::strcmp(kind, "bmp") == 0)
        g = std::make_unique<TBitmap>();
    else if (std::strcmp(kind, "jpg") == 0)
        g = std::make_unique<TJPEGImage>();
    else
        g = std::make_unique<TMetafile>();
    g->LoadFromBytes(bytes);
    take(std::move(g));
}

void TPicture::LoadFromFile(const QString& path) {
    LoadFromBytes(readWholeFile(path));
}

void TPicture::SaveToFile(const QString& path) const {
    if (graphic_)
        graphic_->SaveToFile(path);
}

} // namespace classlib
