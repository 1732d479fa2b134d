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
    // A layer far beyond an int's range.
    const std::string layer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BXDocument>\n<Header Pagewidth=\"210\" "
        "Pageheight=\"297\"><Title>Z\xC3\xBCrich</Title></Header>\n<Page>\n<Item Type=\"Text\" "
        "LY=\"3e9\" X=\"10\" Y=\"10\" Height=\"12\" Font=\"Arial\" CID=\"Zone1\">Zone 1</Item>\n"
        "</Page>\n</BXDocument>\n";
    return {{"reference.bkx", kxfuzz::ReferenceOutputs().xmlDocument},
            {"layer-3e9.bkx", kxfuzz::ToBytes(layer)}};
}

const kxfuzz::Registration registration("xml_document", run, seeds);
} // namespace
} // namespace xml_document_fuzz
