#pragma once
// How long a window's event loop goes without a turn while a walk holds the walk slot. The event
// dispatcher's word at every turn (far cheaper than a timer) marks the turns; a precise probe
// timer gives the loop something to do every 2 ms, so that a loop that merely waits (a walk
// running on another thread) is not taken for one that is kept from its events.

#include "kiv/snapshot/walk_guard.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kiv::bench {

class TurnGaps {
public:
    explicit TurnGaps(const snapshot::WalkSlot& slot) : slot_(slot) {
        probe_.setTimerType(Qt::PreciseTimer);
        probe_.setInterval(2);
        QObject::connect(&probe_, &QTimer::timeout, [] {});
        connection_ = QObject::connect(QAbstractEventDispatcher::instance(),
                                       &QAbstractEventDispatcher::awake, [this] { turn(); });
        if (qgetenv("KIV_BENCH_NO_PROBE").isEmpty()) probe_.start();
    }
    ~TurnGaps() { QObject::disconnect(connection_); }
    TurnGaps(const TurnGaps&) = delete;
    TurnGaps& operator=(const TurnGaps&) = delete;

    // The longest gap between two turns while the slot was held, in milliseconds.
    double longestMs() const { return longest_ * 1e3; }

    // Turns the event loop until the slot is free (at once when no walk holds it).
    void waitForWalk() {
        while (slot_.busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    static double now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void turn() {
        const double t = now();
        if (last_ > 0 && slot_.busy()) longest_ = std::max(longest_, t - last_);
        last_ = t;
    }

    const snapshot::WalkSlot& slot_;
    QTimer probe_;
    QMetaObject::Connection connection_;
    double last_ = 0;
    double longest_ = 0;
};

} // namespace kiv::bench
