// The trace preview: one background trace at a time with only the newest
// request kept, stale runs dropped, the rendered completion, the preview
// widget's cursor and anchor marks, and the busy spinner.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QObject>

#include <cstring>
#include <optional>
#include <vector>

#include "support/wait_until.h"
#include "ui/dialogs/activity_spinner.h"
#include "ui/trace/trace_preview_p.h"

namespace velmor::ui {
namespace {

// A starter that only records: the test plays the worker.
std::shared_ptr<TracePreviewState> recording_state(std::vector<TracePreviewState::Work>& started) {
    // The starter keeps a raw pointer because the function is stored inside that same state;
    // capturing the shared_ptr would form a cycle and the state would not be freed. The started
    // vector is captured by reference, so it has to outlive every request made on the state.
    auto state = std::make_shared<TracePreviewState>();
    state->start_work = [&started, raw = state.get()](TracePreviewState::Work work) {
        // No worker exists here to raise the flag, so the recorder does it. A later request then
        // finds a trace in progress and is held as pending instead of starting.
        raw->running = true;
        started.push_back(work);
    };
    return state;
}

ImageTraceOptions with_colors(int colors) {
    ImageTraceOptions options;
    options.colors = colors;
    return options;
}

// The result is a default one, the image is null and the anchor list is empty, because the tests
// using it look at the generation and at whether the completion was shown.
TracePreviewState::Completion completion_for(std::uint64_t generation) {
    return {generation, std::make_shared<const ImageTraceResult>(), QImage(), {}};
}

// Four requests get generations 1 to 4. The first starts at once; the ones with 4, 5 and 6 colours
// arrive while it runs and replace one another, so a single second run starts, with generation 4
// and 6 colours.
TEST(TracePreview, RequestsWhileRunningCollapseIntoTheNewest) {
    std::vector<TracePreviewState::Work> started;
    const auto state = recording_state(started);
    std::vector<std::uint64_t> shown;
    state->on_completion = [&](TracePreviewState::Completion c) { shown.push_back(c.generation); };
    request_trace_preview(*state, with_colors(3), false);
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(started[0].generation, 1U);
    for (int colors : {4, 5, 6}) {
        request_trace_preview(*state, with_colors(colors), true);
    }
    EXPECT_EQ(started.size(), 1U);
    // Delivering generation 1 has two effects: the completion is dropped because the state has
    // moved on to 4, and the end of that run lets the waiting request start.
    deliver_trace_completion(*state, completion_for(1));
    EXPECT_TRUE(shown.empty());  // no longer the newest
    ASSERT_EQ(started.size(), 2U);
    EXPECT_EQ(started[1].generation, 4U);
    EXPECT_EQ(started[1].options.colors, 6);
    EXPECT_TRUE(started[1].palette_from_layer);
    deliver_trace_completion(*state, completion_for(4));
    EXPECT_EQ(shown, std::vector<std::uint64_t>{4});
    EXPECT_FALSE(state->running);
    EXPECT_EQ(started.size(), 2U);
}

TEST(TracePreview, NothingRunsOrShowsAfterClosing) {
    std::vector<TracePreviewState::Work> started;
    const auto state = recording_state(started);
    int shown = 0;
    state->on_completion = [&](TracePreviewState::Completion) { ++shown; };
    request_trace_preview(*state, {}, false);
    request_trace_preview(*state, {}, false);  // pending
    const std::uint64_t running = started[0].generation;
    close_trace_preview(*state);
    EXPECT_NE(state->generation.load(), running);  // the running trace's cancel test now answers stop
    request_trace_preview(*state, {}, false);
    // This completion carries the generation that is current after closing, so being stale is not
    // what keeps it from showing; the closed state is. The count of one started run also shows
    // that the pending request was discarded.
    deliver_trace_completion(*state, completion_for(state->generation.load()));
    EXPECT_EQ(started.size(), 1U);
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(state->start_work);
}

// Runs one preview on a real worker and waits for its delivery.
std::optional<TracePreviewState::Completion> traced(PixelBuffer source) {
    auto state = std::make_shared<TracePreviewState>();
    state->source = std::make_shared<const PixelBuffer>(std::move(source));
    std::optional<TracePreviewState::Completion> got;
    state->on_completion = [&](TracePreviewState::Completion c) { got = std::move(c); };
    const std::weak_ptr<TracePreviewState> weak = state;
    // The state owns this function, so it holds a weak pointer to avoid a cycle, and locks it to
    // get the shared pointer the worker takes.
    state->start_work = [weak](TracePreviewState::Work work) {
        if (auto s = weak.lock()) {
            start_trace_preview_worker(s, work);
        }
    };
    ImageTraceOptions options;
    options.noise = 0;
    request_trace_preview(*state, options, false);
    // A fatal ASSERT cannot be used in a function that returns a value. On a timeout the state
    // still has to be closed, since on_completion writes to the local variable got; the callers
    // then stop at the empty optional.
    EXPECT_TRUE(test::wait_until([&] { return got.has_value(); }));
    close_trace_preview(*state);
    return got;
}

TEST(TracePreview, CompletionsCarryTheRenderedImageAndAnchors) {
    const std::optional<TracePreviewState::Completion> empty = traced(PixelBuffer(7, 5, PixelFormat::rgba8()));
    ASSERT_TRUE(empty.has_value());
    ASSERT_NE(empty->result, nullptr);
    EXPECT_TRUE(empty->result->layers.empty());
    ASSERT_EQ(empty->image.size(), QSize(7, 5));
    EXPECT_EQ(empty->image.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            ASSERT_EQ(qAlpha(empty->image.pixel(x, y)), 0);
        }
    }
    EXPECT_TRUE(empty->anchors.empty());

