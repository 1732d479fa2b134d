/*
 * Ties the printable controls to the report engine: it answers what the built-in functions ask
 * about the running program, supplies the shapes that export filters receive, and makes the
 * classes known to the stream registry. One static object owns the function host, and the first
 * call that reaches it installs the host and the shape factory together. Queries for forms, data
 * modules and reports walk the global root list anew, so they see what is registered at that
 * moment. Registration starts the unit before it registers a class.
 */
#include "report/controls/printables/controls_unit.h"

#include "classlib/component/class_registry.h"
#include "classlib/component/filer.h"
#include "report/controls/printables/conditional_bands.h"
#include "report/controls/printables/document_controls.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/extended_controls.h"
#include "report/controls/printables/grid_reports.h"
#include "report/controls/printables/label_sheet.h"
#include "report/controls/printables/rich_text_controls.h"
#include "report/controls/printables/rotated_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/controls/printables/wide_controls.h"
#include "report/core/report.h"
#include "report/core/report_services.h"

#include <QWidget>

namespace report {

namespace {

// A null component, or one without a Qt object, counts as no form, so callers can pass roots
// unchecked.
bool isForm(classlib::TComponent* c) {
    QObject* o = c ? c->Object() : nullptr;
    return o && o->isWidgetType();
}

// Takes the first holder whose component of that name really is a label report. A component that
// has the name but not the interface is passed over and the search goes on with the next holder.
classlib::TComponent* findLabelReport(const std::vector<classlib::TComponent*>& holders) {
    for (classlib::TComponent* holder : holders) {
        classlib::TComponent* c = holder ? holder->FindComponent("BriskReport") : nullptr;
        if (dynamic_cast<IBkLabelReport*>(c))
            return c;
    }
    return nullptr;
}

// Ties the installation to the lifetime of the host it contains, so the engine's pointer to the
// host is valid for as long as this object installs it.
struct BkControlsUnit {
    TBkControlsFunctionHost host;

    BkControlsUnit() {
        SetBkFunctionHost(&host);
        InstallBkShapeCarriers();
    }
    ~BkControlsUnit() {
        // Clears the engine's pointer only if it still points here; a host that someone else
        // installed later stays in place.
        if (BkFunctionHost() == &host)
            SetBkFunctionHost(nullptr);
    }
};

// The static is built on the first call and only once, which makes starting the unit repeatable
// without installing twice.
BkControlsUnit& bkControlsUnit() {
    static BkControlsUnit unit;
    return unit;
}

} // namespace

std::vector<classlib::TComponent*> TBkControlsFunctionHost::ScreenForms() {
    std::vector<classlib::TComponent*> forms;
    for (classlib::TComponent* root : classlib::GlobalRootList())
        if (isForm(root))
            forms.push_back(root);
    return forms;
}

std::vector<classlib::TComponent*> TBkControlsFunctionHost::DataModules() {
    std::vector<classlib::TComponent*> modules;
    for (classlib::TComponent* root : classlib::GlobalRootList())
        if (root && !isForm(root))
            modules.push_back(root);
    return modules;
}

// Form order decides first, then component order within the form. Only components directly in a
// form's list are examined, and reports in data modules are not found. The facts are a snapshot
// taken at the call.
std::optional<TBkReportFacts> TBkControlsFunctionHost::FirstReport() {
    for (classlib::TComponent* form : ScreenForms())
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* report = dynamic_cast<TBriskRep*>(form->Components(i))) {
                TBkReportFacts facts;
                facts.DataSet = report->GetDataSet();
                facts.RecordNumber = report->GetRecordNumber();
                facts.CurrentColumn = report->CurrentColumn;
                return facts;
            }
    return std::nullopt;
}

// Forms take precedence over data modules. An empty result means either that no label report was
// found or that the one found has no page count to give.
std::optional<int32_t> TBkControlsFunctionHost::LabelReportPageCount() {
    classlib::TComponent* found = findLabelReport(ScreenForms());
    if (!found)
        found = findLabelReport(DataModules());
    if (!found)
        return std::nullopt;
    // The cast cannot fail here, because findLabelReport returns only components that passed the
    // same cast.
    return dynamic_cast<IBkLabelReport*>(found)->PreparedPageCount();
}

// A component that is no TBkExpr, null included, gives an empty result, which differs from an
// expression whose caption is an empty string.
std::optional<std::string>
TBkControlsFunctionHost::ExpressionCaption(classlib::TComponent* component) {
    if (auto* expr = dynamic_cast<TBkExpr*>(component))
        return expr->GetCaption();
    return std::nullopt;
}

void InstallBkShapeCarriers() {
    // The factory hands its result over as a unique_ptr, so whoever requests a shape owns it and
    // ends its life.
    SetBkShapeFactory([](const TBkShapeRequest& request) {
        return std::unique_ptr<classlib::TCustomControl>(BkMakeCarrierShape(request));
    });
}

void StartBkControlsUnit() {
    bkControlsUnit();
}

TBkControlsFunctionHost& BkControlsFunctionHost() {
    return bkControlsUnit().host;
}

void RegisterBkControlClasses() {
    StartBkControlsUnit();
    RegisterBkReportClasses();
    classlib::RegisterClass<TBkLabel>();
    classlib::RegisterClass<TBkMemo>();
    classlib::RegisterClass<TBkDBText>();
    classlib::RegisterClass<TBkExpr>();
    classlib::RegisterClass<TBkSysData>();
    classlib::RegisterClass<TBkExprMemo>();
    classlib::RegisterClass<TBkDBCalc>();
    classlib::RegisterClass<TBkShape>();
    classlib::RegisterClass<TBkImage>();
    classlib::RegisterClass<TBkDBImage>();
    classlib::RegisterClass<TBkFrameline>();
    classlib::RegisterClass<TBkHRule>();
    classlib::RegisterClass<TBkPDFShape>();
    classlib::RegisterClass<TBkGrImage>();
    classlib::RegisterClass<TBkGrDBImage>();
    classlib::RegisterClass<TBkHTMLLabel>();
    classlib::RegisterClass<TBkPLabel>();
    classlib::RegisterClass<TBkPExpr>();
    classlib::RegisterClass<TBkPDBText>();
    classlib::RegisterClass<TBkMBLabel>();
    classlib::RegisterClass<TBkMBMemo>();
    classlib::RegisterClass<TBkMBDBText>();
    classlib::RegisterClass<TBkMBExpr>();
    classlib::RegisterClass<TBkMBSysData>();
    classlib::RegisterClass<TBkMBExprMemo>();
    classlib::RegisterClass<TBkPMBLabel>();
    classlib::RegisterClass<TBkPBand>();
    classlib::RegisterClass<TBkPChildBand>();
    classlib::RegisterClass<TBkPCheckBox>();
    classlib::RegisterClass<TBkPExprCheckbox>();
    classlib::RegisterClass<TBkPGrid>();
    classlib::RegisterClass<TBkPShape>();
    classlib::RegisterClass<TBkPDBImage>();
    classlib::RegisterClass<TBkPMemo>();
    classlib::RegisterClass<TBkRichText>();
    classlib::RegisterClass<TBkDBRichText>();
    classlib::RegisterClass<TBkPRichtext>();
    classlib::RegisterClass<TBkPBriskrep>();
    classlib::RegisterClass<TBkGridReport>();
    classlib::RegisterClass<TBkStringgridReport>();
}

} // namespace report
