// Theme support (the switch between visual styles and classic drawing, one part drawn through
// the engine), the colour schemes and their component, and the colour-name tables.
#include "grid_support.h"

#include "classlib/canvas/color_names.h"
#include "classlib/component/typinfo.h"
#include "classlib/format/errors.h"
#include "grid/controls/base/color_names.h"
#include "grid/controls/base/theme_support.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace themes_test {

using namespace grid;
using namespace classlib;
using grid_testing::RowControl;
using grid_testing::settle;

namespace {

// Visual styles switched off for the test's lifetime.
struct ClassicLook {
    // The destructor turns styles on without asking what they were before, so the guard suits
    // tests that start with them on. Ending its scope is enough to get the styled look back, even
    // when an ASSERT leaves the test early.
    ClassicLook() { SetAppThemed(false); }
    ~ClassicLook() { SetAppThemed(true); }
};

// An engine whose queries or drawing fail.
class FailingEngine : public RecordingThemeEngine {
public:
    using RecordingThemeEngine::RecordingThemeEngine;
    // Both switches start off, so the engine works like its base class until a test turns one on,
    // which it can do after installing the engine.
    bool failQueries = false;
    bool failDrawing = false;
    bool IsAppThemed() override {
        if (failQueries)
            throw std::runtime_error("engine gone");
        // The answer ignores SetAppThemed, so with this engine installed the application's own
        // switch plays no part in the query.
        return true;
    }
    int32_t DrawThemeBackground(HTHEME theme, TCanvas& canvas, int part, int state,
                                const TRect& rect, const TRect* clip) override {
        // The exception comes before the base class is reached, so a failed drawing never gets as
        // far as the recording.
        if (failDrawing)
            throw std::runtime_error("cannot draw");
        return RecordingThemeEngine::DrawThemeBackground(theme, canvas, part, state, rect, clip);
    }
};

// ColorScheme is global and outlives a test. The member initializer takes the value when the guard
// is built, so the guard has to stand before the first assignment to ColorScheme in the test.
struct SchemeReset {
    TColorScheme saved = ColorScheme;
    ~SchemeReset() { ColorScheme = saved; }
};

} // namespace

TEST(GridThemes, IsThemedAsksTheEngineOnlyWhileBound) {
    InitializeControlUnits();
    ASSERT_TRUE(ThemesBound());
    EXPECT_TRUE(IsThemed());
    {
        ClassicLook classic;
        EXPECT_FALSE(IsThemed()); // bound, but styles are off for the application
    }
    ReleaseThemes();
    EXPECT_FALSE(ThemesBound());
    // Releasing leaves the entry points null, so the IsThemed call that follows has to answer
    // false without calling through them.
    EXPECT_EQ(ThemeLibrary().OpenThemeData, nullptr);
    EXPECT_FALSE(IsThemed());
    InitThemes();
    InitThemes(); // bound already: nothing happens
    EXPECT_TRUE(IsThemed());

    // One engine serves the whole failure check: it is installed while healthy and only then told
    // to fail, so the exception can come from the query alone.
    FailingEngine engine(StyleThemes());
    SetThemeEngine(&engine);
    engine.failQueries = true;
    try {
        IsThemed();
        // Reached only when IsThemed returns normally, which would mean the engine's failure had
        // been swallowed.
        ADD_FAILURE();
    } catch (const classlib::Exception& e) {
        // The engine's runtime_error reaches the caller as the library's own exception with a
        // fixed text; the engine's message "engine gone" is not passed on.
        EXPECT_STREQ(e.what(), "Error in Themes");
    }
    // The engine is a local object installed by pointer, so it has to be taken out before the
    // test's scope ends and destroys it.
    SetThemeEngine(nullptr);
}

