// The newest-request scheduler with jobs on real threads: a stale job stops at
// its next progress report, only the newest result is used, and cancel and
// close leave nothing behind.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "filters/filter_progress.h"
#include "ui/dialogs/latest_cancellable_pixel_preview.h"

namespace velmor::ui {
namespace {

using State = LatestCancellablePixelPreviewState<int>;

// Each job reports progress until its request goes stale or it is released;
// completions come back to the GUI thread as queued calls.
struct Scheduler {
    // Held by shared_ptr because the scheduling functions take the state that way and a job's
    // progress object is made from it.
    std::shared_ptr<State> state = std::make_shared<State>();
    // The lists are changed in start and in the queued completions, both on the GUI thread, so
    // they need no lock. The job threads read only the atomic flags.
    std::vector<int> started;
    std::vector<int> used;
    std::vector<int> cancelled;
    std::atomic<bool> release{false};
    std::atomic<int> completions{0};
    std::atomic<bool> report_progress{true};
    std::vector<std::thread> threads;

    Scheduler() {
        state->start = [this](State::Work work) {
            // The start callback has to mark the state as running itself. Finishing the job clears
            // the mark again when no other job follows.
            state->running = true;
            started.push_back(work.request);
            // Bound to this job's generation: the callback returns false as soon as a newer
            // submit, a cancel or a close has moved the generation on.
            const FilterProgress progress = latest_cancellable_pixel_preview_progress(state, work.generation);
            // work and progress are captured by value, since the thread outlives this call.
            threads.emplace_back([this, work, progress] {
                bool stopped = false;
                // The loop has two ways out: release ends the job normally with stopped still
                // false, and a refused progress report ends it with stopped set to true.
                while (!release.load()) {
                    if (report_progress.load() && !progress.callback(0, 1, FilterProgressStage::Filtering)) {
                        stopped = true;
                        break;
                    }
                    std::this_thread::yield();
                }
                // The queued call runs only when the GUI thread processes events. Between two
                // waits a test can therefore submit several requests without a completion slipping
                // in.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, work, stopped] {
                        if (stopped) {
                            cancelled.push_back(work.request);
                        }
                        // The scheduler decides whether the last callback runs. A request enters
                        // used only if its result is still wanted, which is what the tests check.
                        finish_latest_cancellable_pixel_preview<int>(state, work.generation, stopped,
                                                                     [this, work] { used.push_back(work.request); });
                        // Counted after the finish call, so once wait_for returns, the next job
                        // has already been started.
                        ++completions;
                    },
                    Qt::QueuedConnection);
            });
        };
    }
    // The order matters: release ends jobs that still loop, or join would hang. After the joins,
    // the completions they queued run here while the members they refer to still exist.
    ~Scheduler() {
        release = true;
        for (std::thread& thread : threads) {
            thread.join();
        }
        QCoreApplication::processEvents();
    }
    // Processes events while waiting, for at most 10 seconds. The count is the total since
    // construction, not since the last wait.
    bool wait_for(int count) {
        return QTest::qWaitFor([&] { return completions.load() >= count; }, 10000);
    }
};

TEST(LatestCancellablePixelPreview, StaleJobsStopAndOnlyTheNewestRequestRunsNext) {
    Scheduler s;
    submit_latest_cancellable_pixel_preview(s.state, 1);
    // Idle: the job starts inside the submit.
    ASSERT_EQ(s.started, std::vector<int>{1});
    EXPECT_TRUE(s.state->running);
    // Job 1 is still running, so these submits start nothing. Each replaces the pending request,
    // and only 4 is left.
    submit_latest_cancellable_pixel_preview(s.state, 2);
    submit_latest_cancellable_pixel_preview(s.state, 3);
    submit_latest_cancellable_pixel_preview(s.state, 4);
    // release is still false, so job 1 can end only through a refused report.
    ASSERT_TRUE(s.wait_for(1));
    EXPECT_EQ(s.cancelled, std::vector<int>{1}) << "the stale job stopped at its next report";
    EXPECT_EQ(s.started, (std::vector<int>{1, 4}));
    s.release = true;
    ASSERT_TRUE(s.wait_for(2));
    EXPECT_EQ(s.used, std::vector<int>{4});
    EXPECT_FALSE(s.state->running);
    EXPECT_FALSE(s.state->pending);
}

TEST(LatestCancellablePixelPreview, CancelStopsTheJobAndStartsNothing) {
    Scheduler s;
    const std::uint64_t before = s.state->generation.load();
    cancel_latest_cancellable_pixel_preview(s.state);
    EXPECT_EQ(s.state->generation.load(), before + 1) << "idle: only the generation moves";
    EXPECT_TRUE(s.started.empty());

    submit_latest_cancellable_pixel_preview(s.state, 1);
    submit_latest_cancellable_pixel_preview(s.state, 2);
    // Cancel makes job 1 stale and also drops the waiting request 2, so the completion of job 1
    // starts nothing.
    cancel_latest_cancellable_pixel_preview(s.state);
    ASSERT_TRUE(s.wait_for(1));
    EXPECT_EQ(s.cancelled, std::vector<int>{1});
    EXPECT_EQ(s.started, std::vector<int>{1});
    EXPECT_TRUE(s.used.empty());
    // Still open: a later submit runs.
    s.release = true;
    // With release already set, this job ends without looping and its result is used.
    submit_latest_cancellable_pixel_preview(s.state, 5);
    ASSERT_TRUE(s.wait_for(2));
    EXPECT_EQ(s.used, std::vector<int>{5});
}

TEST(LatestCancellablePixelPreview, CloseDropsTheResultAndThePendingRequest) {
    Scheduler s;
    s.report_progress = false;  // a job that never reports runs to its end
    submit_latest_cancellable_pixel_preview(s.state, 1);
    submit_latest_cancellable_pixel_preview(s.state, 2);
    close_latest_cancellable_pixel_preview(s.state);
    // Closing also clears the start callback, so what it captured is let go and no further job can
    // begin.
    EXPECT_FALSE(s.state->start);
    submit_latest_cancellable_pixel_preview(s.state, 3);
    s.release = true;
    ASSERT_TRUE(s.wait_for(1));
    // Job 1 ran to its normal end, so it is not in cancelled, and the closed state dropped its
    // result, so it is not in used either.
    EXPECT_TRUE(s.cancelled.empty());
    EXPECT_TRUE(s.used.empty());
    EXPECT_EQ(s.started, std::vector<int>{1});
    EXPECT_FALSE(s.state->running);
    // A null state is accepted. The type must be spelled out because it cannot be deduced from
    // nullptr.
    close_latest_cancellable_pixel_preview<int>(nullptr);
}

TEST(LatestCancellablePixelPreview, AJobWithoutReportsIsDroppedWhenANewerRequestCame) {
    Scheduler s;
    s.report_progress = false;
    submit_latest_cancellable_pixel_preview(s.state, 1);
    submit_latest_cancellable_pixel_preview(s.state, 2);
    s.release = true;
    // Job 1 ends with stopped false, but its generation is old, so its result is dropped and
    // request 2 starts. Release is already set, so job 2 ends at once as the second completion.
    ASSERT_TRUE(s.wait_for(2));
    EXPECT_TRUE(s.cancelled.empty());
    EXPECT_EQ(s.used, std::vector<int>{2});
    EXPECT_EQ(s.started, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace velmor::ui
