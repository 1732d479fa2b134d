/*
 * Gives a Qt widget the behaviour of a Windows-style control. Qt events enter through event(), are
 * translated into buttons, keys or messages, and reach virtual methods such as MouseDown or
 * KeyPress, whose base versions call the matching handler. Mouse points and drawing use client
 * coordinates, which start inside the border. Drawing is real only on the canvas that exists
 * during a paint; drawing on the lasting canvas at other times just asks for a repaint. The list
 * of live controls, the capture holder and the last pointer position are shared by all controls.
 */
#include "classlib/controls/custom_control.h"

#include "classlib/controls/caret.h"
#include "classlib/controls/classic_draw.h"
#include "classlib/controls/window_scroll_bar.h"
#include "platform/app_exception.h"
#include "platform/window_message.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

namespace classlib {

namespace {

// The constructor enters a control and the destructor removes it, so a pointer found in this list
// can still be called.
std::vector<TCustomControl*>& liveControls() {
    static std::vector<TCustomControl*> controls;
    return controls;
}

void watchApplicationState() {
    static bool connected = false;
    // Connects once for the whole program. Without an application object the flag stays unset, and
    // the next control tries again.
    if (connected || !qApp)
        return;
    connected = true;
    QObject::connect(
        qApp, &QGuiApplication::applicationStateChanged, qApp,
        [](Qt::ApplicationState state) { BroadcastAppActivation(state == Qt::ApplicationActive); });
}

std::optional<TMouseButton> buttonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return TMouseButton::mbLeft;
    case Qt::RightButton:
        return TMouseButton::mbRight;
    case Qt::MiddleButton:
        return TMouseButton::mbMiddle;
    // Back, forward and other extra buttons have no counterpart; the callers ignore such events.
    default:
        return std::nullopt;
    }
}

// One wheel notch in Qt's unit of an eighth of a degree: 120 / 8 = 15 degrees.
constexpr int WheelDelta = 120;

// The last pointer position a mouse event of the application brought.
std::optional<QPoint>& lastPointer() {
    static std::optional<QPoint> seen;
    return seen;
}

// Mouse capture as the platform has it: while a control holds the mouse, every button and move
// event of the application goes to it, in its own coordinates, whichever widget lies under the
// pointer. Qt's own grab covers only part of that (and nothing on some platforms).
class CaptureRouter : public QObject {
public:
    // Not owned. A control gives this up when it is hidden or destroyed, so the pointer does not
    // outlive its control.
    TCustomControl* holder = nullptr;

    // Sees events before their target does: true ends the delivery there, false lets the event
    // take its normal way.
    bool eventFilter(QObject* target, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            break;
        default:
            return false;
        }
        // Qt hands mouse events to window objects as well as to widgets; only the delivery to a
        // widget counts.
        if (target->isWidgetType())
            lastPointer() = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        // The test for the holder also ends the recursion: the event sent below passes through
        // this filter again and must get through.
        if (!holder || target == holder || !target->isWidgetType())
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF global = m->globalPosition();
        // The screen point stays and the local point is worked out anew for the holder. It may be
        // negative or beyond the holder's size, which is how a drag sees the pointer outside.
        QMouseEvent routed(m->type(), holder->mapFromGlobal(global), global, m->button(),
                           m->buttons(), m->modifiers(), m->pointingDevice());
        routed.setTimestamp(m->timestamp());
        QCoreApplication::sendEvent(holder, &routed);
        return true;
    }
};

// The control's canvas between paints. The window keeps no pixels of its own here, so what is
// drawn outside Paint is not put on the screen directly: the place it covers is repainted, and
// Paint draws it there from the control's state. Text measuring works as on any canvas.
class TControlCanvas : public TCanvas {
public:
    // The size is 0 to begin with; LastingCanvas calls fitClient each time it hands the canvas
    // out.
    explicit TControlCanvas(TCustomControl& control)
        : TCanvas(TDeviceCaps::screen(0, 0)), control_(control) {}

    void fitClient() {
        const TRect r = control_.ClientRect();
        caps_.horzRes = caps_.physicalWidth = r.Width();
        caps_.vertRes = caps_.physicalHeight = r.Height();
    }

protected:
    // Takes r by value because it is grown and cut here. Only the bounding box of the clip is
    // used, so a clip of several parts may repaint more than it strictly covers.
    void touched(TRect r, int grow = 0) {
        InflateRect(r, grow, grow);
        if (clip_ && !IntersectRect(r, r, clip_->Box()))
            return;
        control_.InvalidateRect(&r);
    }
    // A pen lies on both sides of its line: width 1 gives 0 + 1 = 1 extra pixel per side, width 5
    // gives 2 + 1 = 3.
    int penGrow() const { return Pen().Width() / 2 + 1; }
    static TRect boundsOf(const std::vector<TPoint>& points) {
        if (points.empty())
            return TRect();
        // Right and Bottom lie one past the last pixel, so the single point (3, 4) gives the
        // rectangle from (3, 4) to (4, 5) and not an empty one.
        TRect r(points[0].X, points[0].Y, points[0].X + 1, points[0].Y + 1);
        for (const TPoint& p : points) {
            r.Left = std::min(r.Left, p.X);
            r.Top = std::min(r.Top, p.Y);
            r.Right = std::max(r.Right, p.X + 1);
            r.Bottom = std::max(r.Bottom, p.Y + 1);
        }
        return r;
    }

