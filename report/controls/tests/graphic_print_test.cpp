// The graphic printables in a run: shapes of every kind, pictures at their physical size, from
// blob fields and fitted, and what each hands to export filters of the document writer families.
#include "report/controls/tests/controls_support.h"

#include "classlib/graphics/bitmap.h"
#include "classlib/graphics/picture.h"

#include <QByteArray>

namespace graphic_print_test {

using namespace report;
using namespace controls_support;

// A bitmap of w x h pixels, filled.
void FillBitmap(classlib::TPicture& picture, int w, int h) {
    // Bitmap() hands out a reference, so sizing and painting it changes the bitmap inside the
    // caller's picture. The size comes first, because the fill covers exactly the w x h pixels set
    // here.
    classlib::TBitmap& bmp = picture.Bitmap();
    bmp.SetSize(w, h);
    bmp.Canvas().Brush().SetColor(classlib::clRed);
    bmp.Canvas().FillRect(classlib::TRect(0, 0, w, h));
}

// Each test starts from a one-record report with a single 100 mm detail band, so a control placed
// on it prints once and trace entries can be counted against controls. A test places its controls,
// runs the report, and only then asks DeviceRect where they should have landed, because that needs
// the report's printer.
class GraphicPrint : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        b = MakeReport(1);
        band = AddBand(b.rep, rbDetail, 100);
    }
    // The first page's trace after a run.
    std::vector<std::string> Run(const std::string& prefix = "") {
        // Every call prepares the report again, so property changes made since the last run take
        // effect. Only page 1 is read; tests that spread over several pages walk them themselves.
        b.rep->Prepare();
        std::unique_ptr<classlib::TMetafile> page = b.rep->ReportPrinter()->GetPage(1);
        return prefix.empty() ? Trace(*page) : TraceOf(*page, prefix);
    }
    // The device rectangle of a control: left, top, right, bottom.
    std::array<int, 4> DeviceRect(TBkPrintable* c) {
        // Sizes are in millimetres and the printer takes tenths, with 100 added for the band's
        // offset on the page. A control 5 mm from the left and 15 mm wide gives XPos(150) and
        // XPos(300). Right and bottom are converted as positions, not as a start plus a converted
        // size, so each edge is rounded once. This holds only for a band printed first on its
        // page.
        TBkPrinter* p = b.rep->ReportPrinter();
        using P = TBkPrintableSize;
        const long double l = 100 + 10 * c->Size()->GetValue(P::ixLeft);
        const long double t = bandTop + 10 * c->Size()->GetValue(P::ixTop);
        return {p->XPos(l), p->YPos(t), p->XPos(l + 10 * c->Size()->GetValue(P::ixWidth)),
                p->YPos(t + 10 * c->Size()->GetValue(P::ixHeight))};
    }
    static std::string Join(const std::array<int, 4>& r) {
        return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) +
               "," + std::to_string(r[3]);
    }

    Built b;
    TBkBand* band = nullptr;
    const long double bandTop = 100; // the page's top margin
};

