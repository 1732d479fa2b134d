// The extended printables and bands: conditions that suppress or blank a band, the gap band of
// label columns, controls that follow a resized band, check boxes, tables, shapes with
// triangles, embedded expressions in memos.
#include "report/controls/printables/conditional_bands.h"
#include "report/controls/printables/extended_controls.h"
#include "report/controls/tests/controls_support.h"

#include "classlib/graphics/bitmap.h"

#include <QTemporaryDir>

namespace extended_print_test {

using namespace report;
using namespace controls_support;

class ExtendedPrint : public ControlsTest {};

template <class B>
B* addBand(TBriskRep* rep, TBkBandType type, long double heightMM, const char* name) {
    auto* band = new B(rep->Owner());
    band->SetParent(rep);
    band->SetBandType(type);
    band->SetName(name);
    band->GetBandSize()->SetHeight(heightMM);
    return band;
}

// Records of a page in the EMF of the given type.
int countRecords(const classlib::TMetafile& page, uint32_t type) {
    int n = 0;
    classlib::EnumEnhMetaFile(page.bytes(), [&](const classlib::EmfRecord& r) {
        n += r.type == type;
        return true;
    });
    return n;
}

TEST_F(ExtendedPrint, AConditionalBandPrintsSkipsOrKeepsItsSpace) {
    for (const bool useSpace : {false, true}) {
        Built b = MakeReport(3);
        auto* band = addBand<TBkPBand>(b.rep, rbDetail, 10, "Detail");
        band->SetExpression("ID <> 2");
        band->SetAlwaysUseSpace(useSpace);
        auto* id = Place<TBkDBText>(band, "IdText", 3, 1, 20, 5);
        id->SetDataSet(b.table);
        id->SetDataField("ID");
        int handlerCalls = 0;
        band->OnUserBeforePrint = [&](TBkCustomBand*, bool&) { ++handlerCalls; };
        b.rep->Prepare();
        EXPECT_EQ(AllTexts(b.rep), (Texts{"1", "3"})) << useSpace;
        std::unique_ptr<classlib::TMetafile> page = b.rep->ReportPrinter()->GetPage(1);
        std::vector<int> ys;
        for (const std::string& t : TraceOf(*page, "Text"))
            ys.push_back(std::stoi(t.substr(t.find(',') + 1)));
        ASSERT_EQ(ys.size(), 2u);
        // Kept space: the third record prints two band heights below the first.
        const int step = b.rep->ReportPrinter()->YSize(100);
        EXPECT_NEAR(ys[1] - ys[0], useSpace ? 2 * step : step, 2) << useSpace;
        // The suppressed print does not reach the user's handler unless the band prints blank.
        EXPECT_EQ(handlerCalls, useSpace ? 3 : 2);
        EXPECT_TRUE(id->Enabled()); // enabled again at the next print
    }
}

TEST_F(ExtendedPrint, TheGapBandLeavesOutTheGapAfterTheLastLabelOfAColumn) {
    Built b = MakeReport(25);
    b.rep->Page()->SetTopMargin(10);
    b.rep->Page()->SetBottomMargin(10);
    // Ten pairs of 25 mm fill the 277 mm column when the last gap is left out.
    TBkBand* detail = AddBand(b.rep, rbDetail, 22);
    auto* gap = addBand<TBkPChildBand>(b.rep, rbChild, 5, "RowSpace");
    gap->SetParentBand(detail);
    b.rep->Page()->SetLength(10 + 10 + 10 * 22 + 9 * 5);
    std::vector<int> printed;
    int label = 0;
    detail->OnBeforePrint = [&](TBkCustomBand*, bool&) { ++label; };
    gap->OnUserBeforePrint = [&](TBkCustomBand*, bool&) { printed.push_back(label); };
    b.rep->Prepare();
    const std::vector<int> firstColumn(printed.begin(), printed.begin() + 9);
    EXPECT_EQ(firstColumn, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(std::count(printed.begin(), printed.end(), 10), 0);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), 20), 0);
}

TEST_F(ExtendedPrint, ResizingABandCarriesItsFollowingControls) {
    Built b = MakeReport(1);
    auto* band = addBand<TBkPBand>(b.rep, rbDetail, 20, "Detail");
    auto* fixed = Place<TBkPLabel>(band, "Fixed", 3, 10, 20, 5);
    fixed->SetFixBottomPosition(true);
    auto* grows = Place<TBkPShape>(band, "Grows", 30, 2, 20, 5);
    grows->SetStretchHeightWithBand(true);
    auto* still = Place<TBkPShape>(band, "Still", 60, 2, 20, 5);
    const int top = fixed->Top(), height = grows->Height(), stillHeight = still->Height();
    band->SetHeight(band->Height() + 20);
    EXPECT_EQ(fixed->Top(), top + 20);
    EXPECT_EQ(grows->Height(), height + 20);
    EXPECT_EQ(still->Height(), stillHeight);
    band->SetHeight(1);
    EXPECT_EQ(fixed->Top(), 0);
    EXPECT_EQ(grows->Height(), 0);
}

