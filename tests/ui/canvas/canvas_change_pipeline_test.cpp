/*
 * Tells a canvas that its document changed and checks which way the cached composite is brought up
 * to date: a small region is patched at once, a large or empty one marks the whole cache stale,
 * and an edit-locked canvas leaves the work to a background refresh. Most tests start from a
 * fixture with a shown canvas and a current cache, plant extra state through
 * CanvasWidgetTestAccess, report a change, and then read the flags, counters and pixels. The
 * expected pixels come from rendering the document afresh. Repaints and background results arrive
 * through the event loop, so nothing of them shows until a test processes events.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "ui/render/document_image.h"

// Every non-empty live-preview change on an edit-locked canvas goes to the
// background, so small documents exercise that route; read once per process.
static const bool live_preview_area_set = [] {
    // This runs during static initialization, before any test body. Set inside a test, it could
    // come after the value had already been read and would then have no effect. The last argument
    // replaces a value inherited from the environment.
    setenv("VELMOR_LIVE_PREVIEW_ASYNC_MIN_AREA", "0", 1);
    return true;
}();

namespace velmor::ui {

// Reads and writes the canvas's members directly, so a test can set up one pending job or one
// derived image without going through the work that normally produces it. The setters change only
// the members they name and schedule nothing.
struct CanvasWidgetTestAccess {
    // The current composite, with the counters starting after it (a shown
    // canvas has rendered its first frame already).
    static void install_current_cache(CanvasWidget& canvas) {
        // The canvas must have a document, since the pointer is dereferenced. The diagnostics are
        // reset last, so tests can compare counters with exact numbers.
        canvas.display_image_ = qimage_from_document(*canvas.document(), true);
        canvas.display_image_dirty_ = false;
        canvas.render_diagnostics_ = RenderCacheDiagnostics{};
    }
    static const QImage& cache(const CanvasWidget& canvas) { return canvas.display_image_; }
    static bool cache_dirty(const CanvasWidget& canvas) { return canvas.display_image_dirty_; }
    static void set_cache_dirty(CanvasWidget& canvas, bool dirty) { canvas.display_image_dirty_ = dirty; }
    // Leaves the dirty flag as it is. After install_current_cache that gives a cache marked
    // current but without an image, a state the change route has to notice by itself.
    static void drop_cache(CanvasWidget& canvas) { canvas.display_image_ = QImage(); }
    static void set_edit_target(CanvasWidget& canvas, LayerEditTarget target) { canvas.edit_target_ = target; }
    // The image and its key are placeholders; the tests only ask whether the image is still there
    // after a change.
    static void set_mask_display(CanvasWidget& canvas, MaskDisplayMode mode) {
        canvas.mask_display_mode_ = mode;
        canvas.mask_display_image_ = QImage(4, 4, QImage::Format_Grayscale8);
        canvas.mask_display_layer_key_ = 7;
    }
    static bool mask_display_image_present(const CanvasWidget& canvas) {
        return !canvas.mask_display_image_.isNull();
    }
    // One small level is enough, as only the presence of levels is checked and never their
    // content.
    static void set_display_mips(CanvasWidget& canvas) { canvas.display_mip_levels_.assign(1, QImage(2, 2, QImage::Format_RGBA8888)); }
    static bool has_display_mips(const CanvasWidget& canvas) { return !canvas.display_mip_levels_.empty(); }
    static std::uint64_t async_generation(const CanvasWidget& canvas) { return canvas.async_render_generation_; }
    static bool async_running(const CanvasWidget& canvas) { return canvas.async_refresh_running_; }
    static bool async_pending(const CanvasWidget& canvas) { return canvas.async_refresh_pending_; }
    static bool async_rerun(const CanvasWidget& canvas) { return canvas.async_refresh_rerun_; }
    static bool async_start_queued(const CanvasWidget& canvas) { return canvas.async_refresh_start_queued_; }
    // The public change calls in these tests report Edit, so a stroke reason has to be passed to
    // the implementation directly.
    static void stroke_change(CanvasWidget& canvas, const QRegion& region, DocumentChangeReason reason) {
        canvas.document_changed_impl(region, false, reason);
    }
    static std::uint64_t captured_bases_layer(const CanvasWidget& canvas) {
        return canvas.captured_brush_group_bases_layer_id_;
    }
    // Marks the job pending without starting anything that would carry it out, so it stays pending
    // until the canvas cancels it. The three regions are set separately because a cancel must hand
    // back all of them, and leaving one out would leave stale pixels.
    static void set_brush_realign_job(CanvasWidget& canvas, std::uint64_t layer_id, const QRegion& region,
                                      const QRegion& refreshed, const QRegion& waiting) {
        canvas.brush_realign_job_.pending = true;
        canvas.brush_realign_job_.layer_id = layer_id;
        canvas.brush_realign_job_.region = region;
        canvas.brush_realign_job_.refreshed_region = refreshed;
        canvas.brush_realign_job_.waiting_region = waiting;
    }
    static bool brush_realign_pending(const CanvasWidget& canvas) { return canvas.brush_realign_job_.pending; }
    static void set_move_commit_job(CanvasWidget& canvas, const QRegion& region) {
        canvas.move_commit_job_.pending = true;
        canvas.move_commit_job_.region = region;
    }
    static void set_show_outside_canvas(CanvasWidget& canvas, bool show) { canvas.show_outside_canvas_ = show; }
    static std::uint64_t outside_generation(const CanvasWidget& canvas) { return canvas.outside_canvas_generation_; }
    // With keep_once the held image is meant to outlast one region change. Without it, the next
    // change may drop the image.
    static void set_transform_hold(CanvasWidget& canvas, bool keep_once) {
        canvas.transform_commit_hold_image_ = QImage(2, 2, QImage::Format_RGBA8888);
        canvas.transform_commit_hold_keep_once_ = keep_once;
    }
    static bool transform_hold_present(const CanvasWidget& canvas) {
        return !canvas.transform_commit_hold_image_.isNull();
    }
};

namespace {

using Access = CanvasWidgetTestAccess;

constexpr std::uint64_t kLayerId = 5;

// Records the regions of the paint events the canvas receives.
class PaintRecorder : public QObject {
public:
    // The filter needs no removal: Qt drops a filter object from the watched object when the
    // filter is destroyed.
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    std::vector<QRegion> regions;

    // Only takes notes. The base class returns false, so the event still reaches the canvas and it
    // paints as usual; returning true would swallow the paint and the rendering that goes with it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return QObject::eventFilter(watched, event);
    }
};

// Handling one event can post another, such as a paint after a show or a resize, so a single pass
// might stop too early.
void process_events() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Checks the condition before the first wait and returns at once if it already holds. Otherwise it
// keeps running the event loop, which a queued refresh needs in order to start, and gives up with
// false after ten seconds so that a hang becomes a failed test.
bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Alpha is 255 everywhere, so the composite of a single layer shows exactly these colours.
PixelBuffer solid_pixels(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        auto row = pixels.row(y);
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x) * 4 + 0] = r;
            row[static_cast<std::size_t>(x) * 4 + 1] = g;
            row[static_cast<std::size_t>(x) * 4 + 2] = b;
            row[static_cast<std::size_t>(x) * 4 + 3] = 255;
        }
    }
    return pixels;
}

// QRegion::contains only tests for overlap.
bool covers(const QRegion& region, const QRect& rect) { return QRegion(rect).subtracted(region).isEmpty(); }

// Takes the four bytes of a pixel as one number, which assumes an image with four bytes per pixel.
// The order of the channels in the number depends on the machine, so compare it only with other
// results of this function and not with a written constant. The copy avoids reading the bytes
// through a pointer of another type.
std::uint32_t rgba_at(const QImage& image, int x, int y) {
    std::uint32_t value = 0;
    std::memcpy(&value, image.constScanLine(y) + x * 4, 4);
    return value;
}

// A shown canvas of a 100 × 100 document with a blue layer and a current cache.
struct PipelineFixture : ::testing::Test {
    // Declared before the canvas, which keeps a pointer to it. Members are destroyed in reverse
    // order, so the document outlives the canvas.
    Document document{100, 100, PixelFormat::rgba8()};
    CanvasWidget canvas;
    std::vector<DocumentChangeReason> reasons;

    // The order matters. The canvas is shown and its events are processed first, so the first
    // frame is already behind it when the cache is installed and the counters are cleared.
    void SetUp() override {
        Layer layer(kLayerId, "Paint", solid_pixels(100, 100, 0, 0, 255));
        document.add_layer(std::move(layer));
        document.set_active_layer(kLayerId);
        canvas.set_document(&document);
        canvas.set_document_changed_callback([this](DocumentChangeReason reason) { reasons.push_back(reason); });
        canvas.resize(300, 300);
        canvas.show();
        process_events();
        Access::install_current_cache(canvas);
    }

    // Paints the layer red inside `rect`, as an edit would.
    void paint_red(const QRect& rect) {
        // Changes the document only. The canvas learns nothing until a test reports the area,
        // which lets a test leave an edit unreported on purpose.
        Layer* layer = document.find_layer(kLayerId);
        PixelBuffer pixels = layer->pixels();
        // The bottom and right of a QRect are inclusive, hence the comparison with <=. A rectangle
        // at 10 with height 5 covers rows 10 to 14.
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto row = pixels.row(y);
            for (int x = rect.left(); x <= rect.right(); ++x) {
                // Swapping full blue for full red takes two channels; green is already 0 and alpha
                // stays 255.
                row[static_cast<std::size_t>(x) * 4 + 0] = 255;
                row[static_cast<std::size_t>(x) * 4 + 2] = 0;
            }
        }
        layer->set_pixels(std::move(pixels));
    }

    // The document's own composite at a pixel.
    std::uint32_t rendered(int x, int y) const { return rgba_at(qimage_from_document(document, true), x, y); }
    // Pixel (12, 12) lies inside the rectangle at (10, 10) with side 5 that the tests paint.
    // Before that edit it is still blue, so this has to be called afterwards.
    std::uint32_t red() const { return rendered(12, 12); }
};

TEST_F(PipelineFixture, RegionChangePatchesTheCacheAndRepaintsOnlyItsArea) {
    // Taken before the edit, to show later that a pixel outside the region was left alone.
    const std::uint32_t blue = rgba_at(Access::cache(canvas), 50, 50);
    paint_red(QRect(10, 10, 5, 5));
    PaintRecorder recorder(canvas);
    canvas.document_changed(QRect(10, 10, 5, 5));

    EXPECT_FALSE(Access::cache_dirty(canvas));
    EXPECT_EQ(rgba_at(Access::cache(canvas), 12, 12), red());
    EXPECT_EQ(rgba_at(Access::cache(canvas), 50, 50), blue);
    EXPECT_EQ(reasons, std::vector<DocumentChangeReason>{DocumentChangeReason::Edit});
    const RenderCacheDiagnostics diagnostics = canvas.render_cache_diagnostics();
    EXPECT_EQ(diagnostics.dirty_region_batches, 1);
    EXPECT_EQ(diagnostics.dirty_region_pixels, 25u);
    // The number of patches used for one region is left open; what matters is that there was at
    // least one and no full refresh.
    EXPECT_GE(diagnostics.partial_patches, 1);
    EXPECT_EQ(diagnostics.full_refreshes, 0);

    process_events();
    ASSERT_FALSE(recorder.regions.empty());
    // The system may deliver the area in more than one paint event, so the regions are joined
    // before they are judged.
    QRegion painted;
    for (const QRegion& region : recorder.regions) {
        painted += region;
    }
    // Pan (40, 40) at zoom 1: the document rectangle maps one to one.
    EXPECT_TRUE(covers(painted, QRect(50, 50, 5, 5)));
    EXPECT_FALSE(covers(painted, QRect(0, 0, 300, 300)));
}

// Each change is reported to the callback and patched into the cache on its own, but the repaints
// are only requested. The three areas therefore arrive in a single paint event, each shifted by
// the pan of 40: the one at 60 is expected at 100.
TEST_F(PipelineFixture, SeveralChangesBeforeAPaintAreRepaintedTogether) {
    PaintRecorder recorder(canvas);
    canvas.document_changed(QRect(0, 0, 4, 4));
    canvas.document_changed(QRect(20, 20, 4, 4));
    canvas.document_changed_effect_bounds(QRect(60, 60, 4, 4));
    EXPECT_EQ(reasons.size(), 3u);
    EXPECT_TRUE(recorder.regions.empty());  // nothing paints inside the calls
    process_events();
    ASSERT_EQ(recorder.regions.size(), 1u);
    for (const QRect& rect : {QRect(40, 40, 4, 4), QRect(60, 60, 4, 4), QRect(100, 100, 4, 4)}) {
        EXPECT_TRUE(covers(recorder.regions.front(), rect)) << rect.x();
    }
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_batches, 3);
}

// Places single pixels ten apart, ten to a row, so that none touch and QRegion cannot merge them.
// The region then has exactly count rectangles; number 64, counted from zero, sits at (40, 60).
// Counts up to 100 fit into the test document.
QRegion rects(int count) {
    QRegion region;
    for (int i = 0; i < count; ++i) {
        region += QRect((i % 10) * 10, (i / 10) * 10, 1, 1);
    }
    return region;
}

// Two limits decide between patching and a full invalidation: the number of rectangles and the
// covered area. The document has 10000 pixels, so 5000 are still patched and 5001 are not. An
// empty region counts as an unknown change and invalidates everything, while a region outside the
// document touches nothing, though it is still reported.
TEST_F(PipelineFixture, RegionRouteLimits) {
    struct Case {
        const char* name;
        QRegion region;
        bool full;
        bool mips_kept;
    };
    const Case cases[] = {
        {"empty region", QRegion(), true, false},
        {"64 rectangles", rects(64), false, false},
        {"65 rectangles", rects(65), true, false},
        {"exactly half", QRegion(0, 0, 100, 50), false, false},
        {"one pixel more than half", QRegion(0, 0, 100, 50) + QRegion(0, 60, 1, 1), true, false},
        {"outside the document", QRegion(200, 200, 5, 5), false, true},
    };
    for (const Case& c : cases) {
        // A row that ends in a full invalidation leaves the cache stale, which would push the next
        // row onto the same route whatever its region.
        Access::install_current_cache(canvas);
        Access::set_display_mips(canvas);
        reasons.clear();
        canvas.document_changed(c.region);
        EXPECT_EQ(Access::cache_dirty(canvas), c.full) << c.name;
        // A small document drops its mips when its cache changes.
        EXPECT_EQ(Access::has_display_mips(canvas), c.mips_kept) << c.name;
        EXPECT_EQ(reasons.size(), 1u) << c.name;
    }
}

// The reported region is only 2 × 2, so its size cannot be the reason for the full route. There is
// no current image to patch, and patching one anyway would leave the rest of the canvas wrong.
TEST_F(PipelineFixture, StaleCanvasTakesFullInvalidation) {
    struct Case {
        const char* name;
        std::function<void(CanvasWidget&)> prepare;
    };
    const Case cases[] = {
        {"stale cache", [](CanvasWidget& c) { Access::set_cache_dirty(c, true); }},
        {"no cache", [](CanvasWidget& c) { Access::drop_cache(c); }},
    };
    for (const Case& c : cases) {
        canvas.show();
        process_events();
        Access::install_current_cache(canvas);
        c.prepare(canvas);
        PaintRecorder recorder(canvas);
        canvas.document_changed(QRect(1, 1, 2, 2));
        EXPECT_TRUE(Access::cache_dirty(canvas)) << c.name;
        // A full invalidation is not counted as a region batch, so zero shows that the patching
        // route was not entered.
        EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_batches, 0) << c.name;
        process_events();
        ASSERT_FALSE(recorder.regions.empty()) << c.name;
        EXPECT_TRUE(covers(recorder.regions.back(), canvas.rect())) << c.name;
    }
}

// A canvas that is hidden, or was never shown, patches its cache like a shown one.
TEST_F(PipelineFixture, HiddenCanvasPatchesItsCacheLikeAShownOne) {
    canvas.hide();
    Access::install_current_cache(canvas);
    canvas.document_changed(QRect(1, 1, 2, 2));
    EXPECT_FALSE(Access::cache_dirty(canvas));
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_batches, 1);

    Document document(6, 6, PixelFormat::rgba8());
    document.add_pixel_layer("p", PixelBuffer(6, 6, PixelFormat::rgba8()));
    // This canvas has had no first frame, so the installed image is the only cache it has. The
    // change covers 4 of 36 pixels, well below half, and is patched.
    CanvasWidget never_shown;
    never_shown.set_document(&document);
    Access::install_current_cache(never_shown);
    never_shown.document_changed(QRect(0, 0, 2, 2));
    EXPECT_FALSE(Access::cache_dirty(never_shown));
    EXPECT_EQ(never_shown.render_cache_diagnostics().partial_patches, 1);
}

// Puts one of each derived image and pending job in place and expects a single change without a
// region to clear them all. The pending regions need no refresh of their own, since the whole
// document is rendered again.
TEST_F(PipelineFixture, WholeDocumentChangeDropsEverythingDerived) {
    Access::set_mask_display(canvas, MaskDisplayMode::MaskOverlay);
    Access::set_display_mips(canvas);
    Access::set_transform_hold(canvas, true);
    Access::set_brush_realign_job(canvas, kLayerId, QRegion(0, 0, 3, 3), QRegion(), QRegion());
    Access::set_move_commit_job(canvas, QRegion(5, 5, 2, 2));
    const std::uint64_t generation = Access::async_generation(canvas);
    canvas.document_changed();
    EXPECT_TRUE(Access::cache_dirty(canvas));
    EXPECT_FALSE(Access::mask_display_image_present(canvas));
    EXPECT_FALSE(Access::has_display_mips(canvas));
    EXPECT_FALSE(Access::transform_hold_present(canvas));  // the whole-document change ignores the keep flag
    EXPECT_FALSE(Access::brush_realign_pending(canvas));
    EXPECT_FALSE(canvas.move_commit_job_pending());
    // A new generation number makes the result of any refresh that is still running count as out
    // of date.
    EXPECT_NE(Access::async_generation(canvas), generation);
    EXPECT_EQ(reasons, std::vector<DocumentChangeReason>{DocumentChangeReason::Edit});
}

// The first region change uses up the keep flag but leaves the image; the second finds no flag and
// drops it.
TEST_F(PipelineFixture, TransformHoldSurvivesOneRegionChangeWhenKept) {
    Access::set_transform_hold(canvas, true);
    canvas.document_changed(QRect(0, 0, 2, 2));
    EXPECT_TRUE(Access::transform_hold_present(canvas));
    canvas.document_changed(QRect(0, 0, 2, 2));
    EXPECT_FALSE(Access::transform_hold_present(canvas));
}

// Both jobs still owe the screen some areas when an unrelated change cancels them. If their
// regions were simply dropped, those areas would keep old pixels.
TEST_F(PipelineFixture, CancelledJobsHandTheirRegionsToTheChange) {
    Access::set_brush_realign_job(canvas, kLayerId, QRegion(0, 0, 2, 2), QRegion(70, 0, 2, 2),
                                  QRegion(0, 70, 2, 2));
    Access::set_move_commit_job(canvas, QRegion(80, 80, 3, 3));
    // These two edits are deliberately not reported. Only the regions taken over from the jobs can
    // bring them into the cache.
    paint_red(QRect(0, 70, 2, 2));
    paint_red(QRect(80, 80, 3, 3));
    PaintRecorder recorder(canvas);
    canvas.document_changed(QRect(30, 30, 2, 2));
    EXPECT_FALSE(Access::brush_realign_pending(canvas));
    EXPECT_FALSE(canvas.move_commit_job_pending());
    EXPECT_FALSE(Access::cache_dirty(canvas));
    // The owed areas were refreshed with the change.
    EXPECT_EQ(rgba_at(Access::cache(canvas), 0, 70), rendered(0, 70));
    EXPECT_EQ(rgba_at(Access::cache(canvas), 81, 81), rendered(81, 81));
    // Makes sure that the edit is visible at all; if red and blue rendered alike, the two
    // comparisons above would prove nothing.
    EXPECT_NE(rendered(81, 81), rendered(50, 50));
    process_events();
    ASSERT_FALSE(recorder.regions.empty());
    // Document (80, 80) appears at (120, 120) with the pan of 40, and (70, 0) at (110, 40). The
    // second belongs to the region the job had already refreshed, which is handed over as well.
    EXPECT_TRUE(covers(recorder.regions.back(), QRect(120, 120, 3, 3)));
    EXPECT_TRUE(covers(recorder.regions.back(), QRect(110, 40, 2, 2)));
    EXPECT_FALSE(covers(recorder.regions.back(), canvas.rect()));
}

TEST_F(PipelineFixture, CancelBrushRealignJobReturnsAllItsRegions) {
    // Cancelling without a pending job is allowed and yields an empty region, so a caller can add
    // the result without asking first.
    EXPECT_TRUE(canvas.cancel_brush_realign_job().isEmpty());
    Access::set_brush_realign_job(canvas, kLayerId, QRegion(0, 0, 2, 2), QRegion(10, 0, 2, 2),
                                  QRegion(0, 10, 2, 2));
    const QRegion owed = canvas.cancel_brush_realign_job();
    EXPECT_EQ(owed, QRegion(0, 0, 2, 2) + QRegion(10, 0, 2, 2) + QRegion(0, 10, 2, 2));
    EXPECT_FALSE(Access::brush_realign_pending(canvas));
}

// Whether brush mode was entered is read from the layer id it leaves behind. Nothing resets that
// id between rows, so the feathered mask, which follows a row that captured it, also shows that a
// change outside brush mode lets the captured bases go.
TEST_F(PipelineFixture, StrokeChangesEnterBrushModeOnlyOnContentOrUnfeatheredMasks) {
    struct Case {
        const char* name;
        DocumentChangeReason reason;
        LayerEditTarget target;
        double feather;
        bool brush_mode;
    };
    const Case cases[] = {
        {"edit", DocumentChangeReason::Edit, LayerEditTarget::Content, 0.0, false},
        {"stroke on content", DocumentChangeReason::StrokeInProgress, LayerEditTarget::Content, 0.0, true},
        {"stroke end on content", DocumentChangeReason::StrokeFinished, LayerEditTarget::Content, 0.0, true},
        {"stroke on a hard mask", DocumentChangeReason::StrokeInProgress, LayerEditTarget::LayerMask, 0.0, true},
        {"stroke on a feathered mask", DocumentChangeReason::StrokeInProgress, LayerEditTarget::LayerMask, 2.0,
         false},
        {"stroke on a channel", DocumentChangeReason::StrokeInProgress, LayerEditTarget::DocumentChannel, 0.0,
         false},
    };
    for (const Case& c : cases) {
        LayerMask mask;
        mask.bounds = Rect{0, 0, 4, 4};
        mask.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
        mask.feather = c.feather;
        document.find_layer(kLayerId)->set_mask(std::move(mask));
        // With a stale cache every row would take the full route, and the reason and the edit
        // target would no longer decide anything.
        Access::install_current_cache(canvas);
        Access::set_edit_target(canvas, c.target);
        reasons.clear();
        Access::stroke_change(canvas, QRegion(1, 1, 2, 2), c.reason);
        // Brush mode ends by capturing the group bases of the painted layer.
        EXPECT_EQ(Access::captured_bases_layer(canvas) == kLayerId, c.brush_mode) << c.name;
        EXPECT_EQ(reasons, std::vector<DocumentChangeReason>{c.reason}) << c.name;
    }
}

// The canvas has a single callback slot: setting the form without an argument must silence the one
// the fixture installed, or a change would be reported twice.
TEST_F(PipelineFixture, ThePlainCallbackReplacesTheReasonOne) {
    int plain = 0;
    canvas.set_document_changed_callback([&plain] { ++plain; });
    canvas.document_changed(QRect(0, 0, 1, 1));
    EXPECT_EQ(plain, 1);
    EXPECT_TRUE(reasons.empty());
}

TEST_F(PipelineFixture, LivePreviewChangeKeepsTheFrameAndRefreshesInTheBackground) {
    canvas.set_edit_locked(true);
    Access::set_display_mips(canvas);
    // QImage shares its pixels until one side is written to, so this copy keeps the old frame even
    // if the canvas later patches its own.
    const QImage before = Access::cache(canvas);
    paint_red(QRect(10, 10, 5, 5));
    canvas.document_changed(QRect(10, 10, 5, 5));
    // The second change comes before the event loop runs, so the refresh is queued but not started
    // and can still cover both.
    canvas.document_changed(QRect(10, 10, 5, 5));
    EXPECT_EQ(canvas.render_cache_diagnostics().live_preview_async_changes, 2);
    EXPECT_TRUE(Access::cache_dirty(canvas));
    EXPECT_TRUE(Access::async_pending(canvas));
    EXPECT_TRUE(Access::async_start_queued(canvas));
    EXPECT_TRUE(Access::has_display_mips(canvas));  // the old frame and its mips stay
    EXPECT_EQ(Access::cache(canvas), before);
    EXPECT_EQ(reasons.size(), 2u);
    EXPECT_FALSE(canvas.render_settled());

    // Both flags have to clear: a refresh can be pending without running yet, and waiting for the
    // running flag alone would return at once.
    ASSERT_TRUE(wait_until([&] { return !Access::async_pending(canvas) && !Access::async_running(canvas); }));
    const RenderCacheDiagnostics diagnostics = canvas.render_cache_diagnostics();
    EXPECT_EQ(diagnostics.async_refreshes_started, 1);  // both changes share one refresh
    EXPECT_EQ(diagnostics.full_refreshes, 1);
    EXPECT_FALSE(Access::cache_dirty(canvas));
    EXPECT_EQ(rgba_at(Access::cache(canvas), 12, 12), red());
    EXPECT_TRUE(canvas.render_settled());
}

// A refresh works from the document as it was at its start, so edits made meanwhile are not in its
// result. However many arrive, one further run is enough, because it starts after the last of
// them: two changes here lead to two refreshes in total and not three.
TEST_F(PipelineFixture, ChangesDuringARunningRefreshRequestOneRerun) {
    canvas.set_edit_locked(true);
    canvas.document_changed(QRect(0, 0, 2, 2));
    // Started by hand instead of through the queue, so that it is certainly running when the next
    // edits are reported.
    canvas.start_async_render_cache_refresh();
    ASSERT_TRUE(Access::async_running(canvas));
    paint_red(QRect(10, 10, 5, 5));
    canvas.document_changed(QRect(10, 10, 5, 5));
    canvas.document_changed(QRect(10, 10, 5, 5));
    EXPECT_TRUE(Access::async_rerun(canvas));
    EXPECT_EQ(canvas.render_cache_diagnostics().async_refreshes_started, 1);

    ASSERT_TRUE(wait_until([&] { return !Access::async_pending(canvas) && !Access::async_running(canvas); }));
    // The first result was started before the red edit; the rerun shows it.
    EXPECT_EQ(canvas.render_cache_diagnostics().async_refreshes_started, 2);
    EXPECT_EQ(rgba_at(Access::cache(canvas), 12, 12), red());
    EXPECT_FALSE(Access::cache_dirty(canvas));
}

// The background frame was begun while the layer was still blue. Installing it after the patch
// would bring the blue back, so its result has to be thrown away.
TEST_F(PipelineFixture, ARegionChangeMakesARunningRefreshStale) {
    canvas.start_async_render_cache_refresh();
    // Read after the start, so the difference checked below comes from the region change and not
    // from the start itself.
    const std::uint64_t generation = Access::async_generation(canvas);
    paint_red(QRect(10, 10, 5, 5));
    canvas.document_changed(QRect(10, 10, 5, 5));  // not edit-locked: patched at once
    EXPECT_NE(Access::async_generation(canvas), generation);
    EXPECT_EQ(rgba_at(Access::cache(canvas), 12, 12), red());
    ASSERT_TRUE(wait_until([&] { return !Access::async_running(canvas); }));
    EXPECT_EQ(canvas.render_cache_diagnostics().async_frames_installed, 0);
    EXPECT_EQ(rgba_at(Access::cache(canvas), 12, 12), red());
}

// Hiding the canvas must not make it skip the work or render at once. The flags are read straight
// after the call, before any event is processed.
TEST_F(PipelineFixture, LivePreviewOnAHiddenCanvasStillRefreshesInTheBackground) {
    canvas.set_edit_locked(true);
    canvas.hide();
    canvas.document_changed_async_preview();
    EXPECT_TRUE(Access::cache_dirty(canvas));
    EXPECT_TRUE(Access::async_pending(canvas));
    EXPECT_TRUE(Access::async_start_queued(canvas));
}

TEST_F(PipelineFixture, DragRegionDuringAPendingRefreshStaysAsynchronous) {
    canvas.set_edit_locked(true);
    canvas.document_changed(QRect(0, 0, 2, 2));
    ASSERT_TRUE(Access::async_pending(canvas));
    // With the lock off, the drag region stays in the background only because a refresh is already
    // pending. Patching a cache that is stale anyway would be wasted.
    canvas.set_edit_locked(false);
    canvas.document_changed_drag_region(QRegion(0, 0, 80, 80));
    EXPECT_TRUE(Access::async_pending(canvas));
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_batches, 0);
    ASSERT_TRUE(wait_until([&] { return !Access::async_pending(canvas) && !Access::async_running(canvas); }));
}

// The region covers 8000 of 10000 pixels. A drag region is patched in spite of that, while the
// same region passed as effect bounds exceeds half of the document and makes the cache stale.
TEST_F(PipelineFixture, DragRegionMayCoverMoreThanHalfTheDocument) {
    canvas.document_changed_drag_region(QRegion(0, 0, 100, 80));
    EXPECT_FALSE(Access::cache_dirty(canvas));
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_batches, 1);
    canvas.document_changed_effect_bounds(QRegion(0, 0, 100, 80));
    EXPECT_TRUE(Access::cache_dirty(canvas));
}

// The results are checked without processing events in between, so the render has to happen inside
// the call and not at the next paint. The planted mask image shows that derived images are dropped
// as well.
TEST_F(PipelineFixture, ForceRefreshRendersAtOnceAndReports) {
    QString status;
    canvas.set_status_callback([&status](const QString& text) { status = text; });
    paint_red(QRect(10, 10, 5, 5));
    Access::set_cache_dirty(canvas, true);
    Access::set_mask_display(canvas, MaskDisplayMode::MaskOverlay);
    canvas.force_refresh();
    EXPECT_FALSE(Access::cache_dirty(canvas));
    EXPECT_EQ(rgba_at(Access::cache(canvas), 12, 12), red());
    EXPECT_FALSE(Access::mask_display_image_present(canvas));
    const RenderCacheDiagnostics diagnostics = canvas.render_cache_diagnostics();
    EXPECT_EQ(diagnostics.forced_refreshes, 1);
    EXPECT_EQ(diagnostics.full_refreshes, 1);
    EXPECT_EQ(status, QStringLiteral("Forced refresh"));
    EXPECT_TRUE(reasons.empty());  // a forced refresh is no document change
}

// A shown canvas of a 600 × 600 document whose layer carries an outside stroke.
struct EffectFixture : ::testing::Test {
    Document document{600, 600, PixelFormat::rgba8()};
    CanvasWidget canvas;
    int padding = 0;

    // The document is much larger than the reach of the stroke, so a small change grown by that
    // reach stays below half of the area and is still patched.
    void SetUp() override {
        Layer layer(kLayerId, "Stroked", solid_pixels(600, 600, 0, 0, 255));
        LayerStroke stroke;
        stroke.enabled = true;
        stroke.size = 60.0f;
        layer.layer_style().strokes.push_back(stroke);
        // Asked before the layer is moved into the document, because the local layer must not be
        // relied on after that.
        padding = layer_effect_padding(layer);
        document.add_layer(std::move(layer));
        document.set_active_layer(kLayerId);
        canvas.set_document(&document);
        canvas.resize(200, 200);
        canvas.show();
        process_events();
        Access::install_current_cache(canvas);
    }
};

// An effect draws outside the pixels that changed, so a plain change is grown by the padding on
// each side. With a padding of 60, a 2 × 2 change would become 122 × 122, or 14884 pixels. Effect
// bounds are taken to include that reach already, so the second call adds just its 4 pixels to the
// running total.
TEST_F(EffectFixture, PlainChangesGainTheReachOfLayerEffects) {
    // Guards the test itself: with a padding near zero, grown and plain regions would hardly
    // differ.
    ASSERT_GE(padding, 50);
    canvas.document_changed(QRect(200, 200, 2, 2));
    const std::uint64_t side = 2 + 2 * static_cast<std::uint64_t>(padding);
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_pixels, side * side);
    canvas.document_changed_effect_bounds(QRect(200, 200, 2, 2));
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_pixels, side * side + 4);
}

// A stroke change grows by the same padding, and as nothing else in the layer moves with the dab,
// no separate job is needed.
TEST_F(EffectFixture, SmallBrushReachIsFoldedIntoTheDab) {
    Access::stroke_change(canvas, QRegion(200, 200, 2, 2), DocumentChangeReason::StrokeInProgress);
    const std::uint64_t side = 2 + 2 * static_cast<std::uint64_t>(padding);
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_pixels, side * side);
    EXPECT_FALSE(Access::brush_realign_pending(canvas));
    EXPECT_EQ(canvas.render_cache_diagnostics().brush_realign_jobs, 0);
}

// The stroke's fill becomes a gradient laid out over the layer's visible bounds.
void follow_the_layer_with_a_gradient(Document& document) {
    // The layer must exist and have at least one stroke, which the fixture provides; front() on an
    // empty list is undefined.
    LayerStroke& stroke = document.find_layer(kLayerId)->layer_style().strokes.front();
    stroke.uses_gradient = true;
    stroke.gradient.align_with_layer = true;
}

// A gradient laid out over the layer can change far from the dab, which would be too much to
// render for every dab. The near area is therefore patched at once and the rest is left to one job
// shared by the dabs.
TEST_F(EffectFixture, AGradientThatFollowsTheLayerGoesToTheRealignmentJob) {
    follow_the_layer_with_a_gradient(document);
    const QRect dab(200, 200, 2, 2);
    Access::stroke_change(canvas, QRegion(dab), DocumentChangeReason::StrokeInProgress);
    // The dab and its reach are refreshed at once; the moved gradient waits for the job.
    const std::uint64_t side = 2 + 2 * static_cast<std::uint64_t>(padding);
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_pixels, side * side);
    EXPECT_TRUE(Access::brush_realign_pending(canvas));
    EXPECT_EQ(canvas.render_cache_diagnostics().brush_realign_jobs, 1);
    EXPECT_FALSE(canvas.render_settled());

    // A further dab of the same stroke, the bounds unchanged, joins the running job.
    Access::stroke_change(canvas, QRegion(300, 300, 2, 2), DocumentChangeReason::StrokeInProgress);
    EXPECT_EQ(canvas.render_cache_diagnostics().brush_realign_jobs, 1);

    ASSERT_TRUE(wait_until([&] { return !Access::brush_realign_pending(canvas); }));
    // The two batches are the two dabs; the work of the job is not counted as a region batch.
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_batches, 2);
    EXPECT_TRUE(canvas.render_settled());
    // Compares every pixel with a fresh render, so patches and job together must leave no seam or
    // stale area.
    EXPECT_EQ(Access::cache(canvas), qimage_from_document(document, true));
}

// The edit itself is one pixel, but it takes over what the job owed. That exceeds half of the
// document, so the change goes the full way and the batch count stays at the one from the stroke.
TEST_F(EffectFixture, AnEditCancelsTheRealignmentJobAndTakesOverItsRegion) {
    follow_the_layer_with_a_gradient(document);
    Access::stroke_change(canvas, QRegion(200, 200, 2, 2), DocumentChangeReason::StrokeInProgress);
    ASSERT_TRUE(Access::brush_realign_pending(canvas));
    canvas.document_changed_effect_bounds(QRect(0, 0, 1, 1));
    EXPECT_FALSE(Access::brush_realign_pending(canvas));
    // The job owed the whole document, so the edit renders it whole at the next paint.
    process_events();
    EXPECT_EQ(canvas.render_cache_diagnostics().dirty_region_batches, 1);
    EXPECT_EQ(canvas.render_cache_diagnostics().full_refreshes, 1);
    EXPECT_EQ(Access::cache(canvas), qimage_from_document(document, true));
}

// Without a document there is nothing to render, so neither the status text nor the counter may
// claim a forced refresh. The generation for the area outside the canvas moves on only while that
// area is shown.
TEST(CanvasChangePipeline, ForceRefreshWithoutADocumentOnlyRefreshesOutsideTheCanvas) {
    CanvasWidget canvas;
    QString status;
    canvas.set_status_callback([&status](const QString& text) { status = text; });
    const std::uint64_t generation = Access::outside_generation(canvas);
    canvas.force_refresh();
    EXPECT_EQ(Access::outside_generation(canvas), generation);
    Access::set_show_outside_canvas(canvas, true);
    canvas.force_refresh();
    EXPECT_EQ(Access::outside_generation(canvas), generation + 1);
    EXPECT_TRUE(status.isEmpty());
    EXPECT_EQ(canvas.render_cache_diagnostics().forced_refreshes, 0);
}

// Area and layer count each suffice on their own. 2000 × 4000 is 8,000,000 pixels and large, while
// one row less with 199 layers is not. 200 layers make even a 10 × 10 document very large. By area
// that takes 200,000,000 pixels, which 20000 × 9999 just misses.
TEST(CanvasChangePipeline, DocumentSizeClasses) {
    struct Case {
        int width;
        int height;
        int layers;
        bool large;
        bool very_large;
    };
    const Case cases[] = {
        {2000, 4000, 0, true, false},
        {2000, 3999, 199, false, false},
        {10, 10, 200, true, true},
        {20000, 10000, 0, true, true},
        {20000, 9999, 1, true, false},
    };
    for (const Case& c : cases) {
        Document document(c.width, c.height, PixelFormat::rgba8());
        // Layers nested one in a group count themselves and their group.
        Layer group(1000, "Group", LayerKind::group);
        // Starts at 1 because the group counts as a layer itself: for 200 layers it gets 199
        // children. A count of 1 leaves the group empty, and 0 adds no group at all. The child ids
        // stay below the group's 1000, so no two are equal.
        for (int i = 1; i < c.layers; ++i) {
            group.add_child(Layer(static_cast<std::uint64_t>(i), "Layer", LayerKind::pixel));
        }
        if (c.layers > 0) {
            document.add_layer(std::move(group));
        }
        CanvasWidget canvas;
        canvas.set_document(&document);
        EXPECT_EQ(canvas.should_prepare_move_preview_async(), c.large) << c.width << "x" << c.height;
        EXPECT_EQ(canvas.first_render_runs_in_background(), c.very_large) << c.width << "x" << c.height;
        EXPECT_EQ(canvas.should_defer_first_render_to_async(), c.very_large) << c.width << "x" << c.height;
        // Hidden: the stale frame never stays.
        EXPECT_FALSE(canvas.stale_frame_stays_on_screen());
    }
}

// A width of 0 leaves no pixels although the pointer is valid, so checks for a null document alone
// would not be enough.
TEST(CanvasChangePipeline, EmptyDocumentIsTreatedAsAbsent) {
    Document document(0, 5, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.force_refresh();
    EXPECT_EQ(canvas.render_cache_diagnostics().forced_refreshes, 0);
    EXPECT_FALSE(canvas.first_render_runs_in_background());
}

// Each kind of pending work is planted by itself, so each must be enough to make the canvas
// unsettled. The check after both cancels shows that nothing of either job remains, and the last
// one that a stale cache counts even without a job.
TEST_F(PipelineFixture, RenderSettledFollowsThePendingWork) {
    EXPECT_TRUE(canvas.render_settled());
    Access::set_brush_realign_job(canvas, kLayerId, QRegion(0, 0, 1, 1), QRegion(), QRegion());
    EXPECT_FALSE(canvas.render_settled());
    canvas.cancel_brush_realign_job();
    Access::set_move_commit_job(canvas, QRegion(0, 0, 1, 1));
    EXPECT_FALSE(canvas.render_settled());
    canvas.cancel_move_commit_job();
    EXPECT_TRUE(canvas.render_settled());
    Access::set_cache_dirty(canvas, true);
    EXPECT_FALSE(canvas.render_settled());
}

TEST_F(PipelineFixture, RegionRouteOpensAndClosesAProcessingOperation) {
    // The operation is opened outside the change, so the one that the region route opens is nested
    // in it. Closing has to undo just one level, or the caller's operation would end too early.
    canvas.begin_processing_operation(QString(), 0);
    canvas.document_changed(QRect(0, 0, 2, 2));
    EXPECT_TRUE(canvas.processing_operation_active());  // the caller's operation is left open
    canvas.end_processing_operation();
    canvas.document_changed(QRect(0, 0, 2, 2));
    EXPECT_FALSE(canvas.processing_operation_active());
    canvas.end_processing_operation();  // never below zero
    EXPECT_FALSE(canvas.processing_operation_active());
}

}  // namespace
}  // namespace velmor::ui