    void devLine(const TPoint& from, const TPoint& to) override {
        touched(boundsOf({from, to}), penGrow());
    }
    void devPolyline(const std::vector<TPoint>& points) override {
        touched(boundsOf(points), penGrow());
    }
    void devPolygon(const std::vector<TPoint>& points) override {
        touched(boundsOf(points), penGrow());
    }
    void devRectangle(const TRect& r) override { touched(r, penGrow()); }
    void devFillRect(const TRect& r) override { touched(r); }
    void devEllipse(const TRect& r) override { touched(r, penGrow()); }
    void devRoundRect(const TRect& r, int, int) override { touched(r, penGrow()); }
    void devArc(ArcKind, const TRect& r, const TPoint&, const TPoint&) override {
        touched(r, penGrow());
    }
    void devText(const TTextRun& run) override {
        TRect r = placeText(run).deviceBounds;
        // An opaque background can reach beyond the glyphs, so the given rectangle is joined to
        // the measured bounds.
        if (run.rect && (run.options & (ETO_OPAQUE | ETO_CLIPPED)))
            UnionRect(r, r, *run.rect);
        touched(r, 1);
    }
    void devImage(const TRect& dest, const QImage&, const QRect&, std::optional<TColor>) override {
        touched(dest);
    }
    void devSetPixel(int x, int y, TColor) override { touched(TRect(x, y, x + 1, y + 1)); }
    void devFocusRect(const TRect& r) override { touched(r); }
    // A new clip draws nothing by itself; touched reads it at the next drawing call.
    void devClipChanged() override {}

private:
    // The control owns this canvas, so the reference stays good for the canvas's life.
    TCustomControl& control_;
};

CaptureRouter& captureRouter() {
    // Made on the first call and kept until the program ends. The application object must exist by
    // then, because the filter is installed on it.
    static CaptureRouter* router = [] {
        auto* r = new CaptureRouter;
        qApp->installEventFilter(r);
        return r;
    }();
    return *router;
}

} // namespace

TCustomControl::TCustomControl(TComponent* owner, QWidget* parent)
    : QWidget(parent), TComponent(nullptr) {
    // Joined to the owner only now that the QObject side exists, so the owner sees a whole one.
    if (owner)
        owner->InsertComponent(this);
    // Without tracking, Qt reports moves only while a button is down, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Neither Tab nor a click focuses the control until SetTabStop changes the policy; SetFocus
    // works regardless of it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StaticContents, false);
    canvas_ = std::make_unique<TControlCanvas>(*this);
    canvas_->SetFont(font_);
    canvas_->Brush().SetColor(color_);
    // Set only after the canvas exists, since the handler writes to it. The canvas gets the font
    // before FontChanged runs, so an override can already measure text with it.
    font_.OnChange = [this] {
        canvas_->SetFont(font_);
        FontChanged();
        update();
    };
    liveControls().push_back(this);
    watchApplicationState();
    captureRouter(); // also follows the pointer for GetCursorPos
}

// Leaves the shared state before the members go: once off the list and without capture, the
// control gets no more activation broadcasts or routed mouse events.
TCustomControl::~TCustomControl() {
    auto& all = liveControls();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    ReleaseCapture();
    // font_ is destroyed after this body, so its handler, which captures this, is cut off first.
    font_.OnChange = nullptr;
}

void TCustomControl::SetName(std::string_view newName) {
    TComponent::SetName(newName);
    // Reads Name() back rather than using newName, so the Qt object name follows what the
    // component stored.
    setObjectName(QString::fromStdString(Name()));
}

// ---- geometry -----------------------------------------------------------------------------

void TCustomControl::SetBounds(int left, int top, int w, int h) {
    // A widget holds no larger size than QWIDGETSIZE_MAX, and its corners are computed in int:
    // bounds read from a file (a band of any height) are held within that before they reach it.
    const auto held = [](int v, int low) { return std::clamp(v, low, QWIDGETSIZE_MAX); };
    // A height of 50000000 becomes 16777215, a width of -5 becomes 0, and left and top may be
    // negative down to -16777215.
    setGeometry(held(left, -QWIDGETSIZE_MAX), held(top, -QWIDGETSIZE_MAX), held(w, 0), held(h, 0));
}

void TCustomControl::SetParent(QWidget* parent) {
    if (parent == parentWidget())
        return;
    // Read first, because setParent changes the visible state.
    const bool shown = VisibleFlag();
    setParent(parent);
    // Qt hides a widget that changes its parent; a control keeps its Visible flag.
    if (shown && parent && parent->isVisible())
        show();
    else if (shown)
        setAttribute(Qt::WA_WState_ExplicitShowHide, false); // shown with its new parent
}

int TCustomControl::borderWidth() const {
    return FrameWidth();
}

int TCustomControl::FrameWidth() const {
    // The border's thickness on each side, 2 pixels for bsSingle. clientOrigin, ClientRect and
    // paintEvent all get it through borderWidth, so they agree.
    return borderStyle_ == TBorderStyle::bsSingle ? GetSystemMetrics(SM_CXEDGE) : 0;
}

void TCustomControl::FrameChanged() {
    // A new frame moves the client area, so the bars are placed again; the layout also raises
    // Resize when the client size has changed.
    layoutScrollBars();
    update();
}

QPoint TCustomControl::clientOrigin() const {
    return QPoint(borderWidth(), borderWidth());
}