    PixelBuffer square(12, 12, PixelFormat::rgba8());
    // Fills x 3 to 8 and y 2 to 7, a 6 by 6 square. Only red and alpha are written, so the
    // expected colour is 200, 0, 0 with full alpha; (5, 5) lies inside it and (0, 0) outside.
    for (int y = 2; y < 8; ++y) {
        for (int x = 3; x < 9; ++x) {
            std::uint8_t* p = square.pixel(x, y);
            p[0] = 200;
            p[3] = 255;
        }
    }
    const std::optional<TracePreviewState::Completion> one = traced(square);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->result->layers.size(), 1U);
    EXPECT_EQ(one->anchors.size(), one->result->anchor_count);
    EXPECT_EQ(one->image.pixel(5, 5), qRgba(200, 0, 0, 255));
    EXPECT_EQ(qAlpha(one->image.pixel(0, 0)), 0);
}

TEST(TracePreview, StaleRunsAreNotRendered) {
    auto state = std::make_shared<TracePreviewState>();
    PixelBuffer pixels(4, 4, PixelFormat::rgba8());
    pixels.clear(255);
    state->source = std::make_shared<const PixelBuffer>(pixels);
    state->generation = 2;
    QObject receiver;
    // The state is at generation 2 and the work carries 1, so it is stale before it begins. The
    // call runs on the test's own thread, but its delivery is queued for the receiver, which is
    // why on_completion can still be set afterwards and processEvents is needed.
    run_trace_preview_work(state, TracePreviewState::Work{1, {}, false}, &receiver);
    // The queued delivery of a stale run shows nothing and starts nothing.
    int shown = 0;
    state->on_completion = [&](TracePreviewState::Completion) { ++shown; };
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(state->running);
}

TEST(TracePreviewWidget, BusyCursorAndAnchorMarks) {
    TracePreviewWidget widget;
    widget.resize(200, 200);
    widget.set_logical_size(QSize(20, 20));
    widget.set_busy(true);
    EXPECT_EQ(widget.cursor().shape(), Qt::BusyCursor);
    widget.set_busy(false);
    EXPECT_EQ(widget.cursor().shape(), Qt::OpenHandCursor);

    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 255));
    widget.set_trace_image(image);
    widget.set_anchors({QPointF(10, 10)});
    const QRectF shown = widget.displayed_rect();
    // Maps image point (10, 10) to widget pixels: the offset of the displayed image plus the point
    // times the zoom. The same pixel is then read with the marks off and on.
    const QPoint mark = (shown.topLeft() + QPointF(10, 10) * widget.zoom()).toPoint();
    const QImage without = widget.grab().toImage();
    EXPECT_EQ(without.pixelColor(mark), QColor(0, 0, 0));
    widget.set_show_anchors(true);
    const QImage with = widget.grab().toImage();
    EXPECT_EQ(with.pixelColor(mark), QColor(116, 192, 255));
    EXPECT_EQ(with.pixelColor(mark + QPoint(2, 0)), QColor(30, 34, 40));
}

TEST(ActivitySpinner, TurnsThirtyDegreesAStepWhileActive) {
    ActivitySpinner spinner;
    EXPECT_FALSE(spinner.active());
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_EQ(spinner.size(), QSize(16, 16));
    spinner.set_active(true);
    EXPECT_TRUE(spinner.active());
    EXPECT_FALSE(spinner.isHidden());
    EXPECT_EQ(spinner.angle(), 0);
    spinner.advance();
    EXPECT_EQ(spinner.angle(), 30);
    // Activating a spinner that is already active must not restart it: the angle stays at 30.
    // Eleven more steps make twelve, and 12 x 30 = 360 wraps to 0.
    spinner.set_active(true);
    EXPECT_EQ(spinner.angle(), 30);
    for (int i = 0; i < 11; ++i) {
        spinner.advance();
    }
    EXPECT_EQ(spinner.angle(), 0);
    spinner.advance();
    spinner.set_active(false);
    EXPECT_FALSE(spinner.active());
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_EQ(spinner.angle(), 30);
    spinner.set_active(false);
    EXPECT_TRUE(spinner.isHidden());
    // Stopping kept the angle at 30; it is the next start that sets it back to 0. No advance call
    // follows, so reaching 30 shows that an active spinner turns by itself.
    spinner.set_active(true);
    EXPECT_EQ(spinner.angle(), 0);
    EXPECT_TRUE(test::wait_until([&] { return spinner.angle() == 30; }, 5000));
}

}  // namespace
}  // namespace velmor::ui
