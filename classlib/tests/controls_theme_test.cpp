// Visual-style parts drawn through the style and recorded, beside the classic drawing.
#include "controls_support.h"

#include "classlib/controls/classic_draw.h"
#include "classlib/controls/themes.h"
#include "classlib/emf/metafile_canvas.h"

#include <QProxyStyle>
#include <QStyleOption>
#include <gtest/gtest.h>
#include <vector>

namespace controls_theme_test {

using namespace classlib;

namespace {

// Draws one push button and one header item, themed when visual styles are on.
class PartsControl : public TCustomControl {
public:
    PartsControl() {
        SetBounds(0, 0, 200, 60);
        SetControlStyle(ControlStyle() | csOpaque);
    }
    static constexpr TRect button{10, 10, 90, 40};
    static constexpr TRect header{100, 10, 190, 30};
    bool pressed = false;

protected:
    void Paint() override {
        Canvas().Brush().SetColor(clWindow);
        Canvas().FillRect(ClientRect());
        if (IsAppThemed() && IsThemeActive()) {
            HTHEME b = OpenThemeData(this, u"Button");
            DrawThemeBackground(b, Canvas(), BP_PUSHBUTTON, pressed ? PBS_PRESSED : PBS_NORMAL,
                                button, &button);
            CloseThemeData(b);
            HTHEME h = OpenThemeData(this, u"header");
            DrawThemeBackground(h, Canvas(), HP_HEADERITEM, HIS_NORMAL, header, &header);
            CloseThemeData(h);
        } else {
            TRect r = button;
            DrawFrameControl(Canvas(), r, DFC_BUTTON,
                             DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0u));
            r = header;
            DrawEdge(Canvas(), r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        }
    }
};

struct ThemedScope {
    explicit ThemedScope(bool on) { SetAppThemed(on); }
    ~ThemedScope() { SetAppThemed(true); }
};

QRgb rgbOf(TColor c) {
    return toQColor(c).rgb();
}

} // namespace

TEST(Themes, ThemedPartsAreRecordedAndDrawn) {
    ThemeRecorder recorder;
    PartsControl c;
    c.pressed = true;
    const QImage themed = c.grab().toImage();
    themed.save(controls_testing::pictureFolder() + "/parts-themed.png");

    const std::vector<ThemeDrawing> expected = {
        {u"button", BP_PUSHBUTTON, PBS_PRESSED, PartsControl::button, PartsControl::button},
        {u"header", HP_HEADERITEM, HIS_NORMAL, PartsControl::header, PartsControl::header},
    };
    EXPECT_EQ(recorder.drawings(), expected);
    EXPECT_EQ(recorder.engine().openThemes(), 0);
    // Something was drawn inside the button and nothing outside the parts.
    const QImage button = themed.copy(PartsControl::button.toQRect());
    EXPECT_NE(button, QImage(button.size(), button.format()).copy()); // not blank
    bool inked = false;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x)
            inked = inked || button.pixel(x, y) != rgbOf(clWindow);
    EXPECT_TRUE(inked);
    EXPECT_EQ(themed.pixel(5, 5), rgbOf(clWindow));
}

TEST(Themes, ClassicDrawingWhenStylesAreOff) {
    ThemedScope off(false);
    ThemeRecorder recorder;
    PartsControl c;
    const QImage classic = c.grab().toImage();
    classic.save(controls_testing::pictureFolder() + "/parts-classic.png");
    EXPECT_TRUE(recorder.drawings().empty());
    EXPECT_FALSE(IsAppThemed());

    const TRect b = PartsControl::button;
    EXPECT_EQ(classic.pixel(b.Left, b.Top), rgbOf(cl3DLight));
    EXPECT_EQ(classic.pixel(b.Left + 1, b.Top + 1), rgbOf(clBtnHighlight));
    EXPECT_EQ(classic.pixel(b.Right - 1, b.Bottom - 1), rgbOf(cl3DDkShadow));
    EXPECT_EQ(classic.pixel(b.Right - 2, b.Bottom - 2), rgbOf(clBtnShadow));
    EXPECT_EQ(classic.pixel(b.Left + 20, b.Top + 15), rgbOf(clBtnFace));
    const TRect h = PartsControl::header;
    EXPECT_EQ(classic.pixel(h.Left + 10, h.Top + 10), rgbOf(clBtnFace));

    // Pressed: a dark frame instead of the raised edge.
    c.pressed = true;
    const QImage pressed = c.grab().toImage();
    EXPECT_EQ(pressed.pixel(b.Left, b.Top), rgbOf(clWindowFrame));
}