TRect TCustomControl::ClientRect() const {
    const int b = borderWidth();
    // A 200 x 100 control with a border and a vertical bar has a client area of 200 - 4 - 17 = 179
    // by 100 - 4 = 96.
    int w = width() - 2 * b;
    int h = height() - 2 * b;
    if (ScrollBarVisible(SB_VERT))
        w -= GetSystemMetrics(SM_CXVSCROLL);
    if (ScrollBarVisible(SB_HORZ))
        h -= GetSystemMetrics(SM_CYHSCROLL);
    // A control smaller than its border and bars gets an empty client area, not a negative one.
    return TRect(0, 0, std::max(w, 0), std::max(h, 0));
}

TPoint TCustomControl::ClientToScreen(const TPoint& p) const {
    // Qt's widget points count from the outer corner, client points from inside the border. The
    // origin is added before mapping here and taken off after mapping in ScreenToClient.
    const QPoint g = mapToGlobal(p.toQPoint() + clientOrigin());
    return TPoint(g.x(), g.y());
}

TPoint TCustomControl::ScreenToClient(const TPoint& p) const {
    const QPoint l = mapFromGlobal(p.toQPoint()) - clientOrigin();
    return TPoint(l.x(), l.y());
}

TPoint TCustomControl::toClient(const QPointF& p) const {
    // Points on the border come out negative: (1, 1) in a control with a 2-pixel border gives (-1,
    // -1).
    const QPoint l = p.toPoint() - clientOrigin();
    return TPoint(l.x(), l.y());
}

void TCustomControl::SetBorderStyle(TBorderStyle value) {
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    FrameChanged();
}

void TCustomControl::SetWindowKind(TWindowKind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    // setWindowFlags hides the widget, so the state is noted here and the widget shown again at
    // the end.
    const bool wasVisible = isVisible();
    Qt::WindowFlags flags;
    switch (kind) {
    case TWindowKind::wkChild:
        flags = Qt::Widget;
        break;
    case TWindowKind::wkPopup:
        // Top-most and never activated: the window below keeps the keyboard.
        flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
        break;
    case TWindowKind::wkFlyout:
    case TWindowKind::wkHint:
        // A hint or a flyout often opens right under the pointer: were it to take the pointer,
        // the wheel, a right or a double click there would be lost to the control below, which
        // would also see the mouse leave and withdraw the window at once. The window system
        // passes the pointer through. On X11 a window of the tool type surely gets the empty input
        // shape that asks for (a tooltip-type window kept its whole area, unless it also asked
        // to stay on top); bypassing the window manager keeps it unmanaged and unactivated, as a
        // tooltip is. Elsewhere a tool window
        // is a window of its own that the system places, and the tooltip type is right. A mouse
        // capture still reaches a flyout.
        flags = (QGuiApplication::platformName() == QLatin1String("xcb")
                     ? Qt::Tool | Qt::X11BypassWindowManagerHint
                     : Qt::ToolTip) |
                Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                Qt::NoDropShadowWindowHint | Qt::WindowTransparentForInput;
        break;
    }
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating, kind != TWindowKind::wkChild);
    setAttribute(Qt::WA_X11DoNotAcceptFocus, kind != TWindowKind::wkChild);
    // A hint or a drop-down left showing is no window that keeps the program running once its
    // last real window closes.
    setAttribute(Qt::WA_QuitOnClose, kind == TWindowKind::wkChild);
    // New flags can give the widget a new native window, so its shape is applied again.
    if (windowRgn_)
        setMask(windowRgn_->qregion());
    if (wasVisible)
        show();
}

void TCustomControl::HandleNeeded() {
    if (handleAllocated_)
        return;
    // Set before the call, so a CreateWnd that comes back to HandleNeeded does not start itself
    // again.
    handleAllocated_ = true;
    CreateWnd();
}

void TCustomControl::RecreateWnd() {
    // With no handle yet there is nothing to redo: the first HandleNeeded will work with the
    // settings of that moment.
    if (!handleAllocated_)
        return;
    CreateWnd();
    update();
}

// The place for a derived control's set-up. It runs again at each RecreateWnd, so an override must
// bear repetition.
void TCustomControl::CreateWnd() {}

void TCustomControl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The first show creates the handle if nothing asked for it earlier.
    HandleNeeded();
}

void TCustomControl::SetCaption(const std::u16string& value) {
    if (value == caption_)
        return;
    caption_ = value;
    TextChanged();
}

void TCustomControl::TextChanged() {
    update();
}

TPoint GetCursorPos() {
    // The last position a mouse event brought; the platform's pointer before any.
    const QPoint p = lastPointer().value_or(QCursor::pos());
    return TPoint(p.x(), p.y());
}

void TCustomControl::SetControlStyle(TControlStyle style) {
    controlStyle_ = style;
    // csOpaque promises that Paint covers the whole client area: Qt then clears nothing
    // beforehand, and paintEvent leaves out its own fill too.
    setAttribute(Qt::WA_OpaquePaintEvent, (style & csOpaque) != 0);
}

// ---- appearance ---------------------------------------------------------------------------

void TCustomControl::SetColor(TColor value) {
    if (value == color_)
        return;
    color_ = value;
    ColorChanged();
    update();
}

// The number is resolved here and now; registering another cursor under it later does not change a
// control that already shows it.
void TCustomControl::SetCursor(TCursor value) {
    cursor_ = value;
    if (value == crDefault)
        unsetCursor();
    else
        setCursor(Screen().Cursors(value));
}

