#pragma once

// An inactivity watchdog on a thread of its own: once armed, it runs its
// action when a whole timeout passes without recorded activity. Activity only
// moves the deadline forward. The action runs on the watchdog thread with the
// watchdog's mutex held, so code that disarms before deleting what the action
// touches can never race it. With a memory limit set, the thread also asks
// the limit every kMemorySampleMs while armed (first a period after the
// arming) and, the first time it answers true in an arming, runs the limit's
// action the same way.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velmor::ui {

class ScriptWatchdog {
public:
    static constexpr std::int64_t kMemorySampleMs = 50;

    // Starts the thread; throws std::system_error when it cannot be started.
    explicit ScriptWatchdog(std::function<void()> action);
    // Stops and joins the thread.
    ~ScriptWatchdog();

    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // Both callables run on the watchdog thread; set before the first arming.
    void set_memory_limit(std::function<bool()> over_limit, std::function<void()> action);
    void arm(std::int64_t timeout_ms);
    void disarm();
    // Any thread, lock-free: moves the deadline forward.
    void record_activity() noexcept { last_activity_ms_.store(now_ms(), std::memory_order_relaxed); }
    // The time of the last recorded activity, and putting an earlier one back
    // (for work that must not count as activity).
    [[nodiscard]] std::int64_t last_activity_ms() const noexcept {
        return last_activity_ms_.load(std::memory_order_relaxed);
    }
    void restore_activity(std::int64_t ms) noexcept { last_activity_ms_.store(ms, std::memory_order_relaxed); }
    [[nodiscard]] bool armed() const;

    [[nodiscard]] static std::int64_t now_ms() noexcept;

private:
    void thread_main();

    std::function<void()> action_;
    std::function<bool()> over_memory_limit_;
    std::function<void()> memory_action_;
    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    std::chrono::steady_clock::time_point deadline_{};
    std::chrono::steady_clock::time_point next_sample_{};
    // When the thread wakes next; empty while it waits for an arming.
    std::optional<std::chrono::steady_clock::time_point> planned_wake_;
    std::int64_t timeout_ms_ = 0;
    std::atomic<std::int64_t> last_activity_ms_{0};
    bool armed_ = false;
    bool memory_tripped_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velmor::ui
