// XML report documents read in parts at once, as the viewer reads those of 8 MB or more: cut at
// the starts of pages, each part read on a thread of its own after the document's beginning, the
// pages put together in turn; a part that is no document has the whole read again as one. The
// first byte gives the number of parts. What the parts give must be what one read of the whole
// gives.
#include "fuzz_target.h"
#include "report_setup.h"

#include "report/output/xml_document.h"

#include <cstdio>
#include <cstdlib>

namespace xml_document_parts_fuzz {
namespace {

void differs(const char* what) {
    std::fprintf(stderr, "kx_fuzz: read in parts, the document differs in %s\n", what);
    std::abort();
}

void run(kxfuzz::Input input) {
    kxfuzz::StartReportEngine();
    kxfuzz::Splitter split(input);
    const int parts = 2 + split.Byte() % 7;
    const kxfuzz::Input rest = split.Rest();
    const QByteArray bytes(reinterpret_cast<const char*>(rest.data()),
                           static_cast<qsizetype>(rest.size()));
    report::TBkXDocument inParts, whole;
    report::SetBkXPartReadingForTesting(0, parts);
    const bool loaded = inParts.LoadFromBytes(bytes);
    report::SetBkXPartReadingForTesting(0, 1);
    if (whole.LoadFromBytes(bytes) != loaded)
        differs("whether it loads");
    if (inParts.LoadError() != whole.LoadError())
        differs("why it does not load");
    if (!loaded)
        return;
    if (inParts.GetPageCount() != whole.GetPageCount())
        differs("its page count");
    if (inParts.PageWidthMm() != whole.PageWidthMm() ||
        inParts.PageHeightMm() != whole.PageHeightMm() ||
        inParts.PaperName() != whole.PaperName() || inParts.Landscape() != whole.Landscape())
        differs("its header");
    for (int p = 0; p < whole.GetPageCount(); ++p) {
        const std::vector<report::TBkXItem>& a = inParts.GetPage(p)->Items;
        const std::vector<report::TBkXItem>& b = whole.GetPage(p)->Items;
        if (a.size() != b.size())
            differs("a page's item count");
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i].Attributes == b[i].Attributes) || a[i].Text != b[i].Text ||
                !a[i].Defaults != !b[i].Defaults ||
                (a[i].Defaults && *a[i].Defaults != *b[i].Defaults))
                differs("an item");
    }
}

kxfuzz::Seeds seeds() {
    // The reference document: a header, then pages.
    const kxfuzz::Bytes& reference = kxfuzz::ReferenceOutputs().xmlDocument;
    // Pages before the header, in a document without a type declaration.
    std::string early = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<BXDocument>\n";
    for (int i = 1; i <= 4; ++i)
        early += "<Page>\n<Item Type=\"Text\" LY=\"0\" X=\"10\" Y=\"" + std::to_string(10 * i) +
                 "\" Height=\"12\" Font=\"Arial\">Z\xFCrich " + std::to_string(i) +
                 "</Item>\n</Page>\n";
    early += "<Header Pagewidth=\"210\" Pageheight=\"297\"><Title>Zonen</Title>"
             "<Orientation>Landscape</Orientation></Header>\n</BXDocument>\n";
    kxfuzz::Bytes three{1};
    three.insert(three.end(), reference.begin(), reference.end());
    kxfuzz::Bytes two{0};
    const kxfuzz::Bytes text = kxfuzz::ToBytes(early);
    two.insert(two.end(), text.begin(), text.end());
    return {{"reference-in-3-parts.bkx", three}, {"header-after-pages-in-2-parts.bkx", two}};
}

const kxfuzz::Registration registration("xml_document_parts", run, seeds);
} // namespace
} // namespace xml_document_parts_fuzz
