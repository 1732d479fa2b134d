#pragma once
// The control base of the report, its bands and its printables. A report is run on the GUI
// thread or on its background thread, and never shown: so each control keeps its bounds, its
// Enabled and Visible flags, its parent and its child controls in fields of its own, which the
// engine reads on any thread. The widget follows those fields on the GUI thread (at once there,
// queued from another thread).
//
// Streams see the class library's control semantics: a control's children are the controls
// placed on it that the streamed root owns, and a control read from a stream is placed on the
// control it is nested in.
#include "classlib/controls/custom_control.h"

#include <vector>

namespace report {

class TBkControl : public classlib::TCustomControl {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QWidget* Parent READ Parent WRITE SetParent STORED false)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_CLASSINFO("default:Visible", "true")
    Q_CLASSINFO("default:Enabled", "true")
public:
    explicit TBkControl(classlib::TComponent* owner = nullptr);
    ~TBkControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }

    // The control's own flags (not whether it shows on a screen).
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value);

    QWidget* Parent() const { return parent_; }
    virtual void SetParent(QWidget* parent);
    // The parent when it is a report control, and the report controls placed on this one.
    TBkControl* ParentControl() const { return dynamic_cast<TBkControl*>(parent_); }
    const std::vector<TBkControl*>& Controls() const { return controls_; }
    int ControlCount() const { return static_cast<int>(controls_.size()); }

    // Repaints (queued when called off the GUI thread).
    void Redraw();

    // Stream semantics of controls.
    bool HasParent() const override { return true; }
    classlib::TComponent* GetParentComponent() const override;
    void SetParentComponent(classlib::TComponent* parent) override;
    void GetChildren(const classlib::TGetChildProc& proc, classlib::TComponent* root) override;
    void SetChildOrder(classlib::TComponent* child, int order) override;

protected:
    // Brings the widget in line with the fields.
    void SyncWidget();

private:
    struct WidgetState {
        int left, top, width, height;
        bool visible, enabled;
        QWidget* parent;
    };
    WidgetState state() const;
    void applyWidget(const WidgetState& s);

    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    QWidget* parent_ = nullptr;
    std::vector<TBkControl*> controls_;
};

} // namespace report
