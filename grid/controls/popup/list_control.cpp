/*
 * Draws and drives a vertical scroll bar inside its owner's client area, and supplies the control
 * base that hosts it. TVlControl passes mouse events to the bar, which tests them against
 * rectangles computed afresh from its bounds, Position and Max, so no thumb place is stored. A
 * press on an arrow or the track moves the position at once and records a direction; the delay
 * timer then starts the increment timer, which repeats that step until the release clears the
 * direction and stops both timers. The bar's rectangles are in the owner's client coordinates, so
 * SetBounds has to come before painting or hit testing.
 */
#include "grid/controls/popup/list_control.h"

#include "classlib/controls/classic_draw.h"
#include "classlib/format/number_format.h"
#include "grid/controls/base/theme_support.h"

#include <QImage>
#include <QPointer>
#include <algorithm>

namespace grid {

using namespace classlib;

// Parity is taken from canvas coordinates, not from the rectangle's corner, so pieces filled
// separately join without a seam. With Left 3 and Top 2 the first pixel sums to 5, odd, and takes
// color1; the next sums to 6 and takes color2.
void FillPatternRect(TCanvas& canvas, const TRect& rect, TColor color1, TColor color2) {
    if (rect.IsEmpty())
        return;
    QImage image(rect.Width(), rect.Height(), QImage::Format_RGB32);
    const QRgb background = toQColor(color1).rgb();
    const QRgb foreground = toQColor(color2).rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((rect.Left + x + rect.Top + y) % 2 == 0) ? foreground : background;
    }
    canvas.DrawImage(rect, image, QRect(0, 0, image.width(), image.height()));
}

// ---- TVlVertScrollBar --------------------------------------------------------------------------

TVlVertScrollBar::TVlVertScrollBar(TVlCustomScrollControl* owner, TCanvas* canvas)
    : TVlCustomScrollBar(owner, canvas) {
    SetKind(TScrollBarKind::skVertical);
    // The thumb's height in pixels, not a number of positions.
    SetPageSize(8);
}

QWidget* TVlVertScrollBar::window() const {
    return owner_;
}

TCanvas& TVlVertScrollBar::canvas() const {
    return canvas_ ? *canvas_ : owner_->Canvas();
}

// Invalidates the whole owner, so its content is redrawn along with the thumb.
void TVlVertScrollBar::UpdateScrollBar() {
    if (owner_)
        owner_->Invalidate();
}

void TVlVertScrollBar::PageDown() {
    SetPosition(Position() + LargeChange());
}

void TVlVertScrollBar::PageUp() {
    SetPosition(Position() - LargeChange());
}

// The width of a system scroll bar, used here as the height of an arrow button.
int TVlVertScrollBar::GetButtonSize() const {
    return GetSystemMetrics(SM_CXVSCROLL);
}

TRect TVlVertScrollBar::GetBoundsRect() const {
    return TRect(left_, top_, left_ + width_, top_ + height_);
}

TRect TVlVertScrollBar::GetClientRect() const {
    return TRect(0, 0, width_, height_);
}

void TVlVertScrollBar::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

// The track between the two arrows; negative when the bar is shorter than both buttons, which
// GetPosition checks for.
int TVlVertScrollBar::GetInnerHeight() const {
    return height_ - 2 * GetButtonSize();
}

TRect TVlVertScrollBar::GetButtonRect(TScrollButtonKind kind) const {
    const TRect b = GetBoundsRect();
    if (kind == TScrollButtonKind::bkBack)
        return TRect(left_, top_, b.Right, top_ + GetButtonSize());
    return TRect(left_, b.Bottom - GetButtonSize(), b.Right, b.Bottom);
}

// Spreads the positions 0..Max over the track less the thumb's own height, so that at Max the
// thumb ends at the forward arrow. With a button of 17, an inner height of 100, PageSize 8 and Max
// 46, a step is 2 pixels and position 10 puts the top at 20 + 17 + 2 = 39. The 2 equals the top
// that TVlControl::GetVertScrollBarRect gives the bar.
TRect TVlVertScrollBar::GetThumbRect() const {
    if (Max() <= 0)
        return TRect();
    const double step = static_cast<double>(GetInnerHeight() - PageSize()) / Max();
    const int t = static_cast<int>(Round(Position() * step)) + GetButtonSize() + 2;
    return TRect(left_, t, left_ + width_, t + PageSize());
}

