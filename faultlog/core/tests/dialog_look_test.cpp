// The dialogs' shared services: faces by character set, the fonts through fontconfig, text
// measuring, the painted caption, transparent pictures and the auto-close count.
#include "faultlog/core/dialog_look.h"
#include "faultlog/core/tests/dialog_fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>

namespace dialog_look_test {

using namespace faultlog;

// Charset 0 takes the 8 point faces, while 204 and 128 share one 10 point set in which both fixed
// faces are Courier New. The names are C strings, so EXPECT_STREQ compares their contents and not
// the pointers.
TEST(DialogFonts, TheWesternCharacterSetGivesVerdanaLucidaAndTahomaAt8Points) {
    struct Case {
        int charSet;
        int size;
        const char* proportional;
        const char* fixed;
        const char* secondFixed;
    };
    for (const Case c : {Case{0, 8, "Verdana", "Lucida Console", "Tahoma"},
                         Case{204, 10, "MS Sans Serif", "Courier New", "Courier New"},
                         Case{128, 10, "MS Sans Serif", "Courier New", "Courier New"}}) {
        const TDialogFaces f = DialogFaces(c.charSet);
        EXPECT_EQ(f.Size, c.size) << c.charSet;
        EXPECT_STREQ(f.Proportional, c.proportional);
        EXPECT_STREQ(f.Fixed, c.fixed);
        EXPECT_STREQ(f.SecondFixed, c.secondFixed);
    }
}

TEST(DialogFonts, TheFacesAreAskedOfFontconfigAndPinnedToLiberation) {
    // Pinning comes before the first font is asked for. The helper does its work once per process
    // and returns early afterwards, so a test can call it whether it runs alone or after others.
    dialog_fonts::PinDialogFonts();
    EXPECT_EQ(MatchFontFamily(QStringLiteral("Verdana"), false), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(MatchFontFamily(QStringLiteral("Lucida Console"), true),
              QStringLiteral("Liberation Mono"));
    const TDialogFonts fonts = CreateDialogFonts();
    EXPECT_EQ(QFontInfo(fonts.Message).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(fonts.Text).family(), QStringLiteral("Liberation Mono"));
    // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    EXPECT_EQ(fonts.Text.pixelSize(), 11); // 8 points at 96 dpi
    EXPECT_TRUE(fonts.BoldUnderlined.bold() && fonts.BoldUnderlined.underline());
    EXPECT_TRUE(fonts.Underlined.underline() && !fonts.Underlined.bold());
    EXPECT_TRUE(fonts.Caption.bold());
}

TEST(DialogMeasuring, WrappedTextsCountALineForEveryWidthTheWordsPass) {
    dialog_fonts::PinDialogFonts();
    const QFont font = CreateDialogFonts().Message;
    const int line = LineHeight(font);
    EXPECT_EQ(WrappedTextHeight(QStringLiteral("Short"), font, 300), line);
    EXPECT_EQ(WrappedTextHeight(QString(), font, 300), line); // an empty line counts as a blank
    // The carriage return and line feed pairs split this into "one", "two", an empty line and
    // "four", and the empty one takes a full line height.
    EXPECT_EQ(WrappedTextHeight(QStringLiteral("one\r\ntwo\r\n\r\nfour"), font, 300), 4 * line);
    // A word wider than the line adds as many lines as it needs on its own.
    const QString word(60, QLatin1Char('W'));
    const int width = TextWidth(word, font);
    // Six pixels of the given width are not available to text. A word 660 pixels wide in a width
    // of 100 would need 1 + 660 / 94 = 8 lines, the division being a whole-number one.
    const int usable = 100 - 6;
    EXPECT_EQ(WrappedTextHeight(word, font, 100), (1 + width / usable) * line);
    // Words wrap at the delimiters too.
    const QString words = QStringLiteral("alpha-beta-gamma-delta-epsilon-zeta-eta-theta");
    // The exact count depends on how the pieces fall, so the test asks for more than one line. A
    // label must be at least as high as its wrapped text, or its last line would be cut.
    EXPECT_GT(WrappedTextHeight(words, font, 80), line);
    EXPECT_GE(LabelHeight(words, font, 80), WrappedTextHeight(words, font, 80));
}

TEST(DialogMeasuring, ButtonsAreAtLeast75WideAndFitTheirCaption) {
    dialog_fonts::PinDialogFonts();
    const QFont font = CreateDialogFonts().Message;
    EXPECT_EQ(ButtonWidthFor(QStringLiteral("&OK"), font), 75);
    const QString long_ = QStringLiteral("&Send this error report to the program's makers now");
    // The ampersand marks the shortcut key and takes no room, so it is removed before measuring.
    // The text then gets 4 + 16 = 20 pixels on top, and the minimum of 75 no longer matters for a
    // caption this long.
    EXPECT_EQ(ButtonWidthFor(long_, font),
              TextWidth(QString(long_).remove(QLatin1Char('&')), font) + 4 + 16);
}

TEST(DialogLook, TheCaptionGradientDarkensByFourPercentAStep) {
    // Each channel is multiplied by 0.96 and rounded to the nearest whole number: 130 gives 124.8
    // and so 125, 194 gives 186.24 and so 186. Cutting off the fraction would give 124 for the
    // first.
    EXPECT_EQ(DarkerCaptionStep(QColor(130, 155, 194)), QColor(125, 149, 186));
    EXPECT_EQ(DarkerCaptionStep(QColor(255, 255, 255)), QColor(245, 245, 245));
    EXPECT_EQ(DarkerCaptionStep(QColor(151, 151, 151)), QColor(145, 145, 145));
}

TEST(DialogLook, ACaptionBandOfFourPixelsOrLessGetsNoGradientSteps) {
    dialog_fonts::PinDialogFonts();
    const QFont caption = CreateDialogFonts().Caption;
    const TCaptionColors active = CaptionColors(true);
    // Paints an active frame with an empty title and returns one pixel, y rows below the top of
    // the caption band. Column 100 is the middle of the image, away from the side borders, and
    // with no title there is no text to cover the gradient.
    auto bandPixel = [&](int metric, int y) {
        QImage image(200, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PaintLookFrame(painter, image.size(), metric, true, false, QString(), caption);
        painter.end();
        return QColor(image.pixel(100, CaptionBand(image.size(), metric).top() + y));
    };
    EXPECT_EQ(bandPixel(5, 0), active.GradientStart); // a band of 4 pixels
    // In a higher band the first row is already one step darker than the start colour. Row 2 is
    // two steps from the start, which is one step darker than row 0.
    EXPECT_EQ(bandPixel(17, 0), DarkerCaptionStep(active.GradientStart));
    // Two steps further in, two steps darker.
    EXPECT_EQ(bandPixel(17, 2), DarkerCaptionStep(DarkerCaptionStep(active.GradientStart)));
    // The outer edge in the frame colour, the border strips inside it.
    QImage image(200, 60, QImage::Format_RGB32);
    // This image is not filled beforehand, so the two pixels checked below must be put there by
    // the frame painting itself. The frame is drawn inactive, hence CaptionColors(false).
    QPainter painter(&image);
    PaintLookFrame(painter, image.size(), 17, false, true, QStringLiteral("Error occurred"),
                   caption);
    painter.end();
    EXPECT_EQ(QColor(image.pixel(0, 30)), CaptionColors(false).Frame);
    EXPECT_EQ(QColor(image.pixel(1, 30)), CaptionColors(false).Border);
}

TEST(DialogLook, PicturesLeaveOutTheColourOfTheirTopLeftPixel) {
    // Magenta in the top left corner makes magenta the colour to leave out. Drawn at (2, 2), the
    // picture's corner falls on target pixel (2, 2), which keeps its grey, and the green pixel (2,
    // 2) falls on (4, 4).
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 255));
    picture.setPixel(2, 2, qRgb(0, 128, 0));
    QImage target(8, 8, QImage::Format_RGB32);
    target.fill(qRgb(200, 200, 200));
    QPainter painter(&target);
    DrawTransparentPicture(painter, QPoint(2, 2), picture);
    painter.end();
    EXPECT_EQ(target.pixel(2, 2), qRgb(200, 200, 200));
    EXPECT_EQ(target.pixel(4, 4), qRgb(0, 128, 0));
    for (const char* name :
         {"MH_ERROR", "MH_SEND", "MH_DLL", "MH_BPL", "MH_VCL", "MH_PAS", "MH_PLUS", "MH_MINUS"})
        EXPECT_FALSE(DialogPicture(name).isNull()) << name;
    EXPECT_EQ(DialogPicture("MH_PLUS").size(), QSize(13, 13));
    EXPECT_EQ(DialogPicture("MH_ERROR").size(), QSize(32, 32));
}

TEST(DialogTimers, AutoCloseClosesAfterItsTicksWithoutInputAndAtOnceForOne) {
    // Input starts the count again: with 3 seconds, two ticks followed by input still need three
    // more ticks, so the dialog closes at step index 5. A count of 0 leaves the timer unarmed, and
    // no number of ticks closes the dialog.
    struct Case {
        int seconds;
        std::vector<char> steps; // 't' a tick, 'i' input
        int closedAfter;         // index of the step that closed it; -1 never
    };
    const Case cases[] = {
        {3, {'t', 't', 't'}, 2},
        {3, {'t', 't', 'i', 't', 't', 't'}, 5},
        {1, {'i', 't'}, 1},
        {0, {'t', 't', 't'}, -1},
    };
    for (const Case& c : cases) {
        QWidget dialog;
        // Closing is recognised by the dialog no longer being visible, so it has to be shown
        // first. The timer is declared after the dialog and is therefore destroyed before the
        // widget it points to.
        dialog.show();
        TAutoCloseTimer timer(&dialog);
        timer.Arm(c.seconds);
        int closed = -1;
        for (size_t k = 0; k < c.steps.size() && closed < 0; ++k) {
            // Ticks are made by hand and no events are processed between the steps, so the result
            // does not depend on real time.
            if (c.steps[k] == 't')
                timer.Tick();
            else
                timer.Restart();
            if (!dialog.isVisible())
                closed = static_cast<int>(k);
        }
        EXPECT_EQ(closed, c.closedAfter) << c.seconds;
        EXPECT_EQ(timer.Armed(), false) << c.seconds;
    }
}

TEST(DialogTimers, TheFrontKeeperRaisesTheDialogOnlyOverTheProgramsEarlierWindows) {
    // The order of creation is what is tested: this window is shown before the keeper starts, and
    // the one named later is shown afterwards.
    QWidget earlier;
    earlier.setWindowTitle(QStringLiteral("earlier"));
    earlier.show();
    QWidget dialog;
    dialog.show();
    TFrontKeeper keeper(&dialog);
    keeper.Start(false);
    // Activation reaches the application through events, so it may need several rounds. The helper
    // gives up after five and reports whether the window became active; the ASSERT at its callers
    // stops the test if the starting position was not reached.
    auto activate = [](QWidget& w) {
        w.activateWindow();
        for (int i = 0; i < 5 && QApplication::activeWindow() != &w; ++i)
            QApplication::processEvents();
        return QApplication::activeWindow() == &w;
    };
    ASSERT_TRUE(activate(earlier));
    keeper.Tick();
    for (int i = 0; i < 5 && QApplication::activeWindow() != &dialog; ++i)
        QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &dialog);
    // A window opened after the dialog is left in front, and so is everything in top-most mode.
    QWidget later;
    later.show();
    ASSERT_TRUE(activate(later));
    keeper.Tick();
    // One round of events gives an unwanted raise the chance to take effect before the active
    // window is checked.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &later);
    // In this mode even the earlier window, which the first tick had to put behind the dialog,
    // stays active.
    keeper.SetTopMost(true);
    ASSERT_TRUE(activate(earlier));
    keeper.Tick();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &earlier);
    // The keeper is stopped while the windows still exist. The window declared last is destroyed
    // first, before the keeper.
    keeper.Stop();
}

TEST(DialogTexts, DatesInTheListsForm) {
    // A leap day shows that month and day are carried through unchanged. A time of 0 stands for no
    // date and gives an empty text.
    EXPECT_EQ(DateTimeText(EncodeDateTime(2024, 2, 29, 23, 59, 58)), "2024-02-29 23:59:58");
    EXPECT_EQ(DateTimeText(0), "");
}

} // namespace dialog_look_test
