#include "report/output/xml_viewer.h"

#include "report/output/tests/output_support.h"
#include "report/output/xml_document_filter.h"

#include <QListWidget>

namespace xml_viewer_test {

using namespace report;
using namespace output_support;

class XViewer : public ReferenceExport {
protected:
    std::shared_ptr<TBkXDocument> referenceDocument() {
        TBkXDocumentFilter f("");
        built.Report->ExportToFilter(&f);
        auto doc = std::make_shared<TBkXDocument>();
        EXPECT_TRUE(doc->LoadFromBytes(f.Memory())) << doc->LoadError();
        doc->ReportTitle = "Sales";
        return doc;
    }
};

TEST_F(XViewer, NavigatesSearchesAndHidesThePanels) {
    TBkXStandardViewer viewer;
    TBkXViewerOptions options;
    viewer.SetDocument(referenceDocument(), options);
    EXPECT_TRUE(viewer.LeftPanelVisible());
    EXPECT_EQ(viewer.StatusText(1), "Page: 1 of 2");
    EXPECT_EQ(viewer.StatusText(2), "Sales");
    viewer.LastPageClick();
    viewer.NextPageClick();
    EXPECT_EQ(viewer.CurrentPage(), 2);
    viewer.FirstPageClick();
    viewer.PreviousPageClick();
    EXPECT_EQ(viewer.CurrentPage(), 1);
    viewer.GotoPage("2");
    EXPECT_EQ(viewer.CurrentPage(), 2);
    viewer.GotoPage("9");
    EXPECT_EQ(viewer.CurrentPage(), 1);
    viewer.GotoPage("x");
    EXPECT_EQ(viewer.CurrentPage(), 1);

    viewer.Find("stretching memo", false);
    ASSERT_GT(viewer.SearchResults()->count(), 1);
    EXPECT_TRUE(viewer.SearchResults()->isEnabled());
    viewer.SearchResults()->setCurrentRow(viewer.SearchResults()->count() - 1);
    EXPECT_EQ(viewer.CurrentPage(), 2);
    viewer.Find("nowhere at all", false);
    EXPECT_EQ(viewer.SearchResults()->count(), 1);
    EXPECT_EQ(viewer.SearchResults()->item(0)->text(), "No matching text");
    EXPECT_FALSE(viewer.SearchResults()->isEnabled());

    viewer.Zoom100Click();
    EXPECT_EQ(viewer.StatusText(0), "Zoom: 100 %");

    options.ShowThumbs = false;
    options.ShowSearch = false;
    viewer.SetDocument(referenceDocument(), options);
    EXPECT_FALSE(viewer.LeftPanelVisible());
}

} // namespace xml_viewer_test
