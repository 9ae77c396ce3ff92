#pragma once

// Starting a task on a thread of its own without depending on the system
// being able to start one: under an address-space cap or a thread limit a
// new thread may fail to start, and the work must then still be done.

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace velmor {

// std::async on a new thread; when no thread can be started, the task is
// deferred instead and runs on the thread that first waits for the future
// (get or wait; wait_for and wait_until answer std::future_status::deferred).
template <typename Fn>
[[nodiscard]] std::future<std::invoke_result_t<std::decay_t<Fn>>> async_or_deferred(Fn&& task) {
    std::decay_t<Fn> kept(std::forward<Fn>(task));
    try {
        return std::async(std::launch::async, kept);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(kept));
    }
}

}  // namespace velmor
