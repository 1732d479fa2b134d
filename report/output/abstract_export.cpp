/*
 * Collects the texts drawn on a page and turns them into a grid of columns and lines that a
 * descendant writes out. TextOut stores each text with its free position; EndPage runs
 * ProcessPage, which numbers columns and lines, indexes the cells and calls StorePage, where
 * GetText answers by cell. On a streaming page AcceptBand may move finished lines to a spool file
 * early, and GetText then reads those back through a forward cursor. Column numbers are settled
 * only at the page end, so spooled texts keep their raw x. Start opens the output and Finish
 * commits it, while Abandon drops it.
 */
#include "report/output/abstract_export.h"

#include "classlib/component/stream_value.h"
#include "report/output/spool_file.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace report {

namespace {
// The height of one point in 0.1 mm.
constexpr long double PointIn01mm = 3.5277777777777777778L;

long double RoundedPosition(long double x) {
    return std::nearbyint(x);
}
} // namespace

// ================================================================= position set

void TBkPositions::AddPosition(long double x) {
    if (!updating_)
        return;
    // The entry keeps the position that came first: 10.2 and then 9.8 share key 10, leaving one
    // entry at 10.2 with a ClientCount of 2.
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
    // The ones above 0 get their numbers in ascending order (the earlier added first among equal
    // positions); every one is kept sorted for the look-ups. There is no upper bound: a page that
    // never breaks (a spreadsheet's) runs on for any length.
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
        // Positions at or below 0 keep number 0, which means no column or line. Neighbours within
        // the tolerance still get a number each, so some numbers may end up with no text.
        if (e.Numbered || e.Position <= 0)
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
        // The lowest entry index wins, not the nearest position. With tolerance 4, if 10 was added
        // before 12, then looking up 12 gives the number of 10. The result is also 0 when the
        // winner itself lies at or below 0.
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
    streamError_.clear();
    try {
        stream_ = std::make_unique<platform::TFileWriter>(fileName);
    } catch (const platform::EFileWriteError& e) {
        throw classlib::EStreamError(e.what());
    }
}

void TBkAbstractExportFilter::CloseStream() {
    // No stream means either that none was opened, which is fine, or that a write failed earlier;
    // the latter must surface here so that the export does not end as a success.
    if (!stream_) {
        if (!streamError_.empty())
            throw classlib::EStreamError(streamError_);
        return;
    }
    // Moved out first, so stream_ is empty afterwards even when Commit throws.
    auto file = std::move(stream_);
    try {
        file->Commit();
    } catch (const platform::EFileWriteError& e) {
        throw classlib::EStreamError(e.what());
    }
}

void TBkAbstractExportFilter::WriteToStream(std::string_view text) {
    if (!stream_)
        throw classlib::EStreamError(streamError_.empty() ? "No file is open for writing"
                                                          : streamError_);
    // A failed write drops the file and stops the export with the reason.
    try {
        stream_->Write(text);
    } catch (const platform::EFileWriteError& e) {
        stream_.reset();
        // Kept so that later writes and CloseStream report the same reason.
        streamError_ = e.what();
        throw classlib::EStreamError(streamError_);
    }
}

void TBkAbstractExportFilter::WriteLnToStream(std::string_view text) {
    WriteToStream(text);
    WriteToStream("\r\n");
}

void TBkAbstractExportFilter::Start(int paperWidth, int paperHeight, classlib::TFont* font) {
    CreateStream(FileName());
    clearPage();
    startFont_ = std::make_unique<classlib::TFont>();
    if (font)
        startFont_->Assign(*font);
    activeFont_ = std::make_unique<classlib::TFont>();
    // Width and height of a character are both taken as the font size in 0.1 mm: 10 points give
    // about 35.3.
    charWidth_ = startFont_->Size() * PointIn01mm;
    lineHeight_ = charWidth_;
    pageWidth_ = paperWidth;
    pageHeight_ = paperHeight;
    // An estimate until ConvertToLines sets the real count: a paper height of 2970 with 10 points
    // gives 2970 / 35.28, so 84. A font size of 0 gives 0 lines instead of a division by zero.
    lineCount_ = lineHeight_ > 0 ? static_cast<int>(std::nearbyint(paperHeight / lineHeight_)) : 0;
    pageProcessed_ = false;
    tolerance_ = 4.0L;
    TBkExportFilter::Start(paperWidth, paperHeight, font);
}

