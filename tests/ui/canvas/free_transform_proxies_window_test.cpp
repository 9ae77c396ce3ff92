// Cheap Free Transform previews on the real window's canvas: a session over
// several layers shows one snapshot of them during a drag and composited
// patches at rest that match a flatten of the moved layers; a slow or large
// single target drags a proxy (masked by its linked mask, at its opacity), a
// styled layer its styled proxy, and a clipping base its clipped members.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/process/worker_threads.h"
#include "support/canvas_images.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// Reads the canvas's own fields for the tests below; latch_slow is the one entry that writes. The
// image getters return references into the canvas, so what they show follows the session: a test
// that needs an image past the next drag step takes a copy. The struct stays outside the unnamed
// namespace so that other translation units can name it.
struct CanvasWidgetTestAccess {
    static const QImage& snapshot(const CanvasWidget& c) { return c.transform_multi_snapshot_; }
    static QRect snapshot_rect(const CanvasWidget& c) { return c.transform_multi_snapshot_rect_; }
    static std::optional<QRect> artboard_rect(const CanvasWidget& c) { return c.transform_multi_artboard_rect_; }
    static bool proxies_active(const CanvasWidget& c) { return c.transform_proxy_preview_active_; }
    static const QImage& proxy(const CanvasWidget& c) { return c.transform_proxy_image_; }
    static double proxy_opacity(const CanvasWidget& c) { return c.transform_proxy_opacity_; }
    static bool should_use_proxy(const CanvasWidget& c) { return c.transform_drag_should_use_proxy_preview(); }
    static const QImage& styled(const CanvasWidget& c) { return c.transform_styled_proxy_image_; }
    static bool clip_group_shown(const CanvasWidget& c) { return c.transform_clip_group_shown_; }
    static void latch_slow(CanvasWidget& c) { c.transform_preview_slow_latched_ = true; }
};

