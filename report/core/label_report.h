#pragma once
// A report for label sheets whose label geometry is a view onto the report's page and detail
// band, and the filling of a query's parameters from an expression environment.
#include "classlib/data/field.h"
#include "report/core/report.h"
#include "report/core/units.h"

#include <QVariant>
#include <memory>
#include <string>

namespace report {

class TBkEvEnvironment;

// Label geometry in the report's current units; nothing of it is streamed on its own.
class TBkLabelSetup : public TBkUnitBase {
    Q_OBJECT
    Q_PROPERTY(long double TopMargin READ TopMargin WRITE SetTopMargin STORED false)
    Q_PROPERTY(long double SideMargin READ SideMargin WRITE SetSideMargin STORED false)
    Q_PROPERTY(long double VerticalPitch READ VerticalPitch WRITE SetVerticalPitch STORED false)
    Q_PROPERTY(long double LabelWidth READ LabelWidth WRITE SetLabelWidth STORED false)
    Q_PROPERTY(long double LabelHeight READ LabelHeight WRITE SetLabelHeight STORED false)
    Q_PROPERTY(
        long double HorizontalPitch READ HorizontalPitch WRITE SetHorizontalPitch STORED false)
    Q_PROPERTY(int NumberDown READ NumberDown WRITE SetNumberDown STORED false)
    Q_PROPERTY(int NumberAcross READ NumberAcross WRITE SetNumberAcross STORED false)
public:
    explicit TBkLabelSetup(TCustomBriskRep* report);

    // Indexes 0..5: top margin, side margin, vertical pitch, label width, label height,
    // horizontal pitch; any other reads 0.
    long double GetValue(int index) const;
    void SetValue(int index, long double value);

    long double TopMargin() const { return GetValue(0); }
    void SetTopMargin(long double v) { SetValue(0, v); }
    long double SideMargin() const { return GetValue(1); }
    void SetSideMargin(long double v) { SetValue(1, v); }
    long double VerticalPitch() const { return GetValue(2); }
    void SetVerticalPitch(long double v) { SetValue(2, v); }
    long double LabelWidth() const { return GetValue(3); }
    void SetLabelWidth(long double v) { SetValue(3, v); }
    long double LabelHeight() const { return GetValue(4); }
    void SetLabelHeight(long double v) { SetValue(4, v); }
    long double HorizontalPitch() const { return GetValue(5); }
    void SetHorizontalPitch(long double v) { SetValue(5, v); }
    int NumberDown() const { return numberDown_; }
    void SetNumberDown(int) {}
    int NumberAcross() const;
    void SetNumberAcross(int value);

    void ReadValues(classlib::TReader&) override {}
    void WriteValues(classlib::TWriter&) override {}
    void DefineProperties(classlib::TFiler& filer) override;

private:
    TBkCustomBand* detail() const;
    long double childLength() const;
    long double labelWidth() const;
    void setChildLength(bool on, long double length);

    TCustomBriskRep* report_;
    int numberDown_ = 0;
};

class TBriskLabelReport : public TCustomBriskRep {
    Q_OBJECT
    Q_PROPERTY(report::TBkLabelSetup* LabelSetup READ LabelSetup)
public:
    explicit TBriskLabelReport(classlib::TComponent* owner = nullptr);
    ~TBriskLabelReport() override;
    TBkLabelSetup* LabelSetup() const { return setup_.get(); }

private:
    std::unique_ptr<TBkLabelSetup> setup_;
};

// One parameter of a parameterised query.
struct TBkQueryParam {
    std::string Name;
    classlib::TFieldType DataType = classlib::TFieldType::ftUnknown;
    QVariant Value;
};

// The small query interface the parameter update works on.
class IBkParamQuery {
public:
    virtual ~IBkParamQuery() = default;
    virtual void Close() = 0;
    virtual void Open() = 0;
    virtual int ParamCount() const = 0;
    virtual TBkQueryParam& Param(int index) = 0;
};

// Closes the query, sets each parameter the environment names from its value when the kinds
// agree, and opens the query again. Date and time texts that cannot be read raise.
void PerformSQLParamsUpdate(IBkParamQuery& query, TBkEvEnvironment& environment);

} // namespace report