void TBkAbstractExportFilter::NewPage() {
    clearPage();
    pageProcessed_ = false;
    activeFont_ = std::make_unique<classlib::TFont>();
    TBkExportFilter::NewPage();
}

void TBkAbstractExportFilter::AcceptGraphic(long double x, long double y,
                                            classlib::TCustomControl* control) {
    // Graphics take no cell in the grid; only the base class is told of them.
    TBkExportFilter::AcceptGraphic(x, y, control);
}

void TBkAbstractExportFilter::TextOut(long double x, long double y, classlib::TFont* font,
                                      classlib::TColor, TAlignment alignment,
                                      const std::string& text) {
    // clearPage leaves a fresh, closed set, and AddPosition ignores positions while it is closed.
    if (!columns_.Updating())
        columns_.BeginUpdate();
    columns_.AddPosition(x);
    y += shift_;
    // Placed lines cannot change, so a text above their bound moves below everything drawn, just
    // out of tolerance. With lowest_ 500, placedAbove_ 450 and tolerance 4, y 100 becomes 505 and
    // shift_ grows by 405; a following y of 150 then becomes 555, keeping its distance.
    if (placedLines_ > 0 && y < placedAbove_) {
        shift_ += lowest_ + tolerance_ + 1 - y;
        y = lowest_ + tolerance_ + 1;
    }
    // The first text sets the value outright, so a negative y is not hidden by the initial 0.
    lowest_ = drawn_ ? std::max(lowest_, y) : y;
    drawn_ = true;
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
    clearPage();
    TBkExportFilter::EndPage();
}

void TBkAbstractExportFilter::clearPage() {
    clearEntries();
    columns_ = TBkPositions();
    columns_.Tolerance = tolerance_;
    // Empties the spool but keeps the object for the next page; Finish and Abandon release it.
    if (placed_)
        placed_->Clear();
    placedLines_ = lastPlacedText_ = 0;
    placedAbove_ = shift_ = lowest_ = 0;
    drawn_ = false;
    nextPlacing_ = 0;
    rewindPlaced();
}

void TBkAbstractExportFilter::AcceptBand(classlib::TCustomControl* band, long double x,
                                         long double y, long double expanded) {
    TBkExportFilter::AcceptBand(band, x, y, expanded);
    // Every band after this one draws below its end: the lines above it, and the texts that
    // could share them, are final.
    if (GetStreaming() && entries_.size() >= std::max(heldTextsLimit_, nextPlacing_))
        // A layout that does not allow it now is tried again once as many texts came more.
        nextPlacing_ = placeLines(y + shift_ - tolerance_ - 1) ? 0 : entries_.size() * 2;
}

