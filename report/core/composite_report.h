#pragma once
// Several reports run one after another as one document on one shared printer object, each
// going on where the previous one stopped (or on a new page when it asks for one).
#include "classlib/component/component.h"
#include "report/core/report.h"

#include <functional>
#include <memory>
#include <vector>

namespace report {

class TBkCompositeReport;
class TBkExportFilter;
class TBkPrinter;

// The composite's message sink: the printer object posts the preview's print request (0x402)
// and sends its close message (0x404) here; 0x405 asks for a preview. Each goes to the
// composite operation of the same name.
class TBkCompositeWinControl : public QObject {
    Q_OBJECT
public:
    explicit TBkCompositeWinControl(TBkCompositeReport* composite);
    // Clears the composite's reference to it.
    ~TBkCompositeWinControl() override;
    TBkCompositeReport* Composite() const { return composite_; }

protected:
    bool event(QEvent* e) override;

private:
    friend class TBkCompositeReport;
    TBkCompositeReport* composite_;
};

class TBkCompositeReport : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(classlib::TMethod OnAddReports READ OnAddReports WRITE SetOnAddReports)
    Q_PROPERTY(classlib::TMethod OnStartReport READ OnStartReport WRITE SetOnStartReport)
    Q_PROPERTY(classlib::TMethod OnFinished READ OnFinished WRITE SetOnFinished)
    Q_PROPERTY(report::TBriskRepPrinterSettings* PrinterSettings READ PrinterSettings)
    Q_PROPERTY(std::string ReportTitle READ ReportTitle WRITE SetReportTitle)
public:
    explicit TBkCompositeReport(classlib::TComponent* owner = nullptr);
    ~TBkCompositeReport() override;

    // The reports of the current run, filled by OnAddReports; not owned.
    std::vector<TCustomBriskRep*>& Reports() { return reports_; }
    TBkPrinter* ReportPrinter() const { return printer_; }
    bool Generating() const { return generating_; }
    TCustomBriskRep* CurrentReport() const { return current_; }

    // The pages stay in ReportPrinter for the caller.
    void Prepare();
    void Print();
    // Opens the preview and runs the reports into it; returns once the preview has closed.
    void Preview();
    void ExportToFilter(TBkExportFilter* filter);
    // The print dialog; its choices go into PrinterSettings. Tag: 0 accepted, 1 cancelled.
    void PrinterSetup();
    void CMPrint() { Print(); }
    void CMPreview() { Preview(); }
    // While the reports run, cancels the one running; afterwards frees the printer object.
    void CMPreviewClose();
    TBkCompositeWinControl* Sink() const { return sink_; }

    classlib::TMethod OnAddReports() const { return onAddReports_; }
    void SetOnAddReports(const classlib::TMethod& m) { onAddReports_ = m; }
    // Invoked as Q_INVOKABLE void Handler(QObject* Sender, QObject* Report, int Index).
    classlib::TMethod OnStartReport() const { return onStartReport_; }
    void SetOnStartReport(const classlib::TMethod& m) { onStartReport_ = m; }
    classlib::TMethod OnFinished() const { return onFinished_; }
    void SetOnFinished(const classlib::TMethod& m) { onFinished_ = m; }
    TBriskRepPrinterSettings* PrinterSettings() const { return settings_.get(); }
    const std::string& ReportTitle() const { return reportTitle_; }
    void SetReportTitle(const std::string& v) { reportTitle_ = v; }

    // Handlers code may set besides the streamed events.
    std::function<void(TBkCompositeReport*)> OnAddReportsHandler;
    std::function<void(TBkCompositeReport*, TCustomBriskRep*, int)> OnStartReportHandler;
    std::function<void(QObject*)> OnFinishedHandler;

private:
    void addReports();
    void finished(QObject* sender);
    // Runs the reports onto the printer object, which exists.
    void createComposite();
    void applySettings(TBkPrinter& printer);
    void freePrinter();
    // The stand-in report the preview window reads its settings from.
    std::unique_ptr<TBriskRep> makePreviewReport(TCustomBriskRep* first);

    std::vector<TCustomBriskRep*> reports_;
    TBkPrinter* printer_ = nullptr;
    bool generating_ = false;
    TCustomBriskRep* current_ = nullptr;
    classlib::TMethod onAddReports_;
    classlib::TMethod onStartReport_;
    classlib::TMethod onFinished_;
    std::unique_ptr<TBriskRepPrinterSettings> settings_;
    std::string reportTitle_;
    friend class TBkCompositeWinControl;
    TBkCompositeWinControl* sink_ = nullptr;
};

} // namespace report
