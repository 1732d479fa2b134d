/*
 * Converts band lengths between a stored native value and the unit a report shows, and pushes the
 * result to the band in pixels. The setter turns a value into native form with SaveUnit, stores it
 * and calls SetParentSizes, which goes through LoadUnit and BkRound to SetBounds. Streaming
 * bypasses the units: the native numbers are read and written as they stand, and Loaded pushes
 * them to the band afterwards. The measurement choice is shared by the whole process behind a
 * mutex and gives a new object its starting unit.
 */
#include "report/core/units.h"

#include "classlib/canvas/gdi.h"
#include "report/core/bands.h"
#include "report/core/report.h"

#include <QLocale>
#include <cfenv>
#include <cmath>
#include <limits>
#include <mutex>

namespace report {

namespace {

std::mutex measurementMutex;
std::optional<bool> measurementOverride;
std::optional<bool> measurementFromLocale;

} // namespace

// NaN gives 0, and values beyond int, infinities included, are clamped to its ends, because
// casting them would be undefined. In the default mode 2.5 gives 2 and 3.5 gives 4.
int BkRound(long double value) {
    if (std::isnan(value))
        return 0;
    const long double r = std::nearbyintl(value); // the default mode: halves to even
    if (r >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<long double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

bool BkUsesUSMeasurement() {
    std::lock_guard lock(measurementMutex);
    if (measurementOverride)
        return *measurementOverride;
    if (!measurementFromLocale)
        measurementFromLocale = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return *measurementFromLocale;
}

void SetBkMeasurementSystem(std::optional<bool> usUnits) {
    std::lock_guard lock(measurementMutex);
    // Matters only to objects built later: an existing one took its unit in the constructor.
    measurementOverride = usUnits;
}

// ---------------------------------------------------------------- TBkUnitBase

TBkUnitBase::TBkUnitBase()
    : units_(BkUsesUSMeasurement() ? TBkUnit::Inches : TBkUnit::MM), savedUnit_(units_),
      resolution_(classlib::ScreenPixelsPerInch) {}

long double TBkUnitBase::LoadUnit(TBkUnit unit, bool horizontal, long double value) const {
    switch (unit) {
    case TBkUnit::MM:
        return value / 10;
    case TBkUnit::Inches:
        return value / 254;
    case TBkUnit::Pixels:
        // At 96 pixels per inch and zoom 50, 254 native units give 254 / (254 / 96) * 50 / 100 =
        // 48.
        return value / (254.0L / resolution_) * zoom_ / 100;
    case TBkUnit::Characters: {
        const long double s = parentReport_ ? std::abs(parentReport_->Font().Size()) : 10;
        return horizontal ? value / (80 / s / 2.54L) / 10 : value * 2.54L * s / 1453;
    }
    case TBkUnit::Native:
        return value;
    }
    return value;
}

long double TBkUnitBase::SaveUnit(TBkUnit unit, bool horizontal, long double value) const {
    switch (unit) {
    case TBkUnit::MM:
        return value * 10;
    case TBkUnit::Inches:
        return value * 254;
    case TBkUnit::Pixels:
        // LoadUnit turns every length into 0 at zoom 0, so there is nothing to recover, and the
        // division below would fail.
        if (zoom_ == 0)
            return 0;
        return value * (254.0L / resolution_) * 100 / zoom_;
    case TBkUnit::Characters: {
        const long double s = parentReport_ ? std::abs(parentReport_->Font().Size()) : 10;
        if (s == 0)
            return 0;
        return horizontal ? value * (80 / s / 2.54L) * 10 : value * 1453 / (2.54L * s);
    }
    case TBkUnit::Native:
        return value;
    }
    return value;
}

void TBkUnitBase::Loaded() {
    SetParentSizes();
}

void TBkUnitBase::DefineProperties(classlib::TFiler& filer) {
    PersistentObject::DefineProperties(filer);
    // Height and Width are marked STORED false, so this list is what carries the sizes.
    filer.DefineProperty(
        "Values", [this](classlib::TReader& r) { ReadValues(r); },
        [this](classlib::TWriter& w) { WriteValues(w); }, true);
}

void TBkUnitBase::SetPixels() {
    // There is one slot, so the calls do not nest: a second SetPixels before RestoreUnit would
    // save Pixels.
    savedUnit_ = units_;
    units_ = TBkUnit::Pixels;
}

void TBkUnitBase::RestoreUnit() {
    units_ = savedUnit_;
}

void TBkUnitBase::ReadFloatList(classlib::TReader& reader, std::vector<long double>& out) {
    std::vector<long double> read;
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        if (read.size() == out.size())
            reader.Error("Invalid property value: Values holds more than " +
                         std::to_string(out.size()) + " numbers");
        read.push_back(reader.ReadFloat());
    }
    reader.ReadListEnd();
    if (read.size() != out.size())
        reader.Error("Invalid property value: Values holds " + std::to_string(read.size()) +
                     " numbers, not " + std::to_string(out.size()));
    // Assigned last, so a read that throws part-way leaves the old values.
    out = std::move(read);
}

void TBkUnitBase::WriteFloatList(classlib::TWriter& writer,
                                 const std::vector<long double>& values) {
    writer.WriteListBegin();
    for (long double v : values)
        writer.WriteFloat(v);
    writer.WriteListEnd();
}

// ---------------------------------------------------------------- TBkBandSize

TBkBandSize::TBkBandSize(TBkCustomBand* band) : band_(band) {}

long double TBkBandSize::GetValue(int index) const {
    if (index < 0 || index > 1)
        return 0;
    return LoadUnit(GetUnits(), index == 1, values_[static_cast<size_t>(index)]);
}

void TBkBandSize::SetValue(int index, long double value) {
    if (index < 0 || index > 1)
        return;
    // Index 1 is the width, hence the horizontal flag. In MM a value of 2.5 is stored as 25.
    values_[static_cast<size_t>(index)] = SaveUnit(GetUnits(), index == 1, value);
    SetParentSizes();
}

void TBkBandSize::ReadValues(classlib::TReader& reader) {
    ReadFloatList(reader, values_);
}

void TBkBandSize::WriteValues(classlib::TWriter& writer) {
    WriteFloatList(writer, values_);
}

void TBkBandSize::SetParentSizes() {
    // The flag ends the recursion if SetBounds leads back here. While the band is loading nothing
    // is pushed, which is why Loaded calls this again.
    if (!band_ || parentUpdating_ || band_->IsLoading())
        return;
    parentUpdating_ = true;
    // Resets the flag even when SetBounds throws; left set, it would block every later push.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{parentUpdating_};
    // Asks for Pixels whatever the current unit is. The default 20 high by 40 wide at 96 pixels
    // per inch and zoom 100 gives 15.1 and 7.6, so 15 wide and 8 high.
    band_->SetBounds(band_->Left(), band_->Top(),
                     BkRound(LoadUnit(TBkUnit::Pixels, true, values_[1])),
                     BkRound(LoadUnit(TBkUnit::Pixels, false, values_[0])));
}

} // namespace report
