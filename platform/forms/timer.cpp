/*
 * Relays a QTimer's timeouts as Tick(); the constructor and both setters leave starting or
 * stopping it to restart().
 */
#include "platform/forms/timer.h"

namespace platform::forms {

Timer::Timer(QObject* parent, int intervalMs, bool enabled)
    : QObject(parent), interval_(intervalMs), enabled_(enabled) {
    connect(&timer_, &QTimer::timeout, this, &Timer::Tick);
    restart();
}

void Timer::setInterval(int intervalMs) {
    interval_ = intervalMs;
    restart();
}

void Timer::setEnabled(bool enabled) {
    enabled_ = enabled;
    restart();
}

// Starting a running QTimer begins its interval anew, so even setting an unchanged value postpones
// the next Tick().
void Timer::restart() {
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

} // namespace platform::forms
