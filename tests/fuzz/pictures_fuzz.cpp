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
    // Metafiles of other programs and pictures that once broke the readers, which the class
    // library's tests keep.
    for (const char* folder : {"foreign", "damaged"}) {
        const QDir dir(QStringLiteral(KX_SOURCE_DIR "/classlib/tests/fixtures/") + folder);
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
