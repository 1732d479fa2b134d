// Lengths, the page, frames and the printable base: unit conversions, paper and orientation,
// frame thickness on devices of different resolution, alignment in bands, streamed bounds.
#include "report/core/tests/report_support.h"

#include "classlib/canvas/canvas.h"
#include "classlib/component/text_stream.h"
#include "report/core/printer.h"

#include <QImage>

namespace report_units_test {

using namespace report;
using namespace report::testing;

// Checks how lengths travel between native units of 0.1 mm, the user's unit, control pixels and
// device pixels. Each test builds its own report, page or printer, sets values on one side and
// reads them on another, so a wrong factor or a lost rounding step shows as a number. Streams, a
// recording filter and a painted image stand in where the result leaves the engine. Expected
// pixels assume 96 to the inch, and the default page figures assume metric units and A4 from the
// inherited setup.
class ReportUnits : public report_support::ReportTest {};

TEST_F(ReportUnits, ConversionsOfTheNativeUnit) {
    TBriskRep rep;
    TBkPage& page = *rep.Page();
    // 254 native units are one inch, hence 25.4 mm and 96 pixels. At 10 points that is about 8.06
    // characters across but 4.44 lines down, which is why the direction is part of each row.
    const struct {
        TBkUnit unit;
        bool horizontal;
        long double value; // of 254 native
    } cases[] = {
        {TBkUnit::MM, true, 25.4L},
        {TBkUnit::Inches, true, 1},
        {TBkUnit::Pixels, true, 96},
        {TBkUnit::Native, false, 254},
        // A 10-point font: 80 / (2.54 x 10) tenths of a millimetre a character, 57.2 a line.
        {TBkUnit::Characters, true, 254 / (80 / 10.0L / 2.54L) / 10},
        {TBkUnit::Characters, false, 254 * 2.54L * 10 / 1453},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(static_cast<double>(page.LoadUnit(c.unit, c.horizontal, 254)),
                    static_cast<double>(c.value), 1e-12)
            << static_cast<int>(c.unit);
        // SaveUnit has to undo LoadUnit: each expected value goes back in and must give 254 again.
        EXPECT_NEAR(static_cast<double>(page.SaveUnit(c.unit, c.horizontal, c.value)), 254, 1e-9);
    }
    // Zoom enters the pixel conversion: 96 pixels become 192 at 200 percent.
    page.SetZoom(200);
    EXPECT_NEAR(static_cast<double>(page.LoadUnit(TBkUnit::Pixels, true, 254)), 192, 1e-12);
}

TEST_F(ReportUnits, PaperSizeOrientationAndColumns) {
    TBriskRep rep;
    TBkPage& page = *rep.Page();
    page.SetWidth(100); // A4: only Custom paper takes a width
    EXPECT_EQ(page.Width(), 210);
    // Turning the paper swaps its two measures, 210 x 297 to 297 x 210, and passes the orientation
    // on to the printer settings.
    page.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_EQ(page.Width(), 297);
    EXPECT_EQ(page.Length(), 210);
    EXPECT_EQ(rep.PrinterSettings()->Orientation(), TPrinterOrientation::poLandscape);
    page.SetPaperSize(TBkPaperSize::Custom);
    page.SetWidth(100);
    page.SetLength(150);
    EXPECT_EQ(page.Native(TBkPage::ixWidth), 1000);
    // The swap ignores which side is longer: the custom 100 x 150 set in landscape becomes 150 x
    // 100 in portrait.
    page.SetOrientation(TPrinterOrientation::poPortrait);
    EXPECT_EQ(page.Width(), 150);
    EXPECT_EQ(page.Length(), 100);
    // The report follows the page in pixels.
    EXPECT_EQ(rep.Width(), BkRound(1500 * 96 / 254.0L));
    page.SetColumns(3);
    // Zero and negative counts are ignored, so the 3 set before them stays.
    page.SetColumns(0);
    page.SetColumns(-1);
    EXPECT_EQ(page.Columns(), 3);
    // A named paper replaces the custom measures; the width becomes 110 mm.
    page.SetPaperSize(TBkPaperSize::EnvDL);
    EXPECT_EQ(page.Native(TBkPage::ixWidth), 1100);
    EXPECT_EQ(BkPaperName(TBkPaperSize::A4), "A4 210 x 297 mm");
    EXPECT_EQ(BkPaperCode(TBkPaperSize::Custom), 256);
}

TEST_F(ReportUnits, StreamedPageIsRestoredWhateverItsUnit) {
    for (TBkUnit unit : {TBkUnit::MM, TBkUnit::Inches, TBkUnit::Characters, TBkUnit::Pixels}) {
        TBriskRep rep;
        rep.SetName("Rep");
        // Custom paper comes first because other papers do not take a width.
        rep.Page()->SetPaperSize(TBkPaperSize::Custom);
        // The lengths are set in native units so that they are held without conversion. Only then
        // does the report switch to the unit under test.
        rep.SetUnits(TBkUnit::Native);
        rep.Page()->SetWidth(1234.5678L);
        rep.Page()->SetLeftMargin(77.125L);
        rep.SetUnits(unit);
        const std::string text = classlib::WriteComponentText(&rep);
        TBriskRep back;
        classlib::ReadComponentData(
            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &back);
        EXPECT_EQ(back.GetUnits(), unit);
        // Compared exactly, with no tolerance: a width that was streamed as a rounded number of
        // inches or characters would not come back as 1234.5678.
        EXPECT_EQ(back.Page()->Native(TBkPage::ixWidth), 1234.5678L);
        EXPECT_EQ(back.Page()->Native(TBkPage::ixLeftMargin), 77.125L);
    }
}

TEST_F(ReportUnits, FrameThicknessFollowsTheDevice) {
    // Positive widths are points, scaled to the device: 3 points at 96 to the inch are 3 / 72 x 96
    // = 4 rows. A width of -1 gives a single device row even at 600 to the inch, and 0 draws
    // nothing.
    const struct {
        long double factor; // device units per 0.1 mm
        int width;          // points
        int rows;           // of the top side
    } cases[] = {
        {600 / 254.0L, 1, 8}, // round(2.36 / 72 x 254)
        {96 / 254.0L, 1, 1},  {96 / 254.0L, 3, 4}, {600 / 254.0L, -1, 1}, {600 / 254.0L, 0, 0},
    };
    for (const auto& c : cases) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block destroys the canvas before the pixels are read below.
            classlib::TPainterCanvas canvas(&image, classlib::TPainterCanvas::imageCaps(image));
            TBkFrame frame;
            frame.SetDrawTop(true);
            frame.SetWidth(c.width);
            frame.PaintIt(canvas, classlib::TRect(0, 5, 40, 35), c.factor, c.factor);
        }
        int rows = 0;
        // Counts dark pixels down one column in the middle of the image, away from the ends of the
        // line. Only the top side is drawn, so the count is its thickness.
        for (int y = 0; y < 40; ++y)
            rows += qGray(image.pixel(20, y)) < 128;
        EXPECT_EQ(rows, c.rows) << c.width << " at " << static_cast<double>(c.factor);
    }
}

