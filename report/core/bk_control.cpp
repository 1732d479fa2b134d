#include "report/core/bk_control.h"

#include "platform/thread_call.h"

#include <QMetaObject>
#include <algorithm>

namespace report {

TBkControl::TBkControl(classlib::TComponent* owner) : classlib::TCustomControl(owner) {
    width_ = QWidget::width();
    height_ = QWidget::height();
}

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
    order = std::clamp(order, 0, ControlCount());
    controls_.insert(controls_.begin() + order, c);
}

void TBkControl::SyncWidget() {
    if (platform::isMainThread())
        applyWidget();
    else
        QMetaObject::invokeMethod(
            this, [this] { applyWidget(); }, Qt::QueuedConnection);
}

void TBkControl::applyWidget() {
    if (parentWidget() != parent_)
        classlib::TCustomControl::SetParent(parent_);
    classlib::TCustomControl::SetBounds(left_, top_, width_, height_);
    classlib::TCustomControl::SetEnabled(enabled_);
    const bool hidden =
        testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden);
    if (!visible_ && !hidden)
        hide();
    else if (visible_ && hidden) {
        if (parentWidget())
            show();
        else
            setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

} // namespace report
