// The preview control: zoom limits and fitting, following a printer object's page messages,
// hyperlink hits at a zoom, following links, detaching, and the page painting.
#include "report/core/tests/report_support.h"

#include "classlib/emf/metafile_canvas.h"
#include "report/core/preview.h"
#include "report/core/printer.h"

#include <QTest>
#include <QUrl>

namespace preview_test {

using namespace report;
using namespace report::testing;

// Tests in this fixture build their printer objects and previews as locals, so the order of
// declaration decides which is destroyed first and whether a test has to detach before it ends.
class Preview : public report_support::ReportTest {
protected:
    void TearDown() override {
        // An opener set by a test holds references to that test's local variables. It is cleared
        // after each test, so that no later link calls into a function that has returned.
        SetBkUrlOpener(nullptr);
        report_support::ReportTest::TearDown();
    }
};

// A printer object recording `pages` pages, the last still open unless `finish`.
void Record(TBkPrinter& printer, int pages, bool finish) {
    printer.BeginDoc();
    for (int i = 0; i < pages; ++i) {
        printer.NewPage();
        // The text counts from 1, as page numbers do, so a check can tell from the first text
        // which page it has got.
        printer.Canvas()->TextOut(20, 20, "Page " + std::to_string(i + 1));
    }
    // With `finish` false the document stays open, and the caller has to end it with AbortDoc.
    if (finish)
        printer.EndDoc();
}

TEST_F(Preview, ZoomLimitsAndFitting) {
    TBkPreview preview;
    preview.SetBounds(0, 0, 600, 400);
    preview.SetZoom(150);
    // Values out of range are refused, not clamped: after 1 and 2001 the zoom is still 150. The
    // upper limit itself, 2000, is accepted.
    preview.SetZoom(1);
    preview.SetZoom(2001);
    EXPECT_EQ(preview.Zoom(), 150);
    preview.SetZoom(2000);
    EXPECT_EQ(preview.Zoom(), 2000);
    // No printer is attached yet, so the fit goes by a page width of 215.9 mm: 600 / 215.9 * 95 is
    // 264.01.
    preview.ZoomToWidth();
    EXPECT_EQ(preview.Zoom(), 264); // round(600 / 215.9 * 95)
    EXPECT_EQ(preview.ZoomState(), bkZoomToWidth);

    TBkPrinter printer(nullptr);
    Record(printer, 1, true);
    preview.SetBkPrinter(&printer);
    preview.SetZoom(100);
    // At zoom 100 the image is the 794 x 1123 pixel page with 4 pixels more in each direction.
    EXPECT_EQ(preview.Image()->Width(), 794 + 4);
    EXPECT_EQ(preview.Image()->Height(), 1123 + 4);
    preview.ZoomToFit();
    // The smaller of the two zooms wins, so that the whole page shows: the width allows 72 and the
    // height 34, which gives 34.
    EXPECT_EQ(preview.Zoom(), std::min(BkRound(600.0L / 794 * 95), BkRound(400.0L / 1123 * 95)));
    EXPECT_EQ(preview.ZoomState(), bkZoomToFit);
    // A narrower box fits the page again.
    preview.show();
    // The zoom state is still bkZoomToFit, so new bounds are enough and ZoomToFit isn't called
    // again. Now the width decides: 300 / 794 * 95 rounds to 36, while the height would allow 68.
    preview.SetBounds(0, 0, 300, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.Zoom(), std::min(BkRound(300.0L / 794 * 95), BkRound(800.0L / 1123 * 95)));
    // A small page is centred.
    EXPECT_EQ(preview.Image()->Left(), (300 - preview.Image()->Width()) / 2);
    // The printer is declared after the preview and so destroyed before it; the preview has to let
    // go of it first.
    preview.SetBkPrinter(nullptr);
}

TEST_F(Preview, FollowsThePagesOfARunningReport) {
    TBkPrinter printer(nullptr);
    TBkPreview preview;
    std::vector<int> announced;
    preview.OnPageAvailable = [&](QObject*, int pages) { announced.push_back(pages); };
    preview.SetBkPrinter(&printer);
    EXPECT_TRUE(printer.ShowingPreview());
    // Attaching works both ways: the preview also becomes the printer's progress window, where
    // messages about its pages go.
    EXPECT_EQ(printer.ProgressWindow(), &preview);
    Record(printer, 1, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(preview.Image()->ImageOK()); // page 1 is still being drawn
    // Each NewPage completes the page before it. After these three calls pages 1 to 3 are complete
    // and announced, and page 4 is open.
    printer.NewPage();
    printer.NewPage();
    printer.NewPage();
    QCoreApplication::processEvents();
    ASSERT_TRUE(preview.Image()->ImageOK());
    // The preview stays on page 1 while later pages come in; it doesn't jump to the newest.
    EXPECT_EQ(classlib::TFakePrinter::PageTexts(*preview.Image()->Metafile()).front(), u"Page 1");
    EXPECT_EQ(announced, (std::vector<int>{1, 2, 3}));

    preview.SetPageNumber(3);
    EXPECT_EQ(preview.PageNumber(), 3);
    // A number past the end is ignored, not cut to the last page, so the preview stays on 3.
    preview.SetPageNumber(9); // beyond the pages begun
    EXPECT_EQ(preview.PageNumber(), 3);

    // Detaching stops the run still going.
    bool afterPreview = false;
    printer.AfterPreview = [&](TBkPrinter*) { afterPreview = true; };
    // This one call cancels the run, calls AfterPreview and clears the printer's progress window.
    // All of it has happened on return, as no events are processed before the checks.
    preview.SetBkPrinter(nullptr);
    EXPECT_TRUE(printer.Cancelled());
    EXPECT_TRUE(afterPreview);
    EXPECT_FALSE(printer.ShowingPreview());
    EXPECT_EQ(printer.ProgressWindow(), nullptr);
    // Cancelling doesn't close the document; the recording is still open until this call.
    printer.AbortDoc();
}

TEST_F(Preview, AMessageForAnotherPageOnlyTellsTheEvent) {
    TBkPrinter printer(nullptr);
    TBkPreview preview;
    int told = 0;
    preview.OnPageAvailable = [&](QObject*, int) { ++told; };
    preview.SetBkPrinter(&printer);
    Record(printer, 1, false);
    classlib::TMessage m{TCM_BkPageAvailable, 3, 0, 0};
    // Perform hands the message over at once, without the event queue. It names page 3 while the
    // preview waits for page 1, so the event is raised but no image is loaded.
    preview.Perform(m.Msg, m.WParam);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(preview.Image()->ImageOK());
    preview.SetBkPrinter(nullptr);
    printer.AbortDoc();
}

TEST_F(Preview, HyperlinkHitAtZoom200) {
    TBkPrinter printer(nullptr);
    printer.BeginDoc();
    printer.NewPage();
    // The rectangle is in page pixels, while the hit test takes image pixels. At zoom 200 the
    // image point 30,30 is 15,15 on the page and inside; 50,50 is 25,25 and outside.
    printer.AddHyperlink(classlib::TRect(10, 10, 20, 20), "INT:target");
    printer.EndDoc();
    TBkPreview preview;
    preview.SetBkPrinter(&printer);
    preview.SetZoom(200);
    ASSERT_TRUE(preview.Image()->HyperlinksOK());
    std::string link;
    EXPECT_TRUE(preview.Image()->Hyperlink(30, 30, link));
    EXPECT_EQ(link, "INT:target");
    EXPECT_FALSE(preview.Image()->Hyperlink(50, 50, link));
    // A miss empties the string, so the link found by the call before doesn't linger in it.
    EXPECT_EQ(link, "");
    preview.SetBkPrinter(nullptr);
}

TEST_F(Preview, MouseOverAndClickOnALink) {
    TBkPrinter printer(nullptr);
    printer.BeginDoc();
    printer.NewPage();
    printer.AddHyperlink(classlib::TRect(10, 10, 20, 20), "INT:toc/target");
    printer.EndDoc();
    TBkPreview preview;
    preview.SetBounds(0, 0, 400, 300);
    preview.show();
    // The simulated mouse needs a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    preview.SetBkPrinter(&printer);
    preview.SetZoom(200);
    std::vector<std::string> events;
    // The one handler plays both parts: it declines links while this is false and takes them over
    // once it is true.
    bool handle = false;
    preview.SetOnHyperlink(
        [&](QObject* sender, TBkHyperlinkEventType type, const std::string& link, bool& handled) {
            EXPECT_EQ(sender, &printer);
            EXPECT_FALSE(handled);
            events.push_back(std::to_string(type) + " " + link);
            handled = handle;
        });
    std::vector<std::string> followed;
    // The source is chosen by its prefix and gets only what follows it: "INT:toc/target" arrives
    // as "target".
    RegisterHyperlinkSource("toc/",
                            [&](QObject*, const std::string& rest) { followed.push_back(rest); });
    TBkPreviewImage* image = preview.Image();
    // Qt drops a move to where the mouse already is: come from elsewhere.
    QTest::mouseMove(image, QPoint(2, 2));
    QTest::mouseMove(image, QPoint(1, 1));
    QTest::mouseMove(image, QPoint(30, 30));
    EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(image, QPoint(32, 31)); // still over it: no new event
    // Leaving the link raises an event of its own, with an empty link, and brings the arrow back.
    QTest::mouseMove(image, QPoint(50, 50));
    EXPECT_EQ(image->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(image, QPoint(30, 30));
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(30, 30));
    // The second click raises its event like the first, but the link isn't followed, which is why
    // `followed` holds one entry for two clicks.
    handle = true; // a handler that takes the link over
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(30, 30));
    UnregisterHyperlinkSource("toc/");
    // The number is the event type: 0 on entering a link, 1 on leaving it, 2 on a click. The move
    // within the link adds nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"0 INT:toc/target", "1 ", "0 INT:toc/target",
                                                "2 INT:toc/target", "2 INT:toc/target"}));
    EXPECT_EQ(followed, (std::vector<std::string>{"target"}));
    preview.SetBkPrinter(nullptr);
}

