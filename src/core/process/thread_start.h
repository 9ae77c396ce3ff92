#pragma once

// Starting a task on a thread of its own without depending on the system
// being able to start one: under an address-space cap or a thread limit a
// new thread may fail to start, and the work must then still be done.

#include <atomic>
#include <exception>
#include <future>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/process/worker_threads.h"

namespace velmor {

namespace detail {
inline std::atomic<int> failing_task_thread_starts{0};
}  // namespace detail

// Test hook: the next `count` thread starts of async_or_deferred fail as if
// the system had no thread left.
inline void fail_task_thread_starts(int count) noexcept { detail::failing_task_thread_starts.store(count); }

// std::async on a new thread; when no thread can be started, the task is
// deferred instead and runs on the thread that first waits for the future
// (get or wait; wait_for and wait_until answer std::future_status::deferred).
template <typename Fn>
[[nodiscard]] std::future<std::invoke_result_t<std::decay_t<Fn>>> async_or_deferred(Fn&& task) {
    std::decay_t<Fn> kept(std::forward<Fn>(task));
    try {
        if (detail::failing_task_thread_starts.load() > 0 && detail::failing_task_thread_starts.fetch_sub(1) > 0) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::async(std::launch::async, kept);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(kept));
    }
}

namespace detail {
inline std::atomic<int> band_thread_starts_before_failure{-1};
inline std::atomic<int> failing_band_thread_starts{0};
// Whether this start is one the test hook fails.
[[nodiscard]] inline bool band_thread_start_fails() noexcept {
    if (failing_band_thread_starts.load() <= 0) {
        return false;
    }
    if (band_thread_starts_before_failure.fetch_sub(1) > 0) {
        return false;
    }
    return failing_band_thread_starts.fetch_sub(1) > 0;
}
}  // namespace detail

// Test hook: after `successes` more band thread starts, the next `count`
// fail as if the system had no thread left.
inline void fail_band_thread_starts(int count, int successes = 0) noexcept {
    detail::band_thread_starts_before_failure.store(successes);
    detail::failing_band_thread_starts.store(count);
}

// std::async on a new thread for one band of a blocking split. A thread that
// cannot start is an error here, worded the same on every platform: throws
// std::system_error "thread constructor failed" with the system's code.
template <typename Fn>
[[nodiscard]] std::future<std::invoke_result_t<std::decay_t<Fn>>> start_band_thread(Fn&& task) {
    try {
        if (detail::band_thread_start_fails()) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::async(std::launch::async, std::forward<Fn>(task));
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), "thread constructor failed");
    }
}

// The threads a blocking split may start for `wanted` bands: the fan-out
// rules narrowed by the calling thread's budget; at least 1.
[[nodiscard]] inline int band_thread_workers(int wanted) noexcept {
    int workers = max_blocking_fanout_workers(wanted);
    const int budget = current_blocking_fanout_budget();
    if (budget >= 0 && budget < workers) {
        workers = budget;
    }
    return workers < 1 ? 1 : workers;
}

// Waits for every future, then rethrows the first failure among them (or
// `pending`, a failure met before they were all started).
template <typename T, typename Unite>
void collect_band_threads(std::vector<std::future<T>>& futures, std::exception_ptr pending, Unite&& unite) {
    for (std::future<T>& future : futures) {
        try {
            if constexpr (std::is_void_v<T>) {
                future.get();
            } else {
                unite(future.get());
            }
        } catch (...) {
            if (!pending) {
                pending = std::current_exception();
            }
        }
    }
    if (pending) {
        std::rethrow_exception(pending);
    }
}

}  // namespace velmor
