/*
 * Tests a pool of worker threads through batches: a batch hands its task indices to the pool, the
 * thread that waits for it runs tasks as well, and the end of the batch's scope waits for the
 * rest. The tests therefore read their counters after that scope closes or after `wait(i)`, when
 * the task can no longer write them. Variables that a task captures by reference are declared
 * ahead of the batch, so they outlive its last task.
 */
#include "core/process/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace velmor {
namespace {

TEST(WorkerPool, EveryTaskRunsOnceAndTheCallerTakesPart) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.started_workers(), 0);
    for (const int count : {1, 2, 7, 64}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        std::mutex mutex;
        std::set<std::thread::id> threads;
        {
            WorkerBatch batch(pool, count, [&](int i) {
                runs[static_cast<std::size_t>(i)]++;
                // Tasks run on several threads at once, and a `std::set` must not be changed by
                // two of them together; the atomic counters need no lock.
                const std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            });
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(batch.wait(i), nullptr);
                EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "task " << i << " of " << count;
            }
            EXPECT_EQ(batch.wait(count), nullptr);  // no such task
        }
        // Three workers and the calling thread make four at most.
        EXPECT_LE(threads.size(), 4u);
        if (count == 1) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
    // Workers start as batches need them, never more than the pool holds.
    EXPECT_EQ(pool.started_workers(), 3);
}

TEST(WorkerPool, FailuresAreKeptPerTaskAndTheLowestIsRethrown) {
    std::atomic<int> finished{0};
    auto task = [&](int i) {
        // Counted ahead of the throw, so a failing task is part of the total of 9 as well.
        ++finished;
        if (i == 5 || i == 2) {
            throw std::runtime_error(i == 2 ? "task 2" : "task 5");
        }
    };
    try {
        run_worker_tasks(9, task);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        // Tasks 2 and 5 may fail in either order in time; the lower index decides which exception
        // comes out.
        EXPECT_STREQ(error.what(), "task 2");
    }
    EXPECT_EQ(finished.load(), 9);

    WorkerPool pool(2);
    WorkerBatch batch(pool, 4, [](int i) {
        if (i == 1) {
            throw std::invalid_argument("one");
        }
    });
    EXPECT_EQ(batch.wait(0), nullptr);
    const std::exception_ptr failure = batch.wait(1);
    ASSERT_NE(failure, nullptr);
    EXPECT_THROW(std::rethrow_exception(failure), std::invalid_argument);
}

TEST(WorkerPool, WorkersThatCannotStartLeaveTheTasksToTheCaller) {
    std::atomic<int> refusals{2};
    WorkerPool pool(4, [&](std::function<void()> body) {
        // `fetch_sub` returns the value from before: 2 and 1 refuse the first two starts, 0 lets
        // the third through.
        if (refusals.fetch_sub(1) > 0) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    });
    std::atomic<int> runs{0};
    std::set<std::thread::id> threads;
    std::mutex mutex;
    auto task = [&](int) {
        ++runs;
        const std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    };
    {
        WorkerBatch batch(pool, 6, task);
    }
    // The first refusal stops the starts of that batch: all ran here.
    EXPECT_EQ(runs.load(), 6);
    EXPECT_EQ(pool.started_workers(), 0);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    {
        WorkerBatch batch(pool, 6, task);  // the second refusal
    }
    {
        WorkerBatch batch(pool, 6, task);  // now the workers start
    }
    EXPECT_EQ(runs.load(), 18);
    EXPECT_EQ(pool.started_workers(), 4);
}

TEST(WorkerPool, TasksThatHandOverBatchesOfTheirOwnFinish) {
    // More nested batches than workers: each waiting thread runs its own
    // batch's tasks, so none waits for a task nobody will run.
    WorkerPool pool(2);
    std::atomic<int> leaves{0};
    {
        WorkerBatch outer(pool, 6, [&](int) {
            WorkerBatch inner(pool, 5, [&](int) {
                WorkerBatch innermost(pool, 3, [&](int) { ++leaves; });
            });
        });
    }
    // 6 outer × 5 inner × 3 innermost tasks = 90 leaves.
    EXPECT_EQ(leaves.load(), 90);
}

}  // namespace
}  // namespace velmor
