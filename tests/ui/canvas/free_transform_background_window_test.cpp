// Free Transform on a large document (200 layers) in the real main window:
// the base and the composited preview render on workers and come back by
// queued calls, late results of a cancelled session are dropped with the
// preview-render mark balanced, zoomed out the base is the reduced document,
// and a full-size base is drawn through its own display mip levels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <chrono>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/canvas_images.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

using test::ScopedEnv;

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// A white background 1, a red 16 × 16 layer 2 at (20, 20), and `fillers`
// one-pixel layers along the bottom row, which make the document large.
Document transform_document(int fillers, float target_opacity) {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(kWidth, kHeight, 255, 255, 255)));
    document.add_layer(
        test::placed_layer(2, test::solid_rgba8(16, 16, 255, 0, 0), 20, 20, BlendMode::normal, target_opacity));
    for (int i = 0; i < fillers; ++i) {
        document.add_layer(test::placed_layer(static_cast<std::uint64_t>(100 + i), test::solid_rgba8(1, 1, 0, 0, 255),
                                              i % kWidth, kHeight - 1));
    }
    document.set_active_layer(2);
    return document;
}

// Waits, processing events, until `done` holds or five seconds passed.
template <typename Done>
bool settle(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

struct FreeTransformBackground : testing::Test {
    void load(int fillers, float opacity = 1.0f, double zoom = 1.0) {
        session = &harness.add_document(transform_document(fillers, opacity));
        canvas = session->canvas;
        canvas->set_zoom(zoom);
        canvas->center_document_in_view();
        canvas->setFocus();
        QCoreApplication::processEvents();
    }
    void open() {
        canvas->request_layer_selection({2}, 2);
        ASSERT_TRUE(canvas->begin_free_transform());
        // The source is cut on first use; that starts the preview.
        ASSERT_TRUE(canvas->prepare_free_transform_source());
    }
    void send(QEvent::Type type, QPointF widget, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, widget, canvas->mapToGlobal(widget), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    void drag_by(QPointF document_from, QPointF document_to) {
        const QPointF from = canvas->widget_position_f(document_from);
        const QPointF to = canvas->widget_position_f(document_to);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2.0, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // The base as the synchronous build makes it.
    QImage synchronous_base() {
        canvas->rebuild_transform_base_cache();
        return canvas->transform_base_image().convertToFormat(QImage::Format_RGBA8888);
    }

    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;
};

TEST_F(FreeTransformBackground, ASmallDocumentBuildsTheBaseAtOnceALargeOneOnAWorker) {
    load(0);
    open();
    EXPECT_FALSE(canvas->transform_background_renders_allowed());
    EXPECT_FALSE(canvas->transform_base_in_flight());
    EXPECT_FALSE(canvas->transform_base_image().isNull());
    canvas->cancel_free_transform();

    load(200);
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "50");
    open();
    EXPECT_TRUE(canvas->transform_background_renders_allowed());
    EXPECT_TRUE(canvas->transform_base_in_flight());
    EXPECT_TRUE(canvas->transform_base_image().isNull());
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), 1);
    canvas->wait_for_transform_base_async();
    EXPECT_FALSE(canvas->transform_base_in_flight());
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), 0);
    ASSERT_FALSE(canvas->transform_base_image().isNull());
    EXPECT_EQ(canvas->transform_base_level(), 0);
    const QImage from_worker = canvas->transform_base_image().convertToFormat(QImage::Format_RGBA8888);
    // The target is hidden: its place shows the white background.
    EXPECT_EQ(from_worker.pixelColor(25, 25), QColor(255, 255, 255));
    EXPECT_EQ(test::largest_channel_difference(from_worker, synchronous_base()), 0);
}

TEST_F(FreeTransformBackground, ALateBaseOfACancelledSessionIsDropped) {
    load(200);
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "300");
    open();
    ASSERT_TRUE(canvas->transform_base_in_flight());
    canvas->cancel_free_transform();
    EXPECT_FALSE(canvas->transform_base_in_flight());
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), 0);
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(5000)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(canvas->transform_base_image().isNull());
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), 0);

    // A session opened again takes only its own result.
    open();
    ASSERT_TRUE(canvas->transform_base_in_flight());
    ASSERT_TRUE(canvas->request_transform_base_async());  // supersedes the first request
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), 1);
    ASSERT_TRUE(settle([&] { return !canvas->transform_base_in_flight(); }));
    EXPECT_FALSE(canvas->transform_base_image().isNull());
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(5000)));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), 0);
}