void TCustomControl::SetTabStop(bool value) {
    // TabFocus does not include clicks: a control that wants the focus on a click has to call
    // SetFocus.
    setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus);
}

void TCustomControl::SetWindowRgn(const std::optional<TRegion>& region, bool redraw) {
    // Kept so that SetWindowKind can apply it again. The region counts from the widget's outer
    // corner, border included.
    windowRgn_ = region;
    if (region)
        setMask(region->qregion());
    else
        clearMask();
    if (redraw)
        update();
}

std::optional<TRegion> TCustomControl::WindowRgn() const {
    return windowRgn_;
}

// ---- painting -----------------------------------------------------------------------------

TCanvas& TCustomControl::Canvas() {
    // A reference taken during Paint must not be kept, because that canvas lives only as long as
    // the paintEvent call.
    return paintCanvas_ ? *paintCanvas_ : LastingCanvas();
}

TCanvas& TCustomControl::LastingCanvas() {
    // Resizes and scroll bars change the client area without telling the canvas, so its size is
    // refreshed at each call.
    static_cast<TControlCanvas&>(*canvas_).fitClient();
    return *canvas_;
}

void TCustomControl::Invalidate() {
    update();
}

void TCustomControl::InvalidateRect(const TRect* rect) {
    // Null means the whole client area. A given rectangle is cut to it, so one that lies wholly
    // outside does nothing, and the border is not repainted from here.
    TRect r = ClientRect();
    if (rect && !IntersectRect(r, r, *rect))
        return;
    update(r.toQRect().translated(clientOrigin()));
}

void TCustomControl::Repaint() {
    // Paints before returning, whereas Invalidate leaves the work to the event loop, where several
    // requests merge into one paint.
    repaint();
}

bool TCustomControl::RedrawWindow(const TRect* rect, uint32_t flags) {
    if (flags & RDW_INVALIDATE) {
        // This is the only way here to the border, since InvalidateRect keeps to the client area.
        if (!rect && (flags & RDW_FRAME))
            update();
        else
            InvalidateRect(rect);
        if (flags & RDW_ALLCHILDREN)
            for (TCustomControl* child : findChildren<TCustomControl*>())
                child->update();
    }
    if (flags & RDW_UPDATENOW)
        repaint();
    return true;
}

int TCustomControl::ScrollWindowEx(int dx, int dy, const TRect* scroll, const TRect* clip,
                                   TRect* update, uint32_t flags) {
    (void)flags; // the uncovered strip is always repainted: Qt has no unpainted windows
    // The moving area is the client area cut by scroll and then by clip. If either has nothing in
    // common with it, the area becomes empty and no pixels move.
    TRect area = ClientRect();
    if (scroll && !IntersectRect(area, area, *scroll))
        area = TRect();
    if (clip && !IntersectRect(area, area, *clip))
        area = TRect();
    if (area.IsEmpty() || (dx == 0 && dy == 0)) {
        if (update)
            *update = TRect();
        return NULLREGION;
    }
    // Moves the pixels within the area and schedules a paint for the part left open; Qt takes
    // widget coordinates, hence the shift by the origin.
    QWidget::scroll(dx, dy, area.toQRect().translated(clientOrigin()));
    // What the move uncovered.
    QRegion uncovered(area.toQRect());
    // With an area of 100 x 50 and dy = -10 the moved copy covers rows -10 to 39, which leaves
    // rows 40 to 49 uncovered.
    uncovered -= area.toQRect().translated(dx, dy);
    if (update)
        *update = TRect::fromQRect(uncovered.boundingRect());
    if (uncovered.isEmpty())
        return NULLREGION;
    // A sideways or upright move leaves one strip. A small diagonal one leaves an L, which takes
    // two rectangles and so counts as complex.
    return uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void TCustomControl::paintBorder(QPainter& painter) {
    // This canvas spans the whole widget, unlike the one for Paint, which covers just the client
    // area.
    TPainterCanvas canvas(&painter, TDeviceCaps::screen(width(), height()));
    PaintFrame(canvas, TRect(0, 0, width(), height()));
}

void TCustomControl::PaintFrame(TCanvas& canvas, const TRect& bounds) {
    if (borderStyle_ != TBorderStyle::bsSingle)
        return;
    TRect r = bounds;
    DrawEdge(canvas, r, EDGE_SUNKEN, BF_RECT);
}

void TCustomControl::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Drawn before the painter is moved, because the border is placed in widget coordinates.
    if (borderWidth() > 0) {
        painter.setClipRegion(e->region());
        paintBorder(painter);
    }
    const TRect client = ClientRect();
    const QPoint origin = clientOrigin();
    // The region goes from widget to client coordinates and is then cut to the client area, so
    // Paint cannot draw over the border or the place of the bars.
    QRegion region = e->region().translated(-origin) & client.toQRect();
    // Only the border or the bars needed painting, and Paint is not called.
    if (region.isEmpty())
        return;
    // The order matters: the clip set next is given in client coordinates, and the painter reads
    // it in the system in force at that time.
    painter.translate(origin);
    painter.setClipRegion(region);
    TPainterCanvas canvas(&painter, TDeviceCaps::screen(client.Width(), client.Height()));
    const TRegion updateRegion(region);
    canvas.SelectClipRgn(&updateRegion);
    // The fill uses color_ through this canvas's brush, which the control's own brush then
    // replaces below.
    if (!(controlStyle_ & csOpaque)) {
        canvas.Brush().SetColor(color_);
        canvas.FillRect(updateRegion.Box());
    }
    // Pen, brush and font carry over from one paint to the next, as on the control's canvas.
    canvas.SetPen(canvas_->Pen());
    canvas.SetBrush(canvas_->Brush());
    canvas.SetFont(canvas_->Font());
    paintCanvas_ = &canvas;
    // The clean-up sits in a destructor so that it also happens when Paint throws. event() catches
    // the exception and the control lives on, and Canvas() would otherwise return a canvas that is
    // gone. It also carries pen, brush and font back to the lasting canvas.
    struct Done {
        TCustomControl* self;
        TCanvas& canvas;
        ~Done() {
            self->paintCanvas_ = nullptr;
            self->canvas_->SetPen(canvas.Pen());
            self->canvas_->SetBrush(canvas.Brush());
            self->canvas_->SetFont(canvas.Font());
        }
    } done{this, canvas};
    Paint();
    // Comes after Paint so that the caret lies on top of the contents.
    paintCaret(this, painter);
}

