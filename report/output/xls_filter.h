#pragma once
// The spreadsheet writer: the text grid of each page as cells of a workbook of the eighth binary
// version (BIFF8, in a compound document), texts in a shared string table, numbers as numeric
// cells; reports concatenated into one file go on below each other. A sheet holds 65,536 rows:
// the rows after them go on in a sheet of their own. The file is put together when it closes.
// And the component that offers it in the program's filter library while it exists.
#include "classlib/component/component.h"
#include "report/output/abstract_export.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace report {

enum TCellType { CellBlank, CellInteger, CellDouble, CellLabel, CellBoolean };

class TBkXLSFilter : public TBkAbstractExportFilter {
public:
    explicit TBkXLSFilter(std::string fileName);

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    bool GetStreaming() override { return true; }
    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void Finish() override;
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
        std::string cells; // the cell records
        int rows = 0;      // the extent the cells reach
        int columns = 0;
    };
    uint32_t sharedString(std::u16string text);
    std::string sharedStringTable() const;

    bool concatenating_ = false;
    int reportNumber_ = 0;
    int lastSheetRow_ = -1;
    std::vector<Sheet> sheets_;
    std::unordered_map<std::u16string, uint32_t> stringIndex_;
    std::vector<const std::u16string*> strings_; // keys of stringIndex_ in the order first used
    uint32_t stringUses_ = 0;
};

class TBkExcelFilter : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TBkExcelFilter(classlib::TComponent* owner = nullptr);
    ~TBkExcelFilter() override;
};

} // namespace report
