/*
 * Keeps the process-wide state behind the themed look: a table of entry points into the theme
 * engine, the colour scheme in force and a list of controls to repaint. InitThemes fills the
 * table, and IsThemed and ThemeRect work through it, falling back to "not themed" or drawing
 * nothing while it is empty. SchemeColor reads the colour table by scheme and element.
 * TVlColorScheme::SetColorScheme changes the shared scheme and then walks the registered controls.
 * InitializeControlUnits has to run before a control registers, because the list does not exist
 * until then.
 */
#include "grid/controls/base/theme_support.h"

#include "classlib/controls/custom_control.h"
#include "classlib/format/errors.h"

#include <QPointer>
#include <algorithm>

namespace grid {

using namespace classlib;

// Element by element, 0x00BBGGRR; entries of 0 were never assigned and read as black.
TSchemeColors SchemeColors = {{
    {}, // csDefault: never filled
    {{
        // csBlack
        0x000000, 0x0A0A0A, 0x5C534C, 0xF2F1F0, 0xE1D6D2, 0x3C8CFB, 0xFFFFFF, 0xC9C2BD,
        0xEBEBEB, 0x000000, 0xA49991, 0xC9C2BD, 0xF2F1F0, 0xB6ADA7, 0xC9B0A7, 0x000000,
        0x000000, 0x000000, 0xA0A09E, 0xA2E7FF, 0x69BDFF, 0x3C8CFB, 0xF2F1F0, 0xCEC8C4,
    }},
    {{
        // csBlue
        0x000000, 0xCE9266, 0xCF9365, 0xFFEFE3, 0xF0D9C2, 0x000000, 0xFFFFFF, 0xFFD2AF,
        0xEEE7DD, 0x8B4215, 0xFFC69A, 0xFFD2AF, 0xFFEFE3, 0xCF9365, 0xC9B0A7, 0x000000,
        0x000000, 0x000000, 0xE9CFB8, 0xA2E7FF, 0x69BDFF, 0x3C8CFB, 0xFFEFE3, 0xFFD6B6,
    }},
    {{
        // csSilver
        0x000000, 0xA69F9B, 0x74706F, 0xF2F1F0, 0xE1D6D2, 0x000000, 0xFFFFFF, 0xE7DFDA,
        0xEBEBEB, 0x8B4215, 0x8F6D6E, 0xE7DFDA, 0xF8F7F6, 0x74706F, 0xC9B0A7, 0x000000,
        0x000000, 0x000000, 0xC2B7B2, 0xC2EEFF, 0x6FC0FF, 0x3E80FE, 0xBFA7A8, 0x977778,
    }},
    {{
        // csBlueModern
        0x000000, 0xCE9266, 0xBD9D84, 0xE5D0BF, 0xF0D9C2, 0x000000, 0xFBF5EF, 0xFAECE1,
        0xF5F2F0, 0x8B4215, 0xBD9D84, 0xE7DFDA, 0xF8F7F6, 0xBD9D84, 0xF0CDA7, 0x000000,
        0x000000, 0x000000, 0xC2B7B2, 0xC2EEFF, 0x6FC0FF, 0x3E80FE, 0xBFA7A8, 0x977778,
    }},
    {{
        // csSilverModern
        0x000000, 0xA69F9B, 0xB5ACA5, 0xE0DBD6, 0xE1D6D2, 0x000000, 0xF9F7F5, 0xF6F2EF,
        0xEBEBEB, 0x8B4215, 0xB5ACA5, 0xE7DFDA, 0xF8F7F6, 0xB5ACA5, 0xF0CDA7, 0x000000,
        0x000000, 0x000000, 0xC2B7B2, 0xC2EEFF, 0x6FC0FF, 0x3E80FE, 0xBFA7A8, 0x977778,
    }},
    {{
        // csBlackModern
        0x000000, 0xA69F9B, 0x3B3B3B, 0x858585, 0xE1D6D2, 0x000000, 0xF9F7F5, 0xF6F2EF,
        0xF5F2F0, 0x8B4215, 0xB5ACA5, 0xE7DFDA, 0xF8F7F6, 0x3B3B3B, 0xF0CDA7, 0x000000,
        0x000000, 0x000000, 0xC2B7B2, 0xC2EEFF, 0x6FC0FF, 0x3E80FE, 0xBFA7A8, 0x977778,
    }},
}};

TColorScheme ColorScheme = TColorScheme::csBlue;

namespace {

bool bound = false;
TThemeLibrary library;

// Returns the pointer itself by reference, so InitializeControlUnits can assign it. The vector is
// never deleted, which keeps it usable for controls that unregister while the program's statics
// are being torn down.
std::vector<QPointer<QWidget>>*& controlsList() {
    static std::vector<QPointer<QWidget>>* list = nullptr;
    return list;
}

} // namespace

void InitThemes() {
    if (bound)
        return;
    // The class library's theme engine is always there; binding takes its entry points.
    library.OpenThemeData = &classlib::OpenThemeData;
    library.CloseThemeData = &classlib::CloseThemeData;
    library.DrawThemeBackground = &classlib::DrawThemeBackground;
    library.DrawThemeEdge = &classlib::DrawThemeEdge;
    library.GetThemeSysSize = &classlib::GetThemeSysSize;
    library.IsThemeActive = &classlib::IsThemeActive;
    library.IsAppThemed = &classlib::IsAppThemed;
    bound = true;
}

// Emptying the table matters as much as clearing the flag: ThemeRect tests the pointers, while
// IsThemed tests the flag.
void ReleaseThemes() {
    if (!bound)
        return;
    library = TThemeLibrary();
    bound = false;
}

bool ThemesBound() {
    return bound;
}

const TThemeLibrary& ThemeLibrary() {
    return library;
}

bool IsThemed() {
    if (!bound)
        return false;
    try {
        // Each pointer is tested just before its call, so a partly filled table reads as "not
        // themed".
        return library.IsAppThemed && library.IsAppThemed() && library.IsThemeActive &&
               library.IsThemeActive();
    } catch (...) {
        throw Exception("Error in Themes");
    }
}

void ThemeRect(QWidget* window, TCanvas& canvas, const TRect& rect, const std::u16string& className,
               int part, int state) {
    if (!library.OpenThemeData || !library.DrawThemeBackground || !library.CloseThemeData)
        return;
    const HTHEME theme = library.OpenThemeData(window, className);
    if (!theme)
        return;
    // Closes the theme handle on leaving the scope, also when the drawing throws.
    struct Closer {
        HTHEME theme;
        ~Closer() { library.CloseThemeData(theme); }
    } closer{theme};
    library.DrawThemeBackground(theme, canvas, part, state, rect, &rect);
}

// For example, seBorder with csDefault while csBlue is in force reads row 2, entry 2: 0xCF9365,
// that is blue CF, green 93, red 65.
TColor SchemeColor(TColorSchemeElement element, TColorScheme scheme) {
    if (scheme == TColorScheme::csDefault)
        scheme = ColorScheme;
    return SchemeColors[static_cast<size_t>(scheme)][static_cast<size_t>(element)];
}

// A control registered before the list exists is dropped without notice.
void SchemeNotification(QWidget* control) {
    if (auto* list = controlsList())
        list->emplace_back(control);
}

void RemoveSchemeNotification(QWidget* control) {
    auto* list = controlsList();
    if (!list)
        return;
    auto it = std::find(list->begin(), list->end(), control);
    if (it != list->end())
        list->erase(it);
}

// Returns a copy, so a control that registers or unregisters during a repaint does not disturb the
// caller's loop. Entries of destroyed controls stay in the list as null and are skipped.
std::vector<QWidget*> SchemeNotificationList() {
    std::vector<QWidget*> all;
    if (auto* list = controlsList())
        for (const QPointer<QWidget>& c : *list)
            if (c)
                all.push_back(c);
    return all;
}

void InitializeControlUnits() {
    InitThemes();
    if (!controlsList())
        controlsList() = new std::vector<QPointer<QWidget>>;
}

namespace {
// The start-up of this unit, for programs that reach it.
const bool started = (InitializeControlUnits(), true);
} // namespace

// TColorSchemes has no value for csDefault, so that case becomes csBlue.
TVlColorScheme::TVlColorScheme(TComponent* owner) : ComponentObject(owner) {
    scheme_ =
        ColorScheme == TColorScheme::csDefault ? csBlue : static_cast<TColorSchemes>(ColorScheme);
}

void TVlColorScheme::SetColorScheme(TColorSchemes value) {
    scheme_ = value;
    if (static_cast<TColorScheme>(value) != ColorScheme) {
        // Stored before DoChange, so an OnChange handler that asks for SchemeColor already gets
        // the new colours.
        ColorScheme = static_cast<TColorScheme>(value);
        DoChange();
    }
    for (QWidget* control : SchemeNotificationList()) {
        // A TCustomControl also has its frame redrawn, which a plain update() does not ask for.
        if (auto* c = qobject_cast<TCustomControl*>(control))
            c->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
        else
            control->update();
    }
}

void TVlColorScheme::DoChange() {
    if (OnChange)
        OnChange(this);
}

} // namespace grid
