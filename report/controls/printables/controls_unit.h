#pragma once
// The printable controls' unit: the stream registration of their classes, the shape carriers
// the engine hands to export filters, and the report-state host the built-in functions read
// (page count of a label-sheet report, the first report's record and column, expression
// captions, the screen's forms). The unit starts itself with the first printable control;
// a program calls RegisterBkControlClasses at its start.
#include "report/core/function_host.h"

#include <cstdint>
#include <optional>

namespace report {

// A label-sheet report: the page count it recorded when it last prepared itself.
class IBkLabelReport {
public:
    virtual ~IBkLabelReport() = default;
    virtual std::optional<int32_t> PreparedPageCount() const = 0;
};

// The host the unit installs. The screen's forms are the global roots that are windows (forms
// read from their resources register there), in the order they came; the data modules are the
// other global roots.
class TBkControlsFunctionHost : public IBkFunctionHost {
public:
    std::vector<classlib::TComponent*> ScreenForms() override;
    std::optional<TBkReportFacts> FirstReport() override;
    std::optional<int32_t> LabelReportPageCount() override;
    std::optional<std::string> ExpressionCaption(classlib::TComponent* component) override;
    std::vector<classlib::TComponent*> DataModules();
};

// Makes TBkShape the carrier of the shapes frames, bands and texts hand to export filters.
void InstallBkShapeCarriers();

// Starts the unit if it has not started: installs the function host and the shape carriers.
void StartBkControlsUnit();
TBkControlsFunctionHost& BkControlsFunctionHost();

// Registers the engine's classes and the printable controls with the stream class registry,
// and starts the unit.
void RegisterBkControlClasses();

} // namespace report
