#pragma once
// The spreadsheet writer: the text grid of each page as cells of one worksheet, a stream of the
// first binary version (BIFF2) that names its code page, numbers as numeric cells; reports
// concatenated into one file go on below each other.
// And the component that offers it in the program's filter library while it exists.
#include "classlib/component/component.h"
#include "report/output/abstract_export.h"

#include <cstdint>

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

    virtual void WriteData(TCellType cellType, int row, int column, const std::string& text);

protected:
    void CreateStream(const std::string& fileName) override;
    void CloseStream() override;
    void StorePage() override;
    void WriteRecordHeader(uint16_t type, uint16_t length);

private:
    bool concatenating_ = false;
    int reportNumber_ = 0;
    int lastSheetRow_ = -1;
    // The extent the cells reach, for the dimensions written when the file closes.
    int usedRows_ = 0;
    int usedColumns_ = 0;
    long long dimensionsAt_ = -1;
};

class TBkExcelFilter : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TBkExcelFilter(classlib::TComponent* owner = nullptr);
    ~TBkExcelFilter() override;
};

} // namespace report
