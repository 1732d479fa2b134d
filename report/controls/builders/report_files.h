#pragma once
// Report definitions kept in component resource files, and the data sets of a form.
#include "report/core/bk_control.h"

#include <memory>
#include <string>

namespace classlib {
class TStringList;
}

namespace report {

class TBriskRep;

// The hidden form a loaded report definition is read into; it owns the report and its data.
class TBkReportForm : public TBkControl {
    Q_OBJECT
public:
    explicit TBkReportForm(classlib::TComponent* owner = nullptr);
};

// Reads the file into a new hidden form and returns the first report it holds. A damaged file,
// one naming an unknown class or one that holds no report shows "Error loading report", leaves
// no form behind and gives null.
TBriskRep* BkLoadReport(const std::string& fileName);
// Frees a report loaded by BkLoadReport together with its form.
void BkFreeReport(TBriskRep* report);

// Name and object of every data set among the form's components, looking into the components
// owned by the form's controls too. The caller owns the list.
std::unique_ptr<classlib::TStringList> AllDataSets(classlib::TComponent* form,
                                                   bool includeDataModules);

} // namespace report
