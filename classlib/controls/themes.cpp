/*
 * Draws visual-style parts through Qt's QStyle and routes the free theme functions to the engine
 * in force. Opening a theme turns a class list into a handle; drawing looks the handle up, cuts
 * the rectangle to what can be seen and hands class, part and state to drawPart, which fills in
 * the matching style option. The free functions go through Themes(), which falls back to one
 * shared style engine while no other is set. A recorder can be laid over the engine in force: it
 * notes background drawings and passes the same handles down.
 */
#include "classlib/controls/themes.h"

#include "classlib/canvas/gdi.h"
#include "classlib/controls/classic_draw.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace classlib {

namespace {

// Names are lower case because OpenThemeData lowers its input before comparing. A class needs an
// entry here to get a handle, and a branch in drawPart to be drawn.
const char16_t* const knownClasses[] = {u"header",    u"listview", u"treeview", u"button",
                                        u"scrollbar", u"tab",      u"edit",     u"combobox",
                                        u"spin",      u"toolbar"};

// Changes only A to Z and leaves other characters alone, so the result does not depend on the
// locale.
std::u16string lowerClass(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Strips spaces only, not tabs. A string of nothing but spaces ends with b equal to e and gives an
// empty string.
std::u16string trim(const std::u16string& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.substr(b, e - b);
}

// Normal, hot, pressed, disabled: the four-state cycle most parts share.
void applyCycle(QStyleOption& opt, int phase) {
    // Phases count from 0, one less than the theme states. Flags are added to those already in the
    // option, and a phase outside 1 to 3 is drawn as normal.
    opt.state |= QStyle::State_Enabled;
    switch (phase) {
    case 1:
        opt.state |= QStyle::State_MouseOver;
        break;
    case 2:
        opt.state |= QStyle::State_Sunken;
        break;
    case 3:
        opt.state &= ~QStyle::State_Enabled;
        break;
    default:
        break;
    }
}

// The part of a themed rectangle that is drawn. A style may draw a part through a picture of its
// whole size: of a rectangle reaching far past what the canvas shows (a header a million pixels
// high), the part in view and a margin around it are drawn, so that the edges a style draws
// there stay out of view. A rectangle within the margin is drawn whole, as it is.
TRect drawnPart(TCanvas& canvas, const TRect& rect, const TRect* clip) {
    constexpr int margin = 64;
    TRect box;
    canvas.GetClipBox(box);
    // The caller's clip narrows the box before the margin is added, so the margin surrounds what
    // really shows. With 0 to 200 visible, the box runs from -64 to 264, and a rectangle from 0 to
    // 1000000 is cut to 0 to 264.
    if (clip && !IntersectRect(box, box, *clip))
        return TRect();
    InflateRect(box, margin, margin);
    TRect part;
    if (!IntersectRect(part, rect, box))
        return TRect();
    return part;
}

// Draws a raised or sunken bevel with an arrow on top. The arrow shares the bevel's state, so both
// look hot, pressed or disabled together.
void drawButtonArrow(QPainter& p, QStyle* style, QWidget* w, const QRect& r, int phase,
                     QStyle::PrimitiveElement arrow) {
    QStyleOptionButton opt;
    opt.rect = r;
    applyCycle(opt, phase);
    opt.state |= phase == 2 ? QStyle::State_Sunken : QStyle::State_Raised;
    style->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, w);
    QStyleOption a;
    // A quarter is taken off each side: a button 16 wide leaves the arrow the middle 8.
    a.rect = r.adjusted(r.width() / 4, r.height() / 4, -r.width() / 4, -r.height() / 4);
    a.state = opt.state;
    a.palette = opt.palette;
    style->drawPrimitive(arrow, &a, &p, w);
}

// Draws one part with the style; false for a part it does not know.
bool drawPart(QPainter& p, QWidget* w, const std::u16string& cls, int part, int state,
              const QRect& r) {
    // The window's own style wins over the application's, so a style set on one widget also shapes
    // its themed parts.
    QStyle* style = w ? w->style() : QApplication::style();
    // Items, the left-most item and the right-most one (also the empty area right of the items).
    if (cls == u"header" && part >= HP_HEADERITEM && part <= HP_HEADERITEMRIGHT) {
        QStyleOptionHeader opt;
        opt.rect = r;
        opt.orientation = Qt::Horizontal;
        opt.position = QStyleOptionHeader::Middle;
        // Out-of-range states are clamped, here and in most branches below: state 0 draws as
        // normal, and anything above 3 as pressed.
        applyCycle(opt, std::clamp(state, 1, 3) - 1);
        opt.state |= QStyle::State_Horizontal | QStyle::State_Raised;
        style->drawControl(QStyle::CE_HeaderSection, &opt, &p, w);
        return true;
    }
    if (cls == u"button") {
        if (part == BP_PUSHBUTTON) {
            QStyleOptionButton opt;
            opt.rect = r;
            const int s = std::clamp(state, 1, 5);
            // The defaulted state lies outside the four-state cycle, so it is drawn as normal with
            // the default-button feature added.
            applyCycle(opt, s == PBS_DEFAULTED ? 0 : s - 1);
            if (s == PBS_DEFAULTED)
                opt.features |= QStyleOptionButton::DefaultButton;
            opt.state |= s == PBS_PRESSED ? QStyle::State_Sunken : QStyle::State_Raised;
            style->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, w);
            return true;
        }
        if (part == BP_RADIOBUTTON || part == BP_CHECKBOX) {
            QStyleOptionButton opt;
            opt.rect = r;
            // States come in groups of four: the remainder gives the phase and the quotient the
            // check mark. State 10 becomes 9, so phase 1 (hot) and group 2 (mixed). Radio buttons
            // stop at 8 because they have no mixed group.
            const int s = std::clamp(state, 1, part == BP_CHECKBOX ? 12 : 8) - 1;
            applyCycle(opt, s % 4);
            const int check = s / 4;
            opt.state |= check == 0 ? QStyle::State_Off
                                    : (check == 1 ? QStyle::State_On : QStyle::State_NoChange);
            style->drawPrimitive(part == BP_CHECKBOX ? QStyle::PE_IndicatorCheckBox
                                                     : QStyle::PE_IndicatorRadioButton,
                                 &opt, &p, w);
            return true;
        }
        // False reaches the caller of DrawThemeBackground as E_FAIL.
        return false;
    }
    if (cls == u"scrollbar") {
        if (part == SBP_ARROWBTN) {
            // The same packing as for check boxes, with the direction as the group: state 7
            // becomes 6, so phase 2 (pressed) and arrow 1 (down). The order of the table must
            // follow the ABS_ constants.
            const int s = std::clamp(state, 1, 16) - 1;
            static const QStyle::PrimitiveElement arrows[] = {
                QStyle::PE_IndicatorArrowUp, QStyle::PE_IndicatorArrowDown,
                QStyle::PE_IndicatorArrowLeft, QStyle::PE_IndicatorArrowRight};
            drawButtonArrow(p, style, w, r, s % 4, arrows[s / 4]);
            return true;
        }
        if (part == SBP_THUMBBTNHORZ || part == SBP_THUMBBTNVERT) {
            QStyleOptionButton opt;
            opt.rect = r;
            applyCycle(opt, std::clamp(state, 1, 4) - 1);
            opt.state |= QStyle::State_Raised;
            style->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, w);
            return true;
        }
        if (part >= SBP_LOWERTRACKHORZ && part <= SBP_UPPERTRACKVERT) {
            // The groove in the style's colours; pressed shows darker, as a page scroll does.
            const QPalette pal = w ? w->palette() : QApplication::palette();
            // A factor of 108 darkens the window colour slightly; pressing applies a further 120
            // to that result.
            QColor groove = pal.color(QPalette::Window).darker(108);
            if (state == SCRBS_PRESSED)
                groove = groove.darker(120);
            p.fillRect(r, groove);
            return true;
        }
        // True although nothing is drawn, so that the caller gets S_OK rather than a failure for
        // the grip.
        if (part == SBP_GRIPPERHORZ || part == SBP_GRIPPERVERT)
            return true; // the thumb's own drawing carries no grip
        return false;
    }
    if (cls == u"treeview" && part == TVP_GLYPH) {
        QStyleOption opt;
        opt.rect = r;
        // State_Children is what makes a style draw the expander; State_Open then selects its
        // expanded look.
        opt.state = QStyle::State_Enabled | QStyle::State_Children | QStyle::State_Item;
        if (state == GLPS_OPENED)
            opt.state |= QStyle::State_Open;
        style->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, &p, w);
        return true;
    }
    if (cls == u"tab") {
        if (part == TABP_PANE) {
            QStyleOptionTabWidgetFrame opt;
            opt.rect = r;
            opt.state = QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, w);
            return true;
        }
        // The part numbers from TABP_TABITEM up to the one before TABP_PANE are all drawn as the
        // same tab shape.
        if (part >= TABP_TABITEM && part < TABP_PANE) {
            QStyleOptionTab opt;
            opt.rect = r;
            opt.shape = QTabBar::RoundedNorth;
            const int s = std::clamp(state, 1, 5);
            opt.state = QStyle::State_Enabled;
            if (s == TIS_HOT)
                opt.state |= QStyle::State_MouseOver;
            else if (s == TIS_SELECTED || s == TIS_FOCUSED)
                opt.state |= QStyle::State_Selected;
            else if (s == TIS_DISABLED)
                opt.state &= ~QStyle::State_Enabled;
            style->drawControl(QStyle::CE_TabBarTabShape, &opt, &p, w);
            return true;
        }
        return false;
    }
    // The state is not looked at: an edit frame is drawn enabled and sunken whatever the caller
    // passes.
    if (cls == u"edit" && part == EP_EDITTEXT) {
        QStyleOptionFrame opt;
        opt.rect = r;
        opt.lineWidth = 2;
        opt.state = QStyle::State_Enabled | QStyle::State_Sunken;
        style->drawPrimitive(QStyle::PE_FrameLineEdit, &opt, &p, w);
        return true;
    }
    if (cls == u"combobox" && part == CP_DROPDOWNBUTTON) {
        drawButtonArrow(p, style, w, r, std::clamp(state, 1, 4) - 1, QStyle::PE_IndicatorArrowDown);
        return true;
    }
    if (cls == u"spin" && part >= SPNP_UP && part <= SPNP_DOWNHORZ) {
        // Indexed by part - 1, so the order must follow the SPNP_ constants: horizontal up (3)
        // points right and horizontal down (4) points left.
        static const QStyle::PrimitiveElement arrows[] = {
            QStyle::PE_IndicatorArrowUp, QStyle::PE_IndicatorArrowDown,
            QStyle::PE_IndicatorArrowRight, QStyle::PE_IndicatorArrowLeft};
        drawButtonArrow(p, style, w, r, std::clamp(state, 1, 4) - 1, arrows[part - 1]);
        return true;
    }
    if (cls == u"toolbar" && part == TP_BUTTON) {
        QStyleOptionToolButton opt;
        opt.rect = r;
        const int s = std::clamp(state, 1, 6);
        opt.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
        if (s == TS_HOT || s == TS_HOTCHECKED)
            opt.state |= QStyle::State_MouseOver | QStyle::State_Raised;
        if (s == TS_PRESSED)
            opt.state |= QStyle::State_Sunken;
        // A checked button is drawn sunken as well as on; the hot checked state also keeps the
        // mouse-over and raised flags set above.
        if (s == TS_CHECKED || s == TS_HOTCHECKED)
            opt.state |= QStyle::State_On | QStyle::State_Sunken;
        if (s == TS_DISABLED)
            opt.state &= ~QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, w);
        return true;
    }
    // This test has to come before the general item branch, whose clamp would turn state 0 into a
    // normal item.
    if (cls == u"listview" && part == LVP_LISTITEM && state == 0) {
        // State 0 is the view's own frame: a list drawn with its interior left out.
        QStyleOptionFrame opt;
        opt.rect = r;
        opt.state = QStyle::State_Enabled;
        opt.lineWidth = 1;
        style->drawPrimitive(QStyle::PE_Frame, &opt, &p, w);
        return true;
    }
    if (cls == u"listview" && part == LVP_LISTITEM) {
        QStyleOptionViewItem opt;
        opt.rect = r;
        const int s = std::clamp(state, 1, 6);
        opt.state = QStyle::State_Enabled;
        // States 5 and 6 have no constant here: 5 draws a selected item without the active flag, 6
        // a selected item under the mouse.
        if (s == LISS_HOT || s == 6)
            opt.state |= QStyle::State_MouseOver;
        if (s == LISS_SELECTED || s == 5 || s == 6)
            opt.state |= QStyle::State_Selected;
        if (s == 5)
            opt.state &= ~QStyle::State_Active;
        else
            opt.state |= QStyle::State_Active;
        if (s == LISS_DISABLED)
            opt.state &= ~QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, &p, w);
        return true;
    }
    return false;
}

