/*
 * Checks how the canvas stays responsive while long work runs. Operations nest between begin and
 * end calls, ticks decide when the overlay appears, and waits poll a callable while events are
 * still processed. Large document renders go through the same wait, and the diagnostics counters
 * show which route was taken. Delays and pixel thresholds come from environment variables that
 * tests override for a scope, so the outcome does not hang on machine speed. Two canvas subclasses
 * count releases and paints to show what reaches the widget during a wait.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <string>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/scoped_env.h"

namespace velmor::ui {
namespace {

using velmor::test::ScopedEnv;

// Counts the releases the canvas handles itself rather than keeps for later.
class CountingCanvas : public CanvasWidget {
public:
    int handled_releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release that arrives during a wait also passes through here, but it is not counted.
        // The base class still receives it and can deliver it again later, and that second arrival
        // is the one that counts.
        if (!processing_wait_active()) {
            ++handled_releases;
        }
        CanvasWidget::mouseReleaseEvent(event);
    }
};

Document filled_document(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    // Every byte becomes 200, the alpha included, so a visible layer has a non-zero alpha. That
    // lets a render with the layer hidden be told apart by alpha 0.
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    document.add_pixel_layer("fill", pixels);
    return document;
}

TEST(CanvasProcessing, OverlayDelayFromTheEnvironment) {
    struct Case {
        const char* value;
        bool shown_at_once;
    };
    // Negative delays act like zero. An unset variable and text that is not a number both fall
    // back to a default delay, one that has not yet run out at the first tick.
    const Case cases[] = {{"0", true}, {"-7", true}, {nullptr, false}, {"abc", false}};
    for (const Case& c : cases) {
        const ScopedEnv delay("VELMOR_PROCESSING_OVERLAY_DELAY_MS", c.value);
        CanvasWidget canvas;
        // The -1 leaves the delay to the environment variable, and without a text of its own the
        // operation takes the default message.
        canvas.begin_processing_operation(QString(), -1);
        EXPECT_EQ(canvas.processing_message(), QStringLiteral("Processing..."));
        // This tick follows begin at once, so the overlay is due now only if the delay is zero or
        // less.
        canvas.tick_processing_operation();
        EXPECT_EQ(canvas.processing_overlay_visible(), c.shown_at_once) << (c.value ? c.value : "unset");
        canvas.end_processing_operation();
        EXPECT_FALSE(canvas.processing_overlay_visible());
        EXPECT_FALSE(canvas.processing_operation_active());
        EXPECT_EQ(canvas.render_cache_diagnostics().processing_overlays_shown, c.shown_at_once ? 1 : 0);
    }
}

TEST(CanvasProcessing, OuterOperationKeepsItsOverlayThroughInnerOnes) {
    CanvasWidget canvas;
    canvas.begin_processing_operation(QStringLiteral("Outer"), 0);
    canvas.tick_processing_operation();
    ASSERT_TRUE(canvas.processing_overlay_visible());
    // Neither the inner message nor its 5000 ms delay takes effect, because the outer operation
    // already owns the overlay. The first end below closes just the inner level, and the overlay
    // goes with the second.
    canvas.begin_processing_operation(QStringLiteral("Inner"), 5000);
    EXPECT_EQ(canvas.processing_message(), QStringLiteral("Outer"));
    canvas.end_processing_operation();
    EXPECT_TRUE(canvas.processing_overlay_visible());
    canvas.end_processing_operation();
    canvas.end_processing_operation();  // one too many changes nothing
    EXPECT_FALSE(canvas.processing_overlay_visible());
    EXPECT_FALSE(canvas.processing_operation_active());
}

TEST(CanvasProcessing, PreviewRenderProgressAndMessage) {
    CanvasWidget canvas;
    // Progress above 100 is clamped to 100, and a negative value becomes -1. At -1 the message
    // carries no percentage.
    canvas.set_preview_render_progress(250);
    EXPECT_EQ(canvas.preview_render_progress(), 100);
    canvas.set_preview_render_progress(-5);
    EXPECT_EQ(canvas.preview_render_progress(), -1);
    EXPECT_EQ(canvas.preview_render_message(), QStringLiteral("Rendering preview..."));
    canvas.set_preview_render_refining(true);
    canvas.set_preview_render_progress(40);
    EXPECT_EQ(canvas.preview_render_message(), QStringLiteral("Refining preview... 40%"));
    const ScopedEnv delay("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    // A zero delay alone shows nothing: the preview render must also have begun.
    EXPECT_FALSE(canvas.preview_render_overlay_visible());
    canvas.begin_preview_render();
    EXPECT_TRUE(canvas.preview_render_overlay_visible());
    canvas.end_preview_render();
    EXPECT_FALSE(canvas.preview_render_overlay_visible());
}

// The threshold decides the thread; an open operation always takes the worker
// and the wait, and both give the same image.
TEST(CanvasProcessing, LargeRendersRunOnAWorkerBehindTheWait) {
    Document document = filled_document(40, 20);
    CanvasWidget canvas;
    canvas.set_document(&document);
    // The document has 40 × 20 = 800 pixels, exactly the threshold, and reaching it is enough to
    // use the worker.
    const ScopedEnv pixels("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS", "800");
    const QImage direct = [&] {
        // One pixel above the document's size keeps the render on the calling thread. The override
        // ends with the lambda, so 800 applies again for the next render.
        const ScopedEnv more("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS", "801");
        return canvas.render_document_image_with_processing({});
    }();
    EXPECT_EQ(canvas.render_cache_diagnostics().processing_waits, 0);
    const QImage waited = canvas.render_document_image_with_processing({});
    EXPECT_EQ(canvas.render_cache_diagnostics().processing_waits, 1);
    ASSERT_EQ(waited.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(waited, direct);

    // The threshold is now far above 800 pixels, so the open operation alone must cause the second
    // wait.
    const ScopedEnv few("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS", "1000000");
    canvas.begin_processing_operation(QString(), -1);
    // The argument lists the ids of layers to hide, which proves that it also reaches the worker's
    // render.
    const QImage inside = canvas.render_document_image_with_processing({document.layers().front().id()});
    canvas.end_processing_operation();
    EXPECT_EQ(canvas.render_cache_diagnostics().processing_waits, 2);
    EXPECT_EQ(inside.pixelColor(3, 3).alpha(), 0);  // the only layer hidden
}

TEST(CanvasProcessing, EmptyDoneIsAnErrorAndTheWaitFlagComesBack) {
    CanvasWidget canvas;
    // Calling an empty std::function throws std::bad_function_call. The exception leaves through
    // the wait, so the wait flag and the operation must be undone on that path too, or the canvas
    // would stay blocked.
    EXPECT_THROW((void)canvas.wait_for_processing_operation(std::function<bool()>(), true), std::bad_function_call);
    EXPECT_FALSE(canvas.processing_wait_active());
    EXPECT_FALSE(canvas.processing_operation_active());
    int calls = 0;
    // The callable is polled until it returns true, here on the third call. The same canvas is
    // used again to show that the exception left it usable.
    EXPECT_TRUE(canvas.wait_for_processing_operation([&] { return ++calls == 3; }, true));
    EXPECT_FALSE(canvas.wait_for_processing_operation([] { return true; }, false));
    EXPECT_FALSE(canvas.processing_operation_active());
}

TEST(CanvasProcessing, AReleaseDuringNestedWaitsIsDeliveredOnceAfterTheOutermost) {
    CountingCanvas canvas;
    canvas.resize(100, 100);
    int outer_polls = 0;
    bool inner_ran = false;
    canvas.wait_for_processing_operation(
        [&] {
            // Only the first poll of the outer wait starts the inner one; later polls skip this
            // block.
            if (!inner_ran) {
                inner_ran = true;
                canvas.wait_for_processing_operation(
                    [&] {
                        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                            Qt::NoButton, Qt::NoModifier);
                        // sendEvent delivers synchronously, so the release arrives while both
                        // waits are active.
                        QApplication::sendEvent(&canvas, &release);
                        return true;
                    },
                    true);
                // If the end of the inner wait had queued the release again, this pass would
                // deliver it too early.
                QCoreApplication::processEvents();
                EXPECT_EQ(canvas.handled_releases, 0);  // still inside the outer wait
            }
            // Asking for a second poll keeps the outer wait running for another round after the
            // inner one has finished.
            return ++outer_polls >= 2;
        },
        true);
    // The held release is not handled inside the wait call itself; it comes with the next pass of
    // the event loop. The further pass below checks that it comes only once.
    EXPECT_EQ(canvas.handled_releases, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.handled_releases, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.handled_releases, 1);
}

// Counts the paints it receives.
class PaintCountingCanvas : public CanvasWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        CanvasWidget::paintEvent(event);
    }
};

// Long before its overlay shows, a wait keeps the window painting: a paint
// asked for at its start arrives while the work still runs.
TEST(CanvasProcessing, AWaitRepaintsFromItsStart) {
    // A delay of ten minutes rules the overlay out as the cause of any repaint.
    const ScopedEnv delay("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "600000");
    Document document = filled_document(40, 30);
    PaintCountingCanvas canvas;
    canvas.set_document(&document);
    canvas.resize(120, 90);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    // Paints left over from showing the window are processed first, so that they do not count as
    // painted during the wait.
    QCoreApplication::processEvents();
    const int before = canvas.paints;
    // update() only schedules a paint. It arrives when events are processed, which here happens
    // inside the wait.
    canvas.update();
    int polls = 0;
    bool painted_during_wait = false;
    canvas.wait_for_processing_operation(
        [&] {
            painted_during_wait = canvas.paints > before;
            QTest::qSleep(2);
            // After 200 polls of at least 2 ms each the wait gives up, so a missing paint fails
            // the test instead of hanging it.
            return painted_during_wait || ++polls > 200;
        },
        true);
    EXPECT_TRUE(painted_during_wait);
    EXPECT_FALSE(canvas.processing_overlay_visible());
}

// A wait for work elsewhere runs timers from its start, while a tick of work
// on the GUI thread runs none until the overlay shows: the work in the tick's
// caller must not be overtaken by what the timers start.
TEST(CanvasProcessing, AWaitRunsTimersFromItsStartAndATickOnlyBehindTheOverlay) {
    struct Case {
        const char* delay;
        bool waiting;
        bool fired;
    };
    const Case cases[] = {
        {"600000", true, true},
        {"600000", false, false},
        {"0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.waiting ? "wait" : "tick") + " with delay " + c.delay);
        const ScopedEnv delay("VELMOR_PROCESSING_OVERLAY_DELAY_MS", c.delay);
        CanvasWidget canvas;
        bool fired = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&fired] { fired = true; });
        // A zero-interval timer is due as soon as timers are processed, so whether it fired shows
        // whether they ran at all.
        timer.start(0);
        if (c.waiting) {
            int polls = 0;
            canvas.wait_for_processing_operation(
                [&] {
                    QTest::qSleep(1);
                    return fired || ++polls > 100;
                },
                true);
        } else {
            canvas.begin_processing_operation(QString(), -1);
            // Twenty ticks with a sleep before each give the timer ample time to be due. If it
            // stays silent, the ticks held it back.
            for (int i = 0; i < 20; ++i) {
                QTest::qSleep(1);
                canvas.tick_processing_operation();
            }
            canvas.end_processing_operation();
        }
        EXPECT_EQ(fired, c.fired);
    }
}

TEST(CanvasProcessing, OverlayBoxGeometry) {
    const ScopedEnv delay("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    CanvasWidget canvas;
    canvas.resize(400, 60);
    QImage nothing(400, 60, QImage::Format_ARGB32_Premultiplied);
    nothing.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&nothing);
        canvas.draw_processing_overlay(painter);
    }
    // Row 37 is the middle of the box, which would start at 12 and be 50 high.
    EXPECT_EQ(nothing.pixelColor(200, 37).alpha(), 0);  // nothing is due

    canvas.show_processing_overlay(QString());
    QImage box(400, 60, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    {
        QPainter painter(&box);
        canvas.draw_processing_overlay(painter);
    }
    // The box sits at top 12 and is 50 high, centred.
    EXPECT_EQ(box.pixelColor(200, 10).alpha(), 0);
    EXPECT_GT(box.pixelColor(200, 20).alpha(), 200);
    // The box reaches from 12 to 62, past the 60-pixel canvas, so even the last row is covered.
    EXPECT_GT(box.pixelColor(200, 60 - 1).alpha(), 200);
    canvas.hide_processing_overlay();
}

}  // namespace
}  // namespace velmor::ui