void TCustomControl::Paint() {
    if (OnPaint)
        OnPaint(this);
}

// ---- scroll bars --------------------------------------------------------------------------

TWindowScrollBar* TCustomControl::bar(int which, bool create) {
    // The number is used as an array index below, so SB_CTL and SB_BOTH must be turned away here.
    if (which != SB_HORZ && which != SB_VERT)
        return nullptr;
    auto& b = bars_[static_cast<size_t>(which)];
    if (!b && create) {
        b = std::make_unique<TWindowScrollBar>(this, which);
        layoutScrollBars();
    }
    return b.get();
}

const TWindowScrollBar* TCustomControl::bar(int which) const {
    if (which != SB_HORZ && which != SB_VERT)
        return nullptr;
    return bars_[static_cast<size_t>(which)].get();
}

bool TCustomControl::ScrollBarVisible(int which) const {
    const TWindowScrollBar* b = bar(which);
    // A bar that was never created counts as hidden and takes no room in ClientRect.
    return b && b->shown();
}

QWidget* TCustomControl::scrollBarWidget(int which) const {
    return const_cast<TWindowScrollBar*>(bar(which));
}

// ClientRect has already taken off the room for the visible bars, so they fit exactly along its
// right and bottom edges. The size box fills the corner between them when both are shown.
void TCustomControl::layoutScrollBars() {
    const TRect client = ClientRect();
    const QPoint o = clientOrigin();
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    const int cy = GetSystemMetrics(SM_CYHSCROLL);
    if (TWindowScrollBar* v = bar(SB_VERT, false); v && v->shown())
        v->setGeometry(o.x() + client.Right, o.y(), cx, client.Height());
    if (TWindowScrollBar* h = bar(SB_HORZ, false); h && h->shown())
        h->setGeometry(o.x(), o.y() + client.Bottom, client.Width(), cy);
    const bool both = ScrollBarVisible(SB_VERT) && ScrollBarVisible(SB_HORZ);
    if (both && !sizeBox_) {
        // Made the first time both bars show and owned by this widget as its parent; after that it
        // is only shown or hidden.
        sizeBox_ = new QWidget(this);
        sizeBox_->setAutoFillBackground(true);
        QPalette pal = sizeBox_->palette();
        pal.setColor(QPalette::Window, toQColor(clBtnFace));
        sizeBox_->setPalette(pal);
    }
    if (sizeBox_) {
        sizeBox_->setGeometry(o.x() + client.Right, o.y() + client.Bottom, cx, cy);
        sizeBox_->setVisible(both);
    }
    // Bars coming and going change the client area: the control hears of it as of a resize.
    const QSize size(client.Width(), client.Height());
    // Until a valid size has been noted there is nothing to compare with, so the first layout
    // raises no Resize.
    if (lastClientSize_.isValid() && size != lastClientSize_) {
        // Stored before the call, so a layout started from within Resize compares with the new
        // size.
        lastClientSize_ = size;
        Resize();
    }
    lastClientSize_ = size;
}

int TCustomControl::SetScrollInfo(int which, const TScrollInfo& info, bool redraw) {
    (void)redraw;
    // Creates the bar on demand; the result is 0 when the number names no window bar.
    TWindowScrollBar* b = bar(which, true);
    return b ? b->setInfo(info) : 0;
}

bool TCustomControl::GetScrollInfo(int which, TScrollInfo& info) const {
    const TWindowScrollBar* b = bar(which);
    if (!b) {
        if (which != SB_HORZ && which != SB_VERT)
            return false;
        // A window bar never set reads as an empty range.
        TScrollInfo empty;
        // The mask is the caller's input, so it outlives the reset, while range, page and position
        // all read 0.
        const uint32_t mask = info.fMask;
        info = empty;
        info.fMask = mask;
        return true;
    }
    b->getInfo(info);
    return true;
}

bool TCustomControl::EnableScrollBar(int which, uint32_t arrows) {
    if (which == SB_BOTH)
        return EnableScrollBar(SB_HORZ, arrows) && EnableScrollBar(SB_VERT, arrows);
    TWindowScrollBar* b = bar(which, true);
    if (!b)
        return false;
    b->setArrows(arrows);
    return true;
}