// The caller passes a bound more than the tolerance above the band's y, so texts drawn from there
// down cannot join a line placed here.
bool TBkAbstractExportFilter::placeLines(long double below) {
    if (below <= placedAbove_)
        return false;
    TBkPositions lines;
    lines.Tolerance = tolerance_;
    lines.IgnoreClientCount = true;
    lines.BeginUpdate();
    for (const auto& e : entries_)
        lines.AddPosition(e->Y);
    lines.EndUpdate();
    // Numbers ascend with position, so the lines above the bound are exactly 1 to k.
    int k = 0;
    for (const TBkPositionEntry& p : lines.Entries())
        if (p.Numbered && p.Position < below)
            ++k;
    // A text above the bound whose line is placed, or one below it whose line is not, would
    // change what the whole page gives: wait for a later band then.
    std::vector<int> numbers(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const int n = lines.GetNewPosition(entries_[i]->Y);
        const bool above = entries_[i]->Y < below;
        if (n > 0 && (n <= k) != above)
            return false;
        numbers[i] = n;
    }
    if (k == 0)
        return false;
    if (!placed_)
        placed_ = std::make_unique<TBkSpoolFile>(FileName(), FileName());
    std::vector<size_t> order;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->Y < below && numbers[i] > 0)
            order.push_back(i);
    // A stable sort keeps the drawing order within a line, which lets the first text win its cell
    // when read back.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return numbers[a] < numbers[b]; });
    std::string bytes;
    for (size_t i : order) {
        const TTextEntry& e = *entries_[i];
        const int32_t line = placedLines_ + numbers[i];
        const uint32_t size = static_cast<uint32_t>(e.Text.size());
        const long double x = e.X;
        // A record is the line, the raw x, the text size and the text bytes, in memory layout;
        // nextPlaced must read the same fields in the same order.
        bytes.append(reinterpret_cast<const char*>(&line), sizeof line);
        bytes.append(reinterpret_cast<const char*>(&x), sizeof x);
        bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
        bytes.append(e.Text);
        lastPlacedText_ = std::max(lastPlacedText_, static_cast<int>(line));
    }
    placed_->Append(0, bytes);
    // The texts above the bound that went to no line are never written, on any page.
    std::erase_if(entries_, [&](const auto& e) { return e->Y < below; });
    // Counts lines that received no text too, so later lines keep the numbers they would have had
    // on a page processed whole.
    placedLines_ += k;
    placedAbove_ = below;
    return true;
}

void TBkAbstractExportFilter::rewindPlaced() {
    cursor_.piece = 0;
    cursor_.buffer.clear();
    cursor_.carry.clear();
    cursor_.at = 0;
    cursor_.hasNext = false;
    cursor_.line = 0;
    cursor_.cells.clear();
}

// The next placed text into cursor_.next; false at the end.
bool TBkAbstractExportFilter::nextPlaced() {
    constexpr size_t head = sizeof(int32_t) + sizeof(long double) + sizeof(uint32_t);
    const auto take = [&](size_t n, std::string& out) {
        // A record may span several pieces, so pieces are appended until n bytes are unread. The
        // consumed front is cut off first, which keeps carry from growing with the spool.
        while (cursor_.carry.size() - cursor_.at < n) {
            if (!placed_ || cursor_.piece >= placed_->Pieces(0))
                return false;
            cursor_.carry.erase(0, cursor_.at);
            cursor_.at = 0;
            cursor_.carry += placed_->Piece(0, cursor_.piece++, cursor_.buffer);
        }
        out.assign(cursor_.carry, cursor_.at, n);
        cursor_.at += n;
        return true;
    };
    std::string h;
    if (!take(head, h))
        return cursor_.hasNext = false;
    int32_t line = 0;
    uint32_t size = 0;
    // Copied out bytewise because the fields in the buffer need not be aligned.
    std::memcpy(&line, h.data(), sizeof line);
    std::memcpy(&cursor_.next.X, h.data() + sizeof line, sizeof(long double));
    std::memcpy(&size, h.data() + sizeof line + sizeof(long double), sizeof size);
    cursor_.next.Line = line;
    if (!take(size, cursor_.next.Text))
        return cursor_.hasNext = false;
    return cursor_.hasNext = true;
}

void TBkAbstractExportFilter::readPlacedLine(int line) {
    if (line == cursor_.line)
        return;
    // The cursor only moves forward, so an earlier line means reading the spool again from its
    // start: asking for 5 after 3 skips on, asking for 3 after 5 rewinds.
    if (line < cursor_.line || cursor_.line == 0) {
        rewindPlaced();
        nextPlaced();
    }
    cursor_.cells.clear();
    cursor_.line = line;
    while (cursor_.hasNext && cursor_.next.Line < line)
        nextPlaced();
    while (cursor_.hasNext && cursor_.next.Line == line) {
        // Columns are looked up only now, from the raw x, so this needs ConvertToColumns to have
        // closed the set. A second text in the same cell is ignored.
        cursor_.cells.try_emplace(columns_.GetNewPosition(cursor_.next.X),
                                  std::move(cursor_.next.Text));
        nextPlaced();
    }
}