namespace {

using Access = CanvasWidgetTestAccess;
using Handle = CanvasWidget::TransformHandle;
using test::placed_layer;
using test::ScopedEnv;
using test::solid_rgba8;

// White 1; red 2 multiplied at (10, 10); green 3 at (40, 10); half-opaque blue 4 over both.
Document multi_document() {
    Document document(96, 64, PixelFormat::rgba8());
    document.add_layer(placed_layer(1, solid_rgba8(96, 64, 255, 255, 255)));
    document.add_layer(placed_layer(2, solid_rgba8(16, 16, 255, 0, 0), 10, 10, BlendMode::multiply));
    document.add_layer(placed_layer(3, solid_rgba8(16, 16, 0, 200, 0), 40, 10));
    // Covers x 5 to 84 and y 18 to 25, the lower eight rows of both squares. A preview of 2 and 3
    // therefore has to blend them under this layer and over the white one, not just paint them on
    // top.
    document.add_layer(placed_layer(4, solid_rgba8(80, 8, 0, 0, 255), 5, 18, BlendMode::normal, 0.5F));
    document.set_active_layer(2);
    return document;
}

struct TransformProxiesWindow : testing::Test {
    // Can run more than once in a test: session and canvas then point at the newest document. The
    // ids must not be empty because front() is read. A failed ASSERT returns from this helper
    // only, so the calling test carries on.
    void open(Document document, std::vector<std::uint64_t> ids) {
        session = &harness.add_document(std::move(document));
        canvas = session->canvas;
        // At zoom 2 a document pixel spans two widget pixels each way, which the clipping test
        // relies on when it samples a grab.
        canvas->set_zoom(2.0);
        canvas->center_document_in_view();
        canvas->request_layer_selection(ids, ids.front());
        ASSERT_TRUE(canvas->begin_free_transform());
        ASSERT_TRUE(canvas->prepare_free_transform_source());
    }
    // Owns the documents; the two pointers below only refer into it and stay null until open()
    // runs.
    test::WindowHarness harness;
    DocumentSession* session = nullptr;
    CanvasWidget* canvas = nullptr;
};

TEST_F(TransformProxiesWindow, SeveralLayersDragOneSnapshotAndRestOnPatchesThatMatchAFlatten) {
    open(multi_document(), {2, 3});
    const QImage& snapshot = Access::snapshot(*canvas);
    ASSERT_FALSE(snapshot.isNull());
    // The union of the two targets: x runs from 10 to 40 + 16 = 56, which gives a width of 46, and
    // both are 16 high from y 10.
    EXPECT_EQ(Access::snapshot_rect(*canvas), QRect(10, 10, 46, 16));
    // Snapshot pixel (20, 5) is document (30, 15), in the gap between the squares at x 26 to 39
    // and above the blue strip. Only the white layer has paint there, so alpha 0 proves it was
    // left out.
    EXPECT_EQ(QColor::fromRgba(snapshot.pixel(20, 5)).alpha(), 0) << "the background is not in it";
    EXPECT_FALSE(canvas->transform_preview_patches().empty()) << "patches at rest";

    // Drag points are in document pixels: (15, 15) lies in the red square, and going to (20, 22)
    // moves both targets by (5, 7).
    ASSERT_TRUE(canvas->begin_free_transform_handle_drag(Handle::Inside, QPointF(15, 15)));
    canvas->update_free_transform_preview(QPointF(20, 22), Qt::NoModifier);
    EXPECT_TRUE(Access::proxies_active(*canvas));
    EXPECT_TRUE(canvas->transform_preview_patches().empty()) << "the snapshot stands in during the drag";
    (void)canvas->grab();
    canvas->finish_free_transform_handle_drag(QPointF(20, 22), Qt::NoModifier);
    ASSERT_FALSE(canvas->transform_preview_patches().empty());

    // The reference is a fresh copy of the same document with the offset written straight into the
    // bounds of 2 and 3. Layers 1 and 4 stay put, so blend mode, opacity and stacking order all
    // take part in the comparison.
    Document moved = multi_document();
    for (const std::uint64_t id : {2, 3}) {
        Layer* layer = moved.find_layer(id);
        Rect b = layer->bounds();
        b.x += 5;
        b.y += 7;
        layer->set_bounds(b);
    }
    const QImage expected = qimage_from_document(moved, true).convertToFormat(QImage::Format_RGBA8888);
    // Compared before the commit, while the session still has its patches. One step per channel is
    // allowed for rounding between the two ways of compositing.
    EXPECT_LE(test::largest_channel_difference(test::transform_preview_composed(*canvas), expected), 1);
    canvas->commit_free_transform();
    // Checks the target that is not the active layer: 40 + 5 and 10 + 7, with the size unchanged.
    EXPECT_EQ(session->document.find_layer(3)->bounds(), (Rect{45, 17, 16, 16}));
}

TEST_F(TransformProxiesWindow, TargetsInOneArtboardAreNotCutAtItsEdge) {
    struct Case {
        const char* name;
        bool both_inside;
    };
    for (const Case c : {Case{"both inside", true}, Case{"one outside", false}}) {
        SCOPED_TRACE(c.name);
        Document document(96, 64, PixelFormat::rgba8());
        Layer board = make_artboard_group(50, "Board", Rect{0, 0, 30, 40}, ArtboardBackground::transparent, {});
        // The board covers x 0 to 29 and this square x 20 to 35, so its last six columns lie past
        // the board's edge.
        board.children().push_back(placed_layer(2, solid_rgba8(16, 16, 255, 0, 0), 20, 10));
        Layer outside = placed_layer(3, solid_rgba8(8, 8, 0, 0, 255), 40, 30);
        if (c.both_inside) {
            // At (5, 30) the blue square ends at x 12 and y 37, wholly within the 30 by 40 board.
            board.children().push_back(placed_layer(3, solid_rgba8(8, 8, 0, 0, 255), 5, 30));
        } else {
            document.add_layer(std::move(outside));
        }
        document.add_layer(std::move(board));
        open(std::move(document), {2, 3});
        ASSERT_FALSE(Access::snapshot(*canvas).isNull());
        // With layer 3 outside, the union starts at (20, 10), so pixel (15, 5) is document (35,
        // 15), the last red column, which the board would hide.
        EXPECT_EQ(Access::snapshot(*canvas).pixelColor(15, 5), QColor(255, 0, 0)) << "past the artboard's edge";
        if (c.both_inside) {
            // The rectangle is set when both targets share the board. With one target outside it
            // is empty, as no single board holds the whole session.
            EXPECT_EQ(Access::artboard_rect(*canvas), std::optional<QRect>(QRect(0, 0, 30, 40)));
        } else {
            EXPECT_FALSE(Access::artboard_rect(*canvas).has_value());
        }
        // Ends this session before the next round opens another document in the same window.
        canvas->cancel_free_transform();
    }
}

// A render the release waits for runs beside the event loop; a session closed
// meanwhile gets no patches.
TEST_F(TransformProxiesWindow, ASessionClosedWhileTheReleaseWaitsKeepsNoPatches) {
    open(multi_document(), {2, 3});
    ASSERT_TRUE(canvas->begin_free_transform_handle_drag(Handle::Inside, QPointF(15, 15)));
    canvas->update_free_transform_preview(QPointF(20, 22), Qt::NoModifier);
    // Set after the drag has begun, so the delay bears on the release and not on the steps before
    // it. Both variables last until the end of the test.
    const ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "150");
    const ScopedEnv overlay("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");  // the wait runs events at once
    // Has to be queued before the release, which does not return until its wait is over. At 20 ms
    // it fires well within the 150 ms delay, so the cancel arrives in the middle of
    // finish_free_transform_handle_drag.
    QTimer::singleShot(20, canvas, [this] { canvas->cancel_free_transform(); });
    canvas->finish_free_transform_handle_drag(QPointF(20, 22), Qt::NoModifier);
    EXPECT_FALSE(canvas->free_transform_active());
    EXPECT_TRUE(canvas->transform_preview_patches().empty());
    // The cancel wins over the drag: the layer is still at (10, 10), not at (15, 17).
    EXPECT_EQ(session->document.find_layer(2)->bounds(), (Rect{10, 10, 16, 16}));
}