// Null stands for the style engine. Returning a reference to the pointer lets SetThemeEngine
// assign through it, and the local static is ready whenever it is first used.
ThemeEngine*& currentEngine() {
    static ThemeEngine* engine = nullptr;
    return engine;
}

} // namespace

// ---- QStyle engine ------------------------------------------------------------------------

HTHEME StyleThemeEngine::OpenThemeData(QWidget* window, const std::u16string& classList) {
    // Names are tried in list order, so the caller's first known class wins: "Foo; Button" skips
    // "foo" and opens "button". An empty list makes one pass with an empty name, matches nothing
    // and returns 0.
    size_t start = 0;
    while (start <= classList.size()) {
        size_t end = classList.find(u';', start);
        if (end == std::u16string::npos)
            end = classList.size();
        const std::u16string name = lowerClass(trim(classList.substr(start, end - start)));
        for (const char16_t* known : knownClasses) {
            if (name == known) {
                // Handles count up from 1 and are not reused after closing, so a stale handle is
                // not mistaken for a newer theme. The window is kept as a plain pointer and must
                // outlive drawing with the handle.
                open_.push_back({next_, name, window});
                return next_++;
            }
        }
        start = end + 1;
    }
    return 0;
}

// Each successful open adds its own entry, even for the same class and window, so each handle
// needs its own close. Closing one twice gives E_HANDLE.
int32_t StyleThemeEngine::CloseThemeData(HTHEME theme) {
    auto it = std::find_if(open_.begin(), open_.end(),
                           [theme](const Open& o) { return o.handle == theme; });
    if (it == open_.end())
        return E_HANDLE;
    open_.erase(it);
    return S_OK;
}

