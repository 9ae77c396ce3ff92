#pragma once

// Processes the application's events while waiting for a condition.

#include <QCoreApplication>
#include <QElapsedTimer>

#include "support/wait_limit.h"

namespace velmor::test {

// Whether `done` held before the limit (longer under a sanitizer).
template <typename Condition>
bool wait_until(Condition done, int limit_ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > wait_limit(limit_ms)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace velmor::test
