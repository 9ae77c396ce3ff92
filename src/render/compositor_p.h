#pragma once

// Strip layout and strip execution of the flatten entry points.

#include <cstdint>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/rect.h"

namespace velmor::render_detail {

// Documents below this many pixels never pay for thread start-up.
inline constexpr long long kStripMinimumPixels = 4000000;
inline constexpr int kStripMinimumRows = 128;
inline constexpr int kMaximumStrips = 16;

// The pieces a canvas is rendered in, top to bottom: one piece covering the
// whole canvas, or horizontal strips of ceil(height / J) rows (the last one
// shorter) where J = min(threads, height / 128, 16) after the fan-out limit.
// `fanout_budget` narrows J when it is not negative.
[[nodiscard]] std::vector<Rect> flatten_strip_layout(int width, int height, int threads, bool single_threaded,
                                                     int fanout_budget);

// The layout for this process: hardware_worker_threads(),
// "VELMOR_RENDER_SINGLE_THREADED" and the calling thread's fan-out budget.
[[nodiscard]] std::vector<Rect> flatten_strip_layout(int width, int height);

// Raised when a strip thread cannot be started; code() keeps the cause.
class StripThreadStartError : public std::system_error {
public:
    explicit StripThreadStartError(std::error_code code) : std::system_error(code) {}
    [[nodiscard]] const char* what() const noexcept override { return "thread constructor failed"; }
};

// Starts a std::thread running `task`.
struct StartStripThread {
    template <class Task>
    std::thread operator()(Task&& task) const {
        return std::thread(std::forward<Task>(task));
    }
};

// Runs render(rect) for every strip on a thread of its own, started in
// order, then joins them in launch order and hands each result to
// join(rect, result) on the calling thread. The first failure (of a render
// or a join) is rethrown once every strip has finished; a thread that cannot
// be started raises StripThreadStartError after the started ones finished.
template <class Result, class Render, class Join, class StartThread = StartStripThread>
void run_strip_jobs(const std::vector<Rect>& strips, const Render& render, Join&& join,
                    const StartThread& start_thread = {}) {
    struct StripJob {
        Rect rect;
        std::future<Result> result;
        std::thread thread;
    };
    std::vector<StripJob> jobs;
    jobs.reserve(strips.size());
    std::exception_ptr start_failure;
    bool thread_refused = false;
    std::error_code start_code;
    for (const Rect& rect : strips) {
        std::packaged_task<Result()> task([&render, rect] { return render(rect); });
        std::future<Result> result = task.get_future();
        try {
            std::thread thread = start_thread(std::move(task));
            jobs.push_back(StripJob{rect, std::move(result), std::move(thread)});
        } catch (const std::system_error& error) {
            thread_refused = true;
            start_code = error.code();
            start_failure = std::current_exception();
            break;
        } catch (...) {
            start_failure = std::current_exception();
            break;
        }
    }
    if (start_failure) {
        for (StripJob& job : jobs) {
            job.thread.join();
        }
        if (thread_refused) {
            throw StripThreadStartError(start_code);
        }
        std::rethrow_exception(start_failure);
    }
    std::exception_ptr first_failure;
    for (StripJob& job : jobs) {
        job.thread.join();
        if (first_failure) {
            continue;
        }
        try {
            join(job.rect, job.result.get());
        } catch (...) {
            first_failure = std::current_exception();
        }
    }
    if (first_failure) {
        std::rethrow_exception(first_failure);
    }
}

}  // namespace velmor::render_detail
