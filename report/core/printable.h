#pragma once
// The base of every control a report prints. It keeps its position and size in 0.1 mm (the size
// object, streamed as "Values") beside the pixel geometry of the design view, owns its frame,
// aligns itself in its band, and prints through the protocol a band drives: Prepare once before
// the run, Print (OfsX, OfsY) for every printed instance of its band, UnPrepare after the run.
#include "report/core/bk_control.h"
#include "report/core/frame.h"
#include "report/core/units.h"

#include <functional>
#include <memory>

namespace report {

class TBkPrintable;
class TBkPrinter;

// The record number the data loop is printing (read by the text controls while exporting).
extern int ExportingRecordnumber;

class TBkPrintableSize : public TBkUnitBase {
    Q_OBJECT
    Q_PROPERTY(long double Height READ Height WRITE SetHeight STORED false)
    Q_PROPERTY(long double Left READ Left WRITE SetLeft STORED false)
    Q_PROPERTY(long double Top READ Top WRITE SetTop STORED false)
    Q_PROPERTY(long double Width READ Width WRITE SetWidth STORED false)
public:
    enum { ixHeight, ixLeft, ixTop, ixWidth };

    explicit TBkPrintableSize(TBkPrintable* owner);

    long double GetValue(int index) const;
    void SetValue(int index, long double value);
    long double Height() const { return GetValue(ixHeight); }
    void SetHeight(long double v) { SetValue(ixHeight, v); }
    long double Left() const { return GetValue(ixLeft); }
    void SetLeft(long double v) { SetValue(ixLeft, v); }
    long double Top() const { return GetValue(ixTop); }
    void SetTop(long double v) { SetValue(ixTop, v); }
    long double Width() const { return GetValue(ixWidth); }
    void SetWidth(long double v) { SetValue(ixWidth, v); }
    long double Native(int index) const { return values_[static_cast<size_t>(index)]; }
    // The same place and size as `other`, whatever the units of either.
    void SetNativeValues(const TBkPrintableSize& other);
    // All four in the current unit, as GetValue orders them.
    void SetValues(long double height, long double left, long double top, long double width);

    void ReadValues(classlib::TReader& reader) override;
    void WriteValues(classlib::TWriter& writer) override;
    void SetParentSizes() override;

private:
    int effectiveZoom() const;

    TBkPrintable* owner_;
    std::vector<long double> values_{20, 20, 20, 20};
};

// What the design-time editors work through; the base edits nothing.
class TBkPrintableEditor {
public:
    explicit TBkPrintableEditor(TBkPrintable* printable) : printable_(printable) {}
    virtual ~TBkPrintableEditor();
    virtual classlib::TColor GetColor() { return 0; }
    virtual classlib::TFont* GetFont() { return nullptr; }
    virtual const QMetaObject* GetPrintableClass();
    virtual std::string GetValue() { return {}; }
    virtual std::string GetGlyphResName() { return {}; }
    virtual std::string GetControlName() { return {}; }
    virtual TAlignment GetAlignment() { return TAlignment::taLeftJustify; }
    virtual void SetAlignment(TAlignment) {}
    virtual void SetColor(classlib::TColor) {}
    virtual void SetFont(classlib::TFont*) {}
    virtual void SetValue(const std::string& value) = 0;
    virtual bool ShowEditor() = 0;
    TBkPrintable* Printable() const { return printable_; }

private:
    TBkPrintable* printable_;
};
using TBkPrintableEditorClass =
    std::function<std::unique_ptr<TBkPrintableEditor>(TBkPrintable* printable)>;

// The colours of the design view, chosen by the screen's colour depth.
struct TBkDesignColors {
    classlib::TPenStyle GridLineStyle;
    classlib::TPenStyle FourthGridLineStyle;
    classlib::TColor GridLineColor;
    classlib::TColor FourthGridLineColor;
    std::string RulerFontName;
    classlib::TColor RulerTextColor;
    int RulerFontSize;
    classlib::TPenStyle GuideStyle;
    classlib::TColor GuideColor;
    classlib::TPenStyle BandOutlineStyle;
    classlib::TColor BandOutlineColor;
};
const TBkDesignColors& BkDesignColors();
void SetBkHiColor();
void SetBkLoColor();

class TBkPrintable : public TBkControl {
    Q_OBJECT
    Q_PROPERTY(report::TBkFrame* Frame READ Frame WRITE SetFrame)
    Q_PROPERTY(report::TBkPrintableSize* Size READ Size WRITE SetSize)
public:
    explicit TBkPrintable(classlib::TComponent* owner = nullptr);
    ~TBkPrintable() override;

    virtual bool IsEnabled() const { return Enabled() || !Visible(); }
    virtual TBkPrintableEditorClass GetEditorClass();
    // Places the control in its band by Alignment (only with AlignToBand).
    virtual void AlignIt();
    virtual void Prepare();
    // OfsX, OfsY: the band's position on the page, 0.1 mm.
    virtual void Print(int ofsX, int ofsY);
    virtual void BkNotification(QObject* sender, TBkNotifyOperation operation);
    virtual void SetAlignment(TAlignment value);
    virtual void UnPrepare();
    // The height (pixels) the control needs for its current content.
    virtual void GetExpandedHeight(long double& height);
    virtual void GetFieldString(std::string& s);
    // Whether the band's expected height asks this control (data texts, data images, memos,
    // rich texts and what derives from them).
    virtual bool ExpandsBand() const;

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(QWidget* parent) override;
    void Loaded() override;

    TBkFrame* Frame() const { return frame_.get(); }
    void SetFrame(TBkFrame* frame);
    TBkPrintableSize* Size() const { return size_.get(); }
    void SetSize(TBkPrintableSize* size);
    TAlignment Alignment() const { return alignment_; }
    bool AlignToBand() const { return alignToBand_; }
    void SetAlignToBand(bool value);
    bool Transparent() const;
    void SetTransparent(bool value);
    TExportType ExportAs() const { return exportAs_; }
    void SetExportAs(TExportType v) { exportAs_ = v; }
    int GetZoom() const { return size_->Zoom(); }
    void SetZoom(int value);

    TCustomBriskRep* ParentReport() const { return parentReport_; }
    // The report the control prints for (its band's report, or the report it sits on).
    void SetParentReport(TCustomBriskRep* report);
    TBkPrinter* Printer() const { return printer_; }
    bool IsPrinting() const { return isPrinting_; }
    // Cleared by a stretching control while content remains for the next page.
    bool PrintFinished() const { return printFinished_; }
    void SetPrintFinished(bool v) { printFinished_ = v; }

protected:
    void Paint() override;
    void PaintCorners(classlib::TCanvas& canvas);
    // The control's rectangle on the printer for a band at (ofsX, ofsY).
    classlib::TRect PrintRect(int ofsX, int ofsY) const;

    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool alignToBand_ = false;
    TExportType exportAs_ = exptText;
    bool isPrinting_ = false;
    bool printFinished_ = true;
    TBkPrinter* printer_ = nullptr;
    TCustomBriskRep* parentReport_ = nullptr;

private:
    std::unique_ptr<TBkPrintableSize> size_;
    std::unique_ptr<TBkFrame> frame_;
    bool alignUpdating_ = false;
    int loadedTop_ = 0, loadedWidth_ = 0, loadedHeight_ = 0, loadedLeft_ = 0;
};

} // namespace report