bool TCustomControl::ShowScrollBar(int which, bool show) {
    if (which == SB_BOTH)
        return ShowScrollBar(SB_HORZ, show) && ShowScrollBar(SB_VERT, show);
    // The bar is created even when it is to be hidden; only an invalid number fails.
    TWindowScrollBar* b = bar(which, true);
    if (!b)
        return false;
    b->setShown(show);
    return true;
}

int TCustomControl::SetScrollPos(int which, int pos, bool redraw) {
    // Read before the change, because the caller gets the former position back.
    const int old = GetScrollPos(which);
    TScrollInfo info;
    // Only the position counts; the zeros in the other fields are not meant as a new range or
    // page.
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(which, info, redraw);
    return old;
}

int TCustomControl::GetScrollPos(int which) const {
    TScrollInfo info;
    info.fMask = SIF_POS;
    return GetScrollInfo(which, info) ? info.nPos : 0;
}

bool TCustomControl::SetScrollRange(int which, int minPos, int maxPos, bool redraw) {
    // Checked here because SetScrollInfo returns a number that cannot tell failure from 0.
    if (which != SB_HORZ && which != SB_VERT)
        return false;
    TScrollInfo info;
    info.fMask = SIF_RANGE;
    info.nMin = minPos;
    info.nMax = maxPos;
    SetScrollInfo(which, info, redraw);
    return true;
}

bool TCustomControl::GetScrollRange(int which, int& minPos, int& maxPos) const {
    TScrollInfo info;
    info.fMask = SIF_RANGE;
    // On failure minPos and maxPos keep what the caller had in them.
    if (!GetScrollInfo(which, info))
        return false;
    minPos = info.nMin;
    maxPos = info.nMax;
    return true;
}

// ---- focus and capture --------------------------------------------------------------------

bool TCustomControl::CanFocus() const {
    // Popups, flyouts and hints are refused even when shown and enabled: the window below them
    // keeps the keyboard.
    return isEnabled() && isVisible() && kind_ == TWindowKind::wkChild;
}

void TCustomControl::SetFocus() {
    setFocus(Qt::OtherFocusReason);
}

void TCustomControl::SetCapture() {
    CaptureRouter& router = captureRouter();
    if (router.holder == this)
        return;
    // The former holder gives up in the regular way, so that its Qt grab ends as well.
    if (router.holder)
        router.holder->ReleaseCapture();
    router.holder = this;
    // Qt lets only visible widgets grab the mouse. A hidden holder still gets the events that the
    // router sends on.
    if (isVisible())
        grabMouse();
}

void TCustomControl::ReleaseCapture() {
    CaptureRouter& router = captureRouter();
    // A control that does not hold the mouse cannot take it from the one that does, so the calls
    // on hiding and destruction do no harm to others.
    if (router.holder != this)
        return;
    router.holder = nullptr;
    // The Qt grab may be missing, as after a capture while hidden, or belong to another widget,
    // which must keep it.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

bool TCustomControl::MouseCapture() const {
    return captureRouter().holder == this;
}

TCustomControl* GetCaptureControl() {
    return captureRouter().holder;
}

void SetCaptureControl(TCustomControl* control) {
    if (control)
        control->SetCapture();
    else if (TCustomControl* holder = GetCaptureControl())
        holder->ReleaseCapture();
}

// ---- messages -----------------------------------------------------------------------------

intptr_t TCustomControl::Perform(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Calls the window procedure directly, without the queue and outside the catch in event(), so
    // an exception from a handler reaches the caller of Perform.
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TCustomControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_HSCROLL:
        WMHScroll(message);
        break;
    case WM_VSCROLL:
        WMVScroll(message);
        break;
    case WM_GETDLGCODE:
        message.Result = static_cast<intptr_t>(GetDlgCode());
        break;
    case WM_KEYDOWN:
        // The message carries no modifiers, so the keyboard's present state is used. keyWanted is
        // not asked on this way: a key sent as a message reaches KeyDown whatever GetDlgCode
        // answers.
        message.Result = keyDown(static_cast<uint16_t>(message.WParam),
                                 shiftStateOf(QApplication::keyboardModifiers()))
                             ? 0
                             : 1;
        break;
    case WM_KEYUP: {
        uint16_t key = static_cast<uint16_t>(message.WParam);
        KeyUp(key, shiftStateOf(QApplication::keyboardModifiers()));
        break;
    }
    case WM_CHAR: {
        // A copy: a handler may change it, but the sender does not learn of that.
        char16_t c = static_cast<char16_t>(message.WParam);
        KeyPress(c);
        break;
    }
    default:
        break;
    }
}

void TCustomControl::WMHScroll(TMessage&) {}
void TCustomControl::WMVScroll(TMessage&) {}

uint32_t TCustomControl::GetDlgCode() {
    // Asks for nothing special: keyWanted then refuses Tab and the arrows and lets other keys
    // through.
    return 0;
}

void BroadcastAppActivation(bool active) {
    // A copy: a control may close or free others while it handles the message.
    const std::vector<TCustomControl*> controls = liveControls();
    for (TCustomControl* c : controls) {
        // Looked up afresh before each call, because a control in the copy may have been destroyed
        // by an earlier one. Controls created meanwhile are not told.
        const auto& all = liveControls();
        if (std::find(all.begin(), all.end(), c) != all.end())
            c->Perform(WM_ACTIVATEAPP, active ? 1 : 0, 0);
    }
}

