/*
 * Holds the page's seven lengths in one vector of native values and publishes each of them as a Qt
 * property whose getter and setter do no more than name an index. Those accessors go through
 * GetValue and SetValue, while Native reads the vector directly. The length properties are marked
 * STORED false, so a writer that honours the flag leaves them to ReadValues and WriteValues.
 * Columns, orientation, paper size, ruler and the continuous flag are ordinary properties with
 * their own fields, and the print order has accessors but no property.
 */
#pragma once
// The report's page: paper, orientation, margins, columns and print order. Lengths are read and
// written in the page's unit and kept native; "Values" streams them as seven floats.
#include "report/core/units.h"

#include <array>

namespace report {

// Width and length in millimetres (portrait) of the named paper sizes, Letter to A3ExtraTrans;
// none for Default and Custom.
std::optional<std::pair<long double, long double>> BkPaperSizeMetrics(TBkPaperSize size);
// The engine text naming a paper size.
std::string BkPaperName(TBkPaperSize size);

// Q_OBJECT and the property list depend on Qt's meta-object step, so a renamed accessor must also
// be renamed in its Q_PROPERTY line.
class TBkPage : public TBkUnitBase {
    Q_OBJECT
    Q_PROPERTY(long double BottomMargin READ BottomMargin WRITE SetBottomMargin STORED false)
    Q_PROPERTY(long double Length READ Length WRITE SetLength STORED false)
    Q_PROPERTY(long double TopMargin READ TopMargin WRITE SetTopMargin STORED false)
    Q_PROPERTY(long double Width READ Width WRITE SetWidth STORED false)
    Q_PROPERTY(long double LeftMargin READ LeftMargin WRITE SetLeftMargin STORED false)
    Q_PROPERTY(long double RightMargin READ RightMargin WRITE SetRightMargin STORED false)
    Q_PROPERTY(long double ColumnSpace READ ColumnSpace WRITE SetColumnSpace STORED false)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(
        report::TBkEnums::TPrinterOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(report::TBkEnums::TBkPaperSize PaperSize READ GetPaperSize WRITE SetPaperSize)
    Q_PROPERTY(bool Ruler READ GetRuler WRITE SetRuler)
    Q_PROPERTY(bool Continuous READ Continuous WRITE SetContinuous)
    Q_CLASSINFO("default:Ruler", "true")
public:
    // Value indexes.
    enum {
        // Each name is a slot in values_, from 0 to 6. A new length needs a name here and one more
        // element in the vector.
        ixBottomMargin,
        ixLength,
        ixTopMargin,
        ixWidth,
        ixLeftMargin,
        ixRightMargin,
        ixColumnSpace
    };

    explicit TBkPage(TCustomBriskRep* report);

    long double GetValue(int index) const;
    void SetValue(int index, long double value);
    // Native values (0.1 mm), whatever the unit.
    long double Native(int index) const { return values_[index]; }

    // Each of the seven pairs below passes one index on and keeps no state, so a getter and its
    // setter must name the same index.
    long double BottomMargin() const { return GetValue(ixBottomMargin); }
    void SetBottomMargin(long double v) { SetValue(ixBottomMargin, v); }
    long double Length() const { return GetValue(ixLength); }
    void SetLength(long double v) { SetValue(ixLength, v); }
    long double TopMargin() const { return GetValue(ixTopMargin); }
    void SetTopMargin(long double v) { SetValue(ixTopMargin, v); }
    long double Width() const { return GetValue(ixWidth); }
    void SetWidth(long double v) { SetValue(ixWidth, v); }
    long double LeftMargin() const { return GetValue(ixLeftMargin); }
    void SetLeftMargin(long double v) { SetValue(ixLeftMargin, v); }
    long double RightMargin() const { return GetValue(ixRightMargin); }
    void SetRightMargin(long double v) { SetValue(ixRightMargin, v); }
    long double ColumnSpace() const { return GetValue(ixColumnSpace); }
    void SetColumnSpace(long double v) { SetValue(ixColumnSpace, v); }

    int Columns() const { return columns_; }
    void SetColumns(int value);
    TPrinterOrientation Orientation() const { return orientation_; }
    void SetOrientation(TPrinterOrientation value);
    TBkPaperSize GetPaperSize() const { return paperSize_; }
    void SetPaperSize(TBkPaperSize value);
    bool GetRuler() const { return ruler_; }
    void SetRuler(bool value);
    bool Continuous() const { return continuous_; }
    void SetContinuous(bool value) { continuous_ = value; }
    TBkPrintOrder PrintOrder() const { return printOrder_; }
    void SetPrintOrder(TBkPrintOrder value);

    void SetUnits(TBkUnit unit) override;
    void ReadValues(classlib::TReader& reader) override;
    void WriteValues(classlib::TWriter& writer) override;
    void SetParentSizes() override;

private:
    void Relayout();
    void Repaint();

    // The parentheses matter: they give seven zeros, where braces around 7 and 0 would give a
    // vector of two elements. Native does not check its index, so the size has to cover
    // ixColumnSpace, which is 6.
    std::vector<long double> values_ = std::vector<long double>(7, 0);
    int columns_ = 1;
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    // Names the paper only; this initialiser puts no length into values_.
    TBkPaperSize paperSize_ = TBkPaperSize::A4;
    // The same default stands as text in the class info entry for Ruler, so change both together.
    bool ruler_ = true;
    bool continuous_ = false;
    TBkPrintOrder printOrder_ = TBkPrintOrder::ColByCol;
};

} // namespace report
