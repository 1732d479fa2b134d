#pragma once
// Bands: the horizontal strips a report is made of. TBkBasePanel is the panel base of the report
// and of every band; TBkCustomBand carries the band engine (Print), stretching and page-break
// rules; TBkBand is the band report forms place, TBkChildBand prints with its parent band,
// TBkWildBand prints on demand. TBriskRepBands switches the report's standard bands on and off.
#include "report/core/bk_control.h"
#include "report/core/frame.h"
#include "report/core/units.h"

#include <memory>

namespace report {

class TBkPrintable;
class TBkCustomController;
class TCustomBriskRep;

class TBkBasePanel : public TBkControl {
    Q_OBJECT
    Q_PROPERTY(report::TBkFrame* Frame READ Frame WRITE SetFrame)
public:
    explicit TBkBasePanel(classlib::TComponent* owner = nullptr);
    ~TBkBasePanel() override;

    TBkFrame* Frame() const { return frame_.get(); }
    void SetFrame(TBkFrame* frame);
    int Zoom() const { return zoom_; }
    virtual void SetZoom(int value);
    virtual void PaintRuler(TBkUnit unit);
    int RulerFontSize() const { return rulerFontSize_; }
    void SetRulerFontSize(int v) { rulerFontSize_ = v; }

    // Prepare / UnPrepare of every printable placed on the panel, recursively through panels.
    void PrepareComponents();
    void UnprepareComponents();

protected:
    void Paint() override;

    int zoom_ = 100;
    int rulerFontSize_ = 12;

private:
    std::unique_ptr<TBkFrame> frame_;
};

class TBkCustomBand : public TBkBasePanel {
    Q_OBJECT
    Q_PROPERTY(classlib::TMethod AfterPrint READ AfterPrint WRITE SetAfterPrint)
    Q_PROPERTY(bool AlignToBottom READ AlignToBottom WRITE SetAlignToBottom)
    Q_PROPERTY(classlib::TMethod BeforePrint READ BeforePrint WRITE SetBeforePrint)
    Q_PROPERTY(bool TransparentBand READ TransparentBand WRITE SetTransparentBand)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool ForceNewColumn READ ForceNewColumn WRITE SetForceNewColumn)
    Q_PROPERTY(bool ForceNewPage READ ForceNewPage WRITE SetForceNewPage)
    Q_PROPERTY(bool HasChild READ GetHasChild WRITE SetHasChild STORED false)
    Q_PROPERTY(report::TBkCustomBand* LinkBand READ LinkBand WRITE SetLinkBand)
    Q_PROPERTY(report::TBkBandSize* Size READ GetBandSize WRITE SetBandSize)
    Q_PROPERTY(
        bool PreCaluculateBandHeight READ PreCaluculateBandHeight WRITE SetPreCaluculateBandHeight)
    Q_PROPERTY(bool KeepOnOnePage READ KeepOnOnePage WRITE SetKeepOnOnePage)
    Q_CLASSINFO("default:ParentFont", "true")
public:
    explicit TBkCustomBand(classlib::TComponent* owner = nullptr);
    ~TBkCustomBand() override;

    // Type name (design labels) and component name (base of new band names).
    virtual std::string BandTypeName() const;
    virtual std::string BandComponentName() const;
    virtual void SetParentReport(TCustomBriskRep* report);

    // ---- the band engine (run time, 0.1 mm) -----------------------------------------------
    void Print();
    void MakeSpace();
    bool CanExpand(long double value) const;
    bool ExpandBand(long double value, long double& newExpansion, bool& hasExpanded);
    int AdvancePaper();
    long double ExpandedHeight() const;
    long double StretchHeight(bool includeLink) const;

    TBkPrintable* AddPrintable(const QMetaObject* printableClass);
    TBkCustomBand* GetChild() const;
    bool GetHasChild() const { return GetChild() != nullptr; }
    void SetHasChild(bool value);
    TBkBandType BandType() const { return bandType_; }
    virtual void SetBandType(TBkBandType value);
    TBkCustomBand* LinkBand() const { return linkBand_; }
    void SetLinkBand(TBkCustomBand* value);
    virtual void SetUnits(TBkUnit unit);
    TBkUnit GetUnits() const;
    TBkBandSize* GetBandSize() const { return size_.get(); }
    void SetBandSize(TBkBandSize* size);

    // ---- published values --------------------------------------------------------------------
    classlib::TMethod AfterPrint() const { return afterPrint_; }
    void SetAfterPrint(const classlib::TMethod& m) { afterPrint_ = m; }
    classlib::TMethod BeforePrint() const { return beforePrint_; }
    void SetBeforePrint(const classlib::TMethod& m) { beforePrint_ = m; }
    bool AlignToBottom() const { return alignToBottom_; }
    void SetAlignToBottom(bool v) { alignToBottom_ = v; }
    bool TransparentBand() const { return transparentBand_; }
    void SetTransparentBand(bool v);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    bool ForceNewColumn() const { return forceNewColumn_; }
    void SetForceNewColumn(bool v) { forceNewColumn_ = v; }
    bool ForceNewPage() const { return forceNewPage_; }
    void SetForceNewPage(bool v) { forceNewPage_ = v; }
    bool PreCaluculateBandHeight() const { return preCalculate_; }
    void SetPreCaluculateBandHeight(bool v) { preCalculate_ = v; }
    bool KeepOnOnePage() const { return keepOnOnePage_; }
    void SetKeepOnOnePage(bool v) { keepOnOnePage_ = v; }