TEST_F(Preview, LinksAreFollowedAndNeverStartPrograms) {
    std::vector<std::string> opened;
    // Addresses are collected here in place of being opened.
    SetBkUrlOpener([&](const QUrl& url) { opened.push_back(url.toString().toStdString()); });
    std::vector<std::string> internal;
    RegisterHyperlinkSource("toc/",
                            [&](QObject*, const std::string& rest) { internal.push_back(rest); });
    // The prefix is matched without regard to case.
    PerformHyperlink(nullptr, "ext:https://example.org/a");
    PerformHyperlink(nullptr, "EXT:mailto:service@example.org");
    // Neither a file URL nor a plain path gets to the opener, even with the EXT prefix.
    PerformHyperlink(nullptr, "EXT:file:///usr/bin/xterm");
    PerformHyperlink(nullptr, "EXT:/usr/bin/xterm");
    PerformHyperlink(nullptr, "INT:toc/chapter 2");
    // An internal link with no source registered for it is dropped without an error.
    PerformHyperlink(nullptr, "INT:nowhere");
    // The prefix INT or EXT may be missing: a registered source is then found by its own prefix,
    // and a web address goes to the opener.
    PerformHyperlink(nullptr, "toc/index");
    PerformHyperlink(nullptr, "http://example.org/b");
    UnregisterHyperlinkSource("toc/");
    PerformHyperlink(nullptr, "INT:toc/gone");
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://example.org/a", "mailto:service@example.org",
                                        "http://example.org/b"}));
    EXPECT_EQ(internal, (std::vector<std::string>{"chapter 2", "index"}));
}

