#pragma once
// The visual-style engine: whether visual styles are in force and the drawing of one part of a
// visual-style class ("button", "header", "scrollbar"...) in a given state. The parts are drawn
// with the application's QStyle. A recording engine lets tests see which parts were drawn where.
#include "classlib/canvas/canvas.h"

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace classlib {

using HTHEME = intptr_t; // 0: no theme
constexpr int32_t S_OK = 0;
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t E_HANDLE = static_cast<int32_t>(0x80070006u);

// Parts and states of the classes in use.
// "header"
constexpr int HP_HEADERITEM = 1, HP_HEADERITEMLEFT = 2, HP_HEADERITEMRIGHT = 3;
constexpr int HIS_NORMAL = 1, HIS_HOT = 2, HIS_PRESSED = 3;
// "button"
constexpr int BP_PUSHBUTTON = 1, BP_RADIOBUTTON = 2, BP_CHECKBOX = 3;
constexpr int PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3, PBS_DISABLED = 4, PBS_DEFAULTED = 5;
// radio and check boxes: 1-4 unchecked, 5-8 checked, 9-12 mixed (check box); each normal, hot,
// pressed, disabled
constexpr int CBS_UNCHECKEDNORMAL = 1, CBS_CHECKEDNORMAL = 5, CBS_MIXEDNORMAL = 9;
constexpr int RBS_UNCHECKEDNORMAL = 1, RBS_CHECKEDNORMAL = 5;
// "scrollbar"
constexpr int SBP_ARROWBTN = 1, SBP_THUMBBTNHORZ = 2, SBP_THUMBBTNVERT = 3, SBP_LOWERTRACKHORZ = 4,
              SBP_UPPERTRACKHORZ = 5, SBP_LOWERTRACKVERT = 6, SBP_UPPERTRACKVERT = 7,
              SBP_GRIPPERHORZ = 8, SBP_GRIPPERVERT = 9;
// arrow buttons: 1-4 up, 5-8 down, 9-12 left, 13-16 right; each normal, hot, pressed, disabled
constexpr int ABS_UPNORMAL = 1, ABS_DOWNNORMAL = 5, ABS_LEFTNORMAL = 9, ABS_RIGHTNORMAL = 13;
constexpr int SCRBS_NORMAL = 1, SCRBS_HOT = 2, SCRBS_PRESSED = 3, SCRBS_DISABLED = 4;
// "treeview"
constexpr int TVP_GLYPH = 2;
constexpr int GLPS_CLOSED = 1, GLPS_OPENED = 2;
// "tab"
constexpr int TABP_TABITEM = 1, TABP_PANE = 9;
constexpr int TIS_NORMAL = 1, TIS_HOT = 2, TIS_SELECTED = 3, TIS_DISABLED = 4, TIS_FOCUSED = 5;
// "edit"
constexpr int EP_EDITTEXT = 1;
// "combobox"
constexpr int CP_DROPDOWNBUTTON = 1;
constexpr int CBXS_NORMAL = 1, CBXS_HOT = 2, CBXS_PRESSED = 3, CBXS_DISABLED = 4;
// "spin"
constexpr int SPNP_UP = 1, SPNP_DOWN = 2, SPNP_UPHORZ = 3, SPNP_DOWNHORZ = 4;
constexpr int UPS_NORMAL = 1, UPS_HOT = 2, UPS_PRESSED = 3, UPS_DISABLED = 4;
// "toolbar"
constexpr int TP_BUTTON = 1;
constexpr int TS_NORMAL = 1, TS_HOT = 2, TS_PRESSED = 3, TS_DISABLED = 4, TS_CHECKED = 5,
              TS_HOTCHECKED = 6;
// "listview"
constexpr int LVP_LISTITEM = 1;
constexpr int LISS_NORMAL = 1, LISS_HOT = 2, LISS_SELECTED = 3, LISS_DISABLED = 4;

// The engine behind the visual-style calls.
class ThemeEngine {
public:
    virtual ~ThemeEngine() = default;
    virtual bool IsAppThemed() = 0;
    virtual bool IsThemeActive() = 0;
    // The theme of the first class in the ';'-separated list that the engine knows; 0 for none.
    virtual HTHEME OpenThemeData(QWidget* window, const std::u16string& classList) = 0;
    virtual int32_t CloseThemeData(HTHEME theme) = 0;
    virtual int32_t DrawThemeBackground(HTHEME theme, TCanvas& canvas, int part, int state,
                                        const TRect& rect, const TRect* clip) = 0;
    // The edge of the classic drawing (DrawEdge) in the theme's place; `content` gets the inside.
    virtual int32_t DrawThemeEdge(HTHEME theme, TCanvas& canvas, int part, int state,
                                  const TRect& rect, uint32_t edge, uint32_t flags,
                                  TRect* content) = 0;
    virtual int GetThemeSysSize(HTHEME theme, int sizeId) = 0;
};

// Draws with the application's QStyle. Visual styles are in force unless switched off.
class StyleThemeEngine : public ThemeEngine {
public:
    bool IsAppThemed() override { return appThemed_; }
    bool IsThemeActive() override { return true; }
    void SetAppThemed(bool value) { appThemed_ = value; }
    HTHEME OpenThemeData(QWidget* window, const std::u16string& classList) override;
    int32_t CloseThemeData(HTHEME theme) override;
    int32_t DrawThemeBackground(HTHEME theme, TCanvas& canvas, int part, int state,
                                const TRect& rect, const TRect* clip) override;
    int32_t DrawThemeEdge(HTHEME theme, TCanvas& canvas, int part, int state, const TRect& rect,
                          uint32_t edge, uint32_t flags, TRect* content) override;
    int GetThemeSysSize(HTHEME theme, int sizeId) override;

    // The class name an open theme stands for ("" for an unknown handle).
    std::u16string ClassOf(HTHEME theme) const;

private:
    struct Open {
        HTHEME handle;
        std::u16string className; // lower case
        QWidget* window;
    };
    const Open* find(HTHEME theme) const;

    bool appThemed_ = true;
    HTHEME next_ = 1;
    std::vector<Open> open_;
};

// One DrawThemeBackground call as the recording engine saw it.
struct ThemeDrawing {
    std::u16string className;
    int part = 0;
    int state = 0;
    TRect rect;
    std::optional<TRect> clip;
    friend bool operator==(const ThemeDrawing&, const ThemeDrawing&) = default;
};

// Passes everything to an engine below and records the drawings and the open/close balance.
class RecordingThemeEngine : public ThemeEngine {
public:
    explicit RecordingThemeEngine(ThemeEngine& below) : below_(below) {}
    bool IsAppThemed() override { return below_.IsAppThemed(); }
    bool IsThemeActive() override { return below_.IsThemeActive(); }
    HTHEME OpenThemeData(QWidget* window, const std::u16string& classList) override;
    int32_t CloseThemeData(HTHEME theme) override;
    int32_t DrawThemeBackground(HTHEME theme, TCanvas& canvas, int part, int state,
                                const TRect& rect, const TRect* clip) override;
    int32_t DrawThemeEdge(HTHEME theme, TCanvas& canvas, int part, int state, const TRect& rect,
                          uint32_t edge, uint32_t flags, TRect* content) override;
    int GetThemeSysSize(HTHEME theme, int sizeId) override;

    const std::vector<ThemeDrawing>& drawings() const { return drawings_; }
    int openThemes() const { return static_cast<int>(classes_.size()); }
    void clear() { drawings_.clear(); }

private:
    ThemeEngine& below_;
    std::vector<std::pair<HTHEME, std::u16string>> classes_;
    std::vector<ThemeDrawing> drawings_;
};

// The engine in force: the QStyle one unless a test put another in its place.
ThemeEngine& Themes();
StyleThemeEngine& StyleThemes();
// Puts `engine` in force (null: the QStyle engine again). The caller keeps it alive meanwhile.
void SetThemeEngine(ThemeEngine* engine);

// Switches visual styles for the whole application, as a user's setting would (tests use it).
void SetAppThemed(bool value);

// Installs a recording engine over the one in force for its lifetime.
class ThemeRecorder {
public:
    ThemeRecorder();
    ~ThemeRecorder();
    ThemeRecorder(const ThemeRecorder&) = delete;
    ThemeRecorder& operator=(const ThemeRecorder&) = delete;
    RecordingThemeEngine& engine() { return *recording_; }
    const std::vector<ThemeDrawing>& drawings() const { return recording_->drawings(); }

private:
    ThemeEngine* previous_;
    std::unique_ptr<RecordingThemeEngine> recording_;
};

// The entry points as the programs call them.
bool IsAppThemed();
bool IsThemeActive();
HTHEME OpenThemeData(QWidget* window, const std::u16string& classList);
int32_t CloseThemeData(HTHEME theme);
int32_t DrawThemeBackground(HTHEME theme, TCanvas& canvas, int part, int state, const TRect& rect,
                            const TRect* clip);
int32_t DrawThemeEdge(HTHEME theme, TCanvas& canvas, int part, int state, const TRect& rect,
                      uint32_t edge, uint32_t flags, TRect* content);
int GetThemeSysSize(HTHEME theme, int sizeId);

} // namespace classlib
