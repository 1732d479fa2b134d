#pragma once
// What the report benchmarks share: a text control placed on a band, and the offscreen screen
// and fake printer they run with.
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/units.h"

#include <QtGlobal>
#include <memory>
#include <string>

namespace bench_support {

// A text control of `band`'s form in Arial 9, 40 mm wide, `left` mm from the band's left.
template <class T, class Band> T* Place(Band* band, const std::string& name, long double left) {
    auto* c = new T(band->Owner());
    c->SetName(name);
    c->SetParent(band);
    c->Font().SetName("Arial");
    c->Font().SetSize(9);
    c->Size()->SetValues(4, left, 0.5L, 40);
    return c;
}

// Before the application object: no screen unless the caller chose one.
inline void UseOffscreenScreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The program's printers: one fake printer, the default.
inline void InstallFakePrinter() {
    classlib::TPrinterList printers;
    printers.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
    printers.DefaultIndex = 0;
    classlib::SetPrinterDevices(printers);
}

// The report engine as the report benchmarks run it: metric units, the stand-in printables, one
// fake printer.
inline void StartReportEngine() {
    report::SetBkMeasurementSystem(false);
    report::testing::RegisterStandInClasses();
    InstallFakePrinter();
}

} // namespace bench_support
