// Live previews off the GUI thread: ordering, resets, late results, failures,
// and the progress dialog adapter.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressDialog>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/dialogs/async_pixel_preview.h"

namespace velmor::ui {
namespace {

// A generic preview whose start hands the request to a fake worker the test
// completes by hand, as the real deliveries do.
struct FakePreview {
    using State = AsyncPixelPreviewState<int>;
    // Held by shared_ptr because the enqueue and close functions take the state that way.
    std::shared_ptr<State> state = std::make_shared<State>();
    std::vector<int> started;
    // Pairs a request with the generation it was started under; finish_oldest() compares that
    // token with the current generation to tell a stale result.
    std::vector<std::pair<int, std::uint64_t>> running_jobs;
    std::vector<int> shown;

    FakePreview() {
        // Captures this, so a FakePreview must stay where it was built. Raising the generation on
        // a start makes the tokens of earlier jobs stale at the same moment.
        state->start = [this](const int& request) {
            state->running = true;
            running_jobs.emplace_back(request, ++state->generation);
            started.push_back(request);
        };
    }
    // Plays the delivery of one result. At least one job must be running, since front() on an
    // empty vector is undefined.
    void finish_oldest() {
        const auto [request, token] = running_jobs.front();
        running_jobs.erase(running_jobs.begin());
        state->running = false;
        // A result is shown if the state is still open and no later start or close has raised the
        // generation since this job began.
        if (!state->closed && token == state->generation) {
            shown.push_back(request);
        }
        // The waiting request is copied out and cleared before start runs, so the slot is free
        // again for a request that arrives while the new job is running.
        if (!state->closed && state->pending && state->start) {
            const int next = *state->pending;
            state->pending.reset();
            state->start(next);
        }
    }
};

TEST(AsyncPixelPreview, TheNewestWaitingRequestReplacesOlderOnes) {
    FakePreview preview;
    // 1 starts at once because nothing is running. 2 then waits, and 3 takes its place in the
    // single waiting slot.
    enqueue_async_pixel_preview(preview.state, 1, false);
    enqueue_async_pixel_preview(preview.state, 2, false);
    enqueue_async_pixel_preview(preview.state, 3, false);
    EXPECT_EQ(preview.started, std::vector<int>({1}));
    ASSERT_TRUE(preview.state->pending.has_value());
    EXPECT_EQ(*preview.state->pending, 3);
    // The first finish shows 1 and starts the waiting 3; the second finish shows 3.
    preview.finish_oldest();
    preview.finish_oldest();
    EXPECT_EQ(preview.started, std::vector<int>({1, 3}));
    EXPECT_EQ(preview.shown, std::vector<int>({1, 3}));
    EXPECT_FALSE(preview.state->pending.has_value());
}

TEST(AsyncPixelPreview, AnImmediateRequestOvertakesARunningOne) {
    FakePreview preview;
    enqueue_async_pixel_preview(preview.state, 1, false);
    // The true flag starts 2 while 1 is still running, which raises the generation and leaves the
    // token of 1 out of date.
    enqueue_async_pixel_preview(preview.state, 2, true);
    EXPECT_EQ(preview.started, std::vector<int>({1, 2}));
    preview.finish_oldest();
    EXPECT_TRUE(preview.shown.empty()) << "the overtaken result is stale";
    preview.finish_oldest();
    EXPECT_EQ(preview.shown, std::vector<int>({2}));
}

TEST(AsyncPixelPreview, CloseIgnoresLaterRequestsAndLateResults) {
    FakePreview preview;
    enqueue_async_pixel_preview(preview.state, 1, false);
    enqueue_async_pixel_preview(preview.state, 2, false);
    // Taken before the close to prove that closing raises the generation, which is what turns the
    // running job's result stale.
    const auto before = preview.state->generation;
    close_async_pixel_preview(preview.state);
    EXPECT_TRUE(preview.state->closed);
    EXPECT_GT(preview.state->generation, before);
    EXPECT_FALSE(preview.state->pending.has_value());
    EXPECT_FALSE(static_cast<bool>(preview.state->start));
    // Even an immediate request is ignored once the state is closed. Job 1 is still in the fake
    // worker's list, so finishing it below delivers a late result.
    enqueue_async_pixel_preview(preview.state, 3, true);
    preview.finish_oldest();
    EXPECT_TRUE(preview.shown.empty());
    EXPECT_EQ(preview.started, std::vector<int>({1}));

    // Both functions must accept a null state and do nothing.
    std::shared_ptr<FakePreview::State> none;
    enqueue_async_pixel_preview(none, 1, true);
    close_async_pixel_preview(none);
}

// A computation the test releases; it records the thread it ran on.
class Gate {
public:
    // The gate stays open once opened, so a computation that reaches wait() later passes straight
    // through.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Blocks the calling thread until open(). The predicate covers both a spurious wake-up and an
    // open() that came before the wait.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Build it on the GUI thread: the thread current at construction is the one that later calls are
// compared with.
struct Recorder {
    QThread* gui = QThread::currentThread();
    std::vector<std::string> calls;
    bool off_gui_thread = false;
    bool busy = false;