TEST_F(ReportUnits, FrameReachesAFilterAsOneRectangleOrItsSides) {
    auto r = report_support::MakeReport(1);
    TBkBand* detail = report_support::AddBand(r.rep, rbDetail, 10, "D");
    // The row without sides expects no shape at all, so the band itself must not add one for its
    // background.
    detail->SetTransparentBand(true);
    TBkFrame* frame = detail->Frame();
    // The sizes are pixels: 190 mm between the page margins gives 718, and the 10 mm band gives
    // 38. All four sides together go out as one rectangle, while a partial frame goes out as one
    // line for each side.
    const struct {
        bool sides[4];
        std::vector<std::string> shapes;
    } cases[] = {
        {{false, false, false, false}, {}},
        {{true, true, true, true}, {"Shape rectangle 718x38"}},
        {{true, false, true, false}, {"Shape horizontal line 718x1", "Shape vertical line 1x38"}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i)
            frame->SetValue(i, c.sides[i]);
        // Looking at sides 0 and 2 is enough for these rows, as none sets only side 1 or 3.
        EXPECT_EQ(frame->AnyFrame(), c.sides[0] || c.sides[2]);
        // Each row exports again, so the calls of the row before must be dropped first.
        ClearServiceCalls();
        TRecordingFilter filter;
        r.rep->ExportToFilter(&filter);
        std::vector<std::string> shapes;
        for (const std::string& call : ServiceCalls())
            if (call.rfind("Shape ", 0) == 0)
                shapes.push_back(call);
        EXPECT_EQ(shapes, c.shapes);
    }
}

TEST_F(ReportUnits, PrintableAlignmentInItsBand) {
    TBriskRep rep;
    TBkBand* band = rep.CreateBand(rbDetail);
    auto* onBand = report_support::AddText(band, "x");
    // Made wider than its band on purpose, so that the aligned positions come out negative.
    onBand->SetWidth(band->Width() + 5);
    onBand->SetAlignment(TAlignment::taCenter);
    onBand->SetAlignToBand(true);
    EXPECT_EQ(onBand->Left(), -2); // (band - (band + 5)) div 2, toward zero
    // Once AlignToBand is on, a new alignment moves the control at once: band minus (band + 5) is
    // -5.
    onBand->SetAlignment(TAlignment::taRightJustify);
    EXPECT_EQ(onBand->Left(), -5);
    auto* onReport = report_support::AddText(&rep, "y");
    onReport->SetLeft(30);
    // Placed directly on the report, the text is not moved by right alignment and stays at 30, but
    // left alignment below still takes it to 0.
    onReport->SetAlignment(TAlignment::taRightJustify);
    onReport->SetAlignToBand(true);
    EXPECT_EQ(onReport->Left(), 30);
    onReport->SetAlignment(TAlignment::taLeftJustify);
    EXPECT_EQ(onReport->Left(), 0);
}

