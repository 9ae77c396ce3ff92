#include "scripting/script_watchdog.h"

#include <utility>

namespace velmor::ui {

ScriptWatchdog::ScriptWatchdog(std::function<void()> action) : action_(std::move(action)) {
    thread_ = std::thread([this] { thread_main(); });
}

ScriptWatchdog::~ScriptWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeup_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::int64_t ScriptWatchdog::now_ms() noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ScriptWatchdog::arm(std::int64_t timeout_ms) {
    record_activity();
    {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        timeout_ms_ = timeout_ms;
        armed_ = true;
    }
    wakeup_.notify_all();
}

void ScriptWatchdog::disarm() {
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }
    wakeup_.notify_all();
}

bool ScriptWatchdog::armed() const {
    std::lock_guard lock(mutex_);
    return armed_;
}

void ScriptWatchdog::thread_main() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) {
            return;
        }
        if (!armed_) {
            wakeup_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < deadline_) {
            wakeup_.wait_until(lock, deadline_);
            continue;
        }
        const std::chrono::steady_clock::time_point moved{
            std::chrono::milliseconds(last_activity_ms_.load(std::memory_order_relaxed) + timeout_ms_)};
        if (moved > deadline_) {
            deadline_ = moved;
            continue;
        }
        armed_ = false;
        if (action_) {
            action_();
        }
    }
}

}  // namespace velmor::ui