// The order matters: IndexCells needs both coordinates converted to numbers, and StorePage needs
// the index and a rewound cursor.
void TBkAbstractExportFilter::ProcessPage() {
    pageProcessed_ = true;
    ConvertToColumns();
    ConvertToLines();
    IndexCells();
    rewindPlaced();
    StorePage();
}

void TBkAbstractExportFilter::IndexCells() {
    cells_.clear();
    cells_.reserve(entries_.size());
    // An existing key is left alone, so the first text drawn in a cell is the one found.
    for (size_t i = 0; i < entries_.size(); ++i)
        cells_.try_emplace(
            cellKey(static_cast<int>(entries_[i]->X), static_cast<int>(entries_[i]->Y)), i);
    cellsIndexed_ = true;
}

void TBkAbstractExportFilter::StorePage() {}

void TBkAbstractExportFilter::ConvertToColumns() {
    // The positions of every text of the page, in the order drawn (TextOut adds them).
    columns_.Tolerance = tolerance_;
    columns_.EndUpdate();
    columnCount_ = 0;
    for (auto& e : entries_) {
        // Overwrites the position with its number, so this may run only once per page; a second
        // pass would treat column numbers as positions.
        e->X = columns_.GetNewPosition(e->X);
        columnCount_ = std::max(columnCount_, static_cast<int>(e->X));
    }
    // Spooled texts are no longer in entries_, yet one of them may hold the rightmost column.
    if (placedLines_ > 0) {
        rewindPlaced();
        while (nextPlaced())
            columnCount_ = std::max(columnCount_, columns_.GetNewPosition(cursor_.next.X));
        rewindPlaced();
    }
}

void TBkAbstractExportFilter::ConvertToLines() {
    TBkPositions positions;
    positions.Tolerance = tolerance_;
    positions.IgnoreClientCount = true;
    positions.BeginUpdate();
    // Only held texts take part; placeLines made sure that leaving out the placed ones does not
    // change the numbers.
    for (const auto& e : entries_)
        positions.AddPosition(e->Y);
    positions.EndUpdate();
    // The lines placed before come first; a text that went to no line stays at 0.
    lineCount_ = lastPlacedText_;
    for (auto& e : entries_) {
        const int n = positions.GetNewPosition(e->Y);
        e->Y = n > 0 ? placedLines_ + n : 0;
        lineCount_ = std::max(lineCount_, static_cast<int>(e->Y));
    }
}

std::string TBkAbstractExportFilter::GetText(int column, int line, classlib::TFont** font) {
    // The spool holds no fonts, so placed lines answer with a null font.
    if (line >= 1 && line <= placedLines_) {
        if (font)
            *font = nullptr;
        readPlacedLine(line);
        const auto it = cursor_.cells.find(column);
        return it == cursor_.cells.end() ? std::string() : it->second;
    }
    // The font returned belongs to the entry and lives only until the page is cleared.
    if (cellsIndexed_) {
        const auto it = cells_.find(cellKey(column, line));
        if (font)
            *font = it == cells_.end() ? nullptr : entries_[it->second]->Font.get();
        return it == cells_.end() ? std::string() : entries_[it->second]->Text;
    }
    // Without the index, a linear search in drawing order also finds the first match, comparing
    // whatever X and Y hold at that moment.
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
    clearPage();
    placed_.reset();
    startFont_.reset();
    activeFont_.reset();
    try {
        // The base class must finish even when the commit fails; the error is then passed on.
        CloseStream();
    } catch (...) {
        TBkExportFilter::Finish();
        throw;
    }
    TBkExportFilter::Finish();
}

void TBkAbstractExportFilter::Abandon() {
    clearPage();
    placed_.reset();
    startFont_.reset();
    activeFont_.reset();
    stream_.reset(); // never committed: the temporary file goes
    // Forgotten here, so that a CloseStream after this does not throw for the abandoned run.
    streamError_.clear();
    TBkExportFilter::Abandon();
}

} // namespace report