TEST_F(GraphicPrint, ShapesDrawTheirFigureOnTheControlsRectangle) {
    struct Case {
        TBkShapeType shape;
        const char* figure; // < ^ > _ the device edges, # and ~ the centre x and y, ; between
    };
    // The order matters: shapes are placed in this order and their figures are compared in it. A
    // kind that draws two lines lists both, in drawing order.
    const Case cases[] = {
        {bksRectangle, "Rect <,^,>,_"},
        {bksCircle, "Ellipse <,^,>,_"},
        {bksVertLine, "Line #,^ #,_"},
        {bksHorLine, "Line <,~ >,~"},
        {bksTopAndBottom, "Line <,^ >,^;Line <,_ >,_"},
        {bksRightAndLeft, "Line <,^ <,_;Line >,^ >,_"},
        {bksLeftDiagonal, "Line >,^ <,_"},
        {bksRightDiagonal, "Line <,^ >,_"},
        // A round factor of 0 gives a plain rectangle.
        {bksRoundRect, "Rect <,^,>,_"},
    };
    std::vector<TBkShape*> shapes;
    int i = 0;
    for (const Case& c : cases) {
        // Nine shapes fit a row at 20 mm steps, each 15 mm wide with a 5 mm gap. The ninth (i = 8)
        // starts at 165 mm, and a tenth would wrap to a second row 40 mm lower.
        auto* s = Place<TBkShape>(band, ("Shape" + std::to_string(i)).c_str(), 5 + 20 * (i % 9),
                                  5 + 40 * (i / 9), 15, 10);
        s->SetShape(c.shape);
        shapes.push_back(s);
        ++i;
    }
    // The whole trace is taken without a prefix, because the figures of different kinds must stay
    // in the order they were drawn.
    const std::vector<std::string> trace = Run();
    std::vector<std::string> figures;
    // The rfind calls at position 0 are prefix tests. "Rect" does not match "RoundRect", so that
    // has its own test; a rounded rectangle drawn by mistake then shows up in the comparison
    // instead of being dropped.
    for (const std::string& t : trace)
        if (t.rfind("Rect", 0) == 0 || t.rfind("Ellipse", 0) == 0 || t.rfind("Line", 0) == 0 ||
            t.rfind("RoundRect", 0) == 0)
            figures.push_back(t);
    // The band's own background comes first.
    ASSERT_FALSE(figures.empty());
    figures.erase(figures.begin());
    std::vector<std::string> expected;
    TBkPrinter* p = b.rep->ReportPrinter();
    for (size_t k = 0; k < shapes.size(); ++k) {
        const std::array<int, 4> r = DeviceRect(shapes[k]);
        using P = TBkPrintableSize;
        // The centre is worked out in tenths of a millimetre and converted once, not averaged from
        // the rounded device edges. The vertical line, third in the row, starts at 45 mm and is 15
        // mm wide, so its centre is 52.5 mm and x is XPos(625).
        const int x = p->XPos(100 + 10 * (shapes[k]->Size()->GetValue(P::ixLeft) +
                                          shapes[k]->Size()->GetValue(P::ixWidth) / 2));
        const int y = p->YPos(bandTop + 10 * (shapes[k]->Size()->GetValue(P::ixTop) +
                                              shapes[k]->Size()->GetValue(P::ixHeight) / 2));
        std::string f = cases[k].figure;
        std::string out;
        // Expands the pattern character by character: placeholders become device coordinates and
        // everything else is copied. "Line #,^ #,_" becomes a line from the centre of the top edge
        // to the centre of the bottom edge.
        for (char ch : f) {
            switch (ch) {
            case '<':
                out += std::to_string(r[0]);
                break;
            case '^':
                out += std::to_string(r[1]);
                break;
            case '>':
                out += std::to_string(r[2]);
                break;
            case '_':
                out += std::to_string(r[3]);
                break;
            case '#':
                out += std::to_string(x);
                break;
            case '~':
                out += std::to_string(y);
                break;
            // A semicolon closes one figure and starts the next, so bksTopAndBottom yields two
            // expected entries.
            case ';':
                expected.push_back(out);
                out.clear();
                break;
            default:
                out += ch;
            }
        }
        // The last figure has no semicolon after it, so it is added here.
        expected.push_back(out);
    }
    EXPECT_EQ(figures, expected);
}