TEST(Themes, ClassListsUnknownPartsAndOtherCanvases) {
    TCustomControl w;
    struct Case {
        std::u16string classes;
        bool opens;
    };
    for (const Case& c : {Case{u"header", true}, Case{u"Explorer::nothing;TreeView", true},
                          Case{u"nothing", false}, Case{u"", false}}) {
        HTHEME h = OpenThemeData(&w, c.classes);
        EXPECT_EQ(h != 0, c.opens);
        if (h) {
            EXPECT_EQ(CloseThemeData(h), S_OK);
        }
    }
    EXPECT_EQ(CloseThemeData(12345), E_HANDLE);

    // A part the class does not have draws nothing; a metafile canvas gets a picture.
    HTHEME h = OpenThemeData(&w, u"edit");
    TMetafile metafile;
    TMetafileCanvas meta(metafile);
    EXPECT_EQ(DrawThemeBackground(h, meta, 99, 1, TRect(0, 0, 20, 20), nullptr), E_FAIL);
    const size_t before = meta.RecordCount();
    EXPECT_EQ(DrawThemeBackground(h, meta, EP_EDITTEXT, 0, TRect(0, 0, 60, 20), nullptr), S_OK);
    EXPECT_GT(meta.RecordCount(), before);
    CloseThemeData(h);
}

namespace {

// The style's own, writing down the rectangle of every header section it is asked to draw.
class SectionsStyle : public QProxyStyle {
public:
    std::vector<QRect> sections;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_HeaderSection)
            const_cast<SectionsStyle*>(this)->sections.push_back(option->rect);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

// A part far larger than the canvas (a header a million pixels wide or high) is drawn as what
// is in view and a margin: a style may draw it through a picture of its size. A part in view is
// drawn as it is; one wholly out of view is not drawn.
TEST(Themes, APartFarLargerThanTheCanvasIsDrawnAsFarAsItShows) {
    // The widget does not own its style: the style outlives it.
    SectionsStyle sectionsStyle;
    SectionsStyle* style = &sectionsStyle;
    TCustomControl w;
    w.setStyle(style);
    HTHEME h = OpenThemeData(&w, u"header");
    QImage image(200, 60, QImage::Format_RGB32);
    TPainterCanvas canvas(&image, TPainterCanvas::imageCaps(image));
    TMetafile metafile;
    TMetafileCanvas meta(metafile);
    const QRect shown(-64, -64, 200 + 128, 60 + 128);
    struct Case {
        TRect part;
        QRect drawn; // empty: within what is shown
        bool drawnAtAll;
    } cases[] = {
        {TRect(10, 10, 100, 30), QRect(10, 10, 90, 20), true},
        {TRect(0, 0, 1000000, 20), QRect(), true},
        {TRect(-1000000, 5, 150, 25), QRect(), true},
        {TRect(20, 0, 100, 2000000000), QRect(), true},
        {TRect(5000, 0, 6000, 20), QRect(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.part.Left) + "," + std::to_string(c.part.Top) + " " +
                     std::to_string(c.part.Right) + "," + std::to_string(c.part.Bottom));
        style->sections.clear();
        EXPECT_EQ(DrawThemeBackground(h, canvas, HP_HEADERITEM, HIS_NORMAL, c.part, nullptr), S_OK);
        ASSERT_EQ(style->sections.size(), c.drawnAtAll ? 1u : 0u);
        if (!c.drawnAtAll)
            continue;
        if (!c.drawn.isEmpty())
            EXPECT_EQ(style->sections[0], c.drawn);
        else
            EXPECT_TRUE(shown.contains(style->sections[0]))
                << style->sections[0].width() << " x " << style->sections[0].height();
    }
    // Through a picture, on a canvas without pixels, as well.
    style->sections.clear();
    EXPECT_EQ(DrawThemeBackground(h, meta, HP_HEADERITEM, HIS_NORMAL, TRect(0, 0, 2000000000, 20),
                                  nullptr),
              S_OK);
    ASSERT_EQ(style->sections.size(), 1u);
    EXPECT_LE(style->sections[0].width(), 32767 + 128);
    CloseThemeData(h);
}

} // namespace controls_theme_test