    // The hooks capture this, so the recorder must outlive the preview state that holds them. The
    // source is filled with 10, a value no test request uses, so an untouched source would stand
    // out.
    DestructiveAdjustmentPreviewHooks hooks() {
        PixelBuffer source(2, 1, PixelFormat::rgba8());
        source.clear(10);
        DestructiveAdjustmentPreviewHooks result;
        result.source = std::make_shared<const PixelBuffer>(std::move(source));
        result.restore_source = [this] { note("restore"); };
        // The first byte identifies the request, because the computations here clear the whole
        // buffer to one value.
        result.show_preview = [this](PixelBuffer pixels) { note("show " + std::to_string(pixels.data()[0])); };
        result.set_busy = [this](bool value) {
            busy = value;
            note(value ? "busy" : "idle");
        };
        return result;
    }
    void note(std::string call) {
        // Once set, the flag stays set, so a single call from another thread is enough to fail the
        // check at the end.
        off_gui_thread = off_gui_thread || QThread::currentThread() != gui;
        calls.push_back(std::move(call));
    }
};

// Builds a request that is not a reset and fills the pixels with value. The gate is held by
// pointer and must outlive the computation.
DestructiveAdjustmentPreviewRequest set_to(std::uint8_t value, Gate* gate = nullptr) {
    return {false, [value, gate](PixelBuffer& pixels) {
                if (gate != nullptr) {
                    gate->wait();
                }
                pixels.clear(value);
            }};
}

TEST(DestructiveAdjustmentPreview, ComputesTheFirstAndTheLastOfABurst) {
    Recorder recorder;
    auto state = make_destructive_adjustment_preview_state(recorder.hooks());
    Gate gate;
    // Atomic because the computation that raises it would run off the GUI thread.
    std::atomic<int> computed_two{0};
    // The closed gate keeps 1 running while 2 and 3 arrive, so the outcome does not depend on how
    // fast the worker is.
    enqueue_async_pixel_preview(state, set_to(1, &gate), false);
    enqueue_async_pixel_preview(state, DestructiveAdjustmentPreviewRequest{false, [&](PixelBuffer& pixels) {
                                           ++computed_two;
                                           pixels.clear(2);
                                       }},
                                false);
    enqueue_async_pixel_preview(state, set_to(3), false);
    gate.open();
    // Two finished computations make three calls each: busy, idle and show. qWaitFor keeps the
    // event loop turning so the results can be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() >= 6; }, 10000));
    EXPECT_EQ(recorder.calls, std::vector<std::string>({"busy", "idle", "show 1", "busy", "idle", "show 3"}));
    // 3 replaced 2 while it was waiting, so the computation of 2 was not run at all.
    EXPECT_EQ(computed_two.load(), 0);
    EXPECT_FALSE(recorder.off_gui_thread);
    EXPECT_FALSE(state->running);
    close_async_pixel_preview(state);
}

TEST(DestructiveAdjustmentPreview, AResetRestoresAtOnceAndDropsTheRunningResult) {
    Recorder recorder;
    auto state = make_destructive_adjustment_preview_state(recorder.hooks());
    // Puts a preview on screen first, so that the reset below has something to restore.
    enqueue_async_pixel_preview(state, set_to(5), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() >= 3; }, 10000));
    recorder.calls.clear();

    Gate gate;
    enqueue_async_pixel_preview(state, set_to(6, &gate), false);
    enqueue_async_pixel_preview(state, DestructiveAdjustmentPreviewRequest{true, {}}, true);
    enqueue_async_pixel_preview(state, DestructiveAdjustmentPreviewRequest{true, {}}, true);
    // Compared without an event loop turn in between: the restore happens inside the enqueue call.
    // The second reset adds nothing because the source is already showing.
    EXPECT_EQ(recorder.calls, std::vector<std::string>({"busy", "restore"})) << "restored once";
    enqueue_async_pixel_preview(state, set_to(7), false);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() >= 6; }, 10000));
    // The idle after the restore belongs to 6, which ended without a show; 7 waited for it and
    // then ran as usual.
    EXPECT_EQ(recorder.calls, std::vector<std::string>({"busy", "restore", "idle", "busy", "idle", "show 7"}));
    close_async_pixel_preview(state);
}

