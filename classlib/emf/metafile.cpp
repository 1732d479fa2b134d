#include "classlib/emf/metafile.h"

#include "classlib/canvas/canvas.h"

namespace classlib {

namespace {

int pxFromMM(int mm100, const std::optional<EmfHeader>& h, bool horizontal) {
    int devPx = horizontal ? kEmfRefWidthPx : kEmfRefHeightPx;
    int devMM = horizontal ? kEmfRefWidthMM : kEmfRefHeightMM;
    if (h && h->device.cx > 0 && h->device.cy > 0 && h->millimeters.cx > 0 &&
        h->millimeters.cy > 0) {
        devPx = horizontal ? h->device.cx : h->device.cy;
        devMM = horizontal ? h->millimeters.cx : h->millimeters.cy;
    }
    return static_cast<int>((static_cast<int64_t>(mm100) * devPx + devMM * 50) / (devMM * 100));
}

} // namespace

TMetafile::TMetafile(const TMetafile& other) : TGraphic() {
    *this = other;
}

TMetafile& TMetafile::operator=(const TMetafile& other) {
    if (this != &other) {
        bytes_ = other.bytes_;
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
    return h ? h->frame.Right - h->frame.Left : 0;
}

int TMetafile::MMHeight() const {
    if (mmHeight_ > 0 || bytes_.empty())
        return mmHeight_;
    auto h = header();
    return h ? h->frame.Bottom - h->frame.Top : 0;
}

void TMetafile::SetMMWidth(int v) {
    mmWidth_ = std::max(0, v);
    Changed();
}

void TMetafile::SetMMHeight(int v) {
    mmHeight_ = std::max(0, v);
    Changed();
}

int TMetafile::Width() const {
    if (mmWidth_ > 0 || bytes_.empty())
        return MulDiv(mmWidth_, ScreenPixelsPerInch, 2540);
    return pxFromMM(MMWidth(), header(), true);
}

int TMetafile::Height() const {
    if (mmHeight_ > 0 || bytes_.empty())
        return MulDiv(mmHeight_, ScreenPixelsPerInch, 2540);
    return pxFromMM(MMHeight(), header(), false);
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
    auto h = readEmfHeader(bytes);
    if (!h)
        throw EInvalidGraphic("Not an enhanced metafile");
    if (h->nBytes < 8 || h->nBytes > bytes.size())
        throw EInvalidGraphic("Metafile is cut short");
    auto own = bytes.subspan(0, h->nBytes);
    bool sawEof = false;
    const bool sound = EnumEnhMetaFile(own, [&](const EmfRecord& rec) {
        sawEof = rec.type == EMR_EOF;
        return true;
    });
    if (!sound || !sawEof)
        throw EInvalidGraphic("Metafile is damaged");
    bytes_.assign(own.begin(), own.end());
    mmWidth_ = mmHeight_ = 0;
    Changed();
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    return std::make_unique<TMetafile>(*this);
}

void TMetafile::Clear() {
    bytes_.clear();
    mmWidth_ = mmHeight_ = 0;
    Changed();
}

void TMetafile::setRecorded(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    Changed();
}

} // namespace classlib