TEST_F(Preview, PageIsPaintedWithOutlineAndShadow) {
    classlib::TMetafile page;
    page.SetWidth(50);
    page.SetHeight(70);
    {
        classlib::TMetafileCanvas canvas(page);
        canvas.Brush().SetColor(classlib::clRed);
        canvas.FillRect(classlib::TRect(10, 10, 20, 20));
    }
    QImage image(60, 80, QImage::Format_RGB32);
    // Grey differs from the colours of paper, outline and page, so an untouched pixel can be told
    // from a painted one.
    image.fill(QColor(128, 128, 128));
    {
        classlib::TPainterCanvas canvas(&image, classlib::TDeviceCaps::screen(60, 80));
        // The outline's right edge lies at 57 and the shadow at 59, both inside the 60 pixel
        // rectangle, so the paper is a little smaller than the rectangle given.
        PaintPageToCanvas(&page, canvas, classlib::TRect(0, 0, 60, 80), false);
    }
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));        // outline
    EXPECT_EQ(image.pixel(57, 40), qRgb(0, 0, 0));      // right edge of the outline
    EXPECT_EQ(image.pixel(59, 40), qRgb(0, 0, 0));      // shadow
    EXPECT_EQ(image.pixel(1, 79), qRgb(128, 128, 128)); // beside the shadow
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));  // paper
    EXPECT_EQ(image.pixel(17, 17), qRgb(255, 0, 0));    // the page, scaled into the rectangle

    QImage empty(60, 80, QImage::Format_RGB32);
    empty.fill(QColor(128, 128, 128));
    {
        classlib::TPainterCanvas canvas(&empty, classlib::TDeviceCaps::screen(60, 80));
        // Without a page the last argument decides: false leaves the image untouched, true paints
        // the outline and blank paper. The second call can use the same image because the first
        // left it grey.
        PaintPageToCanvas(nullptr, canvas, classlib::TRect(0, 0, 60, 80), false);
    }
    EXPECT_EQ(empty.pixel(0, 0), qRgb(128, 128, 128));
    {
        classlib::TPainterCanvas canvas(&empty, classlib::TDeviceCaps::screen(60, 80));
        PaintPageToCanvas(nullptr, canvas, classlib::TRect(0, 0, 60, 80), true);
    }
    EXPECT_EQ(empty.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(empty.pixel(5, 5), qRgb(255, 255, 255));
}

} // namespace preview_test