TEST_F(GraphicPrint, APictureKeepsItsPhysicalSizeAndCanBeCentred) {
    // The three controls differ only in placement mode and box; each holds the same 96 x 96 pixel
    // picture. This one keeps the defaults, so the picture starts at the control's top left
    // corner.
    auto* image = Place<TBkImage>(band, "Image1", 10, 5, 50, 50);
    FillBitmap(*image->Picture(), 96, 96);
    auto* centred = Place<TBkImage>(band, "Image2", 100, 5, 50, 50);
    FillBitmap(*centred->Picture(), 96, 96);
    centred->SetCenter(true);
    auto* stretched = Place<TBkImage>(band, "Image3", 10, 60, 30, 20);
    FillBitmap(*stretched->Picture(), 96, 96);
    stretched->SetStretch(true);

    const std::vector<std::string> dibs = Run("DIB");
    ASSERT_EQ(dibs.size(), 3u);
    TBkPrinter* p = b.rep->ReportPrinter();
    // One inch on a 96 pixels-per-inch screen, whatever the control's size.
    const int inch = static_cast<int>(std::lround(254 * p->XFactor()));
    const std::array<int, 4> r1 = DeviceRect(image);
    EXPECT_EQ(dibs[0], "DIB " + std::to_string(r1[0]) + "," + std::to_string(r1[1]) + " " +
                           std::to_string(inch) + "x" + std::to_string(inch));
    const std::array<int, 4> r2 = DeviceRect(centred);
    // Half of the space left over in the 50 mm box goes before the picture. At 96 device units per
    // inch the box is about 189 units wide, so the offset is (189 - 96) / 2 = 46.
    const int dx = (p->XSize(500) - inch) / 2;
    const int dy = (p->YSize(500) - inch) / 2;
    EXPECT_EQ(dibs[1], "DIB " + std::to_string(r2[0] + dx) + "," + std::to_string(r2[1] + dy) +
                           " " + std::to_string(inch) + "x" + std::to_string(inch));
    // Stretching ignores the picture's proportions: the square picture fills the 30 x 20 mm box.
    // The size is the difference of the device edges, so it follows their rounding.
    const std::array<int, 4> r3 = DeviceRect(stretched);
    EXPECT_EQ(dibs[2], "DIB " + std::to_string(r3[0]) + "," + std::to_string(r3[1]) + " " +
                           std::to_string(r3[2] - r3[0]) + "x" + std::to_string(r3[3] - r3[1]));
}

TEST_F(GraphicPrint, PicturesFromBlobFieldsAndBadBlobs) {
    auto* t = new classlib::TClientDataSet(b.form.get());
    t->SetName("Pictures");
    t->CreateField("ID", classlib::TFieldType::ftInteger);
    t->CreateField("P", classlib::TFieldType::ftBlob);
    t->Open();
    classlib::TPicture picture;
    FillBitmap(picture, 20, 10);
    // The first record needs bytes that load again as a picture, so they come from a real bitmap's
    // own saved form.
    const std::vector<uint8_t> bytes = picture.Graphic()->SaveToBytes();
    t->AppendRecord({1, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()))});
    // Two ways of having no picture: bytes that are no image format, and a null field.
    t->AppendRecord({2, QByteArray("no picture at all")});
    t->AppendRecord({3, QVariant()});
    // The report now steps through these three records instead of the fixture's single one, so the
    // band prints three times.
    b.rep->SetDataSet(t);
    auto* image = Place<TBkDBImage>(band, "DBImage1", 10, 5, 30, 30);
    image->SetDataSet(t);
    image->SetDataField("P");
    image->SetStretch(true);
    // This control is bound to the integer field, so it must add no picture in any record and must
    // not stop the run.
    auto* notBlob = Place<TBkDBImage>(band, "DBImage2", 60, 5, 30, 30);
    notBlob->SetDataSet(t);
    notBlob->SetDataField("ID");
    notBlob->Frame()->SetDrawTop(true);

    // Both controls end at 35 mm, so 40 mm still holds them.
    band->GetBandSize()->SetHeight(40);
    b.rep->Prepare();
    TBkPrinter* p = b.rep->ReportPrinter();
    // Only the first record holds a picture; the others print none and the run goes on.
    size_t dibs = 0;
    // Pages are numbered from 1. Summing over all of them keeps the count independent of where the
    // page breaks fall.
    for (int n = 1; n <= p->PageCount(); ++n)
        dibs += TraceOf(*p->GetPage(n), "DIB").size();
    EXPECT_EQ(dibs, 1u);
}