TEST_F(TransformProxiesWindow, ALargeTargetSwitchesToProxiesASmallOneDoesNot) {
    const int threads = std::clamp(hardware_worker_threads(), 1, 16);
    // Comes to 250,000 pixels per thread: 250,000 for one thread and 4,000,000 at the cap of 16.
    const auto budget = static_cast<std::int64_t>(threads * 0.0625 * 4'000'000.0);
    for (const QSize size : {QSize(3000, 2000), QSize(1500, 1000)}) {
        SCOPED_TRACE(size.width());
        Document document(3200, 2200, PixelFormat::rgba8());
        document.add_layer(
            placed_layer(2, solid_rgba8(size.width(), size.height(), 255, 0, 0), 10, 10, BlendMode::normal, 0.8F));
        open(std::move(document), {2});
        // The expectation is computed because it depends on the machine. The 6,000,000 pixels of
        // the large layer reach even the highest budget; the 1,500,000 of the small one reach it
        // with up to 6 threads and fall short from 7, where the budget is 1,750,000. Reaching the
        // budget exactly counts as large.
        EXPECT_EQ(Access::should_use_proxy(*canvas), static_cast<std::int64_t>(size.width()) * size.height() >= budget);
        canvas->cancel_free_transform();
    }
}

TEST_F(TransformProxiesWindow, TheProxyCarriesTheLinkedMaskAndTheLayersOpacity) {
    Document document(96, 64, PixelFormat::rgba8());
    document.add_layer(placed_layer(1, solid_rgba8(96, 64, 255, 255, 255)));
    Layer layer = placed_layer(2, solid_rgba8(20, 10, 255, 0, 0), 10, 10, BlendMode::normal, 0.5F);
    LayerMask mask;
    // The same rectangle as the layer's, so mask pixel (x, y) belongs to layer pixel (x, y).
    // Columns 0 to 9 hide and 10 to 19 show.
    mask.bounds = Rect{10, 10, 20, 10};
    mask.pixels = PixelBuffer(20, 10, PixelFormat::gray8());
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            mask.pixels.pixel(x, y)[0] = x < 10 ? 0 : 255;
        }
    }
    layer.set_mask(std::move(mask));
    set_layer_mask_linked(layer, true);
    document.add_layer(std::move(layer));
    open(std::move(document), {2});
    // The layer has 200 pixels, far below the smallest size budget, so the proxy has to be brought
    // on by the slow latch. It is set before the drag step that chooses the preview.
    Access::latch_slow(*canvas);
    ASSERT_TRUE(canvas->begin_free_transform_handle_drag(Handle::Inside, QPointF(15, 15)));
    canvas->update_free_transform_preview(QPointF(18, 15), Qt::NoModifier);
    ASSERT_TRUE(Access::proxies_active(*canvas));
    const QImage proxy = Access::proxy(*canvas).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(proxy.size(), QSize(20, 10));
    EXPECT_EQ(proxy.pixelColor(2, 5).alpha(), 0) << "black in the mask";
    // Fully opaque red, although the layer is at half opacity: the mask is baked into the proxy
    // and the opacity is kept beside it. Baking in both would apply the opacity twice and show
    // 0.25.
    EXPECT_EQ(proxy.pixelColor(15, 5), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(Access::proxy_opacity(*canvas), 0.5);
    EXPECT_TRUE(canvas->transform_preview_patches().empty());
    (void)canvas->grab();
    canvas->finish_free_transform_handle_drag(QPointF(18, 15), Qt::NoModifier);
    EXPECT_FALSE(canvas->transform_preview_patches().empty()) << "the release renders the exact preview";
    EXPECT_FALSE(Access::proxies_active(*canvas));
}