TEST(GridThemes, ThemeRectDrawsOnePartAndAlwaysClosesTheTheme) {
    InitializeControlUnits();
    grid_testing::ImageCanvas c(80, 40);
    QWidget window;
    FailingEngine engine(StyleThemes());
    SetThemeEngine(&engine);
    ThemeRect(&window, *c, TRect(2, 3, 60, 25), u"header", HP_HEADERITEM, HIS_HOT);
    ASSERT_EQ(engine.drawings().size(), 1u);
    const ThemeDrawing& d = engine.drawings()[0];
    EXPECT_EQ(d.className, u"header");
    EXPECT_EQ(d.part, HP_HEADERITEM);
    EXPECT_EQ(d.state, HIS_HOT);
    EXPECT_EQ(d.rect, TRect(2, 3, 60, 25));
    // ThemeRect is given one rectangle and hands it to the engine twice, as the area to draw and
    // as the clip, so a style cannot paint outside it.
    EXPECT_EQ(d.clip, TRect(2, 3, 60, 25));
    // openThemes counts handles opened and not yet closed; zero after the call means ThemeRect
    // closed what it opened.
    EXPECT_EQ(engine.openThemes(), 0);
    EXPECT_TRUE(c.ink().isValid()); // the style drew something

    // A class without a theme draws nothing; a failing drawing still closes its theme.
    engine.clear();
    // The recordings were cleared just before, so an empty list here speaks for this call alone
    // and not for the header drawn earlier.
    ThemeRect(&window, *c, TRect(0, 0, 10, 10), u"nosuchclass", 1, 1);
    EXPECT_TRUE(engine.drawings().empty());
    engine.failDrawing = true;
    // Unlike IsThemed, ThemeRect lets the engine's runtime_error through unchanged. The theme was
    // open when the drawing threw, so it has to be closed while the exception passes, as the zero
    // count below shows.
    EXPECT_THROW(ThemeRect(&window, *c, TRect(0, 0, 10, 10), u"button", BP_PUSHBUTTON, 1),
                 std::runtime_error);
    EXPECT_EQ(engine.openThemes(), 0);
    SetThemeEngine(nullptr);
}

TEST(GridSchemes, ColoursAsTabled) {
    SchemeReset reset;
    using E = TColorSchemeElement;
    using S = TColorScheme;
    struct Case {
        E element;
        S scheme;
        TColor colour;
    };
    // A sample of element and scheme pairs, not the whole table. Neighbouring schemes are mixed on
    // purpose of coverage: seBtnFace, for example, is looked up in two modern schemes, so a
    // swapped row would show.
    const Case cases[] = {
        {E::seBackgroundGradientStart, S::csSilver, 0x000000},
        {E::seBackgroundGradientEnd, S::csBlack, 0x0A0A0A},
        {E::seBorder, S::csBlackModern, 0x3B3B3B},
        {E::seBtnFace, S::csBlueModern, 0xE5D0BF},
        {E::seBtnFace, S::csBlackModern, 0x858585},
        {E::seDown, S::csBlack, 0x3C8CFB},
        {E::seDown, S::csBlue, 0x000000},
        {E::seGridHeaderGradientStart, S::csSilverModern, 0xF9F7F5},
        {E::seGridHeaderGradientEnd, S::csBlue, 0xFFD2AF},
        {E::seGroupHeader, S::csBlue, 0xEEE7DD},
        {E::seHeaderFont, S::csBlack, 0x000000},
        {E::seHeaderFont, S::csSilver, 0x8B4215},
        {E::seHeaderDivider, S::csSilver, 0x8F6D6E},
        {E::seHeaderGradientEnd, S::csBlack, 0xC9C2BD},
        {E::seHeaderGradientStart, S::csBlue, 0xFFEFE3},
        {E::seHeaderShadow, S::csBlack, 0xB6ADA7},
        {E::seHighlight, S::csBlueModern, 0xF0CDA7},
        {E::seInactiveDockCaption, S::csBlue, 0xE9CFB8},
        {E::seMenuHighlight, S::csSilver, 0xC2EEFF},
        {E::seMenuSelectionBorder, S::csBlack, 0x69BDFF},
        {E::seMenuSelectionBorderDown, S::csSilverModern, 0x3E80FE},
        {E::seSplitterGradientStart, S::csBlue, 0xFFEFE3},
        {E::seSplitterGradientEnd, S::csBlackModern, 0x977778},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchemeColor(c.element, c.scheme), c.colour)
            << static_cast<int>(c.element) << " in " << static_cast<int>(c.scheme);
    // The row is read straight from SchemeColors, because SchemeColor would take csDefault as the
    // scheme in force and never show what row 0 holds.
    for (int e = 0; e < ColorSchemeElementCount; ++e)
        EXPECT_EQ(SchemeColors[0][static_cast<size_t>(e)], 0); // csDefault is never filled
    // Counting starts at 1 to pass over csDefault. In each of the other schemes these three
    // elements are zero.
    for (int s = 1; s < ColorSchemeCount; ++s) {
        for (E e : {E::seHover, E::seHighlightHoverFore, E::seHighlightDownFore})
            EXPECT_EQ(SchemeColor(e, static_cast<S>(s)), 0);
    }
    // csDefault stands for the scheme in force.
    for (S inForce : {S::csBlue, S::csBlackModern}) {
        // Two different schemes are put in force in turn, so a lookup that always fell back on one
        // fixed scheme would fail in one of the rounds.
        ColorScheme = inForce;
        for (int e = 0; e < ColorSchemeElementCount; ++e)
            EXPECT_EQ(SchemeColor(static_cast<E>(e)), SchemeColor(static_cast<E>(e), inForce));
    }
}

