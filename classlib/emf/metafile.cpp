/*
 * Holds a picture as enhanced-metafile bytes, whichever format it was loaded from, and plays those
 * bytes to draw it. A Windows metafile is converted on loading, and its own bytes are kept beside
 * the result for saving. The size is what was set in 0.01 mm or, while that is 0, the frame in the
 * header; pixels are computed from it. LoadFromBytes() makes its checks before it changes a
 * member, so a refused file leaves the previous picture in place.
 */
#include "classlib/emf/metafile.h"

#include "classlib/canvas/canvas.h"
#include "classlib/emf/wmf_records.h"
#include "classlib/graphics/byte_io.h"

#include <algorithm>

namespace classlib {

namespace {

int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

TMetafile::TMetafile(const TMetafile& other) : TGraphic() {
    *this = other;
}

// The copy constructor and Clone() both rely on this list, so a new field has to be added here by
// hand.
TMetafile& TMetafile::operator=(const TMetafile& other) {
    if (this != &other) {
        bytes_ = other.bytes_;
        wmf_ = other.wmf_;
        mmWidth_ = other.mmWidth_;
        mmHeight_ = other.mmHeight_;
        enhanced_ = other.enhanced_;
        transparent_ = other.transparent_;
        Changed();
    }
    return *this;
}

int TMetafile::MMWidth() const {
    if (mmWidth_ > 0 || bytes_.empty())
        return mmWidth_;
    auto h = header();
    // Two 32-bit edges can differ by more than an int holds, so the difference is taken in 64 bits
    // and clamped.
    return h ? saturate(int64_t(h->frame.Right) - h->frame.Left) : 0;
}

int TMetafile::MMHeight() const {
    if (mmHeight_ > 0 || bytes_.empty())
        return mmHeight_;
    auto h = header();
    return h ? saturate(int64_t(h->frame.Bottom) - h->frame.Top) : 0;
}

void TMetafile::SetMMWidth(int v) {
    // A negative size becomes 0, which hands the size back to the header's frame.
    mmWidth_ = std::max(0, v);
    Changed();
}

void TMetafile::SetMMHeight(int v) {
    mmHeight_ = std::max(0, v);
    Changed();
}

// Screen pixels, whatever device the metafile was recorded for.
int TMetafile::Width() const {
    // An inch is 2540 units of 0.01 mm, and adding half of that rounds to the nearest pixel. At 96
    // pixels per inch, 100 units give (9600 + 1270) / 2540 = 4.
    return saturate((int64_t(MMWidth()) * ScreenPixelsPerInch + 1270) / 2540);
}

int TMetafile::Height() const {
    return saturate((int64_t(MMHeight()) * ScreenPixelsPerInch + 1270) / 2540);
}

void TMetafile::SetWidth(int px) {
    SetMMWidth(MulDiv(px, 2540, ScreenPixelsPerInch));
}

void TMetafile::SetHeight(int px) {
    SetMMHeight(MulDiv(px, 2540, ScreenPixelsPerInch));
}

void TMetafile::Draw(TCanvas& canvas, const TRect& r) const {
    if (!bytes_.empty())
        PlayEnhMetaFile(canvas, bytes_, r);
}

void TMetafile::LoadFromBytes(std::span<const uint8_t> bytes) {
    if (readWmfPlaceable(bytes)) {
        std::string why;
        std::optional<std::vector<uint8_t>> emf = wmfToEmf(bytes, &why);
        if (!emf)
            throw EInvalidGraphic("Not a valid metafile: " + why);
        // The converted bytes pass the same check as a loaded .emf.
        if (auto problem = checkEnhMetaFile(*emf))
            throw EInvalidGraphic("Not a valid metafile: " + *problem);
        // The file ends where its header says.
        ByteReader r(bytes, kWmfPlaceableSize + 6);
        // The header counts its length in 16-bit words, without the placeable part in front.
        const size_t length = kWmfPlaceableSize + 2 * static_cast<size_t>(r.u32());
        wmf_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        bytes_ = std::move(*emf);
        enhanced_ = false;
        // Drops a size set for the previous picture, so the new frame counts.
        mmWidth_ = mmHeight_ = 0;
        Changed();
        return;
    }
    auto h = readEmfHeader(bytes);
    if (!h)
        throw EInvalidGraphic("Not a valid metafile: no enhanced-metafile header");
    if (auto problem = emfHeaderProblem(*h))
        throw EInvalidGraphic("Not a valid metafile: header: " + *problem);
    if (h->nBytes < 8 || h->nBytes > bytes.size())
        throw EInvalidGraphic("Not a valid metafile: cut short (" + std::to_string(bytes.size()) +
                              " of " + std::to_string(h->nBytes) + " bytes)");
    // Anything behind the length the header states is cut off and not saved again.
    auto own = bytes.subspan(0, h->nBytes);
    if (auto problem = checkEnhMetaFile(own))
        throw EInvalidGraphic("Not a valid metafile: " + *problem);
    bytes_.assign(own.begin(), own.end());
    wmf_.clear();
    enhanced_ = true;
    mmWidth_ = mmHeight_ = 0;
    Changed();
}

std::vector<uint8_t> TMetafile::SaveToBytes() const {
    if (enhanced_ || bytes_.empty())
        return bytes_;
    // A loaded Windows metafile goes out as it came in; conversion is for pictures without such
    // bytes, such as recorded ones.
    return wmf_.empty() ? emfToWmf(bytes_) : wmf_;
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    return std::make_unique<TMetafile>(*this);
}

void TMetafile::Clear() {
    bytes_.clear();
    wmf_.clear();
    mmWidth_ = mmHeight_ = 0;
    Changed();
}

void TMetafile::setRecorded(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    // Otherwise saving as a Windows metafile would write the picture loaded earlier. The set size
    // is kept, since it may have been fixed before recording.
    wmf_.clear();
    Changed();
}

} // namespace classlib
