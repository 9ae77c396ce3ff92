#pragma once

#include <chrono>
#include <functional>

namespace velmor::ui {

// Runs `work` once on a new detached thread counted in the process-wide worker
// registry, so that shutdown can wait for it. Exceptions leaving `work` are
// swallowed. Throws std::system_error "thread constructor failed" when no
// thread can be started (the count is then unchanged).
void run_tracked_background_worker(std::function<void()> work);
// Test hook: the next `count` starts fail as if no thread could be started.
void fail_tracked_worker_starts_for_testing(int count) noexcept;

// One-way stop signal that workers poll between units of work.
void request_background_workers_stop() noexcept;
[[nodiscard]] bool background_workers_stop_requested() noexcept;

void wait_for_tracked_background_workers();
// True when no tracked worker is running any more.
[[nodiscard]] bool wait_for_tracked_background_workers(std::chrono::milliseconds limit);
[[nodiscard]] int tracked_background_worker_count();

// The framework's global thread pool runs its own parallel work (image
// conversions and scaling, raster fills) and waits for it on the calling
// thread; a task whose thread cannot be started is lost and that wait never
// ends. This starts all of the pool's threads now, while memory is plentiful,
// and keeps them for the life of the process, so that later work never
// starts one. Returns how many threads run; call once, on the GUI thread.
int start_framework_worker_threads();

// Flushes every output stream and ends the process at once, without static
// destructors or exit handlers.
[[noreturn]] void end_process_without_destructors(int code) noexcept;
// Makes the application's event loop return `code`.
void exit_cli_application(int code);

}  // namespace velmor::ui
