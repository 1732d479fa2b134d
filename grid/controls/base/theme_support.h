#pragma once
// The library's one contact with the visual-style engine and the owner of its colour schemes:
// whether visual styles are in force, the drawing of one visual-style part, a fixed table of
// colour schemes the style painters take their colours from, and a component that switches the
// scheme of the whole process and repaints the controls that asked to hear of it.
#include "classlib/canvas/canvas.h"
#include "classlib/component/component.h"
#include "classlib/controls/control_types.h"
#include "classlib/controls/themes.h"

#include <QWidget>
#include <array>
#include <string>
#include <vector>

namespace grid {

using classlib::TCanvas;
using classlib::TColor;
using classlib::TRect;

enum class TColorScheme {
    csDefault, // the scheme in force (ColorScheme)
    csBlack,
    csBlue,
    csSilver,
    csBlueModern,
    csSilverModern,
    csBlackModern,
};
constexpr int ColorSchemeCount = 7;

enum class TColorSchemeElement {
    seBackgroundGradientStart,
    seBackgroundGradientEnd,
    seBorder,
    seBtnFace,
    seBtnFaceDark,
    seDown,
    seGridHeaderGradientStart,
    seGridHeaderGradientEnd,
    seGroupHeader,
    seHeaderFont,
    seHeaderDivider,
    seHeaderGradientEnd,
    seHeaderGradientStart,
    seHeaderShadow,
    seHighlight,
    seHover,
    seHighlightHoverFore,
    seHighlightDownFore,
    seInactiveDockCaption,
    seMenuHighlight,
    seMenuSelectionBorder,
    seMenuSelectionBorderDown,
    seSplitterGradientStart,
    seSplitterGradientEnd,
};
constexpr int ColorSchemeElementCount = 24;

// Colours (0x00BBGGRR) by scheme and element; the csDefault row is all 0.
using TSchemeColors = std::array<std::array<TColor, ColorSchemeElementCount>, ColorSchemeCount>;
extern TSchemeColors SchemeColors;
// The scheme in force for the whole process; csBlue at start.
extern TColorScheme ColorScheme;

// The entry points of the visual-style library while it is bound (null otherwise).
struct TThemeLibrary {
    classlib::HTHEME (*OpenThemeData)(QWidget*, const std::u16string&) = nullptr;
    int32_t (*CloseThemeData)(classlib::HTHEME) = nullptr;
    int32_t (*DrawThemeBackground)(classlib::HTHEME, TCanvas&, int, int, const TRect&,
                                   const TRect*) = nullptr;
    int32_t (*DrawThemeEdge)(classlib::HTHEME, TCanvas&, int, int, const TRect&, uint32_t, uint32_t,
                             TRect*) = nullptr;
    int (*GetThemeSysSize)(classlib::HTHEME, int) = nullptr;
    bool (*IsThemeActive)() = nullptr;
    bool (*IsAppThemed)() = nullptr;
};

// Binds the visual-style library (nothing when bound already).
void InitThemes();
// Unbinds it; nothing in the library calls this.
void ReleaseThemes();
bool ThemesBound();
const TThemeLibrary& ThemeLibrary();

// Whether visual styles are in force: bound, the application themed and the theme active. A
// failure inside raises Exception "Error in Themes". Callers draw their classic look when false.
bool IsThemed();
// Draws one part of a visual-style class in `rect` (clipped to it); nothing when the class has
// no theme. The theme data is always closed again. Does not ask IsThemed itself.
void ThemeRect(QWidget* window, TCanvas& canvas, const TRect& rect, const std::u16string& className,
               int part, int state);

// The element's colour in the scheme (csDefault: the scheme in force).
TColor SchemeColor(TColorSchemeElement element, TColorScheme scheme = TColorScheme::csDefault);

// Controls repainted when the scheme is switched; a control may stand in the list more than once.
void SchemeNotification(QWidget* control);
// Removes the first occurrence.
void RemoveSchemeNotification(QWidget* control);
// The list as it stands (controls destroyed meanwhile are left out).
std::vector<QWidget*> SchemeNotificationList();

// Runs the start-up of the foundation units (the theme binding, the notification list). Linking
// the library is not enough for a static start-up to run; a program calls this once.
void InitializeControlUnits();

// Switches the process's colour scheme.
class TVlColorScheme : public classlib::ComponentObject {
    Q_OBJECT
    Q_PROPERTY(TColorSchemes ColorScheme READ GetColorScheme WRITE SetColorScheme)
    Q_CLASSINFO("default:ColorScheme", "csBlue")
public:
    // The schemes a user may choose (all but csDefault).
    enum TColorSchemes {
        csBlack = static_cast<int>(TColorScheme::csBlack),
        csBlue,
        csSilver,
        csBlueModern,
        csSilverModern,
        csBlackModern
    };
    Q_ENUM(TColorSchemes)

    // Starts with the scheme in force.
    explicit TVlColorScheme(classlib::TComponent* owner = nullptr);

    TColorSchemes GetColorScheme() const { return scheme_; }
    // Stores the value; a change of the scheme in force raises OnChange; every registered
    // control is repainted in any case.
    void SetColorScheme(TColorSchemes value);
    TColorScheme Scheme() const { return static_cast<TColorScheme>(scheme_); }

    classlib::TNotifyEvent OnChange;

protected:
    virtual void DoChange();

private:
    TColorSchemes scheme_;
};

} // namespace grid
