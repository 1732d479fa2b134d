#pragma once
// The comma-separated writer: each page's text grid as quoted fields, one line of the file per
// grid line; and the component that offers it in the program's filter library while it exists.
#include "classlib/component/component.h"
#include "report/output/abstract_export.h"

namespace report {

// The field separator of every CSV writer and component of the program; the last value set wins.
char BkCSVSeparator();
void SetBkCSVSeparator(char separator);

class TBkCommaSeparatedFilter : public TBkAbstractExportFilter {
public:
    explicit TBkCommaSeparatedFilter(std::string fileName);

    std::string GetDescription() override;
    std::string GetExtension() override;
    std::string GetFilterName() override;

protected:
    void StorePage() override;
};

class TBkCSVFilter : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(char Separator READ Separator WRITE SetSeparator)
public:
    explicit TBkCSVFilter(classlib::TComponent* owner = nullptr);
    ~TBkCSVFilter() override;
    char Separator() const { return BkCSVSeparator(); }
    void SetSeparator(char value) { SetBkCSVSeparator(value); }
};

} // namespace report