TEST_F(TransformProxiesWindow, AStyledLayerDragsItsStyledProxy) {
    Document document(96, 64, PixelFormat::rgba8());
    document.add_layer(placed_layer(1, solid_rgba8(96, 64, 255, 255, 255)));
    Layer layer = placed_layer(2, solid_rgba8(16, 16, 255, 0, 0), 20, 20);
    // Only enabled is set; the shadow's other values are the style's defaults, and the width check
    // below needs them to reach beyond the 16 pixel square.
    layer.layer_style().drop_shadows.push_back(LayerDropShadow{.enabled = true});
    document.add_layer(std::move(layer));
    open(std::move(document), {2});
    Access::latch_slow(*canvas);
    ASSERT_TRUE(canvas->begin_free_transform_handle_drag(Handle::Inside, QPointF(25, 25)));
    canvas->update_free_transform_preview(QPointF(30, 25), Qt::NoModifier);
    ASSERT_TRUE(Access::proxies_active(*canvas));
    const QImage styled = Access::styled(*canvas);
    ASSERT_FALSE(styled.isNull());
    EXPECT_GT(styled.width(), 16) << "the shadow reaches past the pixels";
    (void)canvas->grab();
    canvas->finish_free_transform_handle_drag(QPointF(30, 25), Qt::NoModifier);
}

// The blue member is clipped to the red base; dragging the base shows blue only where red now is.
TEST_F(TransformProxiesWindow, AClippingBaseDragsItsClippedMembersWithIt) {
    Document document(96, 64, PixelFormat::rgba8());
    document.add_layer(placed_layer(1, solid_rgba8(96, 64, 255, 255, 255)));
    document.add_layer(placed_layer(2, solid_rgba8(16, 16, 255, 0, 0), 10, 10));
    // Covers x 0 to 59 and y 0 to 39, so it has paint at both the old and the new place of the
    // base. What shows of it depends on the base alone.
    Layer member = placed_layer(3, solid_rgba8(60, 40, 0, 0, 255), 0, 0);
    member.set_clipped(true);
    document.add_layer(std::move(member));
    // Only the base is a target; the member comes along through the clipping. The slow latch is
    // not set, so the group preview does not depend on it.
    open(std::move(document), {2});
    ASSERT_TRUE(canvas->begin_free_transform_handle_drag(Handle::Inside, QPointF(15, 15)));
    canvas->update_free_transform_preview(QPointF(35, 15), Qt::NoModifier);
    ASSERT_TRUE(Access::clip_group_shown(*canvas));
    EXPECT_TRUE(canvas->transform_preview_patches().empty());
    // Grabbed while the drag is still running, since the group preview is gone after the release.
    const QImage shown = canvas->grab().toImage();
    const auto at = [&](int x, int y) {
        // The extra widget pixel moves the sample off the corner of the 2 by 2 block that one
        // document pixel fills at this zoom.
        return shown.pixelColor(canvas->widget_position(QPoint(x, y)) + QPoint(1, 1));
    };
    // The drag adds 20 to x, so the base now covers x 30 to 45. Point (34, 14) is inside it, and
    // (12, 12) is where it used to be.
    EXPECT_EQ(at(34, 14), QColor(0, 0, 255)) << "the member over the moved base";
    EXPECT_EQ(at(12, 12), QColor(255, 255, 255)) << "nothing where the base left";
    canvas->finish_free_transform_handle_drag(QPointF(35, 15), Qt::NoModifier);
    EXPECT_FALSE(Access::clip_group_shown(*canvas));
}

}  // namespace
}  // namespace velmor::ui