TEST_F(GraphicPrint, FittedPicturesFollowTheirFitMode) {
    // 100 x 100 pixel controls (device units equal screen pixels on the metafile pages).
    auto make = [&](const char* name, long double left, TFitMode mode) {
        auto* g = new TBkGrImage(b.form.get());
        g->SetName(name);
        g->SetParent(band);
        g->SetBounds(0, 0, 100, 100);
        // 100 pixels at 96 per inch are 100 * 25.4 / 96 = 26.46 mm. Giving the size this way makes
        // the expected results come out in whole pixels, which the 50 in the check below depends
        // on.
        g->Size()->SetValues(100 * 25.4L / 96, left, 5, 100 * 25.4L / 96);
        // The picture is twice as wide as it is high while the control is square, so the two fit
        // modes must give different results.
        FillBitmap(*g->Picture(), 200, 100);
        g->SetFitMode(mode);
        return g;
    };
    TBkGrImage* inside = make("Inside", 10, fmInsideProp);
    TBkGrImage* prop = make("Prop", 60, fmProportional);
    const std::vector<std::string> dibs = Run("DIB");
    ASSERT_EQ(dibs.size(), 2u);
    // Fitting 200 x 100 into 100 x 100 halves it to 100 x 50, and the 50 units left over put it 25
    // below the control's top.
    const std::array<int, 4> ri = DeviceRect(inside);
    const int w = ri[2] - ri[0];
    const int h = ri[3] - ri[1];
    // Inside: the control's width, half its height, centred vertically.
    EXPECT_EQ(dibs[0], "DIB " + std::to_string(ri[0]) + "," + std::to_string(ri[1] + (h - 50) / 2) +
                           " " + std::to_string(w) + "x50");
    // Proportional: the height stays and the width becomes twice the height.
    const std::array<int, 4> rp = DeviceRect(prop);
    // The width follows from the height, so the picture is 200 x 100 and runs past the control's
    // right edge. It stays at the control's left edge and is not centred.
    EXPECT_EQ(dibs[1], "DIB " + std::to_string(rp[0]) + "," + std::to_string(rp[1]) + " " +
                           std::to_string(2 * (rp[3] - rp[1])) + "x" +
                           std::to_string(rp[3] - rp[1]));
}

TEST_F(GraphicPrint, EachFamilyOfWritersReceivesItsControls) {
    auto* shape = Place<TBkShape>(band, "Shape1", 5, 5, 20, 10);
    auto* offShape = Place<TBkShape>(band, "Shape2", 5, 20, 20, 10);
    // The disabled shape, like the disabled PDF shape below, must be absent from every family's
    // list.
    offShape->SetEnabled(false);
    auto* rule = Place<TBkHRule>(band, "Rule1", 5, 35, 100, 2);
    auto* pdf = Place<TBkPDFShape>(band, "PDFShape1", 5, 40, 20, 10);
    auto* offPdf = Place<TBkPDFShape>(band, "PDFShape2", 30, 40, 20, 10);
    offPdf->SetEnabled(false);
    auto* image = Place<TBkImage>(band, "Image1", 60, 5, 10, 10);
    FillBitmap(*image->Picture(), 8, 8);
    auto* gr = Place<TBkGrImage>(band, "GrImage1", 80, 5, 10, 10);
    FillBitmap(*gr->Picture(), 8, 8);
    auto* html = Place<TBkHTMLLabel>(band, "Link1", 5, 60, 60, 5);
    html->SetCaption("<b>bold</b>");
    (void)shape;
    (void)rule;
    (void)pdf;

    // Exports the report to a fresh filter of the given family and reduces its calls to a list:
    // the class name for a graphic, the last word for a text. Shape calls at 38,38 are left out,
    // since that is the band's own corner, 10 mm from both page edges at 96 per inch. A TBkShape
    // placed at the band's corner would be dropped too, so keep Shape1 away from it.
    auto graphics = [&](TBkDocumentFamily family) {
        TTraceFilter filter(family);
        b.rep->ExportToFilter(&filter);
        std::vector<std::string> out;
        for (const std::string& c : filter.Calls)
            if (c.rfind("Graphic", 0) == 0 && c.find("TBkShape 38,38") == std::string::npos)
                out.push_back(c.substr(8, c.find(' ', 8) - 8));
            else if (c.rfind("Text", 0) == 0)
                out.push_back(c.substr(c.rfind(' ') + 1));
        return out;
    };
    EXPECT_EQ(graphics(TBkDocumentFamily::PDF),
              (Texts{"TBkShape", "TBkHRule", "TBkPDFShape", "TBkImage", "TBkGrImage"}));
    // The HTML family leaves out the PDF shape and receives the label as a marker built from its
    // name, not as its caption.
    EXPECT_EQ(graphics(TBkDocumentFamily::HTML),
              (Texts{"TBkShape", "TBkHRule", "TBkImage", "TBkGrImage", "'%!Link1!%'"}));
    // With no family, only the plain shape and the two pictures arrive; the rule, the PDF shape
    // and the HTML label are all left out.
    EXPECT_EQ(graphics(TBkDocumentFamily::None), (Texts{"TBkShape", "TBkImage", "TBkGrImage"}));

    // On paper the HTML label prints its markup as text, unless it is not to be shown.
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{"<b>bold</b>"}));
    html->SetShowOnDocs(false);
    b.rep->Prepare();
    EXPECT_EQ(AllTexts(b.rep), (Texts{}));
    // A run that leaves the label out must not change its caption.
    EXPECT_EQ(html->GetCaption(), "<b>bold</b>");
}