TEST(GridSchemes, TheComponentSwitchesTheSchemeAndRepaintsRegisteredControls) {
    SchemeReset reset;
    InitializeControlUnits();
    // Assigned directly and before the component exists, because a component takes its starting
    // scheme from this variable.
    ColorScheme = TColorScheme::csBlue;
    TVlColorScheme scheme;
    EXPECT_EQ(scheme.GetColorScheme(), TVlColorScheme::csBlue);
    int changes = 0;
    scheme.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &scheme);
        ++changes;
    };

    RowControl shown;
    shown.show();
    // The window has to be exposed and its first paints finished, otherwise they would land in the
    // painted record and be taken for repaints caused by a scheme change.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    settle();
    SchemeNotification(&shown);
    SchemeNotification(&shown); // twice: two entries, two removals needed
    auto* gone = new QWidget;
    SchemeNotification(gone);
    // The list drops a destroyed widget by itself; no RemoveSchemeNotification call is needed
    // before the delete.
    delete gone; // left out from then on
    EXPECT_EQ(SchemeNotificationList(), (std::vector<QWidget*>{&shown, &shown}));

    // The scheme in force again: no OnChange, but the controls repaint.
    shown.painted.clear();
    scheme.SetColorScheme(TVlColorScheme::csBlue);
    // Repaints are delivered through the event loop, so it has to run before the painted record is
    // looked at.
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(shown.painted.empty());

    scheme.SetColorScheme(TVlColorScheme::csSilverModern);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ColorScheme, TColorScheme::csSilverModern);
    EXPECT_EQ(SchemeColor(TColorSchemeElement::seBorder), 0xB5ACA5);

    // A removal takes out one entry, not all entries of the control, so the first call leaves one
    // of the two registrations.
    RemoveSchemeNotification(&shown);
    EXPECT_EQ(SchemeNotificationList(), std::vector<QWidget*>{&shown});
    RemoveSchemeNotification(&shown);
    RemoveSchemeNotification(&shown); // not there: nothing happens
    EXPECT_TRUE(SchemeNotificationList().empty());
    // Repaints still pending from the switch to csSilverModern are let through before the record
    // is cleared; otherwise they would spoil the check that an unregistered control stays
    // unpainted.
    settle();
    shown.painted.clear();
    scheme.SetColorScheme(TVlColorScheme::csBlack);
    settle();
    EXPECT_TRUE(shown.painted.empty());

    // A new component starts with the scheme in force; the published property has its default.
    TVlColorScheme second;
    EXPECT_EQ(second.GetColorScheme(), TVlColorScheme::csBlack);
    const PropInfo* prop = GetPropInfo(&second, "ColorScheme");
    ASSERT_NE(prop, nullptr);
    // The published default stays csBlue although the new component started with csBlack: the
    // default belongs to the property's description, the starting value to the global scheme.
    EXPECT_EQ(prop->Default, std::optional<int64_t>(TVlColorScheme::csBlue));
    EXPECT_EQ(GetEnumName(*prop, TVlColorScheme::csBlackModern), "csBlackModern");
}

