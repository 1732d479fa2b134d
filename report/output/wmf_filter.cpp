#include "report/output/wmf_filter.h"

#include "classlib/emf/metafile.h"
#include "platform/text_codec.h"
#include "report/core/engine_texts.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/output/output_file.h"

#include <QCoreApplication>
#include <QFileInfo>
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

// The name without its extension; a point in a folder's name is no extension.
std::string baseNameOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? name
               : name.substr(0, dot);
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

std::vector<std::string> TBkWMFExportFilter::FilesToWrite(int pageCount) {
    std::vector<std::string> files;
    for (int i = 1; i <= pageCount; ++i)
        files.push_back(pageFileName(baseNameOf(FileName()), i, BkMetafileEnhanced()));
    return files;
}

void TBkWMFExportFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    TBkExportFilter::Start(paperWidth, paperHeight, font);
    baseName_ = baseNameOf(FileName());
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
    // A page more than the user was asked about stops the save before any file is written.
    for (int i = 1; i <= printer->PageCount(); ++i) {
        const std::string name = pageFileName(baseName_, i, BkMetafileEnhanced());
        if (!MayReplace(name) && QFileInfo::exists(QString::fromStdString(name)))
            // UTF-8, as the name is: the message box reads it so.
            throw EBkError(QCoreApplication::translate("TBkWMFExportFilter",
                                                       "\"%1\" exists already and was not to be "
                                                       "replaced. Nothing was written.")
                               .arg(QString::fromStdString(name))
                               .toStdString());
    }
    // The page files take their names together once every one is whole: a disk that fills up
    // part-way leaves every older page file as it was.
    TBkOutputFileSet files;
    for (int i = 1; i <= printer->PageCount(); ++i) {
        std::unique_ptr<classlib::TMetafile> page = printer->GetPage(i);
        if (!page)
            continue;
        page->SetEnhanced(BkMetafileEnhanced());
        const std::vector<uint8_t> bytes = page->SaveToBytes();
        files.Add(pageFileName(baseName_, i, page->Enhanced()),
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    files.Commit();
}

TBkWMFFilter::TBkWMFFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    SetBkMetafileEnhanced(false);
    BkExportFilterLibrary().AddFilter(wmfFilterClass());
}

TBkWMFFilter::~TBkWMFFilter() {
    BkExportFilterLibrary().RemoveFilter(wmfFilterClass());
}

} // namespace report