bool TCustomControl::event(QEvent* e) {
    // The window procedure's boundary: what a handler raises goes to the application's handler
    // and the program goes on, as it would after a message box.
    try {
        return dispatchEvent(e);
    } catch (...) {
        platform::HandleApplicationException(std::current_exception());
        // Counts as handled, so Qt does not offer the failed event to the parent as well.
        return true;
    }
}

bool TCustomControl::dispatchEvent(QEvent* e) {
    if (platform::WindowMessageEvent* m = platform::asWindowMessage(e)) {
        TMessage msg{m->Msg, m->WParam, m->LParam, 0};
        WndProc(msg);
        // Copied back into the event, where the sender can read it.
        m->Result = msg.Result;
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        // Tab reaches the control only when it asks for it; otherwise it moves the focus.
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            (GetDlgCode() & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
            // QWidget::event would use Tab to move the focus, so the key goes to the handler
            // directly. With Ctrl or Alt held it takes Qt's usual way.
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

// ---- input --------------------------------------------------------------------------------

void TCustomControl::mousePressEvent(QMouseEvent* e) {
    const auto button = buttonOf(e->button());
    if (!button) {
        e->ignore();
        return;
    }
    TShiftState shift = shiftStateOf(e->modifiers(), e->buttons());
    const TPoint p = toClient(e->position());
    // Qt marks the press that makes a double click; the class library sees that press as the
    // double click itself: DblClick first, then MouseDown with ssDouble, and no Click after.
    const bool isDouble =
        e->type() == QEvent::MouseButtonDblClick || (e->flags() & Qt::MouseEventCreatedDoubleClick);
    // Qt follows a press flagged like this with a separate double-click event; the note lets
    // mouseDoubleClickEvent drop that one, so DblClick is raised once.
    doubleHandled_ = e->type() != QEvent::MouseButtonDblClick && isDouble;
    if (isDouble) {
        shift |= ssDouble;
        clicked_ = false;
        if (button == TMouseButton::mbLeft && (controlStyle_ & csClickEvents))
            DblClick();
    } else if (button == TMouseButton::mbLeft) {
        // Arms the click, which mouseReleaseEvent raises if the button comes up inside the client
        // area.
        clicked_ = (controlStyle_ & csClickEvents) != 0;
    }
    MouseDown(*button, shift, p.X, p.Y);
}

void TCustomControl::DoContextPopup(const TPoint& mousePos, bool& handled) {
    if (OnContextPopup)
        OnContextPopup(this, mousePos, handled);
}

void TCustomControl::contextMenuEvent(QContextMenuEvent* e) {
    const bool byKey = e->reason() == QContextMenuEvent::Keyboard;
    bool handled = false;
    DoContextPopup(byKey ? TPoint(-1, -1) : toClient(e->pos()), handled);
    if (handled) {
        e->accept();
        return;
    }
    if (!popupMenu_) {
        // An ignored event goes on to the parent widget, which can then show a menu of its own.
        e->ignore();
        return;
    }
    e->accept();
    // Asked for by key, the menu opens at the client area's top left corner, since no pointer
    // position belongs to the request.
    popupMenu_->popup(byKey ? mapToGlobal(clientOrigin()) : e->globalPos());
}

void TCustomControl::mouseDoubleClickEvent(QMouseEvent* e) {
    // Normally already handled with the press that made it; a double click that comes alone
    // (synthesised ones do) is that press.
    if (doubleHandled_) {
        doubleHandled_ = false;
        e->accept();
        return;
    }
    mousePressEvent(e);
}

void TCustomControl::mouseMoveEvent(QMouseEvent* e) {
    const TPoint p = toClient(e->position());
    MouseMove(shiftStateOf(e->modifiers(), e->buttons()), p.X, p.Y);
}

void TCustomControl::mouseReleaseEvent(QMouseEvent* e) {
    const auto button = buttonOf(e->button());
    if (!button) {
        e->ignore();
        return;
    }
    const TPoint p = toClient(e->position());
    // Qt no longer counts the released button among buttons(), so the shift state of a left
    // release lacks ssLeft. MouseUp comes before Click.
    MouseUp(*button, shiftStateOf(e->modifiers(), e->buttons()), p.X, p.Y);
    if (button == TMouseButton::mbLeft && clicked_) {
        clicked_ = false;
        // Letting go outside the client area gives the click up.
        if (PtInRect(ClientRect(), p))
            Click();
    }
}

void TCustomControl::wheelEvent(QWheelEvent* e) {
    // A purely sideways movement is treated like an upright one. The position passed on is in
    // screen coordinates.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    const QPoint g = e->globalPosition().toPoint();
    const bool handled =
        DoMouseWheel(shiftStateOf(e->modifiers(), e->buttons()), delta, TPoint(g.x(), g.y()));
    // A movement nobody handled goes on to the parent widget.
    e->setAccepted(handled);
}

void TCustomControl::keyPressEvent(QKeyEvent* e) {
    const uint16_t key = virtualKeyOf(*e);
    const TShiftState shift = shiftStateOf(e->modifiers());
    bool consumed = false;
    // A refused key is not consumed, so the event goes on to the parent, where arrows or Tab can
    // serve navigation.
    if (key != 0 && keyWanted(key, shift))
        consumed = keyDown(key, shift);
    // The character follows its key down, as the character message follows WM_KEYDOWN.
    if (char16_t c = characterOf(*e); c != 0 && keyWanted(key, shift)) {
        // Read before KeyPress, which may change c. Printable characters are always consumed.
        // Others count only if the handler set c to 0 or the key down was consumed: Return,
        // character 13, thus still goes on to the dialog when no handler swallows it.
        const bool printable = c >= 0x20;
        KeyPress(c);
        consumed = consumed || c == 0 || printable;
    }
    e->setAccepted(consumed);
}

bool TCustomControl::keyWanted(uint16_t key, TShiftState) {
    const uint32_t code = GetDlgCode();
    if (code & DLGC_WANTALLKEYS)
        return true;
    switch (key) {
    case VK_TAB:
        return code & DLGC_WANTTAB;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        return code & DLGC_WANTARROWS;
    // Also takes in key 0, so a character without a virtual key, such as an accented letter, still
    // gets typed.
    default:
        return true;
    }
}

bool TCustomControl::keyDown(uint16_t key, TShiftState shift) {
    // The handler works on a copy, so the test for Return and Escape below still sees the key that
    // was pressed.
    uint16_t k = key;
    KeyDown(k, shift);
    // Return and Escape go on to the dialog unless swallowed; other keys stay here.
    if (k == 0)
        return true;
    return key != VK_RETURN && key != VK_ESCAPE;
}

void TCustomControl::keyReleaseEvent(QKeyEvent* e) {
    uint16_t key = virtualKeyOf(*e);
    // The shift state is given as 0 because keyWanted does not look at it.
    if (key == 0 || !keyWanted(key, 0)) {
        e->ignore();
        return;
    }
    const uint16_t pressed = key;
    KeyUp(key, shiftStateOf(e->modifiers()));
    // The same rule as in keyDown: Return and Escape go on unless the handler set the key to 0.
    e->setAccepted(key == 0 || (pressed != VK_RETURN && pressed != VK_ESCAPE));
}

void TCustomControl::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    DoEnter();
}

void TCustomControl::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    DoExit();
}

void TCustomControl::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    MouseEnter();
}

