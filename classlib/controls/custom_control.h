#pragma once
// The base of every custom-painted control: a QWidget that turns Qt's input, focus, size and paint
// events into the class library's shape (protected virtual MouseDown/KeyDown/Paint... each raising
// its event), paints on a TCanvas, receives window messages through WndProc, carries the two
// window scroll bars and scrolls its contents by moving pixels. It is also a TComponent, so owner,
// name, loading/designing state and free notification work as for any component.
//
// Coordinates are client coordinates: (0, 0) is the top-left pixel inside the border, and the
// client area leaves out the border and the shown scroll bars.
#include "classlib/canvas/canvas.h"
#include "classlib/canvas/region.h"
#include "classlib/component/component.h"
#include "classlib/controls/control_types.h"
#include "classlib/controls/cursors.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace classlib {

class TWindowScrollBar;

// Control style flags (the ones this layer acts on).
using TControlStyle = uint32_t;
constexpr TControlStyle csOpaque = 1u << 0;       // paints its whole client area: no erase
constexpr TControlStyle csClickEvents = 1u << 1;  // raises OnClick / OnDblClick
constexpr TControlStyle csCaptureMouse = 1u << 2; // keeps the mouse while a button is down

// What kind of window the control is.
enum class TWindowKind {
    wkChild,  // an ordinary child window
    wkPopup,  // a drop-down: frameless, top-most, never takes the focus
    wkFlyout, // a small tool window floating above a control
    wkHint,   // a hint window
};

enum class TBorderStyle { bsNone, bsSingle };

// Published (for streams and property access by name): Left, Top, Width, Height, Color, Font,
// Visible, Enabled, and Parent (read and set by name, never streamed: a stream nests children).
class TCustomControl : public QWidget, public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QWidget* Parent READ parentWidget WRITE SetParent STORED false)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(classlib::TFont* Font READ FontObject WRITE SetFontObject)
    Q_PROPERTY(bool Visible READ VisibleFlag WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ EnabledFlag WRITE SetEnabled)
    Q_CLASSINFO("idents:Color", "TColor")
    Q_CLASSINFO("default:Color", "-16777201") // clBtnFace
    Q_CLASSINFO("default:Visible", "true")
    Q_CLASSINFO("default:Enabled", "true")
