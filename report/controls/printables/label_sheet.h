#pragma once
// A report for sheets of labels: the band "LabelBand" (or "DetailBand") repeats for each label,
// the page columns are the label columns, a child band "RowSpace" is the gap between labels,
// and printing can start at any position of a partly used sheet.
#include "report/controls/printables/conditional_bands.h"
#include "report/core/report.h"

#include <algorithm>
#include <vector>

namespace report {

class TBkLoopBand;

class TLabelSettings : public classlib::PersistentObject {
    Q_OBJECT
    Q_PROPERTY(int FirstLabel READ FirstLabel WRITE SetFirstLabel)
    Q_PROPERTY(int LabelCount READ LabelCount WRITE SetLabelCount)
    Q_CLASSINFO("default:FirstLabel", "0")
    Q_CLASSINFO("default:LabelCount", "0")
public:
    int FirstLabel() const { return firstLabel_; }
    void SetFirstLabel(int v) { firstLabel_ = v; }
    int LabelCount() const { return labelCount_; }
    void SetLabelCount(int v) { labelCount_ = v; }

private:
    int firstLabel_ = 0;
    int labelCount_ = 0;
};

class TBkPBriskrep : public TBriskRep, public IBkLabelSheet {
    Q_OBJECT
    Q_PROPERTY(report::TLabelSettings* LabelSettings READ LabelSettings)
    Q_PROPERTY(bool PrepareAutomatically READ PrepareAutomatically WRITE SetPrepareAutomatically)
    Q_CLASSINFO("default:PrepareAutomatically", "false")
public:
    explicit TBkPBriskrep(classlib::TComponent* owner = nullptr);
    ~TBkPBriskrep() override;

    TLabelSettings* LabelSettings() const { return settings_.get(); }
    bool PrepareAutomatically() const { return prepareAutomatically_; }
    void SetPrepareAutomatically(bool v) { prepareAutomatically_ = v; }
    // An unset first label (0) is the first position.
    int LabelSheetFirstLabel() const override { return std::max(1, settings_->FirstLabel()); }

    // The run entry points with the label set-up around them (they hide the base ones).
    void Print();
    void Preview();
    void PreviewModal();
    void PreviewModeless();
    void PrintBackground();
    void ExportToFilter(TBkExportFilter* filter);
    // Leaves the set-up in place until the next entry point has used it.
    void Prepare();

    virtual bool PrepareReportPrint();
    virtual void DoneReportPrint();

    // Labels in one label column (at least one).
    int LabelsPerColumn() const;
    bool SetUpInPlace() const { return setUp_; }
    int AutoPageCount() const { return autoPages_; }

private:
    TBkCustomBand* findBand(const char* name) const;

    std::unique_ptr<TLabelSettings> settings_;
    bool prepareAutomatically_ = false;
    bool savedHideBands_ = false;
    bool setUp_ = false;
    TBkCustomBand* leading_ = nullptr;
    std::vector<TBkPChildBand*> children_;
    TBkLoopBand* labelLoop_ = nullptr;
    QObject* labelMaster_ = nullptr;
    int autoPages_ = 0;
};

} // namespace report
