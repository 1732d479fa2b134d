#pragma once
// The plain-text writer: texts laid out on a character grid as wide and as high as the report
// font's point size, one line of the file per grid line that holds anything; and the component
// that offers it in the program's filter library while it exists.
#include "classlib/component/component.h"
#include "report/core/export_filter.h"
#include "report/output/output_file.h"

#include <string>
#include <vector>

namespace report {

class TBkAsciiExportFilter : public TBkExportFilter {
public:
    explicit TBkAsciiExportFilter(std::string fileName);
    ~TBkAsciiExportFilter() override;

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;
    void Start(int paperWidth, int paperHeight, classlib::TFont* font) override;
    void NewPage() override;
    void EndPage() override;
    void Finish() override;
    void Abandon() override;
    void TextOut(long double x, long double y, classlib::TFont* font, classlib::TColor bgColor,
                 TAlignment alignment, const std::string& text) override;

    // The page as it stands, one entry per grid line.
    const std::vector<std::string>& Lines() const { return lines_; }
    int LineCount() const { return lineCount_; }

private:
    TBkOutputFile file_;
    // At least the 201 lines the format always had; more when a page needs them.
    std::vector<std::string> lines_ = std::vector<std::string>(201);
    long double charWidth_ = 0;
    long double lineHeight_ = 0;
    int lineCount_ = 0;
};

class TBkTextFilter : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TBkTextFilter(classlib::TComponent* owner = nullptr);
    ~TBkTextFilter() override;
};

} // namespace report