TEST_F(ExtendedPrint, CheckBoxesDrawTheirMark) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    Place<TBkPCheckBox>(band, "Cross", 3, 2, 5, 5);
    auto* exprNumber = Place<TBkPExprCheckbox>(band, "ByNumber", 13, 2, 5, 5);
    exprNumber->SetExpression("ID + 1");
    auto* exprFalse = Place<TBkPExprCheckbox>(band, "ByFalse", 23, 2, 5, 5);
    exprFalse->SetExpression("ID > 5");
    auto* glyph = Place<TBkPCheckBox>(band, "Glyph", 33, 2, 5, 5);
    glyph->SetCheckmarkType(cmGlyph);
    b.rep->Prepare();
    std::unique_ptr<classlib::TMetafile> page = b.rep->ReportPrinter()->GetPage(1);
    // Two strokes for each of the two ticked crosses; the false one and the glyph box without
    // a picture draw no tick.
    EXPECT_EQ(TraceOf(*page, "Line").size(), 4u);
    // The first stroke runs corner to corner of the box shrunk by the distance.
    TBkPrinter* p = b.rep->ReportPrinter();
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(
        std::sscanf(TraceOf(*page, "Line")[0].c_str(), "Line %d,%d %d,%d", &x1, &y1, &x2, &y2), 4);
    EXPECT_NEAR(x2 - x1, p->XSize(50 - 2 * BkScreenToNative(3)), 1);
    EXPECT_NEAR(y2 - y1, p->YSize(50 - 2 * BkScreenToNative(3)), 1);
    EXPECT_TRUE(exprFalse->Checked()); // back to ticked after its print

    // Designer painting: a 17-pixel box with distance 3 crosses from 3 to 14.
    TBkPCheckBox box;
    EXPECT_EQ(box.Width(), 17);
    EXPECT_EQ(box.Height(), 17);
}

TEST_F(ExtendedPrint, TableSizesCellsAndColours) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 40);
    auto* grid = Place<TBkPGrid>(band, "Table", 3, 2, 60, 30);
    grid->SetColumns(2);
    classlib::TStringList sizes;
    sizes.Add("a");
    sizes.Add("30");
    grid->SetColumnSizes(&sizes);
    EXPECT_EQ(grid->ColumnSizes()->Strings(0), "20");
    EXPECT_EQ(grid->ColumnSizes()->Strings(1), "30");
    EXPECT_EQ(grid->Width(), 50); // no frame lines drawn
    EXPECT_EQ(grid->Cells(2, 0), nullptr);
    EXPECT_EQ(grid->Cells(0, 3), nullptr);

    auto* one = Place<TBkPGrid>(band, "One", 80, 2, 30, 30);
    one->SetColumns(1);
    one->SetFirstCellColor(classlib::clYellow);
    EXPECT_EQ(one->FirstRowColor(), classlib::clYellow);

    // Fewer sizes than columns: the rest share what is left.
    grid->SetColumns(3);
    grid->SetWidth(110);
    const std::vector<long double> w = grid->ColumnWidths(false);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], 20);
    EXPECT_EQ(w[1], 30);
    EXPECT_EQ(w[2], 60);

    grid->Cells(0, 0)->Text = "head";
    grid->Cells(1, 2)->Text = "cell";
    auto* empty = Place<TBkPGrid>(band, "Empty", 120, 2, 30, 30);
    empty->SetColumns(0);
    empty->Frame()->SetDrawTop(true);
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"head", "cell"}));

    TTraceFilter filter;
    b.rep->ExportToFilter(&filter);
    EXPECT_EQ(filter.Only("Text").size(), 2u);
}

