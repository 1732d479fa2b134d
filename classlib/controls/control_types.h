/*
 * Gives the controls a Windows-style vocabulary on top of Qt. virtualKeyOf, characterOf and
 * shiftStateOf turn Qt input into the values that the handler types take, while messages travel as
 * a TMessage whose handler leaves its answer in Result. Handler types with a non-const reference
 * let the handler answer as well, by changing the key or setting Handled. Flag groups are single
 * bits to be combined with |, whereas message numbers and scroll codes are plain values to be
 * compared.
 */
#pragma once
// The small types of window input and window messages as the control libraries see them: shift
// states, mouse buttons, virtual-key numbers, message numbers and their codes.
#include "classlib/canvas/gdi.h"
#include "platform/window_message.h"

#include <QObject>
#include <cstdint>
#include <functional>

// A declaration is enough for the references below and keeps the Qt event header out of this one.
class QKeyEvent;

namespace classlib {

// ---- shift state and buttons ----------------------------------------------------------------
using TShiftState = uint16_t;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;
// Set by TCustomControl on the press that completes a double click.
constexpr TShiftState ssDouble = 1u << 6;

// Other Qt buttons have no value here; TCustomControl ignores their presses and releases.
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// ---- virtual keys ---------------------------------------------------------------------------
constexpr uint16_t VK_LBUTTON = 0x01;
constexpr uint16_t VK_RBUTTON = 0x02;
constexpr uint16_t VK_MBUTTON = 0x04;
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_CLEAR = 0x0C;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_PAUSE = 0x13;
constexpr uint16_t VK_CAPITAL = 0x14;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_HELP = 0x2F;
constexpr uint16_t VK_LWIN = 0x5B;
constexpr uint16_t VK_APPS = 0x5D;
// Base of ten consecutive codes: keypad 9 is 0x60 + 9 = 0x69, just below VK_MULTIPLY.
constexpr uint16_t VK_NUMPAD0 = 0x60;
constexpr uint16_t VK_MULTIPLY = 0x6A;
constexpr uint16_t VK_ADD = 0x6B;
constexpr uint16_t VK_SEPARATOR = 0x6C;
constexpr uint16_t VK_SUBTRACT = 0x6D;
constexpr uint16_t VK_DECIMAL = 0x6E;
constexpr uint16_t VK_DIVIDE = 0x6F;
// Base of a run up to F24, which is 0x70 + 23 = 0x87 and so stays below VK_NUMLOCK.
constexpr uint16_t VK_F1 = 0x70;
constexpr uint16_t VK_NUMLOCK = 0x90;
constexpr uint16_t VK_SCROLL = 0x91;
// The punctuation codes belong to a key, not to a symbol; each remark gives the plain and the
// shifted symbol.
constexpr uint16_t VK_OEM_1 = 0xBA;      // ;:
constexpr uint16_t VK_OEM_PLUS = 0xBB;   // =+
constexpr uint16_t VK_OEM_COMMA = 0xBC;  // ,<
constexpr uint16_t VK_OEM_MINUS = 0xBD;  // -_
constexpr uint16_t VK_OEM_PERIOD = 0xBE; // .>
constexpr uint16_t VK_OEM_2 = 0xBF;      // /?
constexpr uint16_t VK_OEM_3 = 0xC0;      // `~
constexpr uint16_t VK_OEM_4 = 0xDB;      // [{
constexpr uint16_t VK_OEM_5 = 0xDC;      // backslash |
constexpr uint16_t VK_OEM_6 = 0xDD;      // ]}
constexpr uint16_t VK_OEM_7 = 0xDE;      // '"

// The virtual key of a Qt key event (US layout for punctuation); 0 for keys without one.
uint16_t virtualKeyOf(const QKeyEvent& e);
// The character a key event types, as the character message carries it (control characters for
// Backspace, Tab, Enter, Escape and Ctrl+letter); 0 when the key types nothing.
char16_t characterOf(const QKeyEvent& e);
// Key handlers leave out buttons and so get a state without mouse bits.
TShiftState shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});

// ---- window messages ------------------------------------------------------------------------
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_GETDLGCODE = 0x0087;
// WParam holds the virtual key. TCustomControl answers 0 when it kept the key and 1 when the key
// should go on.
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_CANCELMODE = 0x001F;

// Notifications of the class library's controls to themselves.
constexpr uint32_t CM_BASE = 0xB000;
constexpr uint32_t CM_ENABLEDCHANGED = CM_BASE + 3;
constexpr uint32_t CM_COLORCHANGED = CM_BASE + 4;
constexpr uint32_t CM_FONTCHANGED = CM_BASE + 5;
constexpr uint32_t CM_MOUSEENTER = CM_BASE + 19;
constexpr uint32_t CM_MOUSELEAVE = CM_BASE + 20;
// The codes are offsets, not in numeric order: this one is 0xB000 + 18 = 0xB012 and lies before
// CM_MOUSEENTER.
constexpr uint32_t CM_TEXTCHANGED = CM_BASE + 18;

