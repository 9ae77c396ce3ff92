#pragma once

// Worker threads that blocking fan-outs hand their tasks to, so that a
// fan-out does not start threads of its own.
//
// The process keeps one pool (WorkerPool::process()) of
// hardware_worker_threads() − 1 workers, each started when a batch first
// needs it and never stopped. The thread that hands a batch over runs its
// tasks too, so a batch of hardware_worker_threads() tasks keeps that many
// threads busy. Any thread may hand over a batch, several at once and also
// from inside a task: a waiting thread runs the unclaimed tasks of its own
// batch and only ever waits for tasks that are running, so nesting cannot
// deadlock. How many tasks a site makes is its own decision (the fan-out
// budget of worker_threads.h); the pool only runs them.
//
// A worker that cannot be started is not an error: the pool tries again at
// the next batch, and meanwhile the tasks run on the threads there are (at
// worst all on the handing thread).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmor {

namespace detail {
struct WorkerBatchState;
}  // namespace detail

class WorkerPool {
public:
    // Starts a thread running the given function; throws std::system_error
    // when it cannot.
    using StartThread = std::function<std::thread(std::function<void()>)>;

    // A pool of at most `workers` threads (none for 0 or less), started by
    // `start_thread` (std::thread when empty).
    explicit WorkerPool(int workers, StartThread start_thread = {});
    // Stops and joins the workers. No batch of this pool may still exist.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process-wide pool; it lives until the process ends.
    [[nodiscard]] static WorkerPool& process();

    [[nodiscard]] int capacity() const noexcept { return capacity_; }
    [[nodiscard]] int started_workers() const;

private:
    friend class WorkerBatch;

    void hand_over(const std::shared_ptr<detail::WorkerBatchState>& batch, int helpers);
    void withdraw(const std::shared_ptr<detail::WorkerBatchState>& batch);
    void work();

    const int capacity_;
    StartThread start_thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<detail::WorkerBatchState>> queue_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

// Tasks task(0) … task(count − 1) handed to a pool. Workers take them in
// index order; the handing thread takes part while it waits. Not copyable;
// used by the thread that made it.
class WorkerBatch {
public:
    // `task` must be callable from any thread; an exception it throws is kept
    // for its index.
    WorkerBatch(WorkerPool& pool, int count, std::function<void(int)> task);
    // Waits for every task; kept exceptions are dropped.
    ~WorkerBatch();
    WorkerBatch(const WorkerBatch&) = delete;
    WorkerBatch& operator=(const WorkerBatch&) = delete;

    // Returns once task `index` has finished (running unclaimed tasks of this
    // batch on the calling thread meanwhile), with the exception it threw or
    // null.
    std::exception_ptr wait(int index);

private:
    WorkerPool& pool_;
    std::shared_ptr<detail::WorkerBatchState> state_;
};

// Runs task(i) for every i in [0, count) on the process pool and the calling
// thread and returns when all have finished; then the exception of the
// lowest failed index, if any, is rethrown.
void run_worker_tasks(int count, const std::function<void(int)>& task);

}  // namespace velmor
