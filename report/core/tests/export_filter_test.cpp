// The export filter base and the filter library that feeds the save dialog.
#include "report/core/export_filter.h"

#include "report/core/engine_texts.h"

#include <gtest/gtest.h>

namespace export_filter_test {

using namespace report;

// The family is overridden here and not in the descendant below, which lets a test see that it is
// inherited.
class PdfLike : public TBkExportFilter {
public:
    using TBkExportFilter::TBkExportFilter;
    std::string GetFilterName() override { return "Test PDF"; }
    std::string GetExtension() override { return "PDF"; }
    TBkDocumentFamily DocumentFamily() const override { return TBkDocumentFamily::PDF; }
};

// Differs from its base in the filter name alone, and that is enough for RemoveFilter to find no
// match for it.
class PdfDescendant : public PdfLike {
public:
    using PdfLike::PdfLike;
    std::string GetFilterName() override { return "Test PDF, compressed"; }
};

// The extension is in lower case here and in upper case in PdfLike, so lookups can be tried
// against both.
class CsvLike : public TBkExportFilter {
public:
    using TBkExportFilter::TBkExportFilter;
    std::string GetFilterName() override { return "Test CSV"; }
    std::string GetExtension() override { return "csv"; }
};

// Another writer that happens to share the CSV writer's class name.
class CsvLikeElsewhere : public CsvLike {
public:
    using CsvLike::CsvLike;
    std::string GetFilterName() override { return "Other CSV"; }
};

TEST(ExportFilter, BaseDoesNothingButTrackActivity) {
    TBkExportFilter filter("out.x");
    EXPECT_EQ(filter.FileName(), "out.x");
    EXPECT_EQ(filter.GetDescription(), "Abstract non-working export filter");
    EXPECT_EQ(filter.GetFilterName(), "Abstract filter");
    EXPECT_EQ(filter.GetExtension(), "");
    EXPECT_FALSE(filter.GetStreaming());
    EXPECT_EQ(filter.DocumentFamily(), TBkDocumentFamily::None);
    EXPECT_EQ(filter.Owner(), nullptr);
    EXPECT_FALSE(filter.Active());
    // The base takes a null third argument. Start and Finish switch Active; the page calls in
    // between need no particular order.
    filter.Start(2100, 2970, nullptr);
    EXPECT_TRUE(filter.Active());
    filter.EndPage(); // before any page: accepted
    filter.NewPage();
    filter.Finish();
    EXPECT_FALSE(filter.Active());
    // Descendants keep the family of the writer they derive from.
    EXPECT_EQ(PdfDescendant("").DocumentFamily(), TBkDocumentFamily::PDF);
}

TEST(ExportFilter, LibraryRegistersEachClassNameOnceAndFeedsTheSaveDialog) {
    TBkExportFilterLibrary library;
    // The engine's own page file heads the list even when no filter is registered.
    EXPECT_EQ(library.GetSaveDialogFilter(), "BriskReport file(*.BkP)|*.BkP");

    library.AddFilter(BkExportFilterClassOf<PdfLike>("TPdfLike"));
    library.AddFilter(BkExportFilterClassOf<CsvLike>("TCsvLike"));
    library.AddFilter(BkExportFilterClassOf<PdfLike>("TPdfLike"));
    library.AddFilter(BkExportFilterClassOf<CsvLikeElsewhere>("TCsvLike"));
    // Four calls leave two entries. The third repeats a class name, and the fourth brings another
    // class under the taken name TCsvLike; the first registration wins, so entry 1 is still "Test
    // CSV".
    ASSERT_EQ(library.Filters().size(), 2u);
    EXPECT_EQ(library.Filters()[1].FilterName, "Test CSV");
    // Entries follow in the order of registration, each as a name with its pattern, a bar, and the
    // pattern again. The extension keeps the case its filter gave it.
    EXPECT_EQ(library.GetSaveDialogFilter(),
              "BriskReport file(*.BkP)|*.BkP|Test PDF (*.PDF)|*.PDF|Test CSV (*.csv)|*.csv");

    // The search ignores case: "pdf" finds "PDF", and "CSV" finds "csv".
    const TBkExportFilterLibraryEntry* pdf = library.GetFilterByExtension("pdf");
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->FilterName, "Test PDF");
    EXPECT_EQ(pdf->FilterClass.Create("a.pdf")->FileName(), "a.pdf");
    // Equal addresses show that the result points into the library's own list and is no copy, so
    // it should not be held across AddFilter or RemoveFilter.
    EXPECT_EQ(library.GetFilterByExtension("CSV"), &library.Filters()[1]);
    EXPECT_EQ(library.GetFilterByExtension("rtf"), nullptr);

    // Removing goes by filter name; an unknown class changes nothing.
    library.RemoveFilter(BkExportFilterClassOf<PdfDescendant>("TPdfDescendant"));
    EXPECT_EQ(library.Filters().size(), 2u);
    library.RemoveFilter(BkExportFilterClassOf<PdfLike>("TPdfLike"));
    ASSERT_EQ(library.Filters().size(), 1u);
    EXPECT_EQ(library.Filters()[0].FilterName, "Test CSV");
}

TEST(ExportFilter, TextsFollowTheEngineTable) {
    // The text under key 65332 is the one that names the page file in the save dialog.
    std::map<int, std::string> table{{65332, "Page file"}};
    SetEngineTexts(table);
    TBkExportFilterLibrary library;
    EXPECT_EQ(library.GetSaveDialogFilter(), "Page file(*.BkP)|*.BkP");
    // The table is shared by the whole program, so it is put back before other tests read the
    // default texts.
    ResetEngineTexts();
    EXPECT_EQ(BkSaveExtensions[TBkEnums::stBkP], ".BkP");
    EXPECT_EQ(BkSaveExtensions[TBkEnums::stXML], ".XML");
}

} // namespace export_filter_test
