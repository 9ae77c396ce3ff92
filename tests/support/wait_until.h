#pragma once

// Processes the application's events while waiting for a condition.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace velmor::test {

// Whether `done` held before the limit.
template <typename Condition>
bool wait_until(Condition done, int limit_ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace velmor::test
