#pragma once

// The GUI thread's longest stall: a 1 ms timer ticks from construction, and
// the largest gap between two ticks (or from the last tick to now) is what a
// person would feel.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace velmor::bench {

class GuiStallMeter {
public:
    GuiStallMeter() {
        ticks_.setInterval(1);
        QObject::connect(&ticks_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        ticks_.start();
    }
    [[nodiscard]] double longest_ms() const {
        return static_cast<double>(std::max(longest_, clock_.nsecsElapsed() - last_)) / 1.0e6;
    }

private:
    QElapsedTimer clock_;
    QTimer ticks_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

}  // namespace velmor::bench
