/*
 * Supplies the inert defaults of an export writer and the library that offers writer classes for
 * saving. Start, Finish and Abandon only move the active and abandoned flags, the drawing calls
 * drop what they get, and ClippedTextOut falls back to TextOut. The library makes a short-lived
 * writer with an empty file name to learn a class's filter name and extension, stores both in
 * order of registration, and answers lookups and the save dialog from that stored copy.
 */
#include "report/core/export_filter.h"

#include "report/core/engine_texts.h"

#include "platform/text_codec.h"

#include <QString>
#include <algorithm>

namespace report {

namespace {
constexpr int SBkAbstractFilterDescription = 65388; // "Abstract non-working export filter"
constexpr int SBkAbstractFilterName = 65389;        // "Abstract filter"
constexpr int SBkPageFileName = 65332;              // "BriskReport file"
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
// Clears the abandoned flag too, so a writer started again after a cancelled run no longer counts
// as abandoned.
void TBkExportFilter::Start(int, int, classlib::TFont*) {
    active_ = true;
    abandoned_ = false;
}
void TBkExportFilter::EndPage() {}
void TBkExportFilter::Finish() {
    active_ = false;
}
void TBkExportFilter::Abandon() {
    active_ = false;
    abandoned_ = true;
}
void TBkExportFilter::NewPage() {}
void TBkExportFilter::AcceptGraphic(long double, long double, classlib::TCustomControl*) {}
void TBkExportFilter::AcceptTextControl(long double, long double, classlib::TCustomControl*) {}
void TBkExportFilter::AcceptBand(classlib::TCustomControl*, long double, long double, long double) {
}
void TBkExportFilter::TextOut(long double, long double, classlib::TFont*, classlib::TColor,
                              TAlignment, const std::string&) {}
// The clip box is dropped here: a writer that overrides only TextOut still gets the text, but
// uncut.
void TBkExportFilter::ClippedTextOut(long double x, long double y, classlib::TFont* font,
                                     classlib::TColor bgColor, TAlignment alignment,
                                     const std::string& text, const classlib::TRect&) {
    TextOut(x, y, font, bgColor, alignment, text);
}
void TBkExportFilter::AcceptCover(const classlib::TRect&) {}

std::vector<std::string> TBkExportFilter::FilesToWrite(int) {
    return {fileName_};
}

void TBkExportFilter::SetReplaceable(std::vector<std::string> files) {
    replaceable_ = std::move(files);
}

// An empty list differs from none: with none every file passes, with an empty one no file does.
// Names must match exactly, and the disk is not consulted, so a file that does not exist yet also
// gets false when it is not listed.
bool TBkExportFilter::MayReplace(const std::string& file) const {
    return !replaceable_ ||
           std::find(replaceable_->begin(), replaceable_->end(), file) != replaceable_->end();
}

// ================================================================= filter library

void TBkExportFilterLibrary::AddFilter(const TBkExportFilterClass& filterClass) {
    if (!filterClass.Create)
        return;
    // Runs before the duplicate check, so Create must cope with an empty file name even for a
    // class already registered.
    const auto filter = filterClass.Create(std::string());
    TBkExportFilterLibraryEntry entry{filterClass, filter->GetFilterName(), filter->GetExtension()};
    // Class names, not class identity: a writer compiled into two modules registers once.
    if (std::any_of(entries_.begin(), entries_.end(), [&](const TBkExportFilterLibraryEntry& e) {
            return e.FilterClass.ClassName == filterClass.ClassName;
        }))
        return;
    entries_.push_back(std::move(entry));
}

void TBkExportFilterLibrary::RemoveFilter(const TBkExportFilterClass& filterClass) {
    // Called from destructors: nothing may escape.
    try {
        if (!filterClass.Create)
            return;
        // If making the writer throws, the entries stay as they were.
        const std::string name = filterClass.Create(std::string())->GetFilterName();
        const auto it = std::find_if(
            entries_.begin(), entries_.end(),
            [&](const TBkExportFilterLibraryEntry& e) { return e.FilterName == name; });
        if (it != entries_.end())
            entries_.erase(it);
    } catch (...) {
    }
}

// The pointer goes into the entry vector, so it holds only until the next AddFilter or
// RemoveFilter. The whole text is compared, dot included: ".PDF" does not find an entry stored as
// "PDF".
const TBkExportFilterLibraryEntry*
TBkExportFilterLibrary::GetFilterByExtension(std::string_view extension) const {
    const QString wanted = platform::fromAnsi(extension);
    for (const TBkExportFilterLibraryEntry& e : entries_)
        if (platform::fromAnsi(e.Extension).compare(wanted, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

std::string TBkExportFilterLibrary::GetSaveDialogFilter() const {
    std::string filter = BkLoadStr(SBkPageFileName) + "(*.BkP)|*.BkP";
    // A filter named "Text" with extension "TXT" appends "|Text (*.TXT)|*.TXT"; the dot is added
    // here.
    for (const TBkExportFilterLibraryEntry& e : entries_)
        filter += "|" + e.FilterName + " (*." + e.Extension + ")|*." + e.Extension;
    return filter;
}

TBkExportFilterLibrary& BkExportFilterLibrary() {
    // Built on the first call, so code that registers writers during static initialisation finds
    // it ready.
    static TBkExportFilterLibrary library;
    return library;
}

} // namespace report
