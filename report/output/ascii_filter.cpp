/*
 * Collects a page's texts on a character grid in memory and writes the grid to the output file one
 * page at a time. Start opens the file and sets the cell size by which TextOut turns positions
 * into rows and columns. NewPage blanks the grid, TextOut fills it and EndPage writes it, so each
 * page needs them in that order. Finish commits the file, while Abandon discards it.
 */
#include "report/output/ascii_filter.h"

#include "report/core/engine_texts.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {
constexpr int SBkTextFilterDescription = 65390; // "Text export (ASCII) filter"
constexpr int SBkTextFilterName = 65391;        // "Text file"
constexpr int SBkTextExtension = 65360;         // "TXT"
constexpr long double PointInTenthMm = 3.5277777777777777778L;

TBkExportFilterClass asciiFilterClass() {
    return BkExportFilterClassOf<TBkAsciiExportFilter>("TBkAsciiExportFilter");
}
} // namespace

TBkAsciiExportFilter::TBkAsciiExportFilter(std::string fileName)
    : TBkExportFilter(std::move(fileName)) {}
TBkAsciiExportFilter::~TBkAsciiExportFilter() = default;

std::string TBkAsciiExportFilter::GetDescription() {
    return BkLoadStr(SBkTextFilterDescription);
}
std::string TBkAsciiExportFilter::GetExtension() {
    return BkLoadStr(SBkTextExtension);
}
std::string TBkAsciiExportFilter::GetFilterName() {
    return BkLoadStr(SBkTextFilterName);
}

void TBkAsciiExportFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    TBkExportFilter::Start(paperWidth, paperHeight, font);
    // A nonzero count marks an export under way, so a further Start before Finish or Abandon keeps
    // the open file and only renews the metrics.
    if (lineCount_ == 0)
        file_.Open(FileName());
    const int points = font ? font->Size() : 10;
    // At 10 points a cell measures about 35.28, so a paper height of 2970 gives 84 lines.
    charWidth_ = lineHeight_ = std::max(1, points) * PointInTenthMm;
    lineCount_ = std::max(0, BkRound(paperHeight / lineHeight_));
}

void TBkAsciiExportFilter::NewPage() {
    // Only the strings are emptied; rows added by an earlier page stay in the grid.
    for (std::string& line : lines_)
        line.clear();
}

void TBkAsciiExportFilter::TextOut(long double x, long double y, classlib::TFont*, classlib::TColor,
                                   TAlignment alignment, const std::string& text) {
    if (charWidth_ <= 0)
        return;
    // With a 10-point font, x = 100 gives 2.83 * 1.7 = 4.82, which rounds to column 5.
    long double column = x / charWidth_ * 1.7L;
    const long double line = y / lineHeight_;
    if (alignment == TAlignment::taRightJustify)
        column -= static_cast<long double>(text.size());
    const long double index = std::trunc(line + 0.5L);
    // Above the page or far beyond any page: nowhere to put it.
    if (index < 0 || index > 100000)
        return;
    const size_t at = static_cast<size_t>(index);
    if (at >= lines_.size())
        lines_.resize(at + 1);
    std::string& s = lines_[at];
    const int pos = std::max(1, BkRound(column)); // 1-based
    if (s.size() < static_cast<size_t>(pos))
        s.resize(static_cast<size_t>(pos), ' ');
    const size_t from = static_cast<size_t>(pos - 1);
    // Overwrites what stands there and lengthens the line for the rest: "Total" at column 10 of an
    // empty line replaces one blank and leaves 14 characters.
    s.replace(from, std::min(text.size(), s.size() - from), text);
}

void TBkAsciiExportFilter::EndPage() {
    // Lines past the page's line count are written too: rounding may put a text there.
    const size_t last = std::max(lines_.size(), static_cast<size_t>(lineCount_));
    for (size_t i = 0; i < last && i < lines_.size(); ++i)
        if (!lines_[i].empty())
            file_.WriteLine(lines_[i]);
}

void TBkAsciiExportFilter::Finish() {
    file_.Commit();
    lineCount_ = 0;
    TBkExportFilter::Finish();
}

void TBkAsciiExportFilter::Abandon() {
    file_.Discard();
    lineCount_ = 0;
    TBkExportFilter::Abandon();
}

TBkTextFilter::TBkTextFilter(classlib::TComponent* owner) : ComponentObject(owner) {
    BkExportFilterLibrary().AddFilter(asciiFilterClass());
}

TBkTextFilter::~TBkTextFilter() {
    BkExportFilterLibrary().RemoveFilter(asciiFilterClass());
}

} // namespace report
