#pragma once
// A metafile held as enhanced-metafile bytes: recorded by TMetafileCanvas, loaded from and saved
// to .emf files or older .wmf files (with a placeable header), and drawn onto any canvas scaled
// into a rectangle.
#include "classlib/emf/emf_records.h"
#include "classlib/graphics/graphic.h"

#include <vector>

namespace classlib {

class TMetafile : public TGraphic {
public:
    TMetafile() = default;
    TMetafile(const TMetafile& other);
    TMetafile& operator=(const TMetafile& other);

    // Size in screen pixels (96 per inch) whatever device the metafile was recorded for; set
    // before recording to fix the frame, otherwise the frame of the recorded or loaded bytes.
    int Width() const override;
    int Height() const override;
    void SetWidth(int px);
    void SetHeight(int px);
    // Size in 0.01 mm.
    int MMWidth() const;
    int MMHeight() const;
    void SetMMWidth(int v);
    void SetMMHeight(int v);
    // Which kind saving writes: enhanced, or the older Windows metafile. Loading a .wmf file
    // clears it; its bytes are then saved again as they were read.
    bool Enhanced() const { return enhanced_; }
    void SetEnhanced(bool e) { enhanced_ = e; }

    bool Empty() const override { return bytes_.empty(); }
    void Draw(TCanvas& canvas, const TRect& r) const override;
    // Takes the bytes of an .emf or a placeable .wmf file; EInvalidGraphic when they are no
    // sound metafile.
    void LoadFromBytes(std::span<const uint8_t> bytes) override;
    std::vector<uint8_t> SaveToBytes() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    const char* DefaultExtension() const override { return enhanced_ ? "emf" : "wmf"; }
    const char* GraphicClassName() const override { return "TMetafile"; }

    // The enhanced form, whichever kind was loaded.
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::optional<EmfHeader> header() const { return readEmfHeader(bytes_); }
    void Clear();
    // Used by the recording canvas when it closes.
    void setRecorded(std::vector<uint8_t> bytes);

private:
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> wmf_; // the Windows metafile that was loaded, if one was
    int mmWidth_ = 0; // 0: from the header
    int mmHeight_ = 0;
    bool enhanced_ = true;
};

// Checks every record of a metafile from outside: sizes, counts, offsets and handle indexes
// within the record and sane, DIB source rectangles inside the bitmap they carry, EMR_EOF last.
// Records of unknown types are skipped. Answers what is wrong and where, or nothing.
std::optional<std::string> checkEnhMetaFile(std::span<const uint8_t> emf);

// Plays the records onto the canvas, the frame scaled into `dest`. The canvas's state and clip
// are as before afterwards; the metafile's clipping stays inside the canvas's own.
void PlayEnhMetaFile(TCanvas& canvas, std::span<const uint8_t> emf, const TRect& dest);

} // namespace classlib