void TCustomControl::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    MouseLeave();
}

void TCustomControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const TRect client = ClientRect();
    // Noted before the layout, which then finds no difference and raises no Resize of its own; the
    // one below stays the only one.
    lastClientSize_ = QSize(client.Width(), client.Height());
    layoutScrollBars();
    Resize();
}

void TCustomControl::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Otherwise the router would go on sending every click of the application to a control no
    // longer on screen.
    ReleaseCapture();
}

void TCustomControl::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        EnabledChanged();
}

// ---- the operations that raise events ------------------------------------------------------

void TCustomControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Like the other base methods below, this only calls the handler; an override that does not
    // call it keeps the handler from running.
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TCustomControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TCustomControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TCustomControl::Click() {
    if (OnClick)
        OnClick(this);
}

void TCustomControl::DblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

void TCustomControl::KeyDown(uint16_t& key, TShiftState shift) {
    // key is a reference: a handler that sets it to 0 swallows the key, which keyDown then reports
    // as consumed.
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TCustomControl::KeyPress(char16_t& key) {
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TCustomControl::KeyUp(uint16_t& key, TShiftState shift) {
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

bool TCustomControl::DoMouseWheel(TShiftState shift, int wheelDelta, const TPoint& mousePos) {
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    // A movement the handler took does not enter the accumulator.
    if (handled)
        return true;
    // Whole notches only; a fine-grained wheel adds up until it makes one.
    wheelAccumulator_ += wheelDelta;
    // Three movements of 50 add up to 50, 100 and 150: the third makes one notch up and leaves 30.
    // A single -240 from 0 makes two notches down.
    while (std::abs(wheelAccumulator_) >= WheelDelta) {
        const bool down = wheelAccumulator_ < 0;
        // One notch is taken off before the handler runs, so what remains is right even if the
        // handler throws.
        wheelAccumulator_ += down ? WheelDelta : -WheelDelta;
        const bool done =
            down ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos);
        // The notch has already been handed out in the line above, so every notch reaches its
        // handler even after an earlier one was handled.
        handled = handled || done;
    }
    return handled;
}

bool TCustomControl::DoMouseWheelDown(TShiftState shift, const TPoint& mousePos) {
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, shift, mousePos, handled);
    return handled;
}

bool TCustomControl::DoMouseWheelUp(TShiftState shift, const TPoint& mousePos) {
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, shift, mousePos, handled);
    return handled;
}

void TCustomControl::MouseEnter() {
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TCustomControl::MouseLeave() {
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TCustomControl::DoEnter() {
    if (OnEnter)
        OnEnter(this);
}

void TCustomControl::DoExit() {
    if (OnExit)
        OnExit(this);
}

void TCustomControl::Resize() {
    // Raised for a resized widget and also when bars coming or going, or a new frame, change the
    // client size.
    if (OnResize)
        OnResize(this);
}

void TCustomControl::EnabledChanged() {
    // Repaints so that Paint can show the new state; an override that leaves this out must ask for
    // the repaint itself.
    update();
}

// Empty, for derived controls; a repaint follows by itself after a font change.
void TCustomControl::FontChanged() {}

// SetColor calls this with color_ already changed and asks for the repaint afterwards.
void TCustomControl::ColorChanged() {}

} // namespace classlib
