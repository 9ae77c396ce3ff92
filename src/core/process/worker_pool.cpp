/*
 * Runs batches of indexed tasks on shared worker threads and on the thread that hands them over.
 * The queue, the workers and the batch's owner share one state object: an index is claimed by an
 * atomic increment, run without the pool's lock, then marked done under the batch's own mutex. The
 * owner also claims indices while it waits, so a batch finishes even when no worker could be
 * started.
 */
#include "core/process/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/process/worker_threads.h"

namespace velmor {

namespace detail {

struct WorkerBatchState {
    WorkerBatchState(int count_, std::function<void(int)> task_)
        : task(std::move(task_)), count(count_), done(static_cast<std::size_t>(count_), 0),
          errors(static_cast<std::size_t>(count_)) {}

    // The next unclaimed index, or −1 when every task has been claimed.
    int claim() noexcept {
        // This test keeps the counter from growing on every late claim. Several threads can pass
        // it together, so the index is checked again after the increment: with count 3 and next 2,
        // two racing callers get 2 and −1.
        if (next.load(std::memory_order_relaxed) >= count) {
            return -1;
        }
        const int index = next.fetch_add(1, std::memory_order_relaxed);
        return index < count ? index : -1;
    }

    void run(int index) noexcept {
        std::exception_ptr error;
        try {
            task(index);
        } catch (...) {
            error = std::current_exception();
        }
        {
            // Error and flag change under one lock, so a waiter that sees the flag also sees the
            // error and everything the task wrote. The relaxed counter gives no such ordering.
            const std::lock_guard lock(mutex);
            errors[static_cast<std::size_t>(index)] = std::move(error);
            done[static_cast<std::size_t>(index)] = 1;
        }
        finished.notify_all();
    }

    const std::function<void(int)> task;
    const int count;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<unsigned char> done;
    std::vector<std::exception_ptr> errors;
};

}  // namespace detail

WorkerPool::WorkerPool(int workers, StartThread start_thread)
    : capacity_(std::max(workers, 0)), start_thread_(std::move(start_thread)) {
    if (!start_thread_) {
        start_thread_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

WorkerPool& WorkerPool::process() {
    // Never destroyed: idle workers may still wait on it while the process
    // ends, and detached work may hand over batches until then.
    static WorkerPool* const pool = new WorkerPool(hardware_worker_threads() - 1);
    return *pool;
}

int WorkerPool::started_workers() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(workers_.size());
}

void WorkerPool::hand_over(const std::shared_ptr<detail::WorkerBatchState>& batch, int helpers) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(batch);
        // The target counts threads already started: a batch of 4 tasks asks for 3 helpers, so a
        // pool with 2 workers starts one more if its capacity allows.
        const std::size_t wanted = static_cast<std::size_t>(std::min(helpers, capacity_));
        while (workers_.size() < wanted) {
            try {
                workers_.push_back(start_thread_([this] { work(); }));
            } catch (...) {
                break;  // the tasks run on the threads there are
            }
        }
    }
    wake_.notify_all();
}

// The batch is still queued when its owner claimed the last index and no worker has looked at it
// since; otherwise a worker has already removed it and nothing happens here.
void WorkerPool::withdraw(const std::shared_ptr<detail::WorkerBatchState>& batch) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find(queue_.begin(), queue_.end(), batch);
    if (found != queue_.end()) {
        queue_.erase(found);
    }
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        const std::shared_ptr<detail::WorkerBatchState> batch = queue_.front();
        const int index = batch->claim();
        // The batch stays at the front while indices remain, so several workers can share it.
        // Claim and removal happen under the same pool lock, so the front is still this batch. Of
        // 4 tasks, the worker that gets index 3 removes it; if the owner got 3, the next worker
        // gets −1 and removes it.
        if (index < 0 || index == batch->count - 1) {
            queue_.pop_front();
        }
        if (index < 0) {
            continue;
        }
        // The task may hand over a batch of its own, which takes this mutex.
        lock.unlock();
        batch->run(index);
        lock.lock();
    }
}

WorkerBatch::WorkerBatch(WorkerPool& pool, int count, std::function<void(int)> task)
    : pool_(pool), state_(std::make_shared<detail::WorkerBatchState>(std::max(count, 0), std::move(task))) {
    // The owner counts as one of the threads, hence one helper fewer than tasks. A single task is
    // not queued; it runs inside wait().
    if (state_->count > 1 && pool_.capacity() > 0) {
        pool_.hand_over(state_, state_->count - 1);
    }
}

WorkerBatch::~WorkerBatch() {
    for (int i = 0; i < state_->count; ++i) {
        (void)wait(i);
    }
    pool_.withdraw(state_);
    // The exceptions die here, not on a worker that still holds the state.
    const std::lock_guard lock(state_->mutex);
    state_->errors.clear();
}

std::exception_ptr WorkerBatch::wait(int index) {
    detail::WorkerBatchState& s = *state_;
    if (index < 0 || index >= s.count) {
        return nullptr;
    }
    const auto i = static_cast<std::size_t>(index);
    for (;;) {
        {
            const std::lock_guard lock(s.mutex);
            if (s.done[i]) {
                return s.errors[i];
            }
        }
        // The claimed index need not be the awaited one, so the loop checks the flag again after
        // running it.
        const int claimed = s.claim();
        if (claimed >= 0) {
            s.run(claimed);
            continue;
        }
        // Nothing is left to claim, so the awaited task is running on another thread or has just
        // finished; the predicate covers the second case.
        std::unique_lock lock(s.mutex);
        s.finished.wait(lock, [&] { return s.done[i] != 0; });
        return s.errors[i];
    }
}

void run_worker_tasks(int count, const std::function<void(int)>& task) {
    if (count <= 0) {
        return;
    }
    if (count == 1) {
        task(0);
        return;
    }
    std::exception_ptr first;
    {
        WorkerBatch batch(WorkerPool::process(), count, task);
        for (int i = 0; i < count; ++i) {
            std::exception_ptr error = batch.wait(i);
            if (error && !first) {
                first = std::move(error);
            }
        }
    }
    // The batch is gone by now and has cleared its errors, but this pointer holds its own
    // reference to the exception.
    if (first) {
        std::rethrow_exception(first);
    }
}

}  // namespace velmor
