#include "scripting/script_watchdog.h"

#include <algorithm>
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

void ScriptWatchdog::set_memory_limit(std::function<bool()> over_limit, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    over_memory_limit_ = std::move(over_limit);
    memory_action_ = std::move(action);
}

void ScriptWatchdog::arm(std::int64_t timeout_ms) {
    record_activity();
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        deadline_ = now + std::chrono::milliseconds(timeout_ms);
        timeout_ms_ = timeout_ms;
        armed_ = true;
        memory_tripped_ = false;
        // The caller has just read the figure: the first sample comes a period later.
        next_sample_ = now + std::chrono::milliseconds(kMemorySampleMs);
        const auto needed = over_memory_limit_ ? std::min(deadline_, next_sample_) : deadline_;
        // Waking the thread costs the arming call more than the rest of it: a
        // thread that wakes in time anyway is left asleep.
        wake = !planned_wake_.has_value() || *planned_wake_ > needed;
    }
    if (wake) {
        wakeup_.notify_all();
    }
}

void ScriptWatchdog::disarm() {
    // The thread finds the watchdog disarmed when it next wakes: it acts only
    // on an armed watchdog, under the mutex taken here.
    std::lock_guard lock(mutex_);
    armed_ = false;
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
            planned_wake_.reset();
            wakeup_.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        const bool sampling = over_memory_limit_ && !memory_tripped_;
        if (sampling && now >= next_sample_) {
            next_sample_ = now + std::chrono::milliseconds(kMemorySampleMs);
            if (over_memory_limit_()) {
                memory_tripped_ = true;
                if (memory_action_) {
                    memory_action_();
                }
                continue;
            }
        }
        if (now < deadline_) {
            planned_wake_ = sampling ? std::min(deadline_, next_sample_) : deadline_;
            wakeup_.wait_until(lock, *planned_wake_);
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
