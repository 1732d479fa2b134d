#include "classlib/controls/timer.h"

namespace classlib {

TTimer::TTimer(TComponent* owner) : TComponent(nullptr) {
    if (owner)
        owner->InsertComponent(this);
    connect(&timer_, &QTimer::timeout, this, [this] { Timer(); });
    update();
}

void TTimer::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    update();
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    update();
}

void TTimer::update() {
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}

void TTimer::Timer() {
    if (OnTimer)
        OnTimer(this);
}

} // namespace classlib