// The track between the back arrow and the thumb. Both page areas are empty when Max is 0 or less,
// so a press there pages nothing.
TRect TVlVertScrollBar::GetPageUpRect() const {
    if (Max() <= 0)
        return TRect();
    return TRect(left_, GetButtonRect(TScrollButtonKind::bkBack).Bottom, left_ + width_,
                 GetThumbRect().Top);
}

TRect TVlVertScrollBar::GetPageDownRect() const {
    if (Max() <= 0)
        return TRect();
    return TRect(left_, GetThumbRect().Bottom, left_ + width_,
                 GetButtonRect(TScrollButtonKind::bkForward).Top);
}

// Divides y by the pixels per position: with an inner height of 100 and Max 50 that is 2, so y 30
// gives position 15. The guard keeps a zero Max or a zero height out of the divisions.
void TVlVertScrollBar::GetPosition(int, int y) {
    if (Max() <= 0 || GetInnerHeight() <= 0)
        return;
    SetPosition(static_cast<int>(Round(y / (static_cast<double>(GetInnerHeight()) / Max()))));
}

TRect TVlVertScrollBar::areaRect(TScrollBarArea area) const {
    switch (area) {
    case TScrollBarArea::saBackBtn:
        return GetButtonRect(TScrollButtonKind::bkBack);
    case TScrollBarArea::saForwardBtn:
        return GetButtonRect(TScrollButtonKind::bkForward);
    case TScrollBarArea::saThumb:
    default:
        return GetThumbRect();
    }
}

void TVlVertScrollBar::Refresh(TScrollBarArea area) {
    if (!owner_)
        return;
    const TRect r = areaRect(area);
    owner_->InvalidateRect(&r);
}

// Each flag is tested first, so leaving a bar with no hot part repaints nothing.
void TVlVertScrollBar::MouseLeave() {
    if (backHot_) {
        backHot_ = false;
        Refresh(TScrollBarArea::saBackBtn);
    }
    if (forwardHot_) {
        forwardHot_ = false;
        Refresh(TScrollBarArea::saForwardBtn);
    }
    if (thumbHot_) {
        thumbHot_ = false;
        Refresh(TScrollBarArea::saThumb);
    }
}

void TVlVertScrollBar::MouseMove(TShiftState, int x, int y) {
    const TPoint p(x, y);
    // Repaints a part only when the mouse crosses its edge, not on each move within it.
    auto follow = [this, &p](bool& hot, TScrollBarArea area) {
        const bool in = PtInRect(areaRect(area), p);
        if (in != hot) {
            hot = in;
            Refresh(area);
        }
    };
    follow(backHot_, TScrollBarArea::saBackBtn);
    follow(forwardHot_, TScrollBarArea::saForwardBtn);
    follow(thumbHot_, TScrollBarArea::saThumb);
    // During a drag the button and the 2-pixel border are taken off, turning the owner's y into
    // one measured from the top of the track: with a button of 17, y 49 becomes 30.
    if (thumbPressed_)
        GetPosition(x, y - GetButtonSize() - 2);
}

void TVlVertScrollBar::Paint() {
    const TRect bounds = GetBoundsRect();
    // Without a range there is no thumb to split the track, so the background fills the whole
    // bounds and the arrows are drawn over it.
    if (Max() < 1) {
        PaintBackground(bounds, false);
    } else {
        const TRect thumb = GetThumbRect();
        // The track is filled in two pieces, above and below the thumb, and never under it.
        PaintBackground(TRect(left_, top_ + GetButtonSize(), left_ + width_, thumb.Top), false);
        PaintThumb();
        PaintBackground(TRect(left_, thumb.Bottom, left_ + width_, bounds.Bottom - GetButtonSize()),
                        false);
    }
    PaintButton(GetButtonRect(TScrollButtonKind::bkBack), TScrollButtonKind::bkBack);
    PaintButton(GetButtonRect(TScrollButtonKind::bkForward), TScrollButtonKind::bkForward);
}

