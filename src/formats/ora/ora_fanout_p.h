#pragma once

// The one fan-out of the OpenRaster reader and writer: `workers` − 1 tasks on
// threads of their own plus the calling thread take item indices from one
// atomic counter (a task whose thread cannot be started runs on the calling
// thread when it is waited for); every task is waited for, in start order,
// before the first exception is raised again in the caller.

#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <vector>

#include "core/process/thread_start.h"

namespace velmor::ora::detail {

template <class Fn>
void fan_out(std::size_t items, int workers, Fn&& work) {
    std::atomic<std::size_t> next{0};
    const auto loop = [&] {
        for (std::size_t i = next.fetch_add(1); i < items; i = next.fetch_add(1)) {
            work(i);
        }
    };
    std::vector<std::future<void>> tasks;
    for (int i = 1; i < workers; ++i) {
        tasks.push_back(async_or_deferred(loop));
    }
    std::exception_ptr failure;
    try {
        loop();
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::future<void>& task : tasks) {
        try {
            task.get();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace velmor::ora::detail
