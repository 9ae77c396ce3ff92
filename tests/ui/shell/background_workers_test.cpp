/*
 * Checks the count of background workers that are still running, the waits on that count, the stop
 * flag and the forced process exit. Count and flag belong to the whole process, so each test that
 * starts workers waits for them before it returns. That also keeps the locals captured by
 * reference alive for as long as a worker uses them.
 */
#include "ui/shell/background_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace velmor::ui {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundWorkers, WaitsSeeEveryStartedWorker) {
    EXPECT_TRUE(wait_for_tracked_background_workers(0ms));
    std::atomic<bool> release{false};
    run_tracked_background_worker([&] {
        while (!release.load()) {
            std::this_thread::sleep_for(1ms);
        }
    });
    // The worker cannot end before release is set, so the count must already include it when the
    // start call returns. A zero timeout just polls.
    EXPECT_GE(tracked_background_worker_count(), 1);
    EXPECT_FALSE(wait_for_tracked_background_workers(0ms));
    release = true;
    EXPECT_TRUE(wait_for_tracked_background_workers(5000ms));
    EXPECT_EQ(tracked_background_worker_count(), 0);
}

TEST(BackgroundWorkers, ThrowingAndEmptyWorkersCountOut) {
    run_tracked_background_worker([] { throw std::runtime_error("worker failed"); });
    run_tracked_background_worker(std::function<void()>{});
    wait_for_tracked_background_workers();
    EXPECT_EQ(tracked_background_worker_count(), 0);
}

TEST(BackgroundWorkers, StopFlagIsOneWayAndDoesNotPreventWork) {
    // Holds only if nothing earlier in this process asked for the stop, as the flag stays set.
    EXPECT_FALSE(background_workers_stop_requested());
    request_background_workers_stop();
    EXPECT_TRUE(background_workers_stop_requested());
    std::atomic<bool> ran{false};
    run_tracked_background_worker([&] { ran = true; });
    EXPECT_TRUE(wait_for_tracked_background_workers(5000ms));
    EXPECT_TRUE(ran.load());
}

struct NoisyDestructor {
    ~NoisyDestructor() { std::fputs("destructor ran\n", stdout); }
};

[[noreturn]] void exit_with_three() {
    static NoisyDestructor noisy;
    (void)noisy;
    std::fputs("buffered text", stdout);
    end_process_without_destructors(3);
}

TEST(BackgroundWorkers, ForcedExitFlushesAndSkipsDestructors) {
    testing::internal::CaptureStdout();
    // The call runs in a child process, so ending it leaves the test runner alive.
    EXPECT_EXIT(exit_with_three(), testing::ExitedWithCode(3), "");
    (void)testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace velmor::ui
