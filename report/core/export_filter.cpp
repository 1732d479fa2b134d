#include "report/core/export_filter.h"

#include "report/core/engine_texts.h"

namespace report {

namespace {
constexpr int SBkAbstractFilterDescription = 65388; // "Abstract non-working export filter"
constexpr int SBkAbstractFilterName = 65389;        // "Abstract filter"
} // namespace

TBkExportFilter::TBkExportFilter(std::string fileName) : fileName_(std::move(fileName)) {}
TBkExportFilter::~TBkExportFilter() = default;

std::string TBkExportFilter::GetDescription() {
    return BkLoadStr(SBkAbstractFilterDescription);
}
std::string TBkExportFilter::GetExtension() {
    return {};
}
std::string TBkExportFilter::GetFilterName() {
    return BkLoadStr(SBkAbstractFilterName);
}
std::string TBkExportFilter::GetVendorName() {
    return "Report engine";
}
bool TBkExportFilter::GetStreaming() {
    return false;
}
void TBkExportFilter::Start(int, int, classlib::TFont*) {
    active_ = true;
}
void TBkExportFilter::EndPage() {}
void TBkExportFilter::Finish() {
    active_ = false;
}
void TBkExportFilter::NewPage() {}
void TBkExportFilter::AcceptGraphic(long double, long double, classlib::TCustomControl*) {}
void TBkExportFilter::AcceptTextControl(long double, long double, classlib::TCustomControl*) {}
void TBkExportFilter::AcceptBand(classlib::TCustomControl*, long double, long double, long double) {
}
void TBkExportFilter::TextOut(long double, long double, classlib::TFont*, classlib::TColor,
                              TAlignment, const std::string&) {}

} // namespace report
