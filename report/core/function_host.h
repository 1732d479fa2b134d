#pragma once
// What the built-in functions read beyond their arguments: the application's screen forms and
// the state of the reports on them. The program installs a host (the report engine answers for
// its reports and expression controls); with none installed no form, report or component is
// found and those functions give an error.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace classlib {
class TComponent;
class TDataSet;
} // namespace classlib

namespace report {

// The first report (TBriskRep) on the screen forms, as DETAILCOUNT, DETAILNO and COLUMNNO see
// it.
struct TBkReportFacts {
    classlib::TDataSet* DataSet = nullptr; // the report's data set, or none
    int32_t RecordNumber = 0;              // GetRecordNumber: records printed in the loop
    int32_t CurrentColumn = 0;             // the column being filled
};

class IBkFunctionHost {
public:
    virtual ~IBkFunctionHost() = default;
    // The application's screen forms in creation order. Functions find a component by name
    // with each form's own FindComponent, form after form.
    virtual std::vector<classlib::TComponent*> ScreenForms() = 0;
    // The first TBriskRep on the screen forms (forms in order, components in order), read now;
    // none when no form holds one.
    virtual std::optional<TBkReportFacts> FirstReport() = 0;
    // The page count that the first label-sheet report named "BriskReport" (on the screen
    // forms, then on the data modules) recorded when it last prepared itself; none when there
    // is no such report.
    virtual std::optional<int32_t> LabelReportPageCount() = 0;
    // The current caption of an expression control; none for any other component.
    virtual std::optional<std::string> ExpressionCaption(classlib::TComponent* component) = 0;
};

IBkFunctionHost* BkFunctionHost();
void SetBkFunctionHost(IBkFunctionHost* host);

} // namespace report
