#pragma once
// The class library's window timer: OnTimer every Interval milliseconds while Enabled. An
// interval of 0 never fires.
#include "classlib/component/component.h"
#include "classlib/controls/control_types.h"

#include <QTimer>

namespace classlib {

class TTimer : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TTimer(TComponent* owner = nullptr);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    int Interval() const { return interval_; }
    // Restarts the count when the timer runs.
    void SetInterval(int milliseconds);
    // Whether the timer is counting (enabled and an interval).
    bool Running() const { return timer_.isActive(); }

    TNotifyEvent OnTimer;

protected:
    virtual void Timer();

private:
    void update();

    QTimer timer_;
    bool enabled_ = true;
    int interval_ = 1000;
};

} // namespace classlib
