#pragma once
// The scroll-bar model of the library's scrolling controls: range, page, position and steps, not
// a window of its own. When its position changes it asks the owning control how many pixels the
// content moves and lets the control scroll (unless updates are suspended or scrolling is
// manual). TVlScrollBar maps the model onto the owner's window scroll bar; owner-drawn bars
// (the drop-down lists') are the other descendants.
#include "classlib/canvas/canvas.h"
#include "classlib/component/component.h"

namespace grid {

class TVlCustomScrollControl;

enum class TScrollBarKind { skHorizontal, skVertical };
// Kind of the last step that a scroll message caused.
enum class TScrollKind { rkIdle, rkLine, rkPage, rkThumb, rkTopBottom };

class TVlCustomScrollBar : public classlib::TPersistent {
public:
    TVlCustomScrollBar(TVlCustomScrollControl* owner, classlib::TCanvas* canvas);
    ~TVlCustomScrollBar() override;

    // Another bar is accepted and nothing is copied; anything else raises the class library's
    // assignment error (EConvertError).
    virtual void Assign(const classlib::TPersistent* source);

    TVlCustomScrollControl* Owner() const { return owner_; }
    classlib::TCanvas* Canvas() const { return canvas_; }

    TScrollBarKind Kind() const { return kind_; }
    // Also chooses the window bar (SB_HORZ, SB_VERT); nothing is redrawn.
    void SetKind(TScrollBarKind value);
    // SB_HORZ or SB_VERT; -1 until a kind was assigned.
    int BarId() const { return barId_; }

    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int PageSize() const { return pageSize_; }
    void SetPageSize(int value);
    int Position() const { return position_; }
    void SetPosition(int value);
    int PreviousPosition() const { return previousPosition_; }
    int SmallChange() const { return smallChange_; }
    void SetSmallChange(int value) { smallChange_ = value; }
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int value) { largeChange_ = value; }
    bool AutoHide() const { return autoHide_; }
    void SetAutoHide(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    // Position changes leave the content where it is.
    bool ManualScroll() const { return manualScroll_; }
    void SetManualScroll(bool value) { manualScroll_ = value; }
    TScrollKind ScrollKind() const { return scrollKind_; }
    void SetScrollKind(TScrollKind value) { scrollKind_ = value; }

    // Between the two, position changes update the window's bar but scroll no content.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { --updateCount_; }
    int UpdateCount() const { return updateCount_; }

    void First();
    void Last();
    void MoveBy(int delta);
    // Line and page steps go to the owner as the scroll messages a click on the bar makes, so
    // the owner's handler moves the bar and raises its events.
    void Next();
    void Prior();
    virtual void PageDown();
    virtual void PageUp();
    bool IsFirst() const { return position_ == 0; }
    bool IsLast() const { return position_ + pageSize_ >= max_; }
    // Max one smaller (true) or one larger (false).
    void Expand(bool value);

    // Shows the model on its bar; the base has no bar.
    virtual void UpdateScrollBar();

protected:
    void sendScroll(int code);

    TVlCustomScrollControl* owner_;
    classlib::TCanvas* canvas_;
    TScrollBarKind kind_ = TScrollBarKind::skHorizontal;
    int barId_ = -1;
    int min_ = 0;
    int max_ = 0;
    int pageSize_ = 0;
    int position_ = 0;
    int previousPosition_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
    bool autoHide_ = true;
    bool enabled_ = true;
    bool visible_ = false;
    bool manualScroll_ = false;
    int updateCount_ = 0;
    TScrollKind scrollKind_ = TScrollKind::rkIdle;
    bool busy_ = false;
};

// The model on the owner's window scroll bar.
class TVlScrollBar : public TVlCustomScrollBar {
public:
    using TVlCustomScrollBar::TVlCustomScrollBar;
    void SetVisible(bool value) override;
    // Range, page and position onto the window's bar, once the window exists; without AutoHide
    // a bar with nothing to scroll shows disabled instead of going.
    void UpdateScrollBar() override;
};

} // namespace grid
