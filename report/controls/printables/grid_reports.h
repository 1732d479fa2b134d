/*
 * Holds the settings and building blocks for turning a grid into a printable report.
 * TBkAbstractGridReport keeps the title, line and preview settings and offers virtual factory
 * methods, and its private run builds a layout, hands it to the output step and then takes it away
 * again. The layout itself comes from CreateReportFromGrid, which the two descendants override,
 * one for a data grid and one for a string grid. The descendants also declare band and data
 * handlers that answer through reference parameters.
 */
#pragma once
// Reports made at run time from a grid: one printable per grid column with the grid's widths,
// titles, fonts, colours and lines, printed or previewed and removed again afterwards.
#include "classlib/dbctrls/db_grid.h"
#include "classlib/dbctrls/string_grid.h"
#include "report/controls/printables/conditional_bands.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/extended_controls.h"
#include "report/controls/printables/rotated_controls.h"
#include "report/core/controllers.h"
#include "report/core/report.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

namespace report {

// The form a grid report makes for its report when it is given none.
class TBkGridReportForm : public TBkControl {
    Q_OBJECT
public:
    explicit TBkGridReportForm(classlib::TComponent* owner = nullptr) : TBkControl(owner) {}
};

using TBkPAfterReportFormCreatedEvent =
    std::function<void(TBkControl* form, TBriskRep* report, bool& doCancel)>;

// A name the form does not use yet: the base itself when allowed and free, else the base with
// the smallest free number from 1.
std::string FindUniqueComponentName(classlib::TComponent* form, const std::string& base,
                                    bool allowPlain);

// Objects for the layout come from the virtual Create methods, so a descendant can replace one
// kind of band, label or shape without rewriting the layout. The class declares no pure virtual
// method of its own; its layout step merely returns true.
class TBkAbstractGridReport : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(std::string ReportTitle READ ReportTitle WRITE SetReportTitle)
    Q_PROPERTY(bool ReportTitleDate READ ReportTitleDate WRITE SetReportTitleDate)
    Q_PROPERTY(bool PrintGridLines READ PrintGridLines WRITE SetPrintGridLines)
    Q_PROPERTY(report::TBriskRep* BriskRep READ BriskRep WRITE SetBriskRep)
    Q_PROPERTY(int PreviewWidth READ PreviewWidth WRITE SetPreviewWidth)
    Q_PROPERTY(int PreviewHeight READ PreviewHeight WRITE SetPreviewHeight)
    Q_CLASSINFO("default:ReportTitleDate", "false")
    Q_CLASSINFO("default:PrintGridLines", "true")
    Q_CLASSINFO("default:PreviewWidth", "500")
    Q_CLASSINFO("default:PreviewHeight", "500")
public:
    explicit TBkAbstractGridReport(classlib::TComponent* owner = nullptr);
    ~TBkAbstractGridReport() override;

    const std::string& ReportTitle() const { return reportTitle_; }
    void SetReportTitle(const std::string& v) { reportTitle_ = v; }
    bool ReportTitleDate() const { return reportTitleDate_; }
    void SetReportTitleDate(bool v) { reportTitleDate_ = v; }
    bool PrintGridLines() const { return printGridLines_; }
    void SetPrintGridLines(bool v) { printGridLines_ = v; }
    TBriskRep* BriskRep() const { return briskRep_; }
    void SetBriskRep(TBriskRep* value);
    // A stored 0 or less reads as 500.
    int PreviewWidth() const { return previewWidth_ > 0 ? previewWidth_ : 500; }
    // Stored unchecked: after SetPreviewWidth(-20) the member holds -20 and PreviewWidth() returns
    // 500, while 640 is returned as 640.
    void SetPreviewWidth(int v) { previewWidth_ = v; }
    int PreviewHeight() const { return previewHeight_ > 0 ? previewHeight_ : 500; }
    void SetPreviewHeight(int v) { previewHeight_ = v; }

    // An empty std::function until the program assigns one, and calling an empty one throws, so it
    // has to be tested before the call. doCancel is passed by reference, which lets the handler
    // answer through it.
    TBkPAfterReportFormCreatedEvent AfterReportFormCreated;

