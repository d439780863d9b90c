#pragma once
// A timer: Tick() fires every Interval() ms while Enabled(). An interval of 0 never fires.

#include <QObject>
#include <QTimer>

namespace platform::forms {

class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent, int intervalMs = 0, bool enabled = true);
    int Interval() const { return interval_; }
    void setInterval(int intervalMs);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);

signals:
    void Tick();

private:
    void restart();
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
};

} // namespace platform::forms
