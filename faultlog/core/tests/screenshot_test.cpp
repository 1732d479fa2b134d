// The screenshot: the area it covers (the program's windows widened to whole monitors, the
// active window alone, or the faulting process's window from its facts), the focus frame, and
// the PNG file it is saved as.
#include "faultlog/core/fault_facts.h"
#include "faultlog/core/options.h"
#include "faultlog/core/screenshot.h"
#include "platform/testing/outside_programs.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace screenshot_test {

using namespace faultlog;

namespace {

// Stores the rectangle as left, top, right and bottom, the last two one past the edge.
// QRect::right() would give left + width - 1, so the sums are written out: QRect(130, 140, 40, 20)
// becomes 130, 140, 170, 160.
void setRect(int32_t out[4], const QRect& r) {
    out[0] = r.left();
    out[1] = r.top();
    out[2] = r.left() + r.width();
    out[3] = r.top() + r.height();
}

// Shows a window of one plain colour at a known place, so that single pixels of the captured
// picture can be checked. The picture itself is held outside the fixture, behind the library's
// functions.
class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        QCursor::setPos(700, 700); // the drawn cursor away from the pixels looked at
        window.setAttribute(Qt::WA_StyledBackground);
        window.setStyleSheet(QStringLiteral("background: #1020C0"));
        window.setGeometry(100, 120, 200, 100);
        window.show();
        // Showing a window queues further events, so several rounds run to have it laid out and
        // painted before a test captures the screen.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The picture and its file outlive a test object, so they are dropped here; otherwise
    // ScreenshotTaken() could answer for the test before.
    void TearDown() override { FreeScreenshot(true); }

    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    TMishapModuleOptions options{""};
    TFaultFacts facts;
    QWidget window;
};

} // namespace

TEST(ScreenshotArea, TheWindowsAreaWidensToTheMonitorsAtItsCorners) {
    const QList<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        QRect area;
        QRect widened;
    };
    // The monitor at the top left corner gives the left and top, the one at the bottom right
    // corner gives the right and bottom. The second case starts on the first monitor and ends on
    // the second: 0, 0 to 1920 + 1280 = 3200 and 1024. It is not the union of the two, which would
    // be 1080 high.
    const Case cases[] = {
        {QRect(100, 100, 200, 100), QRect(0, 0, 1920, 1080)},
        {QRect(1800, 50, 400, 300), QRect(0, 0, 3200, 1024)},
        {QRect(2000, 900, 100, 50), QRect(1920, 0, 1280, 1024)},
        // A corner beyond every monitor takes the nearest one.
        {QRect(-300, -200, 100, 100), QRect(0, 0, 1920, 1080)},
        {QRect(3000, 1000, 900, 400), QRect(1920, 0, 1280, 1024)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidenToMonitors(c.area, two), c.widened) << c.area.x() << "," << c.area.y();
}

TEST_F(Screenshot, ThePicturesWindowsLieInTheirMonitorWithTheFocusedControlFramedInRed) {
    const QRect focus(130, 140, 40, 20);
    setRect(facts.Windows.Focus, focus);
    CaptureScreenshot(options, facts, false);
    ASSERT_TRUE(ScreenshotTaken());
    const QImage shot = CapturedScreenshot();
    ASSERT_EQ(shot.size(), screen().size());
    // The facts and the window use desktop coordinates while the picture starts at its monitor's
    // corner, so each point is moved by this origin before it is looked up.
    const QPoint origin = screen().topLeft();
    // This point lies inside the window (100 to 299 across, 120 to 219 down) but outside the focus
    // rectangle, so it must show the plain background.
    EXPECT_EQ(shot.pixel(QPoint(250, 200) - origin), qRgb(0x10, 0x20, 0xC0));
    // Two red pixels inside the focused control's edge, its inside left as it was.
    for (const QPoint p : {focus.topLeft(), focus.topLeft() + QPoint(1, 1), focus.bottomRight(),
                           focus.bottomRight() - QPoint(1, 1)})
        EXPECT_EQ(shot.pixel(p - origin), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    EXPECT_EQ(shot.pixel(focus.center() - origin), qRgb(0x10, 0x20, 0xC0));
}

TEST_F(Screenshot, TheActiveWindowAloneIsTakenWhenTheOptionsSaySo) {
    options.SendFlags = sndSendScreenshot | sndScreenshotActiveWindowOnly;
    window.activateWindow();
    // Activation takes effect through events; they are handled before the capture asks which
    // window is active.
    QApplication::processEvents();
    CaptureScreenshot(options, facts, false);
    const QImage shot = CapturedScreenshot();
    const QWidget* active = QApplication::activeWindow();
    ASSERT_TRUE(active);
    // The expected size is that of the frame, which includes any title bar and borders the window
    // manager adds, not that of the client area alone.
    EXPECT_EQ(shot.size(), active->frameGeometry().size());
}

TEST_F(Screenshot, TheReporterTakesTheWindowFromTheFacts) {
    // The 50 by 40 window from the facts is widened like the program's own windows, so the picture
    // still has the size of the whole monitor.
    setRect(facts.Windows.Main, QRect(10, 10, 50, 40));
    CaptureScreenshot(options, facts, true);
    EXPECT_EQ(CapturedScreenshot().size(), screen().size());
}

TEST_F(Screenshot, TheSavedFilePassesPngcheckAndShowsTheWindow) {
    QTemporaryDir dir;
    EXPECT_FALSE(SaveScreenshot("")); // no name: nothing
    CaptureScreenshot(options, facts, false);
    const std::string file = dir.path().toStdString() + "/Screenshot.png";
    ASSERT_TRUE(SaveScreenshot(file));
    EXPECT_EQ(SavedScreenshotFile(), file);
    const testing_support::ProgramRun pngcheck =
        testing_support::RunProgram("pngcheck", {"-q", QString::fromStdString(file)});
    EXPECT_EQ(pngcheck.ExitCode, 0) << pngcheck.Out << testing_support::Said(pngcheck);
    const QImage back(QString::fromStdString(file));
    // The file is saved with a palette, so the pixel check below also shows that the window's
    // colour came through the reduction unchanged.
    ASSERT_EQ(back.format(), QImage::Format_Indexed8);
    EXPECT_EQ(back.pixel(QPoint(250, 200) - screen().topLeft()), qRgb(0x10, 0x20, 0xC0));
    // Freed with its file.
    FreeScreenshot(true);
    EXPECT_FALSE(ScreenshotTaken());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

TEST_F(Screenshot, AFileThatCannotBeWrittenIsLeftOut) {
    CaptureScreenshot(options, facts, false);
    EXPECT_FALSE(SaveScreenshot("/nonexistent-folder/Screenshot.png"));
    EXPECT_EQ(SavedScreenshotFile(), "");
}

} // namespace screenshot_test
