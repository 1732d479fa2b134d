// One small report of numbers (a decimal field, positions and sizes with fractions, a thick
// frame and a thick line) through every writer under the C library's locale of a German and a
// Russian desktop, as Qt sets it from LANG: each file holds the bytes the C locale gives, and the
// XML report document written on one desktop reads on the other. The class library's format
// settings stay the same throughout: the texts shown in the report may follow the desktop, the
// files' own numbers may not.
#include "report/output/ascii_filter.h"
#include "report/output/csv_filter.h"
#include "report/output/html_filter.h"
#include "report/output/pdf_filter.h"
#include "report/output/rtf_filter.h"
#include "report/output/wmf_filter.h"
#include "report/output/xls_filter.h"
#include "report/output/xml_document.h"
#include "report/output/xml_document_filter.h"

#include "platform/testing/test_support.h"
#include "platform/text_codec.h"
#include "report/controls/printables/shape_controls.h"
#include "report/controls/printables/text_controls.h"
#include "report/core/bands.h"
#include "report/core/frame.h"
#include "report/output/tests/output_support.h"

namespace desktop_locale_outputs_test {

using namespace report;
using namespace output_support;
using testing_support::ScopedCLocale;

// SetUp builds the report once per test, and writeAll exports it as often as a test asks, under
// whatever locale is installed at that moment. The data set, report and controls are made with the
// form as owner and are not deleted here, so rep is usable only until TearDown resets the form.
class DesktopLocaleOutputs : public controls_support::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = std::make_unique<report::testing::TBkStandInReportForm>();
        form->SetName("LevelsForm");
        auto* levels = new classlib::TClientDataSet(form.get());
        levels->SetName("Levels");
        levels->CreateField("Zone", classlib::TFieldType::ftString, 20);
        levels->CreateField("Level", classlib::TFieldType::ftFloat);
        levels->Open();
        // The umlaut is given as its single ANSI byte FC and converted, so this row carries a
        // letter outside ASCII as well as a fraction. The other row's 1234.75 is over a thousand,
        // which would also show a locale's digit grouping.
        levels->AppendRecord({platform::fromAnsi("Z\xFCrich"), 12.5});
        levels->AppendRecord({QStringLiteral("Bern"), 1234.75});
        rep = new TBriskRep(form.get());
        rep->SetName("LevelsReport");
        rep->SetParent(form.get());
        rep->SetDataSet(levels);
        rep->SetReportTitle("Levels");
        rep->SetShowProgress(false);
        TBkBand* title = rep->CreateBand(rbTitle);
        title->SetName("TitleBand");
        title->GetBandSize()->SetHeight(12.5);
        place<TBkLabel>(title, "Heading", 2.25, 7.5)->SetCaption("Levels");
        auto* line = place<TBkShape>(title, "Rule", 9.75, 7.5);
        line->SetShape(bksHorLine);
        line->Pen()->SetWidth(3);
        TBkBand* detail = rep->CreateBand(rbDetail);
        detail->SetName("DetailBand");
        detail->GetBandSize()->SetHeight(8.25);
        detail->Frame()->SetDrawBottom(true);
        detail->Frame()->SetWidth(3);
        // The joined names become ZoneText and LevelText. The lefts have fractions because a whole
        // number would be written alike with a decimal point and a decimal comma.
        for (const auto& [name, left] : {std::pair{"Zone", 12.5}, std::pair{"Level", 95.75}}) {
            auto* text = place<TBkDBText>(detail, (std::string(name) + "Text").c_str(), 1.5, left);
            text->SetDataSet(levels);
            text->SetDataField(name);
        }
        classlib::AddGlobalRoot(form.get());
    }
    // The form has to leave the global roots before it is destroyed, or the list would keep a
    // pointer to a dead object. The metafile switch is global too and is set back here in case a
    // test ended inside writeAll with it off.
    void TearDown() override {
        classlib::RemoveGlobalRoot(form.get());
        form.reset();
        SetBkMetafileEnhanced(true);
        ControlsTest::TearDown();
    }
    // Takes top before left, while SetValues wants left first: the heading's 2.25 and 7.5 arrive
    // as SetValues(5.5, 7.5, 2.25, 62.25).
    template <class T> T* place(TBkControl* band, const char* name, double top, double left) {
        auto* c = new T(form.get());
        c->SetName(name);
        c->SetParent(band);
        c->Font().SetName("Arial");
        c->Font().SetSize(10);
        c->Size()->SetValues(5.5, left, top, 62.25);
        return c;
    }
    // Every writer's file, by name.
    std::map<std::string, std::string> writeAll() {
        std::map<std::string, std::string> files;
        // Exports, keeps the bytes and deletes the file. The deletion matters because the same
        // names are used again under the next locale: a writer that produced nothing would
        // otherwise be judged by the file of the run before.
        auto write = [&](TBkExportFilter&& filter, const char* name) {
            rep->ExportToFilter(&filter);
            files[name] = ReadAll(dir.filePath(name));
            QFile::remove(dir.filePath(name));
        };
        const auto at = [&](const char* name) { return dir.filePath(name).toStdString(); };
        write(TBkPDFDocumentFilter(at("r.pdf")), "r.pdf");
        write(TBkGHTMLDocumentFilter(at("r.htm")), "r.htm");
        write(TBkXDocumentFilter(at("r.xml")), "r.xml");
        write(TBkRTFExportFilter(at("r.rtf")), "r.rtf");
        write(TBkAsciiExportFilter(at("r.txt")), "r.txt");
        write(TBkCommaSeparatedFilter(at("r.csv")), "r.csv");
        write(TBkXLSFilter(at("r.xls")), "r.xls");
        for (bool enhanced : {true, false}) {
            SetBkMetafileEnhanced(enhanced);
            write(TBkWMFExportFilter(at("r")), enhanced ? "r001.emf" : "r001.wmf");
        }
        SetBkMetafileEnhanced(true);
        return files;
    }

    std::unique_ptr<report::testing::TBkStandInReportForm> form;
    TBriskRep* rep = nullptr;
    QTemporaryDir dir;
};

