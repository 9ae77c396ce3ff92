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
    {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        timeout_ms_ = timeout_ms;
        armed_ = true;
        memory_tripped_ = false;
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
        const auto now = std::chrono::steady_clock::now();
        const bool sampling = over_memory_limit_ && !memory_tripped_;
        if (sampling && over_memory_limit_()) {
            memory_tripped_ = true;
            if (memory_action_) {
                memory_action_();
            }
            continue;
        }
        if (now < deadline_) {
            const auto next_sample = now + std::chrono::milliseconds(kMemorySampleMs);
            wakeup_.wait_until(lock, sampling ? std::min(deadline_, next_sample) : deadline_);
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
