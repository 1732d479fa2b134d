#pragma once
// Lengths of a report definition: held in tenths of a millimetre (the native unit) as 80-bit
// floats and read and written in the report's chosen unit. TBkUnitBase converts and streams the
// native values as one "Values" list; TBkBandSize is a band's height and width.
#include "classlib/component/component.h"
#include "classlib/component/filer.h"
#include "report/core/report_types.h"

#include <optional>

namespace report {

class TCustomBriskRep;
class TBkCustomBand;

// Whether lengths default to U.S. units (inches, Letter paper): the locale's measurement system,
// read once; tests set it (nothing gives the locale's answer back).
bool BkUsesUSMeasurement();
void SetBkMeasurementSystem(std::optional<bool> usUnits);

class TBkUnitBase : public classlib::PersistentObject {
    Q_OBJECT
public:
    TBkUnitBase();

    // Native value to `unit` and back; `horizontal` matters only for Characters.
    virtual long double LoadUnit(TBkUnit unit, bool horizontal, long double value) const;
    virtual long double SaveUnit(TBkUnit unit, bool horizontal, long double value) const;
    virtual TBkUnit GetUnits() const { return units_; }
    virtual void Loaded();
    virtual void ReadValues(classlib::TReader& reader) = 0;
    // Pushes the sizes into the control they belong to.
    virtual void SetParentSizes() {}
    virtual void SetUnits(TBkUnit unit) { units_ = unit; }
    virtual void WriteValues(classlib::TWriter& writer) = 0;
    void DefineProperties(classlib::TFiler& filer) override;

    // Remembers the unit and switches to Pixels; RestoreUnit switches back.
    void SetPixels();
    void RestoreUnit();
    void FixZoom() { SetParentSizes(); }

    int Resolution() const { return resolution_; }
    int Zoom() const { return zoom_; }
    void SetZoom(int zoom) { zoom_ = zoom; }
    TCustomBriskRep* ParentReport() const { return parentReport_; }
    void SetParentReport(TCustomBriskRep* report) { parentReport_ = report; }
    bool ParentUpdating() const { return parentUpdating_; }

protected:
    // Reads a list of exactly `out.size()` floats.
    static void ReadFloatList(classlib::TReader& reader, std::vector<long double>& out);
    static void WriteFloatList(classlib::TWriter& writer, const std::vector<long double>& values);

    TBkUnit units_;
    TBkUnit savedUnit_;
    int resolution_;
    int zoom_ = 100;
    TCustomBriskRep* parentReport_ = nullptr;
    bool parentUpdating_ = false;
};

// A band's size: Length (published as Height, index 0) and Width (index 1), native.
class TBkBandSize : public TBkUnitBase {
    Q_OBJECT
    Q_PROPERTY(long double Height READ Height WRITE SetHeight STORED false)
    Q_PROPERTY(long double Width READ Width WRITE SetWidth STORED false)
public:
    explicit TBkBandSize(TBkCustomBand* band);

    long double GetValue(int index) const;
    void SetValue(int index, long double value);
    long double Height() const { return GetValue(0); }
    void SetHeight(long double v) { SetValue(0, v); }
    long double Width() const { return GetValue(1); }
    void SetWidth(long double v) { SetValue(1, v); }

    // Native values, for the run (which is in native units anyway).
    long double Length() const { return values_[0]; }
    long double NativeWidth() const { return values_[1]; }

    void ReadValues(classlib::TReader& reader) override;
    void WriteValues(classlib::TWriter& writer) override;
    void SetParentSizes() override;

private:
    TBkCustomBand* band_;
    std::vector<long double> values_{20, 40};
};

} // namespace report