TEST_F(FreeTransformBackground, TheCompositedPreviewOfARestingSessionComesFromAWorker) {
    load(200, 0.6f);
    open();
    canvas->wait_for_transform_base_async();
    ASSERT_TRUE(canvas->transform_needs_compositing());
    drag_by(QPointF(28.0, 28.0), QPointF(48.0, 31.0));
    // The release asks for the resting preview on a worker.
    ASSERT_TRUE(settle([&] { return !canvas->transform_rest_in_flight() && !canvas->transform_base_in_flight(); }));
    ASSERT_FALSE(canvas->transform_preview_patches().empty());
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), 0);
    const QImage from_worker = test::transform_preview_composed(*canvas);
    canvas->refresh_transform_composited_preview_cache(false, false);
    ASSERT_FALSE(canvas->transform_preview_patches().empty());
    EXPECT_EQ(test::largest_channel_difference(from_worker, test::transform_preview_composed(*canvas)), 0);
    // The moved square is over the background at its new place, at 0.6.
    const QColor moved = from_worker.pixelColor(45, 28);
    EXPECT_EQ(moved.red(), 255);
    EXPECT_NEAR(moved.green(), 102, 1);
}

TEST_F(FreeTransformBackground, APressCancelsACompositedRenderInFlight) {
    load(200, 0.6f);
    open();
    canvas->wait_for_transform_base_async();
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "300");
    canvas->refresh_transform_composited_preview_cache(true, true);
    ASSERT_TRUE(canvas->transform_rest_in_flight());
    const QPointF inside = canvas->widget_position_f(QPointF(28.0, 28.0));
    send(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(canvas->transform_rest_in_flight());
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), canvas->transform_base_in_flight() ? 1 : 0);
    send(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
    canvas->cancel_free_transform();
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(5000)));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->preview_render_depth_for_testing(), 0);
    EXPECT_TRUE(canvas->transform_preview_patches().empty());
}

TEST_F(FreeTransformBackground, ZoomedOutTheBaseIsTheReducedDocument) {
    load(200, 1.0f, 0.25);
    const int before = canvas->render_cache_diagnostics().transform_scaled_bases;
    open();
    canvas->wait_for_transform_base_async();
    ASSERT_FALSE(canvas->transform_base_image().isNull());
    EXPECT_EQ(canvas->transform_base_level(), 2);
    EXPECT_EQ(canvas->transform_base_image().size(), QSize(kWidth / 4, kHeight / 4));
    EXPECT_EQ(canvas->render_cache_diagnostics().transform_scaled_bases, before + 1);
    // The target is hidden in the reduced base too.
    EXPECT_EQ(canvas->transform_base_image().pixelColor(6, 6), QColor(255, 255, 255));
    // A reduced base is drawn as it is.
    EXPECT_EQ(&canvas->transform_base_display_image_for_zoom(), &canvas->transform_base_image());
    // The synchronous build reuses the reduced document the worker made.
    canvas->rebuild_transform_base_cache();
    EXPECT_EQ(canvas->transform_base_level(), 2);
}

TEST_F(FreeTransformBackground, AFullSizeBaseIsDrawnThroughItsMipLevels) {
    load(0, 1.0f, 0.25);
    open();
    ASSERT_EQ(canvas->transform_base_level(), 0);
    const QImage& shown = canvas->transform_base_display_image_for_zoom();
    EXPECT_EQ(shown.size(), QSize(kWidth / 4, kHeight / 4));
    EXPECT_EQ(&canvas->display_source_for_zoom(canvas->transform_base_image()), &shown);
    // A new base rebuilds its levels.
    canvas->rebuild_transform_base_cache();
    EXPECT_EQ(canvas->transform_base_display_image_for_zoom().size(), QSize(kWidth / 4, kHeight / 4));
    canvas->set_zoom(1.0);
    EXPECT_EQ(&canvas->transform_base_display_image_for_zoom(), &canvas->transform_base_image());
}

}  // namespace
}  // namespace velmor::ui