TEST_F(GraphicPrint, APictureNamedByTheReportIsEveryPagesBackground) {
    auto* back = new TBkImage(b.form.get());
    back->SetName("Watermark");
    // The parent is the report itself, not a band, so its position counts from the page's corner:
    // 20 mm is XPos(200), with no margin added as in DeviceRect.
    back->SetParent(b.rep);
    back->Size()->SetValues(50, 20, 20, 50);
    FillBitmap(*back->Picture(), 32, 32);
    // The name is given in lower case on purpose of the check: the control is called "Watermark",
    // so the lookup must ignore case.
    b.rep->SetBackImageControl("watermark");
    // The second record, together with the forced new page, gives exactly two pages; the first
    // record must not leave an empty page before it.
    b.table->AppendRecord({2, QString("A0"), QString("B0"), QString("C0")});
    band->SetForceNewPage(true);
    b.rep->Prepare();
    TBkPrinter* p = b.rep->ReportPrinter();
    ASSERT_EQ(p->PageCount(), 2);
    for (int n = 1; n <= 2; ++n) {
        const std::vector<std::string> dibs = TraceOf(*p->GetPage(n), "DIB");
        // Stretched into its 50 mm square, once per page and not again as a printable.
        ASSERT_EQ(dibs.size(), 1u) << n;
        EXPECT_EQ(dibs[0], "DIB " + std::to_string(p->XPos(200)) + "," +
                               std::to_string(p->YPos(200)) + " " + std::to_string(p->XSize(500)) +
                               "x" + std::to_string(p->YSize(500)));
    }
}

TEST_F(GraphicPrint, AFrameLinePrintsNothingOfItsOwn) {
    auto* line = Place<TBkFrameline>(band, "Line1", 50, 0, 2, 10);
    (void)line;
    band->Frame()->SetDrawTop(true);
    const std::vector<std::string> lines = Run("Line");
    // The band's frame draws it: one vertical line at the frame line's centre, over the band.
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    // The frame line starts at 50 mm and is 2 mm wide, so its centre is 51 mm, or 510 tenths from
    // the band's left edge.
    const std::string x = std::to_string(b.rep->ReportPrinter()->XPos(100 + 510));
    EXPECT_EQ(lines[0].rfind("Line " + x + ",", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" " + x + ","), std::string::npos) << lines[0];
}

} // namespace graphic_print_test