TEST_F(ReportUnits, PrintableEnabledSizeAndZoom) {
    TBriskRep rep;
    TBkBand* band = rep.CreateBand(rbDetail);
    auto* text = report_support::AddText(band, "x");
    // A text that is visible but disabled is the one combination that does not print. Hiding it
    // makes it printable again, even while it is disabled.
    const struct {
        bool enabled, visible, printed;
    } cases[] = {
        {true, true, true}, {false, true, false}, {false, false, true}, {true, false, true}};
    for (const auto& c : cases) {
        text->SetEnabled(c.enabled);
        text->SetVisible(c.visible);
        EXPECT_EQ(text->IsEnabled(), c.printed) << c.enabled << c.visible;
    }
    // 60 mm wide: its pixel width reads twice as much in a report zoomed to 200 %.
    text->Size()->SetUnits(TBkUnit::Pixels);
    const long double atHundred = text->Size()->Width();
    rep.SetZoom(200);
    EXPECT_NEAR(static_cast<double>(text->Size()->Width()), static_cast<double>(2 * atHundred),
                1e-9);
    // The control gets the zoomed length rounded to whole pixels: 60 mm is 226.77 pixels, doubled
    // 453.54, so 454.
    EXPECT_EQ(text->Width(), BkRound(2 * atHundred));
}

TEST_F(ReportUnits, BoundsStreamedWhileLoadingApplyWhereNoSizeWasGiven) {
    // A stream with pixel bounds but no Size values: the bounds arrive while loading and are
    // applied afterwards where the size left the control at 0.
    const std::string text = "object Rep: TBriskRep\n"
                             "  object Band: TBkBand\n"
                             "    BandType = rbDetail\n"
                             "    object Label: TBkStandInText\n"
                             "      Left = 17\n"
                             "      Top = 3\n"
                             "      Size.Values = (\n"
                             "        20.0\n"
                             "        0.0\n"
                             "        0.0\n"
                             "        100.0)\n"
                             "      Caption = 'x'\n"
                             "    end\n"
                             "  end\n"
                             "end\n";
    TBriskRep rep;
    classlib::ReadComponentData(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &rep);
    // Label sits inside Band, but the root of the stream owns what is read, so it is found on the
    // report.
    auto* label = dynamic_cast<TBkStandInText*>(rep.FindComponent("Label"));
    ASSERT_NE(label, nullptr);

    // The stored size has 0 for left and top, so the pixel bounds 17 and 3 apply as they are,
    // without conversion.
    EXPECT_EQ(label->Left(), 17);
    EXPECT_EQ(label->Top(), 3);
    // Width and height have stored sizes and are worked out from them: 100 native units give 37.8,
    // so 38 pixels, and 20 give 7.6, so 8.
    EXPECT_EQ(label->Width(), BkRound(100 * 96 / 254.0L));
    EXPECT_EQ(label->Height(), BkRound(20 * 96 / 254.0L));
}

TEST_F(ReportUnits, PrinterCoordinatesAndDocumentStates) {
    TBkPrinter printer(nullptr);
    // The result must be rounded, not cut: 95.9993 would otherwise become 95.
    EXPECT_EQ(printer.XSize(254), 96); // 95.9993
    EXPECT_EQ(printer.XSize(1000), 378);
    // The unprintable margin of the printer (4 mm on the fake one) is taken off positions.
    EXPECT_EQ(printer.LeftWaste(), 40);
    // The waste comes off before scaling: 294 - 40 leaves 254 native units, one inch.
    EXPECT_EQ(printer.XPos(254 + 40), 96);
    EXPECT_EQ(printer.GetPage(1), nullptr);
    // Pages can only be added between BeginDoc and EndDoc, and a second BeginDoc inside a document
    // throws as well.
    EXPECT_THROW(printer.NewPage(), EBkError);
    TMessageRecorder window;
    printer.SetProgressWindow(&window);
    printer.BeginDoc();
    EXPECT_THROW(printer.BeginDoc(), EBkError);
    for (int i = 0; i < 3; ++i)
        printer.NewPage();
    // A page is complete when the next one starts. After three NewPage calls the third is still
    // open and reads as null until EndDoc closes it.
    EXPECT_NE(printer.GetPage(2), nullptr); // pages completed so far
    EXPECT_EQ(printer.GetPage(3), nullptr);
    printer.EndDoc();
    // The event loop has to run before the window's record of available pages is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.PagesAvailable(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(printer.Status(), TBkPrinterStatus::mpFinished);
    // Pages count from 1, and numbers outside 1 to 3 give null instead of throwing.
    EXPECT_EQ(printer.GetPage(0), nullptr);
    EXPECT_EQ(printer.GetPage(4), nullptr);
    EXPECT_NE(printer.GetPage(3), nullptr);
    // A finished printer does not take a second document.
    EXPECT_THROW(printer.BeginDoc(), EBkError);
}

} // namespace report_units_test
