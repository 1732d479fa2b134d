#pragma once
// The spreadsheet writer: the text grid of each page as cells of a workbook of the eighth binary
// version (BIFF8, in a compound document), texts in a shared string table, numbers as numeric
// cells; reports concatenated into one file go on below each other. A sheet holds 65,536 rows:
// the rows after them go on in a sheet of their own. The cells and strings wait on the disk
// (a spool file) and the file is put together when it closes: memory stays the same at any
// length. And the component that offers it in the program's filter library while it exists.
#include "classlib/component/component.h"
#include "report/output/abstract_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace report {

class TBkSpoolFile;

// A number as a report text shows it: its value, the digits after the decimal separator and
// whether its thousands are grouped ("1,234.50": 1234.5, 2, grouped).
struct TBkXLSNumber {
    double Value = 0;
    int Decimals = 0;
    bool Grouped = false;
    bool operator==(const TBkXLSNumber&) const = default;
};

// The number a cell text stands for when the spreadsheet may hold it as a number: a number as
// the locale writes it (`decimal`, and `thousands` only between groups of three), without a
// sign other than a leading minus, without leading zeros (but "0" and "0.5"), and one that a
// number shows again as the same digits (17 digits and more are not held exactly). Nothing for
// every other text, which stays the text the report shows ("+41...", "007", "12,5" where the
// comma groups thousands).
std::optional<TBkXLSNumber> BkXLSNumber(std::string_view text, char decimal, char thousands);
// The cell's number format that shows such a number as the text did, in the format's own
// notation ("#,##0.00"; a spreadsheet shows it with the separators of its desktop).
std::string BkXLSNumberFormat(const TBkXLSNumber& number);

enum TCellType { CellBlank, CellInteger, CellDouble, CellLabel, CellBoolean };

class TBkXLSFilter : public TBkAbstractExportFilter {
public:
    explicit TBkXLSFilter(std::string fileName);
    ~TBkXLSFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    bool GetStreaming() override { return true; }
    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void Finish() override;
    void Abandon() override;
    void EndConcat();
    void SetConcatenating(bool value) { concatenating_ = value; }
    bool Concatenating() const { return concatenating_; }

    // Row counts on from sheet to sheet: row 65,536 is the second sheet's first. Raises EBkError
    // for a column or a text the format cannot hold; nothing is written then.
    virtual void WriteData(TCellType cellType, int row, int column, const std::string& text);

    static constexpr int SheetRows = 65536;
    static constexpr int SheetColumns = 256;
    static constexpr int CellTextLimit = 32767;

protected:
    void CreateStream(const std::string& fileName) override;
    void CloseStream() override;
    void StorePage() override;

private:
    struct Sheet {
        int rows = 0; // the extent the cells reach
        int columns = 0;
    };
    uint32_t sharedString(std::u16string_view text);
    void endStringRecord();
    void cell(int row, uint16_t type, std::string_view data);
    void writeNumber(int row, int column, double value, uint16_t cellFormat);
    // The cell format (XF) of a number shown with `decimals` digits, grouped or not; made at its
    // first use.
    uint16_t numberFormat(const TBkXLSNumber& number);

    bool concatenating_ = false;
    int reportNumber_ = 0;
    int lastSheetRow_ = -1;
    // Spool streams: 0 the string table after its first record, 1 on each sheet's cells.
    std::unique_ptr<TBkSpoolFile> spool_;
    std::vector<Sheet> sheets_;
    // The strings written before, by their index, as far as memory allows: a string used
    // again is written once.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const {
            return std::hash<std::u16string_view>{}(s);
        }
    };
    std::unordered_map<std::u16string, uint32_t, TextHash, std::equal_to<>> stringIndex_;
    size_t stringBytesKept_ = 0;
    uint32_t strings_ = 0;
    uint32_t stringUses_ = 0;
    // The string table's record being filled, and its first record (whose counts are known at
    // the end only).
    std::string stringRecord_;
    std::string firstStringRecord_;
    bool firstStringRecordDone_ = false;
    std::string cellRecord_;
    // The number formats the cells use, in the order of their cell formats after the general
    // one.
    std::vector<std::string> numberFormats_;
};

class TBkExcelFilter : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TBkExcelFilter(classlib::TComponent* owner = nullptr);
    ~TBkExcelFilter() override;
};

} // namespace report