TEST(DestructiveAdjustmentPreview, AResultAfterTheCloseIsDropped) {
    Recorder recorder;
    auto state = make_destructive_adjustment_preview_state(recorder.hooks());
    Gate gate;
    enqueue_async_pixel_preview(state, set_to(1, &gate), false);
    enqueue_async_pixel_preview(state, set_to(2), false);
    close_async_pixel_preview(state);
    gate.open();
    // Busy must be cleared for a closed state too, or the wait cursor or its like would outlast
    // the preview. The extra event pass below gives a late show the chance to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.busy; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls, std::vector<std::string>({"busy", "idle"}));
}

TEST(DestructiveAdjustmentPreview, AThrowingComputationShowsNothingAndClearsBusy) {
    Recorder recorder;
    auto state = make_destructive_adjustment_preview_state(recorder.hooks());
    Gate gate;
    // The exception is thrown in the computation itself and must not leave the preview stuck: the
    // waiting 9 still starts afterwards.
    enqueue_async_pixel_preview(state, DestructiveAdjustmentPreviewRequest{false, [&](PixelBuffer&) {
                                           gate.wait();
                                           throw std::runtime_error("bad settings");
                                       }},
                                false);
    enqueue_async_pixel_preview(state, set_to(9), false);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() >= 5; }, 10000));
    EXPECT_EQ(recorder.calls, std::vector<std::string>({"busy", "idle", "busy", "idle", "show 9"}));

    recorder.calls.clear();
    // A request that is no reset and has no function to call takes the same path as a throw: busy,
    // then idle, and nothing shown.
    enqueue_async_pixel_preview(state, DestructiveAdjustmentPreviewRequest{false, {}}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() >= 2; }, 10000));
    EXPECT_EQ(recorder.calls, std::vector<std::string>({"busy", "idle"})) << "an empty computation fails";
    close_async_pixel_preview(state);
}

TEST(DestructiveAdjustmentPreview, ANullSourceIsRefused) {
    EXPECT_THROW((void)make_destructive_adjustment_preview_state({}), std::invalid_argument);
}

TEST(FilterProgressDialog, ShowsWholePercentsAndTicksOnEveryCall) {
    QProgressDialog dialog;
    // With auto reset on, QProgressDialog resets itself on reaching its maximum, and value() would
    // no longer read 100.
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    int ticks = 0;
    int labels = 0;
    const FilterProgress progress = progress_dialog_filter_progress(
        dialog, [&](const QString& text) { ++labels; return "<" + text + ">"; }, QEventLoop::AllEvents,
        [&] { ++ticks; });
    struct Case {
        int done;
        int total;
        int value;
        int labels;
    };
    // 3 of 7 is 42.86 percent, cut to 42. The repeat sets no new label, -4 is raised to 0, 20 of 7
    // is held at 100, and a total of 0 counts as 100, which is already showing.
    const Case cases[] = {{3, 7, 42, 1}, {3, 7, 42, 1}, {-4, 7, 0, 2}, {20, 7, 100, 3}, {5, 0, 100, 3}};
    for (const Case& each : cases) {
        EXPECT_TRUE(progress.callback(each.done, each.total, FilterProgressStage::Blurring));
        EXPECT_EQ(dialog.value(), each.value) << each.done << "/" << each.total;
        EXPECT_EQ(labels, each.labels) << each.done << "/" << each.total;
    }
    // Five cases, five ticks: the tick also runs when the percent has not changed.
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(dialog.labelText(), "<Blurring pixels>");
    dialog.cancel();
    // After a cancel the callback answers false, which tells the computation to stop.
    EXPECT_FALSE(progress.callback(1, 2, FilterProgressStage::Blurring));
}

TEST(FilterProgressDialog, TotalZeroShowsFullOnTheFirstCallOnly) {
    QProgressDialog dialog;
    dialog.setAutoReset(false);
    int labels = 0;
    FilterProgress first;
    run_filter_compute_with_progress(
        dialog, [&](const QString& text) { ++labels; return text; }, {},
        [&](FilterProgress& progress) {
            first = progress;
            EXPECT_TRUE(progress.callback(0, 0, FilterProgressStage::Filtering));
            EXPECT_TRUE(progress.callback(0, 0, FilterProgressStage::Filtering));
        });
    EXPECT_EQ(dialog.value(), 100);
    EXPECT_EQ(labels, 1);
    // The copy was taken inside the run and is called after it has returned; 100 is already the
    // last percent, so no label is made.
    EXPECT_TRUE(first.callback(0, 0, FilterProgressStage::Filtering)) << "copies share the last percent";
    EXPECT_EQ(labels, 1);
    // An exception from the computation passes through the runner to its caller.
    EXPECT_THROW(run_filter_compute_with_progress(dialog, [](const QString& t) { return t; }, {},
                                                  [](FilterProgress&) { throw std::runtime_error("out of memory"); }),
                 std::runtime_error);
}

}  // namespace
}  // namespace velmor::ui