    // ---- run state ---------------------------------------------------------------------------
    TCustomBriskRep* ParentReport() const { return parentReport_; }
    long double Expanded = 0;
    long double MaxExpanded = 0;
    classlib::TRect PrintRect;
    TBkCustomController* Controller = nullptr;
    bool InLayout = false;
    int LoadedHeight = 40;

    // Handlers code may set besides the streamed events.
    std::function<void(TBkCustomBand*, bool&)> OnBeforePrint;
    std::function<void(TBkCustomBand*, bool)> OnAfterPrint;

    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(QWidget* parent) override;
    void SetEnabled(bool value) override;
    void SetZoom(int value) override;
    void Loaded() override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;
    bool IsPropertyStored(std::string_view name) const override;
    void PaintRuler(TBkUnit unit) override;

protected:
    void Paint() override;
    // The kind the layout uses: the band's own, or for a child band its first non-child parent's.
    TBkBandType LayoutType() const;
    void FontChanged() override;

    TBkBandType bandType_ = rbTitle;
    TCustomBriskRep* parentReport_ = nullptr;

private:
    void printChild(bool before, bool after);
    void printContent();
    void drawFrame();

    std::unique_ptr<TBkBandSize> size_;
    classlib::TMethod afterPrint_;
    classlib::TMethod beforePrint_;
    bool alignToBottom_ = false;
    bool transparentBand_ = false;
    bool parentFont_ = true;
    bool forceNewColumn_ = false;
    bool forceNewPage_ = false;
    bool preCalculate_ = false;
    bool keepOnOnePage_ = false;
    TBkCustomBand* linkBand_ = nullptr;
};

class TBkBand : public TBkCustomBand {
    Q_OBJECT
    Q_PROPERTY(report::TBkEnums::TBkBandType BandType READ BandType WRITE SetBandType)
public:
    explicit TBkBand(classlib::TComponent* owner = nullptr);
};

class TBkChildBand : public TBkCustomBand {
    Q_OBJECT
    Q_PROPERTY(report::TBkCustomBand* ParentBand READ ParentBand WRITE SetParentBand)
    Q_PROPERTY(report::TBkEnums::TCBPrintOrder PrintOrder READ PrintOrder WRITE SetPrintOrder)
public:
    explicit TBkChildBand(classlib::TComponent* owner = nullptr);
    TBkCustomBand* ParentBand() const { return parentBand_; }
    // Refused (and at design time reported) when the chain of parent bands leads back here.
    void SetParentBand(TBkCustomBand* value);
    TCBPrintOrder PrintOrder() const { return printOrder_; }
    void SetPrintOrder(TCBPrintOrder v) { printOrder_ = v; }

private:
    TBkCustomBand* parentBand_ = nullptr;
    TCBPrintOrder printOrder_ = cboAfterParent;
};

class TBkWildBand : public TBkCustomBand {
    Q_OBJECT
    Q_PROPERTY(bool PrintNow READ PrintNow WRITE SetPrintNow)
public:
    explicit TBkWildBand(classlib::TComponent* owner = nullptr);
    bool PrintNow() const { return false; }
    // True prints the band at once.
    void SetPrintNow(bool value);
};

// The report's standard-band switches: 1 title, 2 page header, 3 column header, 4 detail,
// 6 page footer, 7 summary (5 finds none).
class TBriskRepBands : public classlib::PersistentObject {
    Q_OBJECT
    Q_PROPERTY(bool HasTitle READ HasTitle WRITE SetHasTitle STORED false)
    Q_PROPERTY(bool HasPageHeader READ HasPageHeader WRITE SetHasPageHeader STORED false)
    Q_PROPERTY(bool HasColumnHeader READ HasColumnHeader WRITE SetHasColumnHeader STORED false)
    Q_PROPERTY(bool HasDetail READ HasDetail WRITE SetHasDetail STORED false)
    Q_PROPERTY(bool HasPageFooter READ HasPageFooter WRITE SetHasPageFooter STORED false)
    Q_PROPERTY(bool HasSummary READ HasSummary WRITE SetHasSummary STORED false)
public:
    explicit TBriskRepBands(TCustomBriskRep* report) : report_(report) {}

    TBkCustomBand* GetBand(int index) const;
    bool HasBand(int index) const { return GetBand(index) != nullptr; }
    void SetBand(int index, bool value);

    bool HasTitle() const { return HasBand(1); }
    void SetHasTitle(bool v) { SetBand(1, v); }
    bool HasPageHeader() const { return HasBand(2); }
    void SetHasPageHeader(bool v) { SetBand(2, v); }
    bool HasColumnHeader() const { return HasBand(3); }
    void SetHasColumnHeader(bool v) { SetBand(3, v); }
    bool HasDetail() const { return HasBand(4); }
    void SetHasDetail(bool v) { SetBand(4, v); }
    bool HasPageFooter() const { return HasBand(6); }
    void SetHasPageFooter(bool v) { SetBand(6, v); }
    bool HasSummary() const { return HasBand(7); }
    void SetHasSummary(bool v) { SetBand(7, v); }

private:
    TCustomBriskRep* report_;
};

// Base followed by the smallest number from 1 that names no component of the owner.
std::string UniqueName(classlib::TComponent* owner, const std::string& base);

// The band type a switch index stands for; -1 for none.
int BandTypeOfIndex(int index);

} // namespace report
