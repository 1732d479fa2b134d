#pragma once
// Shared setup of the printable controls' tests: the classes registered, metric units, one fake
// A4 printer, a fixed clock, a report on a form that is one of the screen's forms, helpers that
// place controls on bands, and readers of the pages a run records.
#include "classlib/component/class_registry.h"
#include "classlib/component/filer.h"
#include "classlib/emf/metafile.h"
#include "classlib/format/date_time.h"
#include "classlib/format/format_settings.h"
#include "classlib/printing/fake_printer.h"
#include "classlib/printing/printer.h"
#include "report/controls/printables/controls_unit.h"
#include "report/controls/printables/document_controls.h"
#include "report/controls/printables/expr_controls.h"
#include "report/controls/printables/rotated_controls.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/printer.h"
#include "report/core/report.h"
#include "report/core/testing/standin_printables.h"
#include "report/core/units.h"

#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace controls_support {

using Texts = std::vector<std::string>;
using Pages = std::vector<Texts>;

// A form holding Table1 (ID, A, B, C of report::testing::MakeKeyTable) and BriskRep1 on it,
// registered as a screen form for as long as it lives.
struct Built {
    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    report::TBriskRep* rep = nullptr;
    classlib::TClientDataSet* table = nullptr;

    Built() = default;
    Built(Built&&) = default;
    Built& operator=(Built&&) = default;
    ~Built() {
        if (form)
            classlib::RemoveGlobalRoot(form.get());
    }
};

inline Built MakeReport(int records) {
    Built b;
    b.form = std::make_unique<report::testing::TBkStandInReportForm>();
    b.form->SetName("Form1");
    b.table = report::testing::MakeKeyTable(b.form.get(), records);
    b.rep = new report::TBriskRep(b.form.get());
    b.rep->SetName("BriskRep1");
    b.rep->SetParent(b.form.get());
    b.rep->SetDataSet(b.table);
    classlib::AddGlobalRoot(b.form.get());
    return b;
}

inline report::TBkBand* AddBand(report::TBriskRep* rep, report::TBkBandType type,
                                long double heightMM) {
    report::TBkBand* band = rep->CreateBand(type);
    band->GetBandSize()->SetHeight(heightMM);
    return band;
}

// A control of class T on `parent`, owned by the form, at the place given in millimetres.
template <class T>
T* Place(report::TBkControl* parent, const char* name, long double leftMM, long double topMM,
         long double widthMM, long double heightMM) {
    auto* c = new T(parent->Owner());
    c->SetName(name);
    c->SetParent(parent);
    c->Font().SetName("Arial");
    c->Font().SetSize(10);
    c->Size()->SetValues(heightMM, leftMM, topMM, widthMM);
    return c;
}

inline report::TBkLabel* AddLabel(report::TBkControl* parent, const char* name,
                                  const std::string& caption, long double leftMM = 3,
                                  long double topMM = 1, long double widthMM = 60,
                                  long double heightMM = 5) {
    auto* l = Place<report::TBkLabel>(parent, name, leftMM, topMM, widthMM, heightMM);
    l->SetCaption(caption);
    return l;
}

inline report::TBkExpr* AddExpr(report::TBkControl* parent, const char* name,
                                const std::string& expression, long double leftMM = 3,
                                long double topMM = 1, long double widthMM = 60) {
    auto* e = Place<report::TBkExpr>(parent, name, leftMM, topMM, widthMM, 5);
    e->SetExpression(expression);
    return e;
}

inline Texts PageTexts(const classlib::TMetafile& page) {
    Texts out;
    for (const std::u16string& t : classlib::TFakePrinter::PageTexts(page))
        out.push_back(QString::fromStdU16String(t).toStdString());
    return out;
}

// The texts of every page of the report's last preparation.
inline Pages PagesOf(report::TCustomBriskRep* rep) {
    Pages out;
    report::TBkPrinter* printer = rep->ReportPrinter();
    for (int p = 1; printer && p <= printer->PageCount(); ++p)
        out.push_back(PageTexts(*printer->GetPage(p)));
    return out;
}

inline Texts AllTexts(report::TCustomBriskRep* rep) {
    Texts out;
    for (const Texts& page : PagesOf(rep))
        out.insert(out.end(), page.begin(), page.end());
    return out;
}

