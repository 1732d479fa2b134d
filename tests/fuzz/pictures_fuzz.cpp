// Pictures as the programs load them (bitmaps, JPEG, enhanced and Windows metafiles, icons:
// the kind told by the bytes) and draw them; metafile bytes are also played as the page store
// and the preview play them, without loading.
#include "fuzz_target.h"

#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/emf/metafile_canvas.h"
#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/graphic.h"
#include "classlib/graphics/jpeg_image.h"
#include "classlib/graphics/picture.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace pictures_fuzz {
namespace {
using namespace classlib;

void run(kxfuzz::Input input) {
    TBitmap target(48, 48, TPixelFormat::pf24bit);
    PlayEnhMetaFile(target.Canvas(), input, Rect(0, 0, 48, 48));
    TPicture picture;
    try {
        picture.LoadFromBytes(input);
    } catch (const EInvalidGraphic&) {
        return;
    }
    if (picture.Graphic())
        target.Canvas().StretchDraw(Rect(0, 0, 48, 48), *picture.Graphic());
}

// A JPEG file whose frame header claims the size given, with a comment of `padding` bytes
// after its start of image.
kxfuzz::Bytes jpegSized(kxfuzz::Bytes jpeg, uint16_t width, uint16_t height, size_t padding) {
    for (size_t i = 2; i + 9 <= jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    if (padding > 0) {
        const size_t length = std::min<size_t>(padding, 65533) + 2;
        kxfuzz::Bytes comment{0xFF, 0xFE, static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length)};
        comment.resize(length + 2, ' ');
        jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    }
    return jpeg;
}

// The metafile with the handle of its first pen or brush made the one given.
kxfuzz::Bytes emfHandle(kxfuzz::Bytes emf, uint32_t handle) {
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(emf[at] | emf[at + 1] << 8 | emf[at + 2] << 16 |
                                     emf[at + 3] << 24);
    };
    for (size_t at = 0; at + 12 <= emf.size();) {
        const uint32_t type = u32(at), size = u32(at + 4);
        if (type == 38 || type == 39 || type == 95) { // EMR_CREATEPEN, _CREATEBRUSHINDIRECT, _EXTCREATEPEN
            for (int i = 0; i < 4; ++i)
                emf[at + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(handle >> (8 * i));
            break;
        }
        if (size < 8)
            break;
        at += size;
    }
    return emf;
}

kxfuzz::Seeds seeds() {
    TBitmap bmp(24, 16, TPixelFormat::pf8bit);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            bmp.SetPixel(x, y, (x + y) % 3 ? clNavy : clYellow);
    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    TMetafile mf;
    mf.SetWidth(60);
    mf.SetHeight(40);
    {
        TMetafileCanvas mc(mf);
        mc.Brush().SetColor(clAqua);
        mc.Rectangle(2, 2, 50, 30);
        mc.Polygon({TPoint(1, 1), TPoint(40, 5), TPoint(20, 35)});
        mc.Font().SetName("Arial");
        mc.TextOut(5, 5, "Z\xFCrich-Ost");
        mc.IntersectClipRect(Rect(0, 0, 30, 30));
        mc.StretchDraw(Rect(10, 10, 40, 30), bmp);
    }
    kxfuzz::Seeds out{{"bitmap.bmp", bmp.SaveToBytes()},
                      {"photo.jpg", jpeg.SaveToBytes()},
                      {"drawing.emf", mf.bytes()}};
    mf.SetEnhanced(false);
    out.push_back({"drawing.wmf", mf.SaveToBytes()});
    // One hatched rectangle: Qt keeps the pattern's pixmap until the application object ends,
    // which must come before the static objects end.
    TMetafile hatched;
    hatched.SetWidth(20);
    hatched.SetHeight(20);
    {
        TMetafileCanvas mc(hatched);
        mc.Brush().SetStyle(TBrushStyle::bsDiagCross);
        mc.Rectangle(1, 1, 19, 19);
    }
    out.push_back({"hatched.emf", hatched.bytes()});
    // At the readers' bounds on what a picture may expand to, each refused before anything is
    // allocated: without its bound each holds gigabytes.
    const kxfuzz::Bytes photo = jpeg.SaveToBytes();
    out.push_back({"jpeg-7000x7000-in-a-few-hundred-bytes", jpegSized(photo, 7000, 7000, 0)});
    out.push_back({"jpeg-16000x16000-in-64-kb", jpegSized(photo, 16000, 16000, 65000)});
    out.push_back({"emf-pen-kept-at-handle-16m", emfHandle(mf.bytes(), 0xFFFFFF)});
    // Metafiles of other programs and pictures that once broke the readers, which the class
    // library's tests keep.
    for (const char* folder : {"foreign", "damaged"}) {
        const QDir dir((QString(KX_SOURCE_DIR) + "/classlib/tests/fixtures/") + folder);
        for (const QString& name :
             dir.entryList({"*.emf", "*.wmf", "*.jpg"}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.size() > 64 * 1024 || !f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            out.push_back({name.toStdString(), kxfuzz::Bytes(bytes.begin(), bytes.end())});
        }
    }
    return out;
}

const kxfuzz::Registration registration("pictures", run, seeds);
} // namespace
} // namespace pictures_fuzz
