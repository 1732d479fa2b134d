#pragma once
// Shared setup of the report engine's tests: the engine's and the stand-ins' classes registered,
// metric units, one fake A4 printer as the machine's printers, and the stand-in services.
#include "classlib/component/class_registry.h"
#include "classlib/component/filer.h"
#include "classlib/data/dataset.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/testing/standin_services.h"
#include "report/core/units.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <span>

namespace report_support {

using TGroupReportForm = report::testing::TBkStandInReportForm;

inline std::shared_ptr<classlib::TFakePrinter> InstallFakePrinter() {
    auto printer = std::make_shared<classlib::TFakePrinter>();
    classlib::TPrinterList list;
    list.Devices.push_back(printer);
    list.DefaultIndex = 0;
    classlib::SetPrinterDevices(list);
    return printer;
}

inline std::string ReadFixture(const std::string& name) {
    QFile f(QString(KX_SOURCE_DIR) + "/report/core/tests/fixtures/" + QString::fromStdString(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

inline classlib::TClientDataSet* MakeTable(classlib::TComponent* owner, int records) {
    return report::testing::MakeKeyTable(owner, records);
}

// The grouped report of the fixture on a form whose Table1 holds `records` records.
inline std::unique_ptr<TGroupReportForm> LoadGroupedReport(int records = 200) {
    return report::testing::LoadReportForm(ReadFixture("grouped_report.txt"), records);
}

inline report::TBriskRep* ReportOf(classlib::TComponent* form) {
    return dynamic_cast<report::TBriskRep*>(form->FindComponent("BriskRep1"));
}

// The texts of a page, in recording order.
inline std::vector<std::string> PageTexts(const classlib::TMetafile& page) {
    std::vector<std::string> out;
    for (const std::u16string& t : classlib::TFakePrinter::PageTexts(page))
        out.push_back(QString::fromStdU16String(t).toStdString());
    return out;
}

// A form with Table1 (`records` records) and a report on it bound to the table.
struct BuiltReport {
    std::unique_ptr<TGroupReportForm> form;
    report::TBriskRep* rep = nullptr;
    classlib::TClientDataSet* table = nullptr;
};

inline BuiltReport MakeReport(int records) {
    BuiltReport b;
    b.form = std::make_unique<TGroupReportForm>();
    b.form->SetName("Form1");
    b.table = MakeTable(b.form.get(), records);
    b.rep = new report::TBriskRep(b.form.get());
    b.rep->SetName("BriskRep1");
    b.rep->SetParent(b.form.get());
    b.rep->SetDataSet(b.table);
    return b;
}

// A text on `parent` printing caption and expression, 5 mm high, 60 mm wide, 3 mm from the left.
inline report::testing::TBkStandInText* AddText(report::TBkControl* parent,
                                                const std::string& caption,
                                                const std::string& expression = {}) {
    auto* t = new report::testing::TBkStandInText(parent->Owner());
    t->SetParent(parent);
    t->SetCaption(caption);
    t->SetExpression(expression);
    t->Size()->SetValues(5, 3, 2.5, 60);
    return t;
}

// A band of the report, `heightMM` high, printing caption and expression.
inline report::TBkBand* AddBand(report::TBriskRep* rep, report::TBkBandType type,
                                long double heightMM, const std::string& caption,
                                const std::string& expression = {}) {
    report::TBkBand* band = rep->CreateBand(type);
    band->GetBandSize()->SetHeight(heightMM);
    AddText(band, caption, expression);
    return band;
}

// Runs the event loop until `done` holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The calls of the services, without the shape carriers of band backgrounds.
inline std::vector<std::string> CallsWithoutShapes() {
    std::vector<std::string> out;
    for (const std::string& c : report::testing::ServiceCalls())
        if (c.rfind("Shape ", 0) != 0)
            out.push_back(c);
    return out;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        report::SetBkMeasurementSystem(false);
        report::testing::RegisterStandInClasses();
        fakePrinter = InstallFakePrinter();
        // The program's printer object is made afresh from these: a choice an earlier test made
        // is not this test's.
        classlib::SetGlobalPrinter(nullptr);
        report::testing::InstallStandInServices();
        report::testing::ClearServiceCalls();
    }
    void TearDown() override {
        report::testing::RemoveStandInServices();
        classlib::SetPrinterDevices(std::nullopt);
        report::SetBkMeasurementSystem(std::nullopt);
    }
    std::shared_ptr<classlib::TFakePrinter> fakePrinter;
};

} // namespace report_support