// The extended kinds reach the writers as the page draws them: the report shape's kinds as a
// report shape, the others as the picture of their drawing, in their box.
TEST_F(ExtendedPrint, TrianglesAndDiagonalsReachTheWritersAsThePageDrawsThem) {
    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    auto* tri = Place<TBkPShape>(band, "Tri", 3, 2, 10, 10);
    tri->SetPShape(bkpsTriangle3);
    auto* down = Place<TBkPShape>(band, "Down", 20, 2, 10, 10);
    down->SetPShape(bkpsDownLine);
    auto* rect = Place<TBkPShape>(band, "Rect", 40, 2, 10, 10);
    rect->SetPShape(bkpsCircle);
    EXPECT_EQ(rect->Shape(), bksCircle);
    b.rep->Prepare();
    std::unique_ptr<classlib::TMetafile> page = b.rep->ReportPrinter()->GetPage(1);
    EXPECT_EQ(countRecords(*page, classlib::EMR_POLYGON16) +
                  countRecords(*page, classlib::EMR_POLYGON),
              1);
    ASSERT_EQ(TraceOf(*page, "Line").size(), 1u);
    EXPECT_EQ(TraceOf(*page, "Ellipse").size(), 1u);

    TTraceFilter filter;
    b.rep->ExportToFilter(&filter);
    std::vector<std::string> shapes = filter.Only("Graphic TBkImage");
    for (const std::string& s : filter.Only("Graphic TBkPShape"))
        shapes.push_back(s.substr(0, s.find(' ', 8)));
    EXPECT_EQ(shapes, (std::vector<std::string>{"Graphic TBkImage 49,45", "Graphic TBkImage 113,45",
                                                "Graphic TBkPShape"}));
    // The picture holds the drawing, in the box's own corner: the triangle's polygon.
    ASSERT_EQ(filter.Drawings.size(), 2u);
    EXPECT_EQ(countRecords(filter.Drawings[0], classlib::EMR_POLYGON16) +
                  countRecords(filter.Drawings[0], classlib::EMR_POLYGON),
              1);
}

TEST_F(ExtendedPrint, MemoLinesMergeEmbeddedExpressionsAndDropMarkedLines) {
    const auto eval = [](const std::string& e) { return "<" + e + ">"; };
    struct Case {
        std::string line, merged;
    };
    const std::string longPrefix(300, 'x');
    const Case cases[] = {
        {"a %%x%% b %%y%% c", "a <x> b <y> c"},
        {"lone %%rest of line", "lone <rest of line>"},
        {"no markers", "no markers"},
        {longPrefix + "%%far%%", longPrefix + "<far>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BkMergeEmbedded(c.line, eval), c.merged);

    std::vector<std::string> lines{"keep", "  %DEL ", "a%DELb", "%DEL"};
    BkApplyDelMarkers(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"keep", "ab"}));

    Built b = MakeReport(1);
    TBkBand* band = AddBand(b.rep, rbDetail, 30);
    auto* memo = Place<TBkPMemo>(band, "Memo", 3, 2, 80, 20);
    memo->Lines()->Add("A is %%A%%, sum %%1+2%%.");
    memo->Lines()->Add(" %DEL");
    memo->Lines()->Add("end");
    b.rep->Prepare();
    // Only string results are inserted.
    EXPECT_EQ(AllTexts(b.rep), (Texts{"A is A0, sum .", "end"}));
    EXPECT_EQ(memo->Lines()->Count(), 3);
}

TEST_F(ExtendedPrint, PicturesComeFromTheFilesFieldsName) {
    QTemporaryDir dir;
    classlib::TBitmap bmp;
    bmp.SetSize(8, 8);
    bmp.SaveToFile(dir.filePath("logo.BMP"));
    QFile bad(dir.filePath("broken.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();

    Built b = MakeReport(0);
    auto* files = new classlib::TClientDataSet(b.form.get());
    files->SetName("Files");
    files->CreateField("Name", classlib::TFieldType::ftString, 200);
    files->Open();
    // Without an extension ".BMP" is added; a damaged file and a missing one draw nothing.
    for (const QString& name :
         {dir.filePath("logo"), dir.filePath("broken.bmp"), dir.filePath("missing")})
        files->AppendRecord({name});
    b.rep->SetDataSet(files);
    TBkBand* band = AddBand(b.rep, rbDetail, 20);
    auto* image = Place<TBkPDBImage>(band, "Logo", 3, 2, 10, 10);
    image->SetDataSet(files);
    image->SetDataField("Name");
    image->SetStretch(true);
    image->SetColor(classlib::clWhite);
    b.rep->Prepare();
    std::unique_ptr<classlib::TMetafile> page = b.rep->ReportPrinter()->GetPage(1);
    EXPECT_EQ(TraceOf(*page, "DIB").size(), 1u);

    files->First();
    image->LoadFieldPicture();
    EXPECT_FALSE(image->Picture()->Empty());
}

} // namespace extended_print_test
