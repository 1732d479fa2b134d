#include "report/output/abstract_export.h"

#include "classlib/component/stream_value.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace report {

namespace {
// The height of one point in 0.1 mm.
constexpr long double PointIn01mm = 3.5277777777777777778L;
constexpr long double NoPositionAbove = 9999999.0L;

long double RoundedPosition(long double x) {
    return std::nearbyint(x);
}
} // namespace

// ================================================================= position set

void TBkPositions::AddPosition(long double x) {
    if (!updating_)
        return;
    const auto [at, added] =
        byKey_.try_emplace(static_cast<long long>(RoundedPosition(x)), entries_.size());
    if (!added) {
        ++entries_[at->second].ClientCount;
        return;
    }
    entries_.push_back({x, 0, 1, false});
}

void TBkPositions::EndUpdate() {
    updating_ = false;
    byKey_.clear();
    // The ones above 0 and below the limit get their numbers in ascending order (the earlier
    // added first among equal positions); every one is kept sorted for the look-ups.
    sorted_.clear();
    sorted_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        sorted_.push_back(i);
    std::stable_sort(sorted_.begin(), sorted_.end(), [&](size_t a, size_t b) {
        return entries_[a].Position < entries_[b].Position;
    });
    int k = 0;
    for (size_t i : sorted_) {
        TBkPositionEntry& e = entries_[i];
        if (e.Numbered || e.Position <= 0 || e.Position >= NoPositionAbove)
            continue;
        e.Number = ++k;
        e.Numbered = true;
    }
}

int TBkPositions::GetNewPosition(long double x) const {
    // The first added entry within the tolerance: only the few near x are looked at.
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), x - Tolerance - 1,
                               [&](size_t i, long double v) { return entries_[i].Position < v; });
    const TBkPositionEntry* first = nullptr;
    size_t firstIndex = 0;
    for (; it != sorted_.end() && entries_[*it].Position <= x + Tolerance + 1; ++it) {
        const TBkPositionEntry& e = entries_[*it];
        if (std::fabs(x - e.Position) <= Tolerance && (!first || *it < firstIndex)) {
            first = &e;
            firstIndex = *it;
        }
    }
    return first ? first->Number : 0;
}

// ================================================================= filter

TBkAbstractExportFilter::TBkAbstractExportFilter(std::string fileName)
    : TBkExportFilter(std::move(fileName)) {}

// A filter dropped before Finish discards its unfinished file (a writer never committed).
TBkAbstractExportFilter::~TBkAbstractExportFilter() = default;

std::string TBkAbstractExportFilter::GetDescription() {
    return {};
}
std::string TBkAbstractExportFilter::GetExtension() {
    return {};
}
std::string TBkAbstractExportFilter::GetFilterName() {
    return "BkAbstract";
}

void TBkAbstractExportFilter::CreateStream(const std::string& fileName) {
    try {
        stream_ = std::make_unique<platform::TFileWriter>(fileName);
    } catch (const platform::EFileWriteError& e) {
        throw classlib::EStreamError(e.what());
    }
}

void TBkAbstractExportFilter::CloseStream() {
    if (!stream_)
        return;
    auto file = std::move(stream_);
    try {
        file->Commit();
    } catch (const platform::EFileWriteError& e) {
        throw classlib::EStreamError(e.what());
    }
}

void TBkAbstractExportFilter::WriteToStream(std::string_view text) {
    if (!stream_)
        throw classlib::EStreamError("No file is open for writing");
    // A failed write drops the file and stops the export with the reason.
    try {
        stream_->Write(text);
    } catch (const platform::EFileWriteError& e) {
        stream_.reset();
        throw classlib::EStreamError(e.what());
    }
}

void TBkAbstractExportFilter::WriteLnToStream(std::string_view text) {
    WriteToStream(text);
    WriteToStream("\r\n");
}

void TBkAbstractExportFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    CreateStream(FileName());
    clearEntries();
    startFont_ = std::make_unique<classlib::TFont>();
    if (font)
        startFont_->Assign(*font);
    activeFont_ = std::make_unique<classlib::TFont>();
    charWidth_ = startFont_->Size() * PointIn01mm;
    lineHeight_ = charWidth_;
    pageWidth_ = paperWidth;
    pageHeight_ = paperHeight;
    lineCount_ = lineHeight_ > 0 ? static_cast<int>(std::nearbyint(paperHeight / lineHeight_)) : 0;
    pageProcessed_ = false;
    tolerance_ = 4.0L;
    TBkExportFilter::Start(paperWidth, paperHeight, font);
}

void TBkAbstractExportFilter::NewPage() {
    clearEntries();
    pageProcessed_ = false;
    activeFont_ = std::make_unique<classlib::TFont>();
    TBkExportFilter::NewPage();
}

void TBkAbstractExportFilter::AcceptGraphic(long double x, long double y,
                                            classlib::TCustomControl* control) {
    TBkExportFilter::AcceptGraphic(x, y, control);
}

void TBkAbstractExportFilter::TextOut(long double x, long double y, classlib::TFont* font,
                                      classlib::TColor, TAlignment alignment,
                                      const std::string& text) {
    auto entry = std::make_unique<TTextEntry>();
    entry->X = x;
    entry->Y = y;
    entry->Alignment = alignment;
    entry->Text = text;
    entry->Font = std::make_unique<classlib::TFont>();
    if (font)
        entry->Font->Assign(*font);
    entries_.push_back(std::move(entry));
}

void TBkAbstractExportFilter::EndPage() {
    ProcessPage();
    clearEntries();
    TBkExportFilter::EndPage();
}

void TBkAbstractExportFilter::ProcessPage() {
    pageProcessed_ = true;
    ConvertToColumns();
    ConvertToLines();
    IndexCells();
    StorePage();
}

void TBkAbstractExportFilter::IndexCells() {
    cells_.clear();
    cells_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        cells_.try_emplace(
            cellKey(static_cast<int>(entries_[i]->X), static_cast<int>(entries_[i]->Y)), i);
    cellsIndexed_ = true;
}

void TBkAbstractExportFilter::StorePage() {}

void TBkAbstractExportFilter::ConvertToColumns() {
    TBkPositions positions;
    positions.Tolerance = tolerance_;
    positions.BeginUpdate();
    for (const auto& e : entries_)
        positions.AddPosition(e->X);
    positions.EndUpdate();
    columnCount_ = 0;
    for (auto& e : entries_) {
        e->X = positions.GetNewPosition(e->X);
        columnCount_ = std::max(columnCount_, static_cast<int>(e->X));
    }
}

void TBkAbstractExportFilter::ConvertToLines() {
    TBkPositions positions;
    positions.Tolerance = tolerance_;
    positions.IgnoreClientCount = true;
    positions.BeginUpdate();
    for (const auto& e : entries_)
        positions.AddPosition(e->Y);
    positions.EndUpdate();
    lineCount_ = 0;
    for (auto& e : entries_) {
        e->Y = positions.GetNewPosition(e->Y);
        lineCount_ = std::max(lineCount_, static_cast<int>(e->Y));
    }
}

std::string TBkAbstractExportFilter::GetText(int column, int line, classlib::TFont** font) const {
    if (cellsIndexed_) {
        const auto it = cells_.find(cellKey(column, line));
        if (font)
            *font = it == cells_.end() ? nullptr : entries_[it->second]->Font.get();
        return it == cells_.end() ? std::string() : entries_[it->second]->Text;
    }
    for (const auto& e : entries_) {
        if (e->X == column && e->Y == line) {
            if (font)
                *font = e->Font.get();
            return e->Text;
        }
    }
    if (font)
        *font = nullptr;
    return {};
}

void TBkAbstractExportFilter::Finish() {
    clearEntries();
    startFont_.reset();
    activeFont_.reset();
    try {
        CloseStream();
    } catch (...) {
        TBkExportFilter::Finish();
        throw;
    }
    TBkExportFilter::Finish();
}

} // namespace report
