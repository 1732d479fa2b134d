// Page files as the preview opens them: the whole file is checked, then its pages are taken out
// and drawn as the preview shows them.
#include "fuzz_target.h"
#include "report_setup.h"

#include "classlib/canvas/canvas.h"
#include "classlib/emf/metafile.h"
#include "classlib/graphics/bitmap.h"
#include "report/core/page_store.h"
#include "report/core/printer.h"

namespace pages_fuzz {
namespace {

void run(kxfuzz::Input input) {
    kxfuzz::StartReportEngine();
    report::TBkPrinter printer(nullptr);
    try {
        printer.LoadFromStream(input);
    } catch (const report::EBkFileError&) {
        return;
    }
    classlib::TBitmap target(60, 80, classlib::TPixelFormat::pf24bit);
    for (int page = 1; page <= printer.Pages().Count() && page <= 3; ++page) {
        try {
            std::unique_ptr<classlib::TMetafile> metafile = printer.Pages().GetPage(page);
            if (metafile)
                target.Canvas().StretchDraw(classlib::Rect(0, 0, 60, 80), *metafile);
        } catch (const report::EBkFileError&) {
        }
    }
}

kxfuzz::Seeds seeds() {
    return {{"reference.bkp", kxfuzz::ReferenceOutputs().pageFile}};
}

const kxfuzz::Registration registration("pages", run, seeds);
} // namespace
} // namespace pages_fuzz