// The pointer leads into open_ and holds only until the next open or close changes the vector.
const StyleThemeEngine::Open* StyleThemeEngine::find(HTHEME theme) const {
    for (const Open& o : open_)
        if (o.handle == theme)
            return &o;
    return nullptr;
}

std::u16string StyleThemeEngine::ClassOf(HTHEME theme) const {
    const Open* o = find(theme);
    return o ? o->className : std::u16string();
}

// The handle is checked first. An empty rectangle or one wholly out of view then counts as success
// before the part is looked at, so E_FAIL for an unknown part appears only when there is something
// to draw.
int32_t StyleThemeEngine::DrawThemeBackground(HTHEME theme, TCanvas& canvas, int part, int state,
                                              const TRect& rect, const TRect* clip) {
    const Open* o = find(theme);
    if (!o)
        return E_HANDLE;
    if (rect.IsEmpty())
        return S_OK;
    const TRect drawn = drawnPart(canvas, rect, clip);
    if (drawn.IsEmpty())
        return S_OK;
    // Window and class are copied out of the entry, so the drawing below does not depend on open_
    // staying unchanged.
    QWidget* window = o->window;
    const std::u16string cls = o->className;
    // Straight onto the painter where there is one; through an image elsewhere (metafiles).
    if (auto* pc = dynamic_cast<TPainterCanvas*>(&canvas); pc && pc->painter()) {
        QPainter* p = pc->painter();
        p->save();
        // An existing clip is intersected, never widened; without one, Qt's replace operation sets
        // the first. The restore below undoes it along with any other painter state a style
        // changed.
        if (clip)
            p->setClipRect(clip->toQRect(), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        const bool known = drawPart(*p, window, cls, part, state, drawn.toQRect());
        p->restore();
        return known ? S_OK : E_FAIL;
    }
    // The image is only as large as the visible part, and starts transparent so that pixels the
    // style leaves alone do not cover the canvas.
    QImage image(drawn.Width(), drawn.Height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bool known;
    {
        // The inner scope ends the painter before the image is used; the part is drawn at the
        // image's origin, not at its canvas position.
        QPainter p(&image);
        known = drawPart(p, window, cls, part, state, QRect(0, 0, drawn.Width(), drawn.Height()));
    }
    if (!known)
        return E_FAIL;
    TRect dest = drawn;
    if (clip && !IntersectRect(dest, dest, *clip))
        return S_OK;
    // The source rectangle is the clipped destination moved into image coordinates: with the part
    // starting at 10 and the clip at 30, copying begins at column 20.
    canvas.DrawImage(
        dest, image,
        QRect(dest.Left - drawn.Left, dest.Top - drawn.Top, dest.Width(), dest.Height()));
    return S_OK;
}

// Part and state are ignored, since the classic edge depends on the edge and flags alone.
int32_t StyleThemeEngine::DrawThemeEdge(HTHEME theme, TCanvas& canvas, int, int, const TRect& rect,
                                        uint32_t edge, uint32_t flags, TRect* content) {
    if (!find(theme))
        return E_HANDLE;
    TRect r = rect;
    // BF_ADJUST makes DrawEdge shrink the rectangle it is given to the inside of the edge. It
    // works on a copy, which then becomes the caller's content rectangle if one is wanted.
    DrawEdge(canvas, r, edge, flags | BF_ADJUST);
    if (content)
        *content = r;
    return S_OK;
}

// The handle plays no role, so even 0 gets an answer. Sizes other than the two scroll bar ones
// give 0.
int StyleThemeEngine::GetThemeSysSize(HTHEME theme, int sizeId) {
    (void)theme;
    switch (sizeId) {
    case 2: // SM_CXVSCROLL
    case 3: // SM_CYHSCROLL
        return 17;
    default:
        return 0;
    }
}

// ---- recording engine ---------------------------------------------------------------------

HTHEME RecordingThemeEngine::OpenThemeData(QWidget* window, const std::u16string& classList) {
    // The engine below issues the handle and it is passed on unchanged. Failed opens are not
    // noted, which keeps the count of open themes right.
    const HTHEME h = below_.OpenThemeData(window, classList);
    if (h != 0) {
        // The first name in the list is only a fallback. A style engine below is asked which class
        // it really chose, so "foo;button" is recorded as "button".
        std::u16string name = lowerClass(trim(classList.substr(0, classList.find(u';'))));
        if (auto* style = dynamic_cast<StyleThemeEngine*>(&below_))
            name = style->ClassOf(h);
        classes_.emplace_back(h, name);
    }
    return h;
}

// The entry is dropped whatever the engine below answers. What remains in classes_ is what
// openThemes counts.
int32_t RecordingThemeEngine::CloseThemeData(HTHEME theme) {
    classes_.erase(std::remove_if(classes_.begin(), classes_.end(),
                                  [theme](const auto& c) { return c.first == theme; }),
                   classes_.end());
    return below_.CloseThemeData(theme);
}

int32_t RecordingThemeEngine::DrawThemeBackground(HTHEME theme, TCanvas& canvas, int part,
                                                  int state, const TRect& rect, const TRect* clip) {
    // Recorded before the call is passed on, with the full rectangle as asked for, so drawings
    // that turn out empty, invisible or unknown are listed too. A handle opened before this
    // recorder was installed is still drawn, but not recorded.
    for (const auto& c : classes_) {
        if (c.first == theme) {
            ThemeDrawing d{c.second, part, state, rect, std::nullopt};
            // The clip is stored by value because the caller's pointer need not outlive the call.
            if (clip)
                d.clip = *clip;
            drawings_.push_back(d);
        }
    }
    return below_.DrawThemeBackground(theme, canvas, part, state, rect, clip);
}

// Edges are passed on without being recorded; drawings() holds backgrounds only.
int32_t RecordingThemeEngine::DrawThemeEdge(HTHEME theme, TCanvas& canvas, int part, int state,
                                            const TRect& rect, uint32_t edge, uint32_t flags,
                                            TRect* content) {
    return below_.DrawThemeEdge(theme, canvas, part, state, rect, edge, flags, content);
}

int RecordingThemeEngine::GetThemeSysSize(HTHEME theme, int sizeId) {
    return below_.GetThemeSysSize(theme, sizeId);
}

// ---- the engine in force ------------------------------------------------------------------

StyleThemeEngine& StyleThemes() {
    static StyleThemeEngine engine;
    return engine;
}

ThemeEngine& Themes() {
    ThemeEngine* e = currentEngine();
    return e ? *e : StyleThemes();
}

// Handles belong to the engine that issued them. After a switch, old ones stay usable only if the
// new engine passes them down to the old one, as a recorder does.
void SetThemeEngine(ThemeEngine* engine) {
    currentEngine() = engine;
}

// Acts on the shared style engine, not on the one in force; a recorder above it reports the change
// because it forwards the question.
void SetAppThemed(bool value) {
    StyleThemes().SetAppThemed(value);
}

// Themes() is read before the recorder is installed; afterwards it would name the recorder itself,
// which would then forward to itself without end. The saved pointer may be null, which restores
// the fallback.
ThemeRecorder::ThemeRecorder()
    : previous_(currentEngine()), recording_(std::make_unique<RecordingThemeEngine>(Themes())) {
    SetThemeEngine(recording_.get());
}

// The old engine is back in force before the member holding the recorder is destroyed. Nested
// recorders must end in reverse order, or an ended one could be put back.
ThemeRecorder::~ThemeRecorder() {
    SetThemeEngine(previous_);
}

// This and the functions below look the engine up on every call, so a switch takes effect at once.
bool IsAppThemed() {
    return Themes().IsAppThemed();
}

bool IsThemeActive() {
    return Themes().IsThemeActive();
}

HTHEME OpenThemeData(QWidget* window, const std::u16string& classList) {
    return Themes().OpenThemeData(window, classList);
}

int32_t CloseThemeData(HTHEME theme) {
    return Themes().CloseThemeData(theme);
}

int32_t DrawThemeBackground(HTHEME theme, TCanvas& canvas, int part, int state, const TRect& rect,
                            const TRect* clip) {
    return Themes().DrawThemeBackground(theme, canvas, part, state, rect, clip);
}

int32_t DrawThemeEdge(HTHEME theme, TCanvas& canvas, int part, int state, const TRect& rect,
                      uint32_t edge, uint32_t flags, TRect* content) {
    return Themes().DrawThemeEdge(theme, canvas, part, state, rect, edge, flags, content);
}

int GetThemeSysSize(HTHEME theme, int sizeId) {
    return Themes().GetThemeSysSize(theme, sizeId);
}

} // namespace classlib