    // ---- building blocks (a descendant may make its own classes) ---------------------------
    virtual TBkCustomBand* CreateBandClass(classlib::TComponent* owner);
    virtual TBriskRep* CreateReportClass(classlib::TComponent* owner);
    virtual TBkSysData* CreateSysDataClass(classlib::TComponent* owner);
    virtual TBkPLabel* CreateLabelClass(classlib::TComponent* owner);
    virtual TBkPDBText* CreateDBTextClass(classlib::TComponent* owner);
    virtual TBkPShape* CreateShapeClass(classlib::TComponent* owner);
    virtual TBkPExpr* CreateExprClass(classlib::TComponent* owner);
    virtual TBkGroup* CreateGroupClass(classlib::TComponent* owner);
    virtual TBkSubDetail* CreateSubdetailClass(classlib::TComponent* owner);
    virtual TBkPShape* CreateShape(TBkControl* panel, TBkShapeType kind, int left, int top,
                                   int width, int height, classlib::TColor color);
    virtual TBkPLabel* CreateLabel(TBkControl* panel, int x, int y);
    virtual TBkPExpr* CreateExpr(TBkControl* panel, int x, int y);
    virtual TBkPDBText* CreateDBText(TBkControl* panel, int x, int y);
    virtual TBkCustomBand* CreateBand(TBriskRep* report, TBkBandType type, int height);
    virtual TBkGroup* CreateGroup(TBriskRep* report, int height);
    virtual TBkSubDetail* CreateSubdetail(TBriskRep* report, int height);
    virtual TBriskRep* CreateReport(TBkControl* parent);
    virtual void _PreviewReport(TBriskRep* report, bool modal);
    virtual void CreateTitle();
    // The base adds nothing to the report. Descendants override this to lay out their own kind of
    // grid.
    virtual bool CreateReportFromGrid() { return true; }
    virtual void PrintReport(TBriskRep* report);
    // Both public previews go through _PreviewReport and differ only in the modal flag, so
    // overriding that one method changes both.
    virtual void PreviewReport(TBriskRep* report) { _PreviewReport(report, false); }
    virtual void PreviewReportModal(TBriskRep* report) { _PreviewReport(report, true); }
    TBkSysData* CreateSysdata(TBkControl* panel, int x, int y, TBkSysDataType kind);

    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

protected:
    // Kept here as protected state although only TBkGridReport publishes a property for it;
    // TBkStringgridReport inherits the value without an accessor.
    bool selectedRecordsOnly_ = false;

private:
    // Builds the layout on `report` (or a new form's), runs `output` unless cancelled, then
    // removes what was made (once the preview that shows it has closed).
    void run(TBriskRep* report, bool preview, const std::function<void(TBriskRep*)>& output);

    std::string reportTitle_;
    bool reportTitleDate_ = false;
    bool printGridLines_ = true;
    // A plain pointer that does not become null by itself when the report is destroyed, so it must
    // be reset before a report that it names goes away.
    TBriskRep* briskRep_ = nullptr;
    // 0 stands for "not set" and makes the getter fall back to 500, the same value as the declared
    // property default. Code that needs a usable size must read it through PreviewWidth(), not
    // from this member.
    int previewWidth_ = 0;
    int previewHeight_ = 0;
    // Layouts kept for previews still open.
    std::vector<std::function<void()>> pendingCleanups_;
};

// Report on a data grid. The grid has plain accessors but no Q_PROPERTY, so it is set from code
// and cannot be reached through Qt's property system.
class TBkGridReport : public TBkAbstractGridReport {
    Q_OBJECT
    Q_PROPERTY(bool AutoStretchMemos READ AutoStretchMemos WRITE SetAutoStretchMemos)
    Q_PROPERTY(bool UseExprForDatafields READ UseExprForDatafields WRITE SetUseExprForDatafields)
    Q_PROPERTY(bool SelectedRecordsOnly READ SelectedRecordsOnly WRITE SetSelectedRecordsOnly)
    Q_PROPERTY(bool SpanPagesHorizontally READ SpanPagesHorizontally WRITE SetSpanPagesHorizontally)
public:
    explicit TBkGridReport(classlib::TComponent* owner = nullptr) : TBkAbstractGridReport(owner) {}

    bool AutoStretchMemos() const { return autoStretchMemos_; }
    void SetAutoStretchMemos(bool v) { autoStretchMemos_ = v; }
    bool UseExprForDatafields() const { return useExpr_; }
    void SetUseExprForDatafields(bool v) { useExpr_ = v; }
    bool SelectedRecordsOnly() const { return selectedRecordsOnly_; }
    void SetSelectedRecordsOnly(bool v) { selectedRecordsOnly_ = v; }
    bool SpanPagesHorizontally() const { return span_; }
    void SetSpanPagesHorizontally(bool v) { span_ = v; }
    classlib::TDBGrid* DBGrid() const { return grid_; }
    void SetDBGrid(classlib::TDBGrid* grid) { grid_ = grid; }

    bool CreateReportFromGrid() override;
    // The decision goes back through printBand, not through a return value. The method is virtual,
    // so a descendant can change which detail bands are printed.
    virtual void DetailBandBeforePrint(TBkCustomBand* sender, bool& printBand);

private:
    bool autoStretchMemos_ = false;
    bool useExpr_ = false;
    bool span_ = false;
    // QPointer turns null when the grid is destroyed, so DBGrid() can return null even after a
    // grid was set. Test it before each use instead of keeping a copy of the raw pointer.
    QPointer<classlib::TDBGrid> grid_;
};

// Report on a string grid, which has no dataset to step through. Its rows are asked for through
// NeedData, and the handler says through moreData whether there is another one.
class TBkStringgridReport : public TBkAbstractGridReport {
    Q_OBJECT
    Q_PROPERTY(classlib::TStringGrid* StringGrid READ StringGrid WRITE SetStringGrid)
public:
    explicit TBkStringgridReport(classlib::TComponent* owner = nullptr)
        : TBkAbstractGridReport(owner) {}

    classlib::TStringGrid* StringGrid() const { return grid_; }
    void SetStringGrid(classlib::TStringGrid* grid);

    bool CreateReportFromGrid() override;
    virtual void DetailBandBeforePrint(TBkCustomBand* sender, bool& printBand);
    virtual void NeedData(QObject* sender, bool& moreData);
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

private:
    // Unlike the QPointer in TBkGridReport, this pointer is not cleared by Qt when the grid dies.
    // It has to be cleared by hand, and the Notification override is the hook for that.
    classlib::TStringGrid* grid_ = nullptr;
    // Neither NeedData nor DetailBandBeforePrint receives a row number, so the place in the grid
    // has to live in the object between their calls.
    int row_ = 0;
};

} // namespace report
