#pragma once
// The class library's window timer: OnTimer every Interval milliseconds while Enabled. An
// interval of 0 never fires. While a hand-driven test clock (platform::ManualClock) is in force
// the timers run on it instead of on real time: advancing that clock fires each timer at the
// moments it falls due, in order.
#include "classlib/component/component.h"
#include "classlib/controls/control_types.h"

#include <QTimer>

namespace classlib {

class TTimer : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    int Interval() const { return interval_; }
    // Restarts the count when the timer runs.
    void SetInterval(int milliseconds);
    // Whether the timer is counting (enabled and an interval).
    bool Running() const { return enabled_ && interval_ > 0; }

    TNotifyEvent OnTimer;

protected:
    // Raises OnTimer. An exception out of it goes to the application's handler.
    virtual void Timer();

private:
    friend class TimerClock;
    void update();
    void tick();

    QTimer timer_;
    bool enabled_ = true;
    int interval_ = 1000;
    // On the test clock: the moment of the next tick and the order of starting.
    bool onTestClock_ = false;
    uint32_t due_ = 0;
    uint64_t startOrder_ = 0;
};

} // namespace classlib
