#include "ui/shell/background_workers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmor::ui {

namespace {

constexpr unsigned kFrameworkThreadStackBytes = 1U << 20;

std::mutex worker_mutex;
int live_workers = 0;
std::condition_variable worker_finished;
std::atomic<bool> stop_requested{false};
std::atomic<int> failing_starts{0};

void count_out() {
    {
        std::lock_guard lock(worker_mutex);
        --live_workers;
    }
    worker_finished.notify_all();
}

}  // namespace

void run_tracked_background_worker(std::function<void()> work) {
    {
        std::lock_guard lock(worker_mutex);
        ++live_workers;
    }
    try {
        if (failing_starts.load() > 0 && failing_starts.fetch_sub(1) > 0) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        std::thread thread([work = std::move(work)]() mutable {
            try {
                work();
            } catch (...) {
            }
            count_out();
        });
        thread.detach();
    } catch (const std::system_error& error) {
        count_out();
        throw std::system_error(error.code(), "thread constructor failed");
    } catch (...) {
        // No memory for the thread's state: the worker never runs.
        count_out();
        throw;
    }
}

void fail_tracked_worker_starts_for_testing(int count) noexcept { failing_starts.store(count); }

void request_background_workers_stop() noexcept {
    stop_requested.store(true);
}

bool background_workers_stop_requested() noexcept {
    return stop_requested.load();
}

void wait_for_tracked_background_workers() {
    std::unique_lock lock(worker_mutex);
    worker_finished.wait(lock, [] { return live_workers == 0; });
}

bool wait_for_tracked_background_workers(std::chrono::milliseconds limit) {
    std::unique_lock lock(worker_mutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (live_workers != 0) {
        if (worker_finished.wait_until(lock, deadline) == std::cv_status::timeout) {
            return live_workers == 0;
        }
    }
    return true;
}

int tracked_background_worker_count() {
    std::lock_guard lock(worker_mutex);
    return live_workers;
}

int start_framework_worker_threads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    // The framework's tasks are shallow: a small stack keeps the kept
    // threads from taking address space a capped process needs.
    pool->setStackSize(kFrameworkThreadStackBytes);
    const int wanted = pool->maxThreadCount();
    // Each task holds its thread until all have started, so that every one
    // gets a thread of its own; a task whose thread did not start never runs.
    struct Gate {
        QSemaphore started;
        QSemaphore open;
    };
    const auto gate = std::make_shared<Gate>();
    for (int i = 0; i < wanted; ++i) {
        pool->start([gate] {
            gate->started.release();
            gate->open.acquire();
        });
    }
    int running = 0;
    const QDeadlineTimer limit(5000);
    while (running < wanted && gate->started.tryAcquire(1, static_cast<int>(limit.remainingTime()))) {
        ++running;
    }
    gate->open.release(wanted);
    if (running < wanted) {
        // Only the threads that run take work; none is started later.
        pool->setMaxThreadCount(std::max(running, 1));
    }
    return running;
}

void end_process_without_destructors(int code) noexcept {
    std::fflush(nullptr);
    std::_Exit(code);
}

void exit_cli_application(int code) {
    QCoreApplication::exit(code);
}

}  // namespace velmor::ui