TEST(GridColourNames, LibraryNamesAreTheColourConstants) {
    // The size is asserted first because the indexed look-ups below rely on it.
    ASSERT_EQ(LibraryColorNames.size(), 52u);
    EXPECT_EQ(LibraryColorNames.front(), "clBlack");
    EXPECT_EQ(LibraryColorNames[29], "clDefault");
    EXPECT_EQ(LibraryColorNames.back(), "clWindowText");
    for (std::string_view name : LibraryColorNames) {
        TColor colour;
        EXPECT_TRUE(IdentToColor(name, colour)) << name;
    }
}

TEST(GridColourNames, WebNamesAndValues) {
    // Names and values alternate in one flat list, so 282 entries make 141 pairs: a name sits at
    // an even index and its value right after it.
    ASSERT_EQ(WebColorNames.size(), 282u);
    EXPECT_EQ(WebColorNames[0], "transparent");
    EXPECT_EQ(WebColorNames[1], "#FFFFFF");
    EXPECT_EQ(WebColorNames[280], "yellowgreen");
    EXPECT_EQ(WebColorNames[281], "#9ACD32");
    // Steps by two so that only names are compared, never values. A name that is not listed gives
    // an empty view, which the checks for absent names rely on.
    auto value = [](std::string_view name) -> std::string_view {
        for (size_t i = 0; i < WebColorNames.size(); i += 2)
            if (WebColorNames[i] == name)
                return WebColorNames[i + 1];
        return {};
    };
    for (const char* absent : {"grey", "lightgray", "darkgrey", "darkslategrey", "dimgrey",
                               "lightslategrey", "slategrey"})
        EXPECT_EQ(value(absent), "") << absent;
    // Of the two spellings only this one is listed for the light shade, while for the others the
    // "grey" form is the one left out.
    EXPECT_EQ(value("lightgrey"), "#D3D3D3");
    EXPECT_EQ(value("darkseagreen"), "#8FBC8B");
    EXPECT_EQ(value("aqua"), value("cyan"));
    EXPECT_EQ(value("fuchsia"), value("magenta"));
    // In alphabetical order after the first pair, lower-case names, and the web's own values.
    for (size_t i = 2; i < WebColorNames.size(); i += 2) {
        const std::string_view name = WebColorNames[i];
        // The pair before index 2 is "transparent", which stands outside the alphabetical order.
        // The strict comparison also rules out a name listed twice.
        if (i > 2) {
            EXPECT_LT(WebColorNames[i - 2], name);
        }
        EXPECT_TRUE(
            std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
        const std::string_view hex = WebColorNames[i + 1];
        // A hash sign and six digits make seven characters.
        ASSERT_EQ(hex.size(), 7u);
        if (name == "darkseagreen")
            continue;
        // QColor::name writes its hex digits in lower case and the table holds upper case, hence
        // toUpper. The length is passed along because a string_view need not end in a null.
        EXPECT_EQ(QColor::fromString(QLatin1StringView(name.data(), name.size()))
                      .name(QColor::HexRgb)
                      .toUpper()
                      .toStdString(),
                  std::string(hex))
            << name;
    }
}

} // namespace themes_test
