// Move commits on the real window's canvas: the drop's area renders on the
// canvas's worker and lands in the render cache.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// The transform tools make the preview-scaled copy; here it is handed in.
struct CanvasWidgetTestAccess {
    static void set_preview_scaled(CanvasWidget& canvas, std::shared_ptr<const Document> scaled, int level,
                                   double zoom) {
        canvas.preview_scaled_document_ = std::move(scaled);
        canvas.preview_scaled_level_ = level;
        canvas.zoom_ = zoom;
    }
};

namespace {

using velmor::test::ScopedEnv;

PixelBuffer solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (std::size_t i = 0; i < pixels.data().size(); i += 4) {
        pixels.data()[i] = r;
        pixels.data()[i + 1] = g;
        pixels.data()[i + 2] = b;
        pixels.data()[i + 3] = 255;
    }
    return pixels;
}

Document moving_document() {
    Document document(64, 64, PixelFormat::rgba8());
    document.add_layer(Layer(1, "Background", solid(64, 64, 255, 255, 255)));
    Layer square(2, "Square", solid(8, 8, 255, 0, 0));
    square.set_bounds({4, 4, 8, 8});
    document.add_layer(std::move(square));
    document.set_active_layer(2);
    return document;
}

bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
}

struct MoveCommitTest : ::testing::Test {
    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;

    void SetUp() override {
        session = &harness.add_document(moving_document());
        canvas = session->canvas;
        canvas->ensure_render_cache();
    }
    // Moves the square as a drop would; returns the area that changed.
    QRegion move_square(int dx, int dy) {
        Layer* layer = session->document.find_layer(2);
        const Rect old = layer->bounds();
        layer->set_bounds({old.x + dx, old.y + dy, old.width, old.height});
        return QRegion(old.x, old.y, old.width, old.height) + QRegion(old.x + dx, old.y + dy, old.width, old.height);
    }
    [[nodiscard]] QImage expected() const {
        return qimage_from_document(session->document, true).convertToFormat(QImage::Format_RGBA8888);
    }
};

// Two drops in quick succession: the second job covers both changes, the
// first's rendering is cancelled and only one result lands.
TEST_F(MoveCommitTest, TwoQuickCommitsLandOnce) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "30");
    canvas->start_move_commit_job(move_square(10, 0), false);
    EXPECT_TRUE(canvas->move_commit_job_pending());
    canvas->start_move_commit_job(move_square(0, 20), false);
    ASSERT_TRUE(wait_until([&] { return !canvas->move_commit_job_pending(); }));
    const RenderCacheDiagnostics d = canvas->render_cache_diagnostics();
    EXPECT_EQ(d.move_deferred_commits, 2);
    EXPECT_EQ(d.move_precommit_patches, 1);
    EXPECT_EQ(canvas->current_composite(), expected());
}

// Nudges: an earlier result of the chain is shown on the way, the last is final.
TEST_F(MoveCommitTest, ProgressiveNudgesShowTheirIntermediateResults) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "300");
    canvas->start_move_commit_job(move_square(1, 0), true);
    QTest::qWait(100);  // key repeat: the worker has taken the first request by now
    canvas->start_move_commit_job(move_square(1, 0), true);
    ASSERT_TRUE(wait_until([&] { return !canvas->move_commit_job_pending(); }));
    const RenderCacheDiagnostics d = canvas->render_cache_diagnostics();
    EXPECT_EQ(d.move_precommit_patches, 1);
    EXPECT_EQ(d.move_progressive_patches, 1);
    EXPECT_EQ(canvas->current_composite(), expected());
}

TEST_F(MoveCommitTest, WaitingAppliesTheResultAtOnce) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "20");
    canvas->start_move_commit_job(move_square(5, 5), false);
    canvas->wait_for_move_commit_job();
    EXPECT_FALSE(canvas->move_commit_job_pending());
    EXPECT_EQ(canvas->current_composite(), expected());
    EXPECT_EQ(canvas->render_cache_diagnostics().move_precommit_patches, 1);
    // The posted completion of the same job finds nothing to do.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->render_cache_diagnostics().move_precommit_patches, 1);
}

TEST_F(MoveCommitTest, RegionOutsideTheDocumentStartsNothing) {
    canvas->start_move_commit_job(QRegion(100, 100, 5, 5), false);
    EXPECT_FALSE(canvas->move_commit_job_pending());
    EXPECT_EQ(canvas->render_cache_diagnostics().move_deferred_commits, 0);
}

// A document change cancels the job; a later result of it changes nothing.
TEST_F(MoveCommitTest, ADocumentChangeCancelsTheJob) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "30");
    canvas->start_move_commit_job(move_square(3, 0), false);
    canvas->document_changed(QRect(0, 0, 40, 40));
    EXPECT_FALSE(canvas->move_commit_job_pending());
    ASSERT_TRUE(wait_until([&] { return true; }));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(canvas->render_cache_diagnostics().move_precommit_patches, 0);
    EXPECT_EQ(canvas->current_composite(), expected());  // the change patched the moved area
}

TEST_F(MoveCommitTest, TheBaseCacheHidesTheMovingLayers) {
    canvas->set_selected_layer_ids({2});
    canvas->ensure_move_base_cache();
    const QImage& base = canvas->move_base_cache();
    ASSERT_EQ(base.size(), QSize(64, 64));
    EXPECT_EQ(base.pixelColor(6, 6), QColor(255, 255, 255));  // the square is hidden
    EXPECT_FALSE(canvas->can_hold_move_commit_preview(QPoint(0, 0)));  // no preview patches yet
}

// Zoomed out to a quarter, the base comes from the quarter-size copy, moving layers hidden.
TEST_F(MoveCommitTest, ZoomedOutTheBaseComesFromThePreviewScaledCopy) {
    auto scaled = std::make_shared<Document>(16, 16, PixelFormat::rgba8());
    scaled->add_layer(Layer(1, "Background", solid(16, 16, 0, 0, 255)));
    Layer square(2, "Square", solid(2, 2, 255, 0, 0));
    square.set_bounds({1, 1, 2, 2});
    scaled->add_layer(std::move(square));
    canvas->set_selected_layer_ids({2});

    // A copy for another level is replaced by one of the document for the view's level.
    CanvasWidgetTestAccess::set_preview_scaled(*canvas, scaled, 1, 0.25);
    canvas->ensure_move_base_cache();
    EXPECT_EQ(canvas->move_base_level(), 2);
    ASSERT_EQ(canvas->move_base_cache().size(), QSize(16, 16));
    EXPECT_EQ(canvas->move_base_cache().pixelColor(1, 1), QColor(255, 255, 255));  // the document's own white

    canvas->clear_move_base_cache();
    CanvasWidgetTestAccess::set_preview_scaled(*canvas, scaled, 2, 0.25);
    canvas->ensure_move_base_cache();
    EXPECT_EQ(canvas->move_base_level(), 2);
    ASSERT_EQ(canvas->move_base_cache().size(), QSize(16, 16));
    EXPECT_EQ(canvas->move_base_cache().pixelColor(1, 1), QColor(0, 0, 255));  // the square is hidden
}

}  // namespace
}  // namespace velmor::ui
