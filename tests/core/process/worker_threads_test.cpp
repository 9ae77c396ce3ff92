/*
 * Checks how the number of worker threads follows from the hardware and an environment variable,
 * and how nested scope objects limit blocking fan-out. The budget in force combines a process-wide
 * value with one of the current thread: the smaller one counts, and -1 stands for no limit. A
 * scope puts the earlier value back when it is destroyed, so the braces set the order of events
 * that the expectations rely on.
 */
#include "core/process/worker_threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace velmor {
namespace {

TEST(WorkerThreads, CountFromHardwareAndVariable) {
    struct Case {
        unsigned hardware;
        const char* variable;
        int expected;
    };
    // Leading digits are used and the rest dropped, so `12abc` gives 12. A value below 1 or a text
    // without a number falls back to the hardware count, and a hardware count of 0 becomes 1.
    // Larger numbers are cut to 256, even one with too many digits for an integer type.
    const Case cases[] = {
        {8, nullptr, 8},
        {0, nullptr, 1},
        {1, nullptr, 1},
        {512, nullptr, 512},  // the cap applies only to the variable
        {8, "", 8},
        {8, "0", 8},
        {8, "-4", 8},
        {8, "abc", 8},
        {1, "abc", 1},
        {8, "12abc", 12},
        {8, "  7", 7},
        {8, "+3", 3},
        {8, "255", 255},
        {8, "256", 256},
        {8, "300", 256},
        {8, "99999999999999999999999", 256},
        {8, "1", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::worker_count_from(c.hardware, c.variable), c.expected)
            << c.hardware << " / " << (c.variable ? c.variable : "(unset)");
    }
}

TEST(WorkerThreads, CountIsComputedOnce) {
    const int first = hardware_worker_threads();
    EXPECT_GE(first, 1);
    // The value differs from the first result, so a second look at the variable would show up in
    // the count.
    setenv("VELMOR_RENDER_THREADS", first == 3 ? "5" : "3", 1);
    EXPECT_EQ(hardware_worker_threads(), first);
    unsetenv("VELMOR_RENDER_THREADS");
}

TEST(WorkerThreads, FanoutRequestPassesThrough) {
    for (const int requested : {-3, 0, 1, 16, 1000}) {
        EXPECT_EQ(max_blocking_fanout_workers(requested), requested);
    }
    EXPECT_EQ(idle_prespawned_pool_workers(), 2147483647);
}

TEST(FanoutBudget, ProcessAndThreadBudgetsCombine) {
    EXPECT_EQ(current_blocking_fanout_budget(), -1);
    {
        ThreadFanoutBudgetScope thread_budget(3);
        EXPECT_EQ(current_blocking_fanout_budget(), 3);  // G = -1, T = 3
        {
            BlockingFanoutBudgetScope global(5);
            EXPECT_EQ(current_blocking_fanout_budget(), 3);  // G = 5, T = 3
        }
        {
            BlockingFanoutBudgetScope global(0);
            EXPECT_EQ(current_blocking_fanout_budget(), 0);  // G = 0, T = 3
        }
    }
    BlockingFanoutBudgetScope global(5);
    EXPECT_EQ(current_blocking_fanout_budget(), 5);  // G = 5, T = -1
}

TEST(FanoutBudget, ProcessScopesSetAndRestore) {
    {
        BlockingFanoutBudgetScope ignored(-2);
        EXPECT_EQ(current_blocking_fanout_budget(), -1);
        BlockingFanoutBudgetScope outer(4);
        {
            BlockingFanoutBudgetScope inner(8);
            EXPECT_EQ(current_blocking_fanout_budget(), 8);
        }
        EXPECT_EQ(current_blocking_fanout_budget(), 4);
    }
    EXPECT_EQ(current_blocking_fanout_budget(), -1);
}

TEST(FanoutBudget, ThreadScopesOnlyNarrow) {
    {
        ThreadFanoutBudgetScope outer(4);
        {
            // 8 inside 4 is no narrowing, so 4 stays in force; the 2 further in does count until
            // its brace closes.
            ThreadFanoutBudgetScope wider(8);
            EXPECT_EQ(current_blocking_fanout_budget(), 4);
            {
                ThreadFanoutBudgetScope narrower(2);
                EXPECT_EQ(current_blocking_fanout_budget(), 2);
            }
            EXPECT_EQ(current_blocking_fanout_budget(), 4);
        }
        ThreadFanoutBudgetScope unchanged(-1);
        EXPECT_EQ(current_blocking_fanout_budget(), 4);

        // Starts at 0 so that -1 must come from the new thread: the limit of 4 belongs to this
        // thread alone.
        int other_thread_budget = 0;
        std::thread([&] { other_thread_budget = current_blocking_fanout_budget(); }).join();
        EXPECT_EQ(other_thread_budget, -1);
    }
    EXPECT_EQ(current_blocking_fanout_budget(), -1);
}

}  // namespace
}  // namespace velmor
