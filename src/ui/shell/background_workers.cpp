#include "ui/shell/background_workers.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmor::ui {

namespace {

std::mutex worker_mutex;
int live_workers = 0;
std::condition_variable worker_finished;
std::atomic<bool> stop_requested{false};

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
    }
}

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

void end_process_without_destructors(int code) noexcept {
    std::fflush(nullptr);
    std::_Exit(code);
}

void exit_cli_application(int code) {
    QCoreApplication::exit(code);
}

}  // namespace velmor::ui
