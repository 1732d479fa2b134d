#pragma once
// The base of the writers that turn a page into a text grid (CSV, XLS): it gathers the texts a
// report draws on a page, turns their free positions into column and line numbers within a
// tolerance, and hands the grid to StorePage of the descendant.
#include "platform/file_writer.h"
#include "report/core/export_filter.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace report {

class TBkSpoolFile;

// One drawn text. X and Y are positions in 0.1 mm until the page is converted, then the column
// and line numbers.
struct TTextEntry {
    long double X = 0;
    long double Y = 0;
    TAlignment Alignment = TAlignment::taLeftJustify;
    std::string Text;
    std::unique_ptr<classlib::TFont> Font;
};

struct TBkPositionEntry {
    long double Position = 0;
    int Number = 0;
    int ClientCount = 0;
    bool Numbered = false;
};

// The distinct positions on one axis and the numbers they are given.
class TBkPositions {
public:
    void BeginUpdate() { updating_ = true; }
    // Only while updating; positions that round to the same integer share an entry.
    void AddPosition(long double x);
    // Numbers the positions above 0 in ascending order from 1.
    void EndUpdate();
    // The number of the first added position within the tolerance of x; 0 when none is.
    int GetNewPosition(long double x) const;

    long double Tolerance = 4.0L;
    bool IgnoreClientCount = false;
    bool Updating() const { return updating_; }
    const std::vector<TBkPositionEntry>& Entries() const { return entries_; }

private:
    std::vector<TBkPositionEntry> entries_;
    std::unordered_map<long long, size_t> byKey_; // rounded position -> entry, while updating
    std::vector<size_t> sorted_;                  // entries by position, after updating
    bool updating_ = false;
};

class TBkAbstractExportFilter : public TBkExportFilter {
public:
    explicit TBkAbstractExportFilter(std::string fileName);
    ~TBkAbstractExportFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void EndPage() override;
    void Finish() override;
    void Abandon() override;
    void NewPage() override;
    void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control) override;
    void TextOut(long double x, long double y, classlib::TFont* font, classlib::TColor bgColor,
                 TAlignment alignment, const std::string& text) override;
    // A streaming page (one that never breaks) holding many texts has the lines above the band
    // just printed placed for good and kept on the disk: a page of any length holds the texts
    // of a few bands only. A text drawn above lines so placed (a page footer at the foot of the
    // first sheet of paper, a column begun at the top) goes on below every line drawn so far.
    void AcceptBand(classlib::TCustomControl* band, long double x, long double y,
                    long double expanded) override;

    // The text drawn first in the cell and its font (null with an empty text when the cell is
    // empty; always null for a line placed before the page ended). Columns and lines count
    // from 1; the lines placed before the page ended are read in ascending order best.
    std::string GetText(int column, int line, classlib::TFont** font = nullptr);
    // How many texts a streaming page holds before it places lines (tests).
    void SetHeldTextsLimit(size_t texts) { heldTextsLimit_ = texts; }

    int GetLinecount() const { return lineCount_; }
    void SetLinecount(int count) { lineCount_ = count; }
    int ColumnCount() const { return columnCount_; }
    bool PageProcessed() const { return pageProcessed_; }
    long double CharWidth() const { return charWidth_; }
    long double LineHeight() const { return lineHeight_; }
    int PageWidth() const { return pageWidth_; }
    int PageHeight() const { return pageHeight_; }
    long double Tolerance() const { return tolerance_; }
    // The texts held: those of the page, less the lines placed before it ended.
    const std::vector<std::unique_ptr<TTextEntry>>& Entries() const { return entries_; }

protected:
    // The file is written beside its final name and takes that name only when the stream is
    // closed after a whole export: a run that fails leaves the old file (or none) in place.
    virtual void CreateStream(const std::string& fileName);
    virtual void CloseStream();
    virtual void ProcessPage();
    // Writes one page of the grid; the base writes nothing.
    virtual void StorePage();

    void WriteToStream(std::string_view text);
    void WriteLnToStream(std::string_view text);
    platform::TFileWriter* Stream() const { return stream_.get(); }

    classlib::TFont* StartFont() const { return startFont_.get(); }
    classlib::TFont* ActiveFont() const { return activeFont_.get(); }

private:
    void ConvertToColumns();
    void ConvertToLines();
    void clearEntries() {
        entries_.clear();
        cells_.clear();
        cellsIndexed_ = false;
    }
    // A fresh page: no text, no position, no line placed.
    void clearPage();
    // Places the lines above `below` when the texts held allow it without changing any line's
    // or text's number; false when they do not.
    bool placeLines(long double below);
    // The cells of a placed line, read from the disk.
    void readPlacedLine(int line);
    void rewindPlaced();
    bool nextPlaced();
    // The first text of each cell, so that a page of any length is read in linear time.
    void IndexCells();
    static long long cellKey(int column, int line) {
        return (static_cast<long long>(line) << 32) | static_cast<unsigned>(column);
    }

    std::unique_ptr<platform::TFileWriter> stream_;
    // Why a write to the stream failed: the export cannot end as a success after it.
    std::string streamError_;
    std::vector<std::unique_ptr<TTextEntry>> entries_;
    // Every x of the page in the order drawn, placed lines' too.
    TBkPositions columns_;
    // The lines placed before the page ends: line, x and text of each of their texts in the
    // order of the lines, the texts of one line in the order drawn.
    std::unique_ptr<TBkSpoolFile> placed_;
    size_t heldTextsLimit_ = 4096;
    size_t nextPlacing_ = 0;
    int placedLines_ = 0;       // lines 1 to this are placed
    int lastPlacedText_ = 0;    // the highest line a placed text went to
    long double placedAbove_ = 0; // every placed line lies above this y
    long double shift_ = 0;     // added to every y once a text came back above placed lines
    long double lowest_ = 0;    // the largest y drawn on the page (shifted)
    bool drawn_ = false;
    struct PlacedText {
        int Line = 0;
        long double X = 0;
        std::string Text;
    };
    struct {
        size_t piece = 0;
        std::string buffer;
        std::string carry;
        size_t at = 0;
        bool hasNext = false;
        PlacedText next;
        int line = 0; // the line whose cells are read
        std::unordered_map<int, std::string> cells;
    } cursor_;
    std::unordered_map<long long, size_t> cells_;
    bool cellsIndexed_ = false;
    std::unique_ptr<classlib::TFont> startFont_;
    std::unique_ptr<classlib::TFont> activeFont_;
    long double charWidth_ = 0;
    long double lineHeight_ = 0;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
    int lineCount_ = 0;
    int columnCount_ = 0;
    bool pageProcessed_ = false;
    long double tolerance_ = 4.0L;
};

} // namespace report