void TVlVertScrollBar::PaintBackground(const TRect& rect, bool pressed) {
    if (rect.IsEmpty())
        return;
    TCanvas& c = canvas();
    if (IsThemed()) {
        ThemeRect(window(), c, rect, u"scrollbar", SBP_LOWERTRACKVERT, SCRBS_NORMAL);
        return;
    }
    if (pressed) {
        c.Brush().SetColor(cl3DDkShadow);
        c.FillRect(rect);
    } else {
        FillPatternRect(c, rect, clBtnHighlight, clScrollBar);
    }
}

void TVlVertScrollBar::PaintButton(const TRect& rect, TScrollButtonKind kind) {
    TCanvas& c = canvas();
    const bool back = kind == TScrollButtonKind::bkBack;
    const bool pressed = back ? backPressed_ : forwardPressed_;
    const bool hot = back ? backHot_ : forwardHot_;
    if (IsThemed()) {
        // The theme numbers the up arrow's states from 1 and the down arrow's from 5, each as
        // normal, hot, pressed. A pressed down arrow is 5 + 2 = 7; pressed wins over hot.
        const int base = back ? 1 : 5;
        ThemeRect(window(), c, rect, u"scrollbar", SBP_ARROWBTN,
                  base + (pressed ? 2
                          : hot   ? 1
                                  : 0));
        return;
    }
    TRect r = rect;
    DrawFrameControl(c, r, DFC_SCROLL,
                     DFCS_ADJUSTRECT | (back ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) |
                         (pressed ? DFCS_FLAT : 0) | (Enabled() ? 0 : DFCS_INACTIVE));
}

void TVlVertScrollBar::PaintThumb() {
    TCanvas& c = canvas();
    const TRect thumb = GetThumbRect();
    if (thumb.IsEmpty())
        return;
    if (IsThemed()) {
        ThemeRect(window(), c, thumb, u"scrollbar", SBP_THUMBBTNVERT,
                  thumbPressed_ ? 3
                  : thumbHot_   ? 2
                                : 1);
        // The grip marks need room, so a thumb of 16 pixels or less, such as the default of 8,
        // goes without them.
        if (thumb.Height() > 16)
            ThemeRect(window(), c, thumb, u"scrollbar", SBP_GRIPPERVERT, 2);
        return;
    }
    TRect r = thumb;
    // BF_ADJUST shrinks r to the inside of the edge, so the fill below leaves the raised border
    // standing.
    DrawEdge(c, r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    c.Brush().SetColor(clBtnFace);
    c.FillRect(r);
}

// ---- TVlControl --------------------------------------------------------------------------------

TVlControl::TVlControl(TComponent* owner, QWidget* parent) : TVlCustomScrollControl(owner, parent) {
    delayTimer_ = new TTimer(this);
    delayTimer_->SetEnabled(false);
    // The wait before a held press starts to repeat; the increment timer then steps every 50 ms.
    // The first repeat comes about 350 ms after the press.
    delayTimer_->SetInterval(300);
    delayTimer_->OnTimer = [this](QObject* sender) { DoDelayTimer(sender); };
    incrementTimer_ = std::make_unique<TTimer>(nullptr);
    incrementTimer_->SetEnabled(false);
    incrementTimer_->SetInterval(50);
    incrementTimer_->OnTimer = [this](QObject* sender) { DoIncrementTimer(sender); };
    vertScrollBar_ = std::make_unique<TVlVertScrollBar>(this, nullptr);
}

// The order follows use: the delay timer's handler starts the increment timer, and that one's
// handler moves the bar, so each goes before what it uses.
TVlControl::~TVlControl() {
    delete delayTimer_;
    incrementTimer_.reset();
    vertScrollBar_.reset();
}

int TVlControl::GetControlHeight() const {
    return ClientHeight() - 4;
}

// Takes off two border pixels on either side and, when the bar is visible, its width: a client
// width of 151 with a 17-pixel bar leaves 130.
int TVlControl::GetControlWidth() const {
    int w = ClientWidth() - 4;
    if (vertScrollBar_->Visible())
        w -= GetSystemMetrics(SM_CXVSCROLL);
    return w;
}

TRect TVlControl::GetControlRect() const {
    return TRect(2, 2, 2 + GetControlWidth(), 2 + GetControlHeight());
}

TRect TVlControl::GetVertScrollBarRect() const {
    const int right = GetControlRect().Right;
    return TRect(right, 2, right + vertScrollBar_->GetButtonSize(), GetControlHeight() + 2);
}

void TVlControl::DrawBorder() {
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    c.Brush().SetColor(clBlack);
    c.FrameRect(r);
    InflateRect(r, -1, -1);
    c.Brush().SetColor(Color());
    c.FrameRect(r);
}

// The border and the bar come after the inherited painting, so they lie on top of it.
void TVlControl::Paint() {
    TVlCustomScrollControl::Paint();
    DrawBorder();
    if (vertScrollBar_->Visible())
        vertScrollBar_->Paint();
}

void TVlControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // An inherited handler may destroy the control, so no member is touched until this guard has
    // been checked.
    QPointer<TVlControl> alive(this);
    TVlCustomScrollControl::MouseDown(button, shift, x, y);
    if (!alive)
        return;
    TVlVertScrollBar& bar = *vertScrollBar_;
    const TPoint p(x, y);
    if (PtInRect(bar.GetButtonRect(TScrollButtonKind::bkForward), p)) {
        bar.SetForwardPressed(true);
        // The first step is taken at once; the timer only serves the repeats.
        bar.SetPosition(bar.Position() + 1);
        bar.Refresh(TScrollBarArea::saForwardBtn);
        direction_ = TScrollDirection::sdLineDown;
        delayTimer_->SetEnabled(true);
    }
    if (PtInRect(bar.GetButtonRect(TScrollButtonKind::bkBack), p)) {
        bar.SetBackPressed(true);
        bar.SetPosition(bar.Position() - 1);
        bar.Refresh(TScrollBarArea::saBackBtn);
        direction_ = TScrollDirection::sdLineUp;
        delayTimer_->SetEnabled(true);
    }
    if (PtInRect(bar.GetPageDownRect(), p)) {
        bar.PageDown();
        direction_ = TScrollDirection::sdPageDown;
        delayTimer_->SetEnabled(true);
    }
    if (PtInRect(bar.GetPageUpRect(), p)) {
        bar.PageUp();
        direction_ = TScrollDirection::sdPageUp;
        delayTimer_->SetEnabled(true);
    }
    if (bar.Max() < 1)
        return;
    if (PtInRect(bar.GetThumbRect(), p))
        bar.SetThumbPressed(true);
}

