// The reference report of every control kind: its pages' texts in order, an outside reader of
// its metafile pages, and what it hands an export filter of each writer family.
#include "report/controls/tests/controls_support.h"

#include "report/controls/printables/metafile_search.h"
#include "report/controls/testing/reference_report.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

namespace reference_report_test {

using namespace report;
using namespace controls_support;

// The fixture's lines; with KX_UPDATE_FIXTURES set, `actual` is written to it first.
Texts Fixture(const std::string& name, const Texts& actual) {
    const QString path =
        QString(KX_SOURCE_DIR) + "/report/controls/tests/fixtures/" + QString::fromStdString(name);
    // Only the presence of the variable counts, not its value. The lines just written are then
    // read back, so a run with it set compares the result with itself.
    if (std::getenv("KX_UPDATE_FIXTURES")) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            for (const std::string& line : actual)
                out.write((line + "\n").c_str());
    }
    Texts lines;
    QFile f(path);
    // A file that cannot be read gives an empty list, so the caller's comparison fails with the
    // actual lines shown instead of stopping here.
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : f.readAll().split('\n'))
        lines.push_back(line.toStdString());
    // Each line ends in a line break, so splitting "a\nb\n" gives "a", "b" and an empty piece.
    // That one last piece is dropped; empty lines further up are kept.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

class ReferenceReport : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        built = report::testing::MakeReferenceReport();
        classlib::AddGlobalRoot(built.Form.get());
    }
    void TearDown() override {
        // The form leaves the list of roots before it is destroyed, so the list does not hold a
        // pointer to a freed form.
        classlib::RemoveGlobalRoot(built.Form.get());
        built.Form.reset();
        ControlsTest::TearDown();
    }
    report::testing::TBkReferenceReport built;
};

TEST_F(ReferenceReport, PagesHoldTheExpectedTextsAndPassAnOutsideReader) {
    built.Report->Prepare();
    const Pages pages = PagesOf(built.Report);
    // Both pages are indexed below, so the test stops here if the count differs.
    ASSERT_EQ(pages.size(), 2u);
    Texts actual;
    for (size_t p = 0; p < pages.size(); ++p) {
        // The marker line makes page breaks part of the comparison: a text that moves to the other
        // page changes the list even when the order of the texts stays the same.
        actual.push_back("--- page " + std::to_string(p + 1));
        actual.insert(actual.end(), pages[p].begin(), pages[p].end());
    }
    EXPECT_EQ(actual, Fixture("reference_texts.txt", actual));

    // The stretching memo begins on the first page and ends on the second.
    EXPECT_NE(std::find(pages[0].begin(), pages[0].end(), "Note 1 of the stretching memo"),
              pages[0].end());
    EXPECT_NE(std::find(pages[1].begin(), pages[1].end(), "Note 40 of the stretching memo"),
              pages[1].end());

    // The converter is an optional tool. The text checks above have already run by now, so a skip
    // leaves out only the conversion.
    const QString tool = QStandardPaths::findExecutable("emf2svg-conv");
    if (tool.isEmpty())
        GTEST_SKIP() << "emf2svg-conv is not installed";
    QTemporaryDir dir;
    for (int p = 1; p <= 2; ++p) {
        const QString emf = dir.filePath(QString("page%1.emf").arg(p));
        const QString svg = dir.filePath(QString("page%1.svg").arg(p));
        // GetPage counts pages from 1, while the pages list above counts from 0.
        built.Report->ReportPrinter()->GetPage(p)->SaveToFile(emf);
        QProcess conv;
        conv.start(tool, {"-i", emf, "-o", svg});
        // Waits up to 20 seconds. The exit code means something only after the process has
        // finished, so a timeout ends the test.
        ASSERT_TRUE(conv.waitForFinished(20000));
        EXPECT_EQ(conv.exitCode(), 0) << conv.readAllStandardError().toStdString();
        QFile out(svg);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray content = out.readAll();
        EXPECT_TRUE(content.contains("<svg"));
        // A picture without its text would still be valid SVG, so each page is also searched for a
        // text it alone should carry: the heading on page 1, the last note on page 2.
        EXPECT_TRUE(content.contains(p == 1 ? "Sales by area" : "Note 40"));
    }
}

TEST_F(ReferenceReport, TheHandOverFollowsEachWriterFamily) {
    // Each run exports the same report again into a new filter, so the calls of one family do not
    // mix with those of another.
    auto run = [&](TBkDocumentFamily family) {
        TTraceFilter filter(family);
        built.Report->ExportToFilter(&filter);
        return filter.Calls;
    };
    const Texts pdf = run(TBkDocumentFamily::PDF);
    EXPECT_EQ(pdf, Fixture("reference_handover_pdf.txt", pdf));

    // Counts the recorded calls that contain the given text anywhere, so the position and size in
    // the same line do not matter.
    auto count = [](const Texts& calls, const std::string& what) {
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
            return c.find(what) != std::string::npos;
        });
    };
    // The rule of the page header on both pages goes to the PDF and HTML writers only.
    EXPECT_EQ(count(pdf, "Graphic TBkHRule"), 2);
    EXPECT_EQ(count(run(TBkDocumentFamily::HTML), "Graphic TBkHRule"), 2);
    const Texts plain = run(TBkDocumentFamily::None);
    EXPECT_EQ(count(plain, "Graphic TBkHRule"), 0);
    // Shapes are not held back as rules are: the filter with no family gets as many as the PDF
    // one.
    EXPECT_EQ(count(plain, "Graphic TBkShape"), count(pdf, "Graphic TBkShape"));

    // The heading's background shape comes before its text.
    const auto background = std::find_if(pdf.begin(), pdf.end(), [](const std::string& c) {
        return c.find("brush e0e0e0") != std::string::npos;
    });
    const auto heading = std::find_if(pdf.begin(), pdf.end(), [](const std::string& c) {
        return c.find("'Sales by area'") != std::string::npos;
    });
    // Both searches must have found something, because the end position would turn the comparison
    // below into one of meaningless distances.
    ASSERT_NE(background, pdf.end());
    ASSERT_NE(heading, pdf.end());
    EXPECT_LT(background - pdf.begin(), heading - pdf.begin());
}

TEST_F(ReferenceReport, ATextIsFoundOnThePageThatHoldsIt) {
    built.Report->Prepare();
    TBkPrinter* printer = built.Report->ReportPrinter();
    std::unique_ptr<classlib::TMetafile> first = printer->GetPage(1);
    std::unique_ptr<classlib::TMetafile> second = printer->GetPage(2);
    // The last argument asks for matching case: "sales BY" is found without it and missed with it,
    // while "Sales by" is found with it.
    EXPECT_TRUE(StrInMetafile("sales BY", *first, false));
    EXPECT_FALSE(StrInMetafile("sales BY", *first, true));
    EXPECT_TRUE(StrInMetafile("Sales by", *first, true));
    EXPECT_FALSE(StrInMetafile("Sales by", *second, false));
    EXPECT_TRUE(StrInMetafile("note 40", *second, false));
    EXPECT_FALSE(StrInMetafile("nowhere", *second, false));
    // An empty search text counts as not found, rather than matching every page.
    EXPECT_FALSE(StrInMetafile("", *second, false));
}

} // namespace reference_report_test
