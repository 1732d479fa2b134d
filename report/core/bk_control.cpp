/*
 * Implements the report control base, whose setters write plain fields first and then mirror them
 * to the Qt widget. SyncWidget passes a snapshot of the fields to applyWidget, directly on the GUI
 * thread or through a queued call from another one. The links parent_ and controls_ are two sides
 * of one relation, which SetParent and the destructor keep in step. The stream methods read and
 * reorder the same links, so streaming also works on the fields and not on the widget tree.
 */
#include "report/core/bk_control.h"

#include "platform/thread_call.h"

#include <QMetaObject>
#include <algorithm>

namespace report {

TBkControl::TBkControl(classlib::TComponent* owner) : classlib::TCustomControl(owner) {
    width_ = QWidget::width();
    height_ = QWidget::height();
}

// The loop ends because each child's destructor erases the child from this controls_ list; the
// last step does the same for this control in its own parent's list.
TBkControl::~TBkControl() {
    Destroying();
    // Controls placed on this one go with it, whoever owns them.
    while (!controls_.empty())
        delete controls_.back();
    if (TBkControl* parent = ParentControl())
        std::erase(parent->controls_, this);
}

void TBkControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    SyncWidget();
}

void TBkControl::SetVisible(bool value) {
    if (value == visible_)
        return;
    visible_ = value;
    SyncWidget();
}

void TBkControl::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    SyncWidget();
}

void TBkControl::SetParent(QWidget* parent) {
    if (parent == parent_)
        return;
    if (TBkControl* old = ParentControl())
        std::erase(old->controls_, this);
    parent_ = parent;
    if (TBkControl* now = ParentControl())
        now->controls_.push_back(this);
    SyncWidget();
}

void TBkControl::Redraw() {
    if (platform::isMainThread())
        update();
    else
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
}

classlib::TComponent* TBkControl::GetParentComponent() const {
    return dynamic_cast<classlib::TComponent*>(parent_);
}

void TBkControl::SetParentComponent(classlib::TComponent* parent) {
    SetParent(parent ? dynamic_cast<QWidget*>(parent) : nullptr);
}

void TBkControl::GetChildren(const classlib::TGetChildProc& proc, classlib::TComponent* root) {
    classlib::TCustomControl::GetChildren(proc, root);
    // Walks a copy of the list, so the loop stays valid if proc changes controls_.
    for (TBkControl* c : std::vector<TBkControl*>(controls_))
        if (c->Owner() == root)
            proc(c);
}

void TBkControl::SetChildOrder(classlib::TComponent* child, int order) {
    auto it = std::find(controls_.begin(), controls_.end(), child);
    if (it == controls_.end())
        return;
    TBkControl* c = *it;
    controls_.erase(it);
    // Clamped after the erase, so the count leaves out c: with three controls an order of 5
    // becomes 2, the end.
    order = std::clamp(order, 0, ControlCount());
    controls_.insert(controls_.begin() + order, c);
}

TBkControl::WidgetState TBkControl::state() const {
    return {left_, top_, width_, height_, visible_, enabled_, parent_};
}

void TBkControl::SyncWidget() {
    // Off the GUI thread the widget takes the values of this moment, when the GUI thread gets
    // to it: the fields themselves stay with the thread that runs the report.
    if (platform::isMainThread())
        applyWidget(state());
    else
        QMetaObject::invokeMethod(
            this, [this, s = state()] { applyWidget(s); }, Qt::QueuedConnection);
}

void TBkControl::applyWidget(const WidgetState& s) {
    // Qt hides a widget whose parent changes, so this is done only on a real change and before
    // visibility is settled below.
    if (parentWidget() != s.parent)
        classlib::TCustomControl::SetParent(s.parent);
    classlib::TCustomControl::SetBounds(s.left, s.top, s.width, s.height);
    classlib::TCustomControl::SetEnabled(s.enabled);
    const bool hidden =
        testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden);
    if (!s.visible && !hidden)
        hide();
    else if (s.visible && hidden) {
        // Calling show() without a parent would open the control as a window of its own, so there
        // only the explicit hide is withdrawn.
        if (parentWidget())
            show();
        else
            setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

} // namespace report