// WM_GETDLGCODE answers.
constexpr uint32_t DLGC_WANTARROWS = 0x0001;
constexpr uint32_t DLGC_WANTTAB = 0x0002;
// Makes keyWanted accept every key, Tab and arrows included, without the other bits.
constexpr uint32_t DLGC_WANTALLKEYS = 0x0004;
constexpr uint32_t DLGC_WANTCHARS = 0x0080;

// Window scroll bars.
constexpr int SB_HORZ = 0;
// TCustomControl indexes its bars with SB_HORZ and SB_VERT, so these two values must not change.
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
// Understood by ShowScrollBar and EnableScrollBar, which split it; the position and range calls
// take one bar at a time.
constexpr int SB_BOTH = 3;

// Vertical and horizontal names share values, so a test for SB_LINEUP also catches SB_LINELEFT,
// and one switch cannot list both.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;

// The mask says which fields of TScrollInfo count: SetScrollPos sets SIF_POS alone and leaves
// range and page at 0.
constexpr uint32_t SIF_RANGE = 0x1;
constexpr uint32_t SIF_PAGE = 0x2;
constexpr uint32_t SIF_POS = 0x4;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x8;
constexpr uint32_t SIF_TRACKPOS = 0x10;
// 1 | 2 | 4 | 0x10 = 0x17. SIF_DISABLENOSCROLL names no field and is left out.
constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// The bits name what is disabled, so 0 enables both arrows and 1 | 2 = 3 disables both.
constexpr uint32_t ESB_ENABLE_BOTH = 0x0;
constexpr uint32_t ESB_DISABLE_LTUP = 0x1;
constexpr uint32_t ESB_DISABLE_RTDN = 0x2;
constexpr uint32_t ESB_DISABLE_BOTH = 0x3;

struct TScrollInfo {
    // Seven fields of four bytes make 28; adding a field means changing this too.
    uint32_t cbSize = 28;
    uint32_t fMask = 0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    // Unsigned beside signed fields: in arithmetic with nMin or nMax a negative value would turn
    // into a huge one unless this is cast first.
    uint32_t nPage = 0;
    int32_t nPos = 0;
    int32_t nTrackPos = 0;
};

// ScrollWindowEx flags.
constexpr uint32_t SW_SCROLLCHILDREN = 0x1;
constexpr uint32_t SW_INVALIDATE = 0x2;
constexpr uint32_t SW_ERASE = 0x4;

// RedrawWindow flags.
constexpr uint32_t RDW_INVALIDATE = 0x1;
constexpr uint32_t RDW_ERASE = 0x4;
constexpr uint32_t RDW_NOCHILDREN = 0x40;
constexpr uint32_t RDW_ALLCHILDREN = 0x80;
constexpr uint32_t RDW_UPDATENOW = 0x100;
// Together with RDW_INVALIDATE and no rectangle, this repaints the border as well as the client
// area.
constexpr uint32_t RDW_FRAME = 0x400;

// System metrics the controls measure themselves with. Fixed, so layouts are reproducible.
constexpr int SM_CXVSCROLL = 2;
// An index for GetSystemMetrics, not a size: this one is 3 and its answer is 17.
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
int GetSystemMetrics(int index);

// A message as a control's window procedure receives it.
struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    // Stays 0 when no handler answers.
    intptr_t Result = 0;
};

// 0x00050004 gives 4 here and 5 from HiWord.
constexpr uint16_t LoWord(uintptr_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}
constexpr uint16_t HiWord(uintptr_t v) {
    return static_cast<uint16_t>((v >> 16) & 0xFFFF);
}
// hi is widened before the shift; as a plain int, 0x8000 << 16 would not fit. MakeWParam(4, 5)
// gives 0x00050004.
constexpr uintptr_t MakeWParam(uint16_t lo, uint16_t hi) {
    return static_cast<uintptr_t>(lo) | (static_cast<uintptr_t>(hi) << 16);
}

// ---- events ---------------------------------------------------------------------------------
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
// MousePos: the client point of a right click, (-1, -1) when the menu key asked; Handled stops
// the control's popup menu.
using TContextPopupEvent =
    std::function<void(QObject* Sender, const TPoint& MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(QObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, char16_t& Key)>;
using TMouseWheelEvent = std::function<void(QObject* Sender, TShiftState Shift, int WheelDelta,
                                            const TPoint& MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent =
    std::function<void(QObject* Sender, TShiftState Shift, const TPoint& MousePos, bool& Handled)>;

} // namespace classlib
