#pragma once
// Reports made at run time: TBkBuilder gives a report a title and a page-number footer,
// TBkListBuilder adds one column per data-set field.
#include "classlib/canvas/graphics_objects.h"
#include "classlib/component/component.h"
#include "report/core/report_types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace classlib {
class TDataSet;
class TField;
} // namespace classlib

namespace report {

class TCustomBriskRep;

class TBkBuilder : public classlib::TComponent {
public:
    explicit TBkBuilder(classlib::TComponent* owner = nullptr);
    ~TBkBuilder() override;

    bool Active() const { return active_; }
    virtual void SetActive(bool value);
    // The report being built; one given from outside before activation is used as it is.
    TCustomBriskRep* Report() const { return report_; }
    void SetReport(TCustomBriskRep* report);
    // Hands the report over: the builder forgets it and becomes inactive. Null when inactive.
    TCustomBriskRep* FetchReport();

    classlib::TFont& Font() { return font_; }
    TPrinterOrientation Orientation() const { return orientation_; }
    virtual void SetOrientation(TPrinterOrientation value);
    const std::string& Title() const { return title_; }
    virtual void SetTitle(const std::string& value);

    // The rest of `base` after its first character, followed by a counter kept per base.
    std::string NewName(const std::string& base);
    // Gives every unnamed component of the report's owner a unique name.
    void RenameObjects();

protected:
    virtual void BuildFramework();
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

private:
    void dropReport();

    bool active_ = false;
    TCustomBriskRep* report_ = nullptr;
    classlib::TFont font_;
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    std::string title_;
    std::map<std::string, int> nameCounts_;
};

class TBkListBuilder : public TBkBuilder {
public:
    explicit TBkListBuilder(classlib::TComponent* owner = nullptr);

    void SetActive(bool value) override;
    classlib::TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(classlib::TDataSet* value) { dataSet_ = value; }
    const std::vector<std::string>& Fields() const { return fields_; }
    void SetFields(const std::vector<std::string>& list) { fields_ = list; }
    void AddAllFields();

protected:
    virtual void BuildList();

private:
    void addField(classlib::TField* field, int& baseHeight);

    classlib::TDataSet* dataSet_ = nullptr;
    std::vector<std::string> fields_;
};

// Builds a column list of `dataSet` into `report` (a new report when null) and returns whether
// a report came out.
bool BkCreateList(TCustomBriskRep*& report, classlib::TComponent* owner,
                  classlib::TDataSet* dataSet, const std::string& title,
                  const std::vector<std::string>* fieldList = nullptr);

} // namespace report