public:
    explicit TCustomControl(TComponent* owner = nullptr, QWidget* parent = nullptr);
    ~TCustomControl() override;

    void SetName(std::string_view newName) override;

    // ---- geometry ------------------------------------------------------------------------
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, y(), width(), height()); }
    void SetTop(int v) { SetBounds(x(), v, width(), height()); }
    void SetWidth(int v) { SetBounds(x(), y(), v, height()); }
    void SetHeight(int v) { SetBounds(x(), y(), width(), v); }
    void SetParent(QWidget* parent);
    TRect BoundsRect() const { return Bounds(x(), y(), width(), height()); }
    TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    // Client point <-> screen point.
    TPoint ClientToScreen(const TPoint& p) const;
    TPoint ScreenToClient(const TPoint& p) const;
    // Where the client area starts inside the widget (the border width).
    QPoint clientOrigin() const;

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    TWindowKind WindowKind() const { return kind_; }
    void SetWindowKind(TWindowKind kind);

    // The window: allocated when the control is first shown or when HandleNeeded asks for it;
    // CreateWnd runs then (and again on RecreateWnd), for what needs the window to exist.
    bool HandleAllocated() const { return handleAllocated_; }
    void HandleNeeded();
    void RecreateWnd();
    void BringToFront() { raise(); }

    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle style);

    // ---- appearance ----------------------------------------------------------------------
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& value) { font_.Assign(value); }
    TFont* FontObject() { return &font_; }
    void SetFontObject(TFont* value) {
        if (value && value != &font_)
            font_.Assign(*value);
    }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool value) { setEnabled(value); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool value) { setVisible(value); }
    // The control's own flags (Visible and Enabled above also ask the parents).
    bool VisibleFlag() const {
        return !(testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                 testAttribute(Qt::WA_WState_Hidden));
    }
    bool EnabledFlag() const { return !testAttribute(Qt::WA_Disabled); }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);
    const std::u16string& Caption() const { return caption_; }
    void SetCaption(const std::u16string& value);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool value);

    // The shape of a top-level control; none gives the plain rectangle back.
    void SetWindowRgn(const std::optional<TRegion>& region, bool redraw = true);
    std::optional<TRegion> WindowRgn() const;

    // ---- painting ------------------------------------------------------------------------
    // The canvas. During Paint it draws on the control, clipped to what is being repainted.
    // Outside Paint, drawing repaints the place it covers (Paint must draw it from the control's
    // state); measuring text works as anywhere. Pen, brush and font are kept between paints.
    TCanvas& Canvas();
    bool Painting() const { return paintCanvas_ != nullptr; }
    // The canvas between paints, also during one: what a painter may keep after the paint.
    TCanvas& LastingCanvas();
    void Invalidate();
    // Client rectangle to repaint; null: the whole client area.
    void InvalidateRect(const TRect* rect);
    void Repaint();
    // RDW_INVALIDATE the rectangle (null: the client area; with RDW_FRAME the border too),
    // RDW_ALLCHILDREN the child controls as well, RDW_UPDATENOW paint before returning.
    bool RedrawWindow(const TRect* rect, uint32_t flags);
    // Moves the pixels of the client area by (dx, dy), within `scroll` (null: the client area)
    // and `clip` (null: no further limit); the uncovered strip is repainted. `update` receives
    // the uncovered rectangle. Returns the kind of the uncovered region.
    int ScrollWindowEx(int dx, int dy, const TRect* scroll, const TRect* clip, TRect* update,
                       uint32_t flags);

    // ---- focus and capture ---------------------------------------------------------------
    bool Focused() const { return hasFocus(); }
    bool CanFocus() const;
    void SetFocus();
    void SetCapture();
    void ReleaseCapture();
    bool MouseCapture() const;

    // ---- context menu --------------------------------------------------------------------
    // The menu a right click or the menu key opens (not owned; forgotten when it goes).
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // ---- messages ------------------------------------------------------------------------
    // Delivers a message to WndProc at once and returns its result.
    intptr_t Perform(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

    // ---- window scroll bars (SB_HORZ / SB_VERT) -------------------------------------------
    int SetScrollInfo(int bar, const TScrollInfo& info, bool redraw = true);
    bool GetScrollInfo(int bar, TScrollInfo& info) const;
    bool EnableScrollBar(int bar, uint32_t arrows);
    bool ShowScrollBar(int bar, bool show);
    int SetScrollPos(int bar, int pos, bool redraw = true);
    int GetScrollPos(int bar) const;
    bool SetScrollRange(int bar, int minPos, int maxPos, bool redraw = true);
    bool GetScrollRange(int bar, int& minPos, int& maxPos) const;
    bool ScrollBarVisible(int bar) const;
    // The Qt widget of a window bar (null until the bar is first used); for tests and layout.
    QWidget* scrollBarWidget(int bar) const;

    // ---- events --------------------------------------------------------------------------
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnResize;
    TNotifyEvent OnPaint;
    TContextPopupEvent OnContextPopup;

protected:
    // Input. Each base raises its event when one is assigned.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Click();
    virtual void DblClick();
    // Setting `key` to 0 swallows the key: it goes no further (to the parent or a dialog).
    virtual void KeyDown(uint16_t& key, TShiftState shift);
    virtual void KeyPress(char16_t& key);
    virtual void KeyUp(uint16_t& key, TShiftState shift);
    // True when handled. The base raises OnMouseWheel, then per whole notch (120) the up/down
    // operations; an unhandled wheel goes on to the parent.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, const TPoint& mousePos);
    virtual bool DoMouseWheelDown(TShiftState shift, const TPoint& mousePos);
    virtual bool DoMouseWheelUp(TShiftState shift, const TPoint& mousePos);
    virtual void MouseEnter();
    virtual void MouseLeave();
    // Before the popup menu opens; the base raises OnContextPopup.
    virtual void DoContextPopup(const TPoint& mousePos, bool& handled);
    virtual void DoEnter();
    virtual void DoExit();
    virtual void Resize();
    virtual void EnabledChanged();
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void TextChanged();
    virtual void CreateWnd();
    // Draws the client area on Canvas(). The base raises OnPaint.
    virtual void Paint();
    // The frame around the client area (the non-client border): its width, and its drawing on a
    // canvas whose origin is the widget's top-left corner, `bounds` the whole widget. The base
    // is the sunken edge of bsSingle. A control whose frame changes width calls FrameChanged.
    virtual int FrameWidth() const;
    virtual void PaintFrame(TCanvas& canvas, const TRect& bounds);
    void FrameChanged();
    // The keys the control takes itself (DLGC_*): Tab only with DLGC_WANTTAB, arrows only with
    // DLGC_WANTARROWS, everything with DLGC_WANTALLKEYS.
    virtual uint32_t GetDlgCode();
    // Every message sent (Perform, SendMessage) or posted (PostMessage) to the control. The base
    // routes WM_HSCROLL/WM_VSCROLL to WMHScroll/WMVScroll, answers WM_GETDLGCODE from
    // GetDlgCode and runs WM_KEYDOWN/WM_KEYUP/WM_CHAR through the key operations.
    virtual void WndProc(TMessage& message);
    // A scroll message: LoWord(WParam) is the SB_* code, HiWord(WParam) the low 16 bits of the
    // thumb position (read the whole one with GetScrollInfo and SIF_TRACKPOS).
    virtual void WMHScroll(TMessage& message);
    virtual void WMVScroll(TMessage& message);

    // Qt events.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // The popup menu at the pointer (the menu key: at the client area's top-left corner); a
    // control with no menu that nobody handled leaves the request to its parent.
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    // A hidden control lets the mouse go: held by a window nobody sees, it would take every
    // click of the application.
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class TWindowScrollBar;
    TWindowScrollBar* bar(int which, bool create);
    const TWindowScrollBar* bar(int which) const;
    void layoutScrollBars();
    int borderWidth() const;
    TPoint toClient(const QPointF& p) const;
    // Runs the key-down path; returns true when the key was consumed.
    bool keyDown(uint16_t key, TShiftState shift);
    bool keyWanted(uint16_t key, TShiftState shift);
    void paintBorder(QPainter& painter);
    bool dispatchEvent(QEvent* e);

    TColor color_ = clBtnFace;
    TFont font_;
    TCursor cursor_ = crDefault;
    TControlStyle controlStyle_ = csClickEvents | csCaptureMouse;
    TBorderStyle borderStyle_ = TBorderStyle::bsNone;
    TWindowKind kind_ = TWindowKind::wkChild;
    std::array<std::unique_ptr<TWindowScrollBar>, 2> bars_;
    QWidget* sizeBox_ = nullptr;
    TCanvas* paintCanvas_ = nullptr;
    std::unique_ptr<TCanvas> canvas_;
    std::optional<TRegion> windowRgn_;
    QPointer<QMenu> popupMenu_;
    QSize lastClientSize_;
    int wheelAccumulator_ = 0;
    std::u16string caption_;
    bool handleAllocated_ = false;
    bool clicked_ = false;
    bool doubleHandled_ = false;
};

// Where the pointer is, in screen coordinates: where the last mouse event of the application
// put it (the platform's pointer position before the first one).
TPoint GetCursorPos();

// The control that holds the mouse (null when none).
TCustomControl* GetCaptureControl();
void SetCaptureControl(TCustomControl* control);

// Tells every control that the application was activated or deactivated (WM_ACTIVATEAPP). Runs
// by itself when Qt reports a change of the application state.
void BroadcastAppActivation(bool active);

} // namespace classlib
