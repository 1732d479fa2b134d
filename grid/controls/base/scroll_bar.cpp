/*
 * Holds the numbers of a scroll bar and turns a new position into movement of the owner's content.
 * SetPosition is the centre: it limits the value, shows it on the bar, then has the owner
 * translate old and new position into pixels and scroll. Line and page steps do not touch the
 * position here but go to the owner as messages. Most setters end in the virtual UpdateScrollBar,
 * through which TVlScrollBar copies the model to the window's bar.
 */
#include "grid/controls/base/scroll_bar.h"

#include "classlib/format/errors.h"
#include "grid/controls/base/scroll_control.h"

namespace grid {

using namespace classlib;

TVlCustomScrollBar::TVlCustomScrollBar(TVlCustomScrollControl* owner, TCanvas* canvas)
    : owner_(owner), canvas_(canvas) {}

TVlCustomScrollBar::~TVlCustomScrollBar() = default;

void TVlCustomScrollBar::Assign(const TPersistent* source) {
    if (dynamic_cast<const TVlCustomScrollBar*>(source))
        return;
    std::string from = "nil";
    if (source)
        from = source->Object() ? source->ClassName() : "object";
    throw EConvertError("Cannot assign a " + from + " to a TVlScrollBar");
}

void TVlCustomScrollBar::SetKind(TScrollBarKind value) {
    kind_ = value;
    barId_ = value == TScrollBarKind::skHorizontal ? SB_HORZ : SB_VERT;
}

void TVlCustomScrollBar::SetAutoHide(bool value) {
    autoHide_ = value;
    SetVisible(!(max_ == 0 && autoHide_));
    UpdateScrollBar();
}

void TVlCustomScrollBar::SetEnabled(bool value) {
    enabled_ = value;
    if (owner_) {
        // The bar belongs to the window, so the window has to exist before its bar is enabled or
        // disabled.
        owner_->HandleNeeded();
        owner_->EnableScrollBar(barId_, value ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    }
    UpdateScrollBar();
}

void TVlCustomScrollBar::SetMax(int value) {
    if (value == max_)
        return;
    max_ = value < 0 ? 0 : value;
    SetVisible(!(max_ <= pageSize_ && autoHide_));
    UpdateScrollBar();
    // A shrinking range pulls the position along, and the content with it: at position 80 a new
    // maximum of 50 goes through SetPosition(50).
    if (position_ > max_)
        SetPosition(max_);
}

void TVlCustomScrollBar::SetMin(int value) {
    min_ = value < 0 ? 0 : value;
    UpdateScrollBar();
}

void TVlCustomScrollBar::SetPageSize(int value) {
    if (value == pageSize_)
        return;
    pageSize_ = value <= 0 ? 1 : value;
    UpdateScrollBar();
}

void TVlCustomScrollBar::SetPosition(int value) {
    // Taken on each call, even when the position ends up the same, since the offsets below are
    // worked out from this pair.
    previousPosition_ = position_;
    int v = value > max_ ? max_ : value;
    if (value < min_)
        v = min_;
    if (v < 0)
        v = 0;
    position_ = v;
    UpdateScrollBar();
    // Model and bar are already up to date; only the content stays put. EndUpdate just lowers the
    // counter and does not make up for the scroll left out.
    if (updateCount_ > 0 || manualScroll_ || !owner_)
        return;
    if (kind_ == TScrollBarKind::skVertical) {
        const int dy = owner_->GetVertOffset(previousPosition_, position_);
        owner_->ScrollContent(this, 0, dy);
    } else {
        const int dx = owner_->GetHorzOffset(previousPosition_, position_);
        owner_->ScrollContent(this, dx, 0);
    }
}

void TVlCustomScrollBar::SetVisible(bool value) {
    visible_ = value;
}

void TVlCustomScrollBar::First() {
    SetPosition(0);
}

void TVlCustomScrollBar::Last() {
    // With a maximum of 99 and a page of 10 this gives 90, so the last page shows 90..99. A page
    // larger than the range gives a negative value, which SetPosition raises to the minimum.
    SetPosition(max_ - pageSize_ + 1);
}

void TVlCustomScrollBar::MoveBy(int delta) {
    SetPosition(position_ + delta);
}

void TVlCustomScrollBar::sendScroll(int code) {
    if (!owner_)
        return;
    owner_->Perform(kind_ == TScrollBarKind::skHorizontal ? WM_HSCROLL : WM_VSCROLL,
                    static_cast<uintptr_t>(code), 0);
}

void TVlCustomScrollBar::Next() {
    if (max_ >= 1)
        sendScroll(SB_LINEDOWN);
}

void TVlCustomScrollBar::Prior() {
    if (max_ >= 1 && position_ > 0)
        sendScroll(SB_LINEUP);
}

void TVlCustomScrollBar::PageDown() {
    if (max_ > 0)
        sendScroll(SB_PAGEDOWN);
}

void TVlCustomScrollBar::PageUp() {
    if (max_ > 0)
        sendScroll(SB_PAGEUP);
}

void TVlCustomScrollBar::Expand(bool value) {
    SetMax(value ? max_ - 1 : max_ + 1);
}

void TVlCustomScrollBar::UpdateScrollBar() {}

void TVlScrollBar::SetVisible(bool value) {
    visible_ = value;
    if (owner_)
        owner_->ShowScrollBar(barId_, value);
}

void TVlScrollBar::UpdateScrollBar() {
    // A call that comes back here while the owner's bar is being set returns at once, so updates
    // cannot nest.
    if (busy_)
        return;
    busy_ = true;
    // Only asks for the window and does not create it; until it exists the values wait in the
    // model.
    if (owner_ && owner_->HandleAllocated()) {
        TScrollInfo info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (!autoHide_)
            info.fMask |= SIF_DISABLENOSCROLL;
        info.nMin = min_;
        info.nMax = max_;
        info.nPage = static_cast<uint32_t>(pageSize_);
        info.nPos = position_;
        info.nTrackPos = 0;
        if (max_ > 0)
            owner_->EnableScrollBar(barId_, owner_->Enabled() && enabled_ ? ESB_ENABLE_BOTH
                                                                          : ESB_DISABLE_BOTH);
        owner_->SetScrollInfo(barId_, info, true);
    }
    busy_ = false;
}

} // namespace grid
