/*
 * Checks the canvas's cached composite of the document: when it is rendered in full, patched in
 * place or refreshed in the background, and when a background result is dropped. The fixture binds
 * a one-layer blue document and fills the cache, so tests start from a valid frame. The background
 * tests start a refresh and pump the event loop until the running flag drops; two of them change
 * the state while a delayed worker is still busy. Diagnostics counters tell apart the routes that
 * end in the same pixels.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/scoped_env.h"
#include "ui/canvas/display_mip.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

// Gives the tests the canvas's internal cache state. It stands outside the unnamed namespace so
// that a friend declaration in the canvas class can name it.
struct CanvasWidgetTestAccess {
    static const QImage& cache(const CanvasWidget& canvas) { return canvas.display_image_; }
    static bool cache_dirty(const CanvasWidget& canvas) { return canvas.display_image_dirty_; }
    static bool async_running(const CanvasWidget& canvas) { return canvas.async_refresh_running_; }
    static bool async_pending(const CanvasWidget& canvas) { return canvas.async_refresh_pending_; }
    // Puts the canvas in the state of an edit awaiting its refresh, without starting one, so a
    // test chooses when the worker starts.
    static void set_pending(CanvasWidget& canvas) {
        canvas.async_refresh_pending_ = true;
        canvas.display_image_dirty_ = true;
    }
    static std::size_t mip_count(const CanvasWidget& canvas) { return canvas.display_mip_levels_.size(); }
};

namespace {

using Access = CanvasWidgetTestAccess;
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

// The colour is read as 0xAARRGGBB, so 0xFFFF0000 is opaque red. The image has the same RGBA8888
// layout that the last test compares the cache in.
QImage solid_image(int width, int height, QRgb color) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(color));
    return image;
}

// Runs the event loop until the condition holds, since background results need it to reach the
// canvas. It gives up after ten seconds, so a lost result fails the test instead of hanging it.
bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // One more pass handles events that were queued while the condition became true.
    QCoreApplication::processEvents();
    return true;
}

struct RenderCacheFixture : ::testing::Test {
    // The document is declared before the canvas that is given its address, so it is destroyed
    // after the canvas.
    Document document{64, 48, PixelFormat::rgba8()};
    CanvasWidget canvas;

    void SetUp() override {
        document.add_layer(Layer(3, "Paint", solid(64, 48, 0, 0, 255)));
        document.set_active_layer(3);
        canvas.set_document(&document);
        // This is the single full refresh that the first test expects to find counted.
        canvas.ensure_render_cache();
    }
};

TEST_F(RenderCacheFixture, EnsureRendersOnceAndTheCompositeIsShared) {
    EXPECT_EQ(canvas.render_cache_diagnostics().full_refreshes, 1);
    canvas.ensure_render_cache();
    EXPECT_EQ(canvas.render_cache_diagnostics().full_refreshes, 1);
    const QImage composite = canvas.current_composite();
    ASSERT_EQ(composite.size(), QSize(64, 48));
    EXPECT_EQ(composite.pixelColor(5, 5), QColor(0, 0, 255));
    canvas.document_changed();
    // After a change the composite is null until it is rendered again, so a caller cannot take an
    // outdated image for the current one.
    EXPECT_TRUE(canvas.current_composite().isNull());
}

// Invalid patches leave the cache, its mips and its flag alone; the later of
// two overlapping patches wins.
TEST_F(RenderCacheFixture, PatchesAreCheckedAndWrittenInOrder) {
    // Zoom 0.25 needs two halvings, 64×48 to 32×24 to 16×12, hence two mip levels.
    canvas.set_zoom(0.25);
    ASSERT_FALSE(canvas.display_image_for_zoom().isNull());
    ASSERT_EQ(Access::mip_count(canvas), 2u);
    const QImage before = Access::cache(canvas);
    struct Case {
        const char* name;
        std::vector<RenderedDocumentPatch> patches;
    };
    // In the first case 60 + 5 = 65 passes the width of 64. The fourth starts with a valid patch,
    // so the whole list must be checked before anything is written.
    const Case refused[] = {
        {"past the right edge", {{QRect(60, 0, 5, 4), solid_image(5, 4, 0xFFFF0000u)}}},
        {"null image", {{QRect(0, 0, 2, 2), QImage()}}},
        {"wrong size", {{QRect(0, 0, 2, 2), solid_image(3, 2, 0xFFFF0000u)}}},
        {"good then bad", {{QRect(0, 0, 2, 2), solid_image(2, 2, 0xFFFF0000u)}, {QRect(-1, 0, 2, 2), solid_image(2, 2, 0xFFFF0000u)}}},
        {"empty list", {}},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(canvas.patch_render_cache_patches(c.patches)) << c.name;
        EXPECT_EQ(Access::cache(canvas), before) << c.name;
        EXPECT_EQ(Access::mip_count(canvas), 2u) << c.name;
    }
    EXPECT_EQ(canvas.render_cache_diagnostics().partial_patches, 0);

    // The two squares share the pixels from 12 to 15 on both axes, and (13, 13) lies in that
    // overlap.
    ASSERT_TRUE(canvas.patch_render_cache_patches({{QRect(8, 8, 8, 8), solid_image(8, 8, 0xFFFF0000u)},
                                                   {QRect(12, 12, 8, 8), solid_image(8, 8, 0xFF00FF00u)}}));
    const QImage& cache = Access::cache(canvas);
    EXPECT_EQ(cache.pixelColor(9, 9), QColor(255, 0, 0));
    EXPECT_EQ(cache.pixelColor(13, 13), QColor(0, 255, 0));  // the later patch
    EXPECT_EQ(canvas.render_cache_diagnostics().partial_patches, 2);
    // The mips carry the patches down exactly as a rebuild would.
    const QImage level1 = halved_display_mip(cache);
    canvas.set_zoom(0.5);
    EXPECT_EQ(canvas.display_image_for_zoom(), level1);
    canvas.set_zoom(0.25);
    EXPECT_EQ(canvas.display_image_for_zoom(), halved_display_mip(level1));
}

TEST_F(RenderCacheFixture, ProcessingWaitThresholdForRegions) {
    struct Case {
        const char* value;
        QRegion region;
        bool wait;
    };
    // The full region has 64 × 48 = 3072 pixels, and reaching the threshold is enough. Zero or a
    // negative value makes even one pixel wait, but an empty region does not wait even then. Text
    // that is not a number falls back to a default above 3072.
    const Case cases[] = {{"0", QRegion(0, 0, 1, 1), true},      {"-4", QRegion(0, 0, 1, 1), true},
                          {"abc", QRegion(0, 0, 64, 48), false}, {"3072", QRegion(0, 0, 64, 48), true},
                          {"3073", QRegion(0, 0, 64, 48), false}, {"0", QRegion(), false}};
    for (const Case& c : cases) {
        const ScopedEnv threshold("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS", c.value);
        EXPECT_EQ(canvas.dirty_region_should_use_processing_wait(c.region), c.wait) << c.value;
    }
    // With a threshold of 1, the 10×10 region must go through the wait, which the counter
    // confirms.
    const ScopedEnv threshold("VELMOR_PROCESSING_OVERLAY_MIN_PIXELS", "1");
    const std::vector<RenderedDocumentPatch> waited =
        canvas.render_document_patches_with_processing(QRegion(4, 4, 10, 10), {}, false, kNoStrokePatchWindows);
    EXPECT_EQ(canvas.render_cache_diagnostics().processing_waits, 1);
    ASSERT_FALSE(waited.empty());
    EXPECT_EQ(waited.front().image.pixelColor(0, 0), QColor(0, 0, 255));
}

// A result whose generation was moved on by a cancellation installs nothing
// and leaves the pending flag alone.
TEST_F(RenderCacheFixture, StaleBackgroundResultInstallsNothing) {
    // The delay keeps the worker busy long enough for the cancellation to come before its result.
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "50");
    const QImage before = Access::cache(canvas);
    Access::set_pending(canvas);
    canvas.start_async_render_cache_refresh();
    ASSERT_TRUE(Access::async_running(canvas));
    canvas.cancel_async_render_cache_refresh();
    // Pending is set again after the cancellation, as if a newer edit were waiting. A stale result
    // that cleared it would lose that edit's refresh.
    Access::set_pending(canvas);
    ASSERT_TRUE(wait_until([&] { return !Access::async_running(canvas); }));
    EXPECT_EQ(canvas.render_cache_diagnostics().async_frames_installed, 0);
    EXPECT_EQ(canvas.render_cache_diagnostics().stale_async_results, 1);
    EXPECT_TRUE(Access::async_pending(canvas));
    EXPECT_EQ(Access::cache(canvas), before);
}

// A result for a document that was resized meanwhile is not installed; being
// of the current generation, it ends the pending state.
TEST_F(RenderCacheFixture, ResultAfterAResizeInstallsNothing) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "50");
    Access::set_pending(canvas);
    canvas.start_async_render_cache_refresh();
    Document larger(80, 48, PixelFormat::rgba8());
    larger.add_layer(Layer(3, "Paint", solid(80, 48, 0, 255, 0)));
    // Assigning into the bound object keeps its address, so the canvas still points at it but is
    // not told of the change. The result was rendered for a width of 64 and no longer fits the
    // width of 80.
    document = larger;  // the bound document changes size in place
    ASSERT_TRUE(wait_until([&] { return !Access::async_running(canvas); }));
    EXPECT_EQ(canvas.render_cache_diagnostics().async_frames_installed, 0);
    // Nothing else would end the pending state, so the result must do so even though its image is
    // dropped.
    EXPECT_FALSE(Access::async_pending(canvas));
    EXPECT_EQ(Access::cache(canvas).size(), QSize(64, 48));
}

// On an edit-locked canvas a live-preview change of a small layer renders
// only the layer's area over the last frame, then the whole document again.
TEST_F(RenderCacheFixture, LockedPreviewRefreshesTheChangedRegionFirst) {
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", nullptr);
    Layer small(4, "Small", solid(8, 8, 255, 0, 0));
    small.set_bounds({10, 10, 8, 8});
    document.add_layer(std::move(small));
    canvas.document_changed();
    // A full render now includes the small layer, so the cache is up to date before the previews
    // begin.
    canvas.ensure_render_cache();
    canvas.set_edit_locked(true);
    canvas.document_changed_async_preview();
    ASSERT_TRUE(wait_until([&] { return !Access::async_pending(canvas) && !Access::async_running(canvas); }));
    // The first preview had no earlier frame to build on and rendered the whole document. Its
    // count is the baseline for the second.
    const int installed = canvas.render_cache_diagnostics().async_frames_installed;
    EXPECT_EQ(canvas.render_cache_diagnostics().async_region_frames_installed, 0);  // no frame was recorded yet

    Layer* layer = document.find_layer(4);
    layer->set_pixels(solid(8, 8, 0, 255, 0));
    // The bounds are set again after the pixels so that the layer surely stays at (10, 10) and
    // only its colour differs.
    layer->set_bounds({10, 10, 8, 8});
    canvas.document_changed_async_preview();
    ASSERT_TRUE(wait_until([&] { return !Access::async_pending(canvas) && !Access::async_running(canvas); }));
    EXPECT_EQ(canvas.render_cache_diagnostics().async_region_frames_installed, 1);
    // The second preview installs two frames: first the changed region, then the whole document.
    EXPECT_EQ(canvas.render_cache_diagnostics().async_frames_installed, installed + 2);
    EXPECT_FALSE(Access::cache_dirty(canvas));
    // The final cache must equal a fresh render of the document, so the region step leaves no
    // trace.
    EXPECT_EQ(Access::cache(canvas), qimage_from_document(document, true).convertToFormat(QImage::Format_RGBA8888));
    canvas.set_edit_locked(false);
}

}  // namespace
}  // namespace velmor::ui
