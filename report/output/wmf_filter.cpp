#include "report/output/wmf_filter.h"

#include "classlib/emf/metafile.h"
#include "platform/text_codec.h"
#include "report/core/engine_texts.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/output_file.h"

#include <QCoreApplication>
#include <cstdio>

namespace report {

namespace {
constexpr int SBkWMFDescription = 65210; // "WMF Export filter"
constexpr int SBkWMFName = 65211;        // "WMF File"

bool& metafileEnhanced() {
    static bool enhanced = false;
    return enhanced;
}

TBkExportFilterClass wmfFilterClass() {
    return BkExportFilterClassOf<TBkWMFExportFilter>("TBkWMFExportFilter");
}

std::string pageFileName(const std::string& base, int page, bool enhanced) {
    char number[16];
    std::snprintf(number, sizeof number, "%3.3d", page);
    return base + number + (enhanced ? ".emf" : ".wmf");
}
} // namespace

bool BkMetafileEnhanced() {
    return metafileEnhanced();
}
void SetBkMetafileEnhanced(bool enhanced) {
    metafileEnhanced() = enhanced;
}

TBkWMFExportFilter::TBkWMFExportFilter(std::string fileName)
    : TBkExportFilter(std::move(fileName)) {}
TBkWMFExportFilter::~TBkWMFExportFilter() = default;

std::string TBkWMFExportFilter::GetDescription() {
    return BkLoadStr(SBkWMFDescription);
}
std::string TBkWMFExportFilter::GetExtension() {
    return "WMF";
}
std::string TBkWMFExportFilter::GetFilterName() {
    return BkLoadStr(SBkWMFName);
}

void TBkWMFExportFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    TBkExportFilter::Start(paperWidth, paperHeight, font);
    const std::string& name = FileName();
    const size_t dot = name.rfind('.');
    baseName_ = dot == std::string::npos ? name : name.substr(0, dot);
    // The page files are written at the end; a place that takes no file fails here already.
    TBkOutputFile probe;
    probe.Open(pageFileName(baseName_, 1, BkMetafileEnhanced()));
    probe.Discard();
}

void TBkWMFExportFilter::Finish() {
    TBkExportFilter::Finish();
    TBkPrinter* printer = Printer();
    if (!printer || printer->Status() != TBkPrinterStatus::mpFinished)
        throw EBkError(platform::toAnsi(QCoreApplication::translate(
            "TBkWMFExportFilter", "There are no recorded pages to save as metafiles")));
    for (int i = 1; i <= printer->PageCount(); ++i) {
        std::unique_ptr<classlib::TMetafile> page = printer->GetPage(i);
        if (!page)
            continue;
        page->SetEnhanced(BkMetafileEnhanced());
        const std::vector<uint8_t> bytes = page->SaveToBytes();
        TBkOutputFile out;
        out.Open(pageFileName(baseName_, i, page->Enhanced()));
        out.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        out.Commit();
    }
}

TBkWMFFilter::TBkWMFFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    SetBkMetafileEnhanced(false);
    BkExportFilterLibrary().AddFilter(wmfFilterClass());
}

TBkWMFFilter::~TBkWMFFilter() {
    BkExportFilterLibrary().RemoveFilter(wmfFilterClass());
}

} // namespace report
