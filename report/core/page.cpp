/*
 * Holds a report page's paper size, orientation, margins and columns, and passes changes on to the
 * report. Measures are kept in one storage unit and converted on each indexed read and write, so
 * the current units affect only what callers see. Depending on what changed, a setter resizes the
 * report, lays out its bands or redraws it. These steps do nothing while parentReport_ is null,
 * which lets the constructor use the ordinary setters for its defaults.
 */
#include "report/core/page.h"

#include "report/core/engine_texts.h"
#include "report/core/report.h"

namespace report {

namespace {

// Width x length in millimetres, portrait, of Letter (1) to A3ExtraTrans (68).
constexpr std::array<std::pair<long double, long double>, 68> paperMetrics = {{
    {215.9L, 279.4L},  {215.9L, 279.4L}, {279.4L, 431.8L}, {431.8L, 279.4L}, {215.9L, 355.6L},
    {139.7L, 215.9L},  {190.5L, 254},    {297, 420},       {210, 297},       {210, 297},
    {148, 210},        {250, 354},       {182, 257},       {215.9L, 330.2L}, {215, 275},
    {254, 355.6L},     {279.4L, 431.8L}, {215.9L, 279.4L}, {98.43L, 225.4L}, {104.8L, 241.3L},
    {114.3L, 263.5L},  {120.7L, 279.4L}, {127, 292.1L},    {431.8L, 558.8L}, {558.8L, 863.6L},
    {863.6L, 1117.6L}, {110, 220},       {162, 229},       {324, 458},       {229, 324},
    {114, 162},        {114, 229},       {250, 353},       {176, 250},       {176, 125},
    {110, 230},        {98.43L, 190.5L}, {92.01L, 165.1L}, {377.8L, 279.4L}, {215.9L, 304.8L},
    {215.9L, 330.2L},  {250, 353},       {100, 148},       {141, 284},       {254, 279.4L},
    {381, 279.4L},     {220, 220},       {100, 100},       {100, 100},       {241.3L, 304.8L},
    {241.3L, 381},     {296.9L, 457.2L}, {236, 322},       {279.4L, 215.9L}, {297, 210},
    {304.8L, 241.3L},  {227, 356},       {305, 487},       {215.9L, 322.3L}, {210, 330},
    {210, 148},        {257, 182},       {322, 445},       {174, 235},       {201, 276},
    {420, 594},        {420, 297},       {445, 322},
}};

// Depends on the order of the ix constants: those up to ixTopMargin are vertical measures, the
// later ones horizontal. The unit conversions take the opposite flag, true for horizontal.
bool vertical(int index) {
    return index <= TBkPage::ixTopMargin;
}

} // namespace

std::optional<std::pair<long double, long double>> BkPaperSizeMetrics(TBkPaperSize size) {
    const int i = static_cast<int>(size);
    // Sizes count from 1 and the table from 0, so Letter (1) reads element 0, 215.9 x 279.4. A
    // size outside the table has no metrics.
    if (i < 1 || i > static_cast<int>(paperMetrics.size()))
        return std::nullopt;
    return paperMetrics[static_cast<size_t>(i - 1)];
}

std::string BkPaperName(TBkPaperSize size) {
    return BkLoadStr(PaperNameId(static_cast<int>(size)));
}

TBkPage::TBkPage(TCustomBriskRep* report) {
    const long double margin = BkUsesUSMeasurement() ? 127 : 100;
    // Written straight into the stored values, so no unit conversion applies to them.
    values_[ixBottomMargin] = values_[ixTopMargin] = margin;
    values_[ixLeftMargin] = values_[ixRightMargin] = margin;
    SetPaperSize(BkUsesUSMeasurement() ? TBkPaperSize::Letter : TBkPaperSize::A4);
    parentReport_ = report; // after the defaults: the report is still being built
}

long double TBkPage::GetValue(int index) const {
    if (index < 0 || index > ixColumnSpace)
        return 0;
    return LoadUnit(GetUnits(), !vertical(index), values_[static_cast<size_t>(index)]);
}

void TBkPage::SetValue(int index, long double value) {
    if (index < 0 || index > ixColumnSpace)
        return;
    // A named paper size fixes length and width; only a custom page takes new ones.
    if ((index == ixLength || index == ixWidth) && paperSize_ != TBkPaperSize::Custom)
        return;
    values_[static_cast<size_t>(index)] = SaveUnit(GetUnits(), !vertical(index), value);
    if (index == ixBottomMargin || index == ixLength || index == ixWidth) {
        SetParentSizes();
        Relayout();
    } else {
        Repaint();
    }
}

void TBkPage::SetColumns(int value) {
    // Zero and negative counts are ignored rather than clamped.
    if (value <= 0 || value == columns_)
        return;
    columns_ = value;
    Relayout();
    Repaint();
}

void TBkPage::SetOrientation(TPrinterOrientation value) {
    // A custom page has no metrics to start from, so its own measures are swapped, and only on a
    // real change: setting the same orientation twice must not swap them back.
    if (paperSize_ == TBkPaperSize::Custom && value != orientation_) {
        std::swap(values_[ixWidth], values_[ixLength]);
        SetParentSizes();
    }
    orientation_ = value;
    if (parentReport_)
        parentReport_->PrinterSettings()->SetOrientation(value);
    // Rebuilds a named size from its metrics, which works only because orientation_ is already
    // set; for a custom size it changes no measures.
    SetPaperSize(paperSize_);
}

void TBkPage::SetPaperSize(TBkPaperSize value) {
    if (const auto metrics = BkPaperSizeMetrics(value)) {
        // The metrics are in millimetres, so the units are switched while they are set, and the
        // size is made Custom for that time because SetValue refuses length and width otherwise. A
        // 210 x 297 paper in landscape becomes 297 wide and 210 long. The caller's units come back
        // before the bands are laid out.
        const TBkUnit saved = units_;
        units_ = TBkUnit::MM;
        paperSize_ = TBkPaperSize::Custom;
        const bool landscape = orientation_ == TPrinterOrientation::poLandscape;
        SetWidth(landscape ? metrics->second : metrics->first);
        SetLength(landscape ? metrics->first : metrics->second);
        units_ = saved;
        Relayout();
    }
    paperSize_ = value;
}

void TBkPage::SetRuler(bool value) {
    if (value == ruler_)
        return;
    ruler_ = value;
    if (parentReport_) {
        Repaint();
        parentReport_->SetUnits(parentReport_->GetUnits());
    }
}

void TBkPage::SetPrintOrder(TBkPrintOrder value) {
    printOrder_ = value;
    Relayout();
}

void TBkPage::SetUnits(TBkUnit unit) {
    TBkUnitBase::SetUnits(unit);
    Repaint();
}

void TBkPage::ReadValues(classlib::TReader& reader) {
    // The stream carries the stored values without conversion. Reading goes past SetValue, so the
    // report's bounds must be brought in line afterwards.
    ReadFloatList(reader, values_);
    SetParentSizes();
}

void TBkPage::WriteValues(classlib::TWriter& writer) {
    WriteFloatList(writer, values_);
}

void TBkPage::SetParentSizes() {
    // The flag keeps a resize that leads back here from starting another one.
    if (parentUpdating_ || !parentReport_)
        return;
    parentUpdating_ = true;
    // Clears the flag on every way out, also when SetBounds throws; left set, it would block all
    // later resizes.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{parentUpdating_};
    parentReport_->SetBounds(parentReport_->Left(), parentReport_->Top(),
                             BkRound(LoadUnit(TBkUnit::Pixels, true, values_[ixWidth])),
                             BkRound(LoadUnit(TBkUnit::Pixels, false, values_[ixLength])));
}

void TBkPage::Relayout() {
    if (parentReport_)
        parentReport_->SetBandValues();
}

void TBkPage::Repaint() {
    if (parentReport_)
        parentReport_->Redraw();
}

} // namespace report