TEST_F(DesktopLocaleOutputs, EveryWriterWritesTheCLocalesBytes) {
    const std::map<std::string, std::string> plain = writeAll();
    for (const auto& [name, bytes] : plain)
        ASSERT_FALSE(bytes.empty()) << name << " was not written";
    // Equal files alone would not show that the numbers are right, so the baseline itself must
    // hold a decimal point. 105.78 lies 10.03 to the right of the Level text's left of 95.75.
    const std::string& xml = plain.at("r.xml");
    EXPECT_NE(xml.find("<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" X=\"105.78\""),
              std::string::npos)
        << xml;
    for (const char* name : testing_support::kCommaLocales) {
        ScopedCLocale desktop(name);
        // Without the locale in place, the C locale would be compared with itself and the test
        // would pass for nothing.
        ASSERT_TRUE(desktop.installed());
        const std::map<std::string, std::string> files = writeAll();
        for (const auto& [file, bytes] : plain) {
            const std::string& other = files.at(file);
            // With both ends given, the search stops at the end of the shorter file, so for a file
            // cut short the reported position is its length.
            const auto differ = std::mismatch(bytes.begin(), bytes.end(), other.begin(),
                                              other.end());
            const size_t at = static_cast<size_t>(differ.first - bytes.begin());
            EXPECT_TRUE(bytes == other)
                << file << " under " << name << " differs from the C locale's at byte " << at
                << ": \"" << bytes.substr(at > 20 ? at - 20 : 0, 60) << "\" against \""
                << other.substr(at > 20 ? at - 20 : 0, 60) << "\"";
        }
    }
}

TEST_F(DesktopLocaleOutputs, XmlDocumentReadsTheSameOnEveryDesktop) {
    const std::string written = writeAll().at("r.xml");
    // What the writer wrote before under a decimal comma, which such documents still hold.
    std::string comma = written;
    // Both strings are 10 characters long and the new one no longer matches the pattern, so
    // searching again from the same position moves on. Other numbers keep their point.
    for (size_t at = comma.find("X=\"105.78\""); at != std::string::npos;
         at = comma.find("X=\"105.78\"", at))
        comma.replace(at, 10, "X=\"105,78\"");
    ASSERT_NE(comma, written);
    std::string html; // the document as a web page, the C locale's
    // C must come first, because html is filled by the first of the six loads and the other five
    // are compared with it.
    for (const char* name : {"C", testing_support::kCommaLocales[0],
                             testing_support::kCommaLocales[1]}) {
        ScopedCLocale desktop(name);
        for (const std::string& bytes : {written, comma}) {
            TBkXDocument doc;
            ASSERT_TRUE(doc.LoadFromBytes(QByteArray::fromStdString(bytes)))
                << name << ": " << doc.LoadError();
            EXPECT_DOUBLE_EQ(static_cast<double>(doc.PageWidthMm()), 210.0) << name;
            bool found = false;
            for (const TBkXItem& item : doc.GetPage(0)->Items) {
                long double x = 0;
                // The value is narrowed to double before comparing, as 105.78 has no exact binary
                // form and a long double of it can differ from the double literal.
                found = found || (item.Kind() == "text" && BkXReadReal(item.Get("X"), x) &&
                                  static_cast<double>(x) == 105.78);
            }
            EXPECT_TRUE(found) << name << ": no text at 105.78 mm";
            // Its font sizes are style sheet numbers, which know no decimal comma.
            const std::string page = doc.SaveAsHTMLStream();
            EXPECT_NE(page.find(";font-size:10.0pt;"), std::string::npos) << name << ": " << page;
            if (html.empty())
                html = page;
            EXPECT_EQ(page, html) << name;
        }
    }
}

} // namespace desktop_locale_outputs_test
