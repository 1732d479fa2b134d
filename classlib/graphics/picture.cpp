/*
 * Holds one graphic of a changeable class and moves it between memory, files and the component
 * stream. File bytes are sorted by their leading signature, while streamed data names its class.
 * Either way a new graphic is filled first and then handed to take(), the single place where the
 * held graphic is replaced, its change handler is wired and listeners are told. A load that throws
 * therefore leaves the old graphic in place.
 */
#include "classlib/graphics/picture.h"

#include "classlib/component/filer.h"
#include "classlib/emf/metafile.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/byte_io.h"
#include "classlib/graphics/jpeg_image.h"

#include <cstring>

namespace classlib {

namespace {

// WriteData stores the name given by GraphicClassName, so a graphic class without an entry here
// can be written but not read back.
std::unique_ptr<TGraphic> graphicOfClass(std::string_view name) {
    if (SameText(name, "TBitmap"))
        return std::make_unique<TBitmap>();
    if (SameText(name, "TJPEGImage"))
        return std::make_unique<TJPEGImage>();
    if (SameText(name, "TMetafile"))
        return std::make_unique<TMetafile>();
    return nullptr;
}

} // namespace

const char* pictureKind(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return "bmp";
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return "jpg";
    if (readEmfHeader(bytes))
        return "emf";
    // This is the key of the placeable header; a Windows metafile without that header ends up as
    // nullptr.
    if (bytes.size() >= 4 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6 &&
        bytes[3] == 0x9A)
        return "wmf";
    return nullptr;
}

TPicture::~TPicture() = default;

void TPicture::Assign(const TPicture& other) {
    if (this != &other)
        take(other.graphic_ ? other.graphic_->Clone() : nullptr);
}

void TPicture::take(std::unique_ptr<TGraphic> g) {
    graphic_ = std::move(g);
    // The handler captures this picture and overwrites whatever handler the graphic had, so
    // changes inside the graphic reach the picture's own OnChange.
    if (graphic_)
        graphic_->OnChange = [this] { changed(); };
    changed();
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    take(graphic ? graphic->Clone() : nullptr);
}

// An empty picture takes the same route as one of another class, since dynamic_cast of null gives
// null. Replacing destroys the old graphic, so references to it end here, and fires OnChange; a
// match does neither.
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

std::vector<uint8_t> TPicture::WriteData() const {
    ByteWriter w;
    if (!graphic_)
        return {};
    const std::string name = graphic_->GraphicClassName();
    // For a JPEG the stream starts with the byte 10, the ten letters of TJPEGImage and four length
    // bytes, so the file bytes begin at offset 15.
    w.u8(static_cast<uint8_t>(name.size()));
    w.raw(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    const std::vector<uint8_t> bytes = graphic_->SaveToBytes();
    w.u32(static_cast<uint32_t>(bytes.size()));
    w.raw(bytes);
    return std::move(w.bytes());
}

void TPicture::ReadData(std::span<const uint8_t> data) {
    ByteReader r(data);
    const uint8_t length = r.u8();
    auto nameBytes = r.bytes(length);
    if (!r.ok())
        throw EInvalidGraphic("Picture data cut short in its class name");
    const std::string name(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size());
    std::unique_ptr<TGraphic> g = graphicOfClass(name);
    if (!g)
        throw EInvalidGraphic("Unknown picture class '" + name + "'");
    const uint32_t size = r.u32();
    auto bytes = r.bytes(size);
    // In the message, 5 + length counts the length byte, the name and the 32-bit size. The min
    // keeps the unsigned subtraction from wrapping: 12 bytes with a ten-letter name give 12 - 12 =
    // 0 present.
    if (!r.ok())
        throw EInvalidGraphic(
            "Picture data of " + name + " cut short: " + std::to_string(size) +
            " bytes announced, " +
            std::to_string(data.size() - std::min<size_t>(data.size(), 5 + length)) + " present");
    // A size of zero gives a fresh, empty graphic of the named class, without asking it to parse
    // nothing.
    if (size > 0)
        g->LoadFromBytes(bytes);
    take(std::move(g));
}

void TPicture::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "Data", [this](const std::vector<uint8_t>& bytes) { ReadData(bytes); },
        [this] { return WriteData(); }, graphic_ != nullptr);
}

} // namespace classlib