void TVlControl::MouseMove(TShiftState shift, int x, int y) {
    TVlCustomScrollControl::MouseMove(shift, x, y);
    // A drag keeps getting moves after the pointer slips off the bar; otherwise the thumb would
    // stop following as soon as the mouse strayed sideways.
    if (PtInRect(GetVertScrollBarRect(), TPoint(x, y)) || vertScrollBar_->GetThumbMoving())
        vertScrollBar_->MouseMove(shift, x, y);
    else
        vertScrollBar_->MouseLeave();
}

// Ends whatever the press began, wherever the button is released: pressed looks, drag, direction
// and both timers. The repaint then shows the parts released.
void TVlControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    QPointer<TVlControl> alive(this);
    TVlCustomScrollControl::MouseUp(button, shift, x, y);
    if (!alive)
        return;
    vertScrollBar_->SetBackPressed(false);
    vertScrollBar_->SetForwardPressed(false);
    vertScrollBar_->SetThumbPressed(false);
    direction_ = TScrollDirection::sdIdle;
    delayTimer_->SetEnabled(false);
    incrementTimer_->SetEnabled(false);
    Invalidate();
}

void TVlControl::MouseLeave() {
    TVlCustomScrollControl::MouseLeave();
    vertScrollBar_->MouseLeave();
}

void TVlControl::DoDelayTimer(QObject*) {
    incrementTimer_->SetEnabled(true);
}

// Repeats the step recorded by MouseDown without looking at where the pointer is now. sdIdle makes
// a tick after the release do nothing.
void TVlControl::DoIncrementTimer(QObject*) {
    TVlVertScrollBar& bar = *vertScrollBar_;
    switch (direction_) {
    case TScrollDirection::sdLineUp:
        bar.SetPosition(bar.Position() - 1);
        break;
    case TScrollDirection::sdLineDown:
        bar.SetPosition(bar.Position() + 1);
        break;
    case TScrollDirection::sdPageUp:
        bar.PageUp();
        break;
    case TScrollDirection::sdPageDown:
        bar.PageDown();
        break;
    case TScrollDirection::sdIdle:
        break;
    }
}

} // namespace grid