inline int32_t I32(std::span<const uint8_t> b, size_t at) {
    int32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The drawing of a page as lines of text: "Text x,y 'text'" (reference point and the text
// alignment in force), "Align n", "Rect l,t,r,b", "Ellipse ...", "RoundRect ...", "Line x1,y1
// x2,y2", "Fill l,t,r,b", "DIB x,y wxh", "Font esc". Coordinates in the page's device units.
inline std::vector<std::string> Trace(const classlib::TMetafile& page) {
    std::vector<std::string> out;
    int moveX = 0, moveY = 0;
    classlib::EnumEnhMetaFile(page.bytes(), [&](const classlib::EmfRecord& r) {
        std::ostringstream s;
        const auto b = r.bytes;
        auto rect = [&](size_t at) {
            s << I32(b, at) << "," << I32(b, at + 4) << "," << I32(b, at + 8) << ","
              << I32(b, at + 12);
        };
        switch (r.type) {
        case classlib::EMR_EXTTEXTOUTW:
        case classlib::EMR_EXTTEXTOUTA:
            s << "Text " << I32(b, 36) << "," << I32(b, 40) << " '"
              << QString::fromStdU16String(classlib::emfRecordText(r).value_or(u"")).toStdString()
              << "'";
            break;
        case classlib::EMR_SETTEXTALIGN:
            s << "Align " << I32(b, 8);
            break;
        case classlib::EMR_RECTANGLE:
            s << "Rect ";
            rect(8);
            break;
        case classlib::EMR_ELLIPSE:
            s << "Ellipse ";
            rect(8);
            break;
        case classlib::EMR_ROUNDRECT:
            s << "RoundRect ";
            rect(8);
            s << " " << I32(b, 24) << "x" << I32(b, 28);
            break;
        case classlib::EMR_MOVETOEX:
            moveX = I32(b, 8);
            moveY = I32(b, 12);
            break;
        case classlib::EMR_LINETO:
            s << "Line " << moveX << "," << moveY << " " << I32(b, 8) << "," << I32(b, 12);
            moveX = I32(b, 8);
            moveY = I32(b, 12);
            break;
        case classlib::EMR_STRETCHDIBITS:
            s << "DIB " << I32(b, 24) << "," << I32(b, 28) << " " << I32(b, 72) << "x"
              << I32(b, 76);
            break;
        case classlib::EMR_EXTCREATEFONTINDIRECTW:
            s << "Font " << I32(b, 12 + 8);
            break;
        default:
            break;
        }
        if (!s.str().empty())
            out.push_back(s.str());
        return true;
    });
    return out;
}

// Lines of the trace that start with `prefix`.
inline std::vector<std::string> TraceOf(const classlib::TMetafile& page,
                                        const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : Trace(page))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// An export filter that records what it receives, and answers as a document writer of the
// given family.
class TTraceFilter : public report::TBkExportFilter {
public:
    explicit TTraceFilter(report::TBkDocumentFamily family = report::TBkDocumentFamily::None)
        : TBkExportFilter(""), family_(family) {}
    report::TBkDocumentFamily DocumentFamily() const override { return family_; }

    std::vector<std::string> Calls;
    // The drawings handed over as pictures, in turn.
    std::vector<classlib::TMetafile> Drawings;
    // Name of the control that printed last at each TextOut.
    std::vector<std::string> Senders;

    void NewPage() override { Calls.push_back("NewPage"); }
    void AcceptGraphic(long double x, long double y, classlib::TCustomControl* control) override {
        std::ostringstream s;
        s << "Graphic " << control->ClassName() << " " << static_cast<int>(x) << ","
          << static_cast<int>(y);
        if (auto* shape = dynamic_cast<report::TBkShape*>(control))
            s << " " << shape->Width() << "x" << shape->Height() << " brush " << std::hex
              << shape->Brush()->Color() << std::dec;
        if (auto* image = dynamic_cast<report::TBkImage*>(control))
            if (auto* drawing =
                    dynamic_cast<const classlib::TMetafile*>(image->Picture()->Graphic()))
                Drawings.push_back(*drawing);
        Calls.push_back(s.str());
    }
    void TextOut(long double x, long double y, classlib::TFont*, classlib::TColor,
                 report::TAlignment alignment, const std::string& text) override {
        std::ostringstream s;
        s << "Text " << static_cast<int>(x + 0.5L) << "," << static_cast<int>(y + 0.5L) << " "
          << static_cast<int>(alignment) << " '" << text << "'";
        Calls.push_back(s.str());
        Senders.push_back(report::ExportingControlName);
    }
    // The calls that start with `prefix`.
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : Calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

private:
    report::TBkDocumentFamily family_;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        report::SetBkMeasurementSystem(false);
        report::testing::RegisterStandInClasses();
        report::RegisterBkControlClasses();
        report::InstallBkShapeCarriers();
        report::SetBkMiddleEast(false);
        classlib::TPrinterList list;
        list.Devices.push_back(std::make_shared<classlib::TFakePrinter>());
        list.DefaultIndex = 0;
        classlib::SetPrinterDevices(list);
        // The program's printer object is made afresh from these: a choice an earlier test made
        // is not this test's.
        classlib::SetGlobalPrinter(nullptr);
        // 2024-03-05 14:30
        classlib::SetNowSource([] { return 45356.0 + 14.5 / 24; });
        // Numbers and dates as the class library writes them without a system locale.
        formats.emplace(classlib::TFormatSettings{});
    }
    void TearDown() override {
        formats.reset();
        classlib::SetNowSource(nullptr);
        classlib::SetPrinterDevices(std::nullopt);
        report::SetBkMeasurementSystem(std::nullopt);
    }
    std::optional<classlib::ScopedFormatSettings> formats;
};

} // namespace controls_support
