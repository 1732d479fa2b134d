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
    // Numbers the positions above 0 (and below 9999999) in ascending order from 1.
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
    void NewPage() override;
    void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control) override;
    void TextOut(long double x, long double y, classlib::TFont* font, classlib::TColor bgColor,
                 TAlignment alignment, const std::string& text) override;

    // The text drawn first in the cell and its font (null with an empty text when the cell is
    // empty). Columns and lines count from 1.
    std::string GetText(int column, int line, classlib::TFont** font = nullptr) const;

    int GetLinecount() const { return lineCount_; }
    void SetLinecount(int count) { lineCount_ = count; }
    int ColumnCount() const { return columnCount_; }
    bool PageProcessed() const { return pageProcessed_; }
    long double CharWidth() const { return charWidth_; }
    long double LineHeight() const { return lineHeight_; }
    int PageWidth() const { return pageWidth_; }
    int PageHeight() const { return pageHeight_; }
    long double Tolerance() const { return tolerance_; }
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
    // The first text of each cell, so that a page of any length is read in linear time.
    void IndexCells();
    static long long cellKey(int column, int line) {
        return (static_cast<long long>(line) << 32) | static_cast<unsigned>(column);
    }

    std::unique_ptr<platform::TFileWriter> stream_;
    std::vector<std::unique_ptr<TTextEntry>> entries_;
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
