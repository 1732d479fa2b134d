// XML report documents as the XML viewer opens them: loaded, indexed for searching, and the first
// pages drawn with their thumbnails.
#include "fuzz_target.h"
#include "report_setup.h"

#include "classlib/graphics/bitmap.h"
#include "report/output/xml_document.h"

namespace xml_document_fuzz {
namespace {

void run(kxfuzz::Input input) {
    kxfuzz::StartReportEngine();
    report::TBkXDocument doc;
    if (!doc.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(input.data()),
                                      static_cast<qsizetype>(input.size()))))
        return;
    doc.MakeTextIndex();
    doc.FindText("Zone", false);
    doc.SetZoomFactor(25);
    for (int page = 0; page < doc.GetPageCount() && page < 2; ++page) {
        doc.RenderPage(page);
        doc.RenderThumbnail(page, classlib::Rect(0, 0, 40, 60));
    }
}

kxfuzz::Seeds seeds() {
    return {{"reference.bkx", kxfuzz::ReferenceOutputs().xmlDocument}};
}

const kxfuzz::Registration registration("xml_document", run, seeds);
} // namespace
} // namespace xml_document_fuzz
