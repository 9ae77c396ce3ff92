// Dynamic Vector Preview: the renderer draws a shape layer sharp at the
// view's resolution where the pixel view shows enlarged pixels, and the
// canvas of the real main window shows that sharp picture when magnified,
// reports its status texts, renders each view once, and keeps the pixel view
// where the preview does not apply. The grid also follows a turned view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/render/vector_preview_render.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// Fixes the document's place in the widget, because the edge checks below depend on which pixel a
// block begins at.
struct CanvasWidgetTestAccess {
    static void place_origin(CanvasWidget& canvas, QPointF origin) { canvas.pan_ = origin; }
};

namespace {

using Access = CanvasWidgetTestAccess;

// Larger than the square on both axes, so there is paper beyond its right and lower edges at 20.5.
constexpr int kWidth = 40;
constexpr int kHeight = 32;
constexpr QPointF kOrigin{40.0, 40.0};

// A red square whose edges lie halfway through document pixels: from 4.5 to 20.5.
Layer half_pixel_square(Document& document) {
    VectorShapeContent content;
    // Handles equal to their anchor give straight sides.
    const auto anchor = [](double x, double y) { return PathAnchor{x, y, x, y, x, y}; };
    content.path.subpaths.push_back(
        PathSubpath{{anchor(4.5, 4.5), anchor(20.5, 4.5), anchor(20.5, 20.5), anchor(4.5, 20.5)}});
    content.fill.kind = VectorFillKind::solid;
    content.fill.color = RgbColor{230, 20, 20};
    Layer layer(document.allocate_layer_id(), "Square", PixelBuffer());
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(content));
    // Made last, from the content just set. This raster is what the pixel view enlarges, while the
    // preview draws from the path.
    update_vector_shape_raster(layer, Rect{0, 0, document.width(), document.height()},
                               &document.metadata().pattern_store);
    return layer;
}

// White paper under the square.
Document shape_document() {
    // The paper is added first and the square second, so layers().front() is the paper and
    // layers().back() the square. Tests below rely on that order, and the paper starts as the
    // active layer.
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer white(kWidth, kHeight, PixelFormat::rgba8());
    std::fill(white.data().begin(), white.data().end(), 255);
    document.add_pixel_layer("Paper", white);
    document.add_layer(half_pixel_square(document));
    document.set_active_layer(document.layers().front().id());
    return document;
}

// The same paper without a vector layer, for the cases where the preview has nothing to sharpen.
Document paper_only_document() {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer white(kWidth, kHeight, PixelFormat::rgba8());
    std::fill(white.data().begin(), white.data().end(), 255);
    document.add_pixel_layer("Paper", white);
    document.set_active_layer(document.layers().front().id());
    return document;
}

// Sets the alpha to 255, as qRgb() does, so that pixels of images with an alpha channel can be
// compared with plain colours.
[[nodiscard]] QRgb opaque(QRgb pixel) { return pixel | 0xff000000u; }

// The least (or most) red within one pixel of the point: a one-pixel line
// drawn smooth may fall on the neighbour of the rounded point.
[[nodiscard]] int reddest_near(const QImage& image, QPoint at, bool most) {
    // Starts at the far end of the range, so the first pixel read replaces it or equals it.
    int value = most ? 0 : 255;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int red = qRed(image.pixel(at + QPoint(dx, dy)));
            value = most ? std::max(value, red) : std::min(value, red);
        }
    }
    return value;
}

TEST(VectorPreviewRender, TheSquareIsSharpAtTheViewsResolution) {
    const Document document = shape_document();
    const VectorPreviewScene scene = build_vector_preview_scene(document);
    ASSERT_EQ(scene.fallback, VectorPreviewFallback::None);
    ASSERT_TRUE(scene.has_vector_content);
    VectorPreviewView view;
    // 160 × 128 device pixels at scale 4 hold the whole document, with the offset left at its
    // default.
    view.size = QSize(kWidth * 4, kHeight * 4);
    view.scale = 4.0;
    // The last two arguments are the bytes already held elsewhere, here none, and a cancel flag,
    // here absent.
    const VectorPreviewResult result = render_vector_preview(scene, view, 0, nullptr);
    ASSERT_EQ(result.fallback, VectorPreviewFallback::None);
    ASSERT_EQ(result.image.size(), view.size);
    EXPECT_GT(result.peak_bytes, 0u);
    // The edge at document x 4.5 falls on device x 18: fully red right of it,
    // fully white left of it, where the pixel view has one half-covered pixel.
    const QImage pixels = qimage_from_document(document, true);
    const QRgb half = pixels.pixel(4, 10);
    EXPECT_NE(opaque(half), qRgb(255, 255, 255));
    EXPECT_NE(opaque(half), qRgb(230, 20, 20));
    // Row 40 is document row 10, well inside the square, so the left edge alone decides the
    // colour. 4.5 × 4 = 18 makes 17 the last white pixel and 18 the first red one.
    EXPECT_EQ(opaque(result.image.pixel(17, 40)), qRgb(255, 255, 255));
    EXPECT_EQ(opaque(result.image.pixel(18, 40)), qRgb(230, 20, 20));
    EXPECT_EQ(opaque(result.image.pixel(40, 40)), qRgb(230, 20, 20));
    // The white paper is enlarged pixel for pixel.
    EXPECT_EQ(opaque(result.image.pixel(150, 120)), qRgb(255, 255, 255));

    // An offset moves the picture with the view.
    view.offset = QPointF(-8.0, 0.0);
    const VectorPreviewResult moved = render_vector_preview(scene, view, 0, nullptr);
    EXPECT_EQ(opaque(moved.image.pixel(9, 40)), qRgb(255, 255, 255));
    EXPECT_EQ(opaque(moved.image.pixel(10, 40)), qRgb(230, 20, 20));
}

// Refusals come at two stages. The scene can be unfit for any view, and a good scene can meet a
// view it can't be drawn at; the second kind is tried case by case against one scene.
TEST(VectorPreviewRender, ScenesAndViewsThatCannotBeRenderedFallBack) {
    const Document plain = paper_only_document();
    EXPECT_FALSE(build_vector_preview_scene(plain).has_vector_content);

    // The square makes sure that the pixel format, and not a lack of vectors, causes the fallback.
    // The refused scene has no nodes but still reports the document's size.
    Document deep(kWidth, kHeight, PixelFormat::rgb16());
    deep.add_layer(half_pixel_square(deep));
    const VectorPreviewScene deep_scene = build_vector_preview_scene(deep);
    EXPECT_EQ(deep_scene.fallback, VectorPreviewFallback::UnsupportedDocument);
    EXPECT_TRUE(deep_scene.nodes.empty());
    EXPECT_EQ(deep_scene.document_size, QSize(kWidth, kHeight));

    const VectorPreviewScene scene = build_vector_preview_scene(shape_document());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An empty size and a scale that is NaN, zero, negative or huge count as range errors, as do
    // offsets that are NaN or far out. At four bytes a pixel, 5792 squared needs 134,189,056
    // bytes, just under 128 MiB, and 5793 squared 134,235,396, just over; both are refused. In the
    // case after those a small view fails because the bytes held elsewhere already exceed the
    // budget.
    const struct {
        QSize size;
        double scale;
        QPointF offset;
        std::uint64_t held;
        VectorPreviewFallback expected;
    } cases[] = {
        {QSize(0, 10), 2.0, QPointF(), 0, VectorPreviewFallback::CoordinateRange},
        {QSize(10, 10), nan, QPointF(), 0, VectorPreviewFallback::CoordinateRange},
        {QSize(10, 10), 0.0, QPointF(), 0, VectorPreviewFallback::CoordinateRange},
        {QSize(10, 10), -2.0, QPointF(), 0, VectorPreviewFallback::CoordinateRange},
        {QSize(10, 10), 2.0, QPointF(nan, 0.0), 0, VectorPreviewFallback::CoordinateRange},
        {QSize(10, 10), 1e9, QPointF(), 0, VectorPreviewFallback::CoordinateRange},
        {QSize(10, 10), 2.0, QPointF(-1e10, 0.0), 0, VectorPreviewFallback::CoordinateRange},
        {QSize(5793, 5793), 2.0, QPointF(), 0, VectorPreviewFallback::MemoryLimit},
        {QSize(5792, 5792), 2.0, QPointF(), 0, VectorPreviewFallback::MemoryLimit},
        {QSize(100, 100), 2.0, QPointF(), kVectorPreviewMemoryBudget + 1, VectorPreviewFallback::MemoryLimit},
        {QSize(100, 100), 2.0, QPointF(), 0, VectorPreviewFallback::None},
    };
    for (const auto& c : cases) {
        VectorPreviewView view;
        view.size = c.size;
        view.scale = c.scale;
        view.offset = c.offset;
        const VectorPreviewResult result = render_vector_preview(scene, view, c.held, nullptr);
        EXPECT_EQ(result.fallback, c.expected) << c.size.width() << " " << c.scale << " " << c.offset.x();
        // A picture comes back exactly when there is no fallback, for all of these cases.
        EXPECT_EQ(result.image.isNull(), c.expected != VectorPreviewFallback::None);
    }
    // A cancelled render ends without a picture.
    std::atomic<bool> cancel{true};
    VectorPreviewView view;
    view.size = QSize(100, 100);
    view.scale = 2.0;
    const VectorPreviewResult stopped = render_vector_preview(scene, view, 0, &cancel);
    EXPECT_TRUE(stopped.image.isNull());
    EXPECT_EQ(stopped.fallback, VectorPreviewFallback::None);
    EXPECT_EQ(stopped.peak_bytes, 0u);
    EXPECT_EQ(stopped.elapsed_ms, 0.0);

    EXPECT_EQ(vector_preview_fallback_text(VectorPreviewFallback::None), QString());
    // These five share one general text; the three reasons checked by name further down have their
    // own.
    for (const int value : {1, 2, 3, 4, 5}) {
        EXPECT_EQ(vector_preview_fallback_text(static_cast<VectorPreviewFallback>(value)),
                  QStringLiteral("Dynamic Vector Preview: using the document's pixel view."));
    }
    // An empty QString equals a null one, so isNull() is the stricter check. Both None and a value
    // outside the enumeration give a null text.
    EXPECT_TRUE(vector_preview_fallback_text(static_cast<VectorPreviewFallback>(9)).isNull());
    EXPECT_TRUE(vector_preview_fallback_text(VectorPreviewFallback::None).isNull());
    EXPECT_EQ(vector_preview_fallback_text(VectorPreviewFallback::CoordinateRange),
              QStringLiteral("Pixel view: vector coordinates exceed the preview range at this zoom."));
    EXPECT_EQ(vector_preview_fallback_text(VectorPreviewFallback::MemoryLimit),
              QStringLiteral("Pixel view: Dynamic Vector Preview reached its memory limit."));
    EXPECT_EQ(vector_preview_fallback_text(VectorPreviewFallback::RenderFailed),
              QStringLiteral("Pixel view: Dynamic Vector Preview could not render this view."));
}

// Equality decides whether an installed picture still fits the view. A changed size or scale must
// make it differ however small the change, while rounding noise in the offset must not.
TEST(VectorPreviewView, ViewsCompareSizesAndScalesExactlyAndOffsetsFuzzily) {
    VectorPreviewView installed;
    installed.size = QSize(800, 600);
    installed.scale = 4.0;
    installed.offset = QPointF(100.0, 100.0);
    const struct {
        QSize size;
        double scale;
        QPointF offset;
        bool same;
    } cases[] = {
        {QSize(800, 600), 4.0, QPointF(100.0 + 1e-13, 100.0), true},
        {QSize(800, 600), 4.0, QPointF(100.001, 100.0), false},
        {QSize(801, 600), 4.0, QPointF(100.0, 100.0), false},
        {QSize(800, 600), 4.0000001, QPointF(100.0, 100.0), false},
    };
    for (const auto& c : cases) {
        VectorPreviewView current = installed;
        current.size = c.size;
        current.scale = c.scale;
        current.offset = c.offset;
        EXPECT_EQ(current == installed, c.same) << c.offset.x() << " " << c.scale;
    }
    // A relative tolerance is useless when one side is zero, so the limit there is absolute and
    // lies between 5e-13 and 2e-12.
    VectorPreviewView zero = installed;
    zero.offset = QPointF(0.0, 100.0);
    VectorPreviewView near_zero = zero;
    near_zero.offset = QPointF(2e-12, 100.0);
    EXPECT_FALSE(zero == near_zero);
    near_zero.offset = QPointF(5e-13, 100.0);
    EXPECT_TRUE(zero == near_zero);
}

// Keeps every status in order, with its fallback flag, because the tests look at the steps on the
// way and count the calls as well as reading the last text.
class CanvasVectorPreview : public ::testing::Test {
protected:
    // Leaves the preview off, so a test can grab the plain pixel view first. The origin is set
    // after the zoom, so that it holds whatever the zoom change does to the pan.
    CanvasWidget& open(Document document, double zoom) {
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(zoom);
        Access::place_origin(canvas, kOrigin);
        canvas.set_vector_preview_status_callback([this](const QString& text, bool fallback) {
            statuses_.emplace_back(text, fallback);
        });
        return canvas;
    }

    // Paints until the sharp picture is installed and painted.
    static bool wait_for_sharp(CanvasWidget& canvas) {
        const bool done = QTest::qWaitFor(
            [&] {
                canvas.repaint();
                return !canvas.vector_preview_image().isNull() && !canvas.vector_preview_render_in_flight();
            },
            10000);
        // One more paint, so that a picture installed during the last try is on screen before the
        // caller grabs the widget.
        canvas.repaint();
        return done;
    }

    [[nodiscard]] QString last_status() const { return statuses_.empty() ? QString() : statuses_.back().first; }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
    std::vector<std::pair<QString, bool>> statuses_;
};

TEST_F(CanvasVectorPreview, AMagnifiedShapeShowsSharpWhereThePixelViewShowsBlocks) {
    CanvasWidget& canvas = open(shape_document(), 4.0);
    // Grabbed while the preview is off, as the reference for the blocks and for the points away
    // from the edges.
    const QImage pixel_view = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Document pixel 4 is one 4 × 4 block of the half-covered colour.
    const QPoint block = canvas.widget_position(QPoint(4, 10));
    // At zoom 4 the edge would cut the block at offset 2, so offsets 1 and 3 lie on its two sides.
    // Here they must match.
    EXPECT_EQ(pixel_view.pixel(block + QPoint(1, 1)), pixel_view.pixel(block + QPoint(3, 1)));
    EXPECT_NE(pixel_view.pixel(block + QPoint(3, 1)), qRgb(230, 20, 20));

    canvas.set_vector_preview_enabled(true);
    ASSERT_TRUE(wait_for_sharp(canvas)) << last_status().toStdString();
    EXPECT_EQ(last_status(), QStringLiteral("Dynamic Vector Preview: sharp vector view."));
    EXPECT_TRUE(canvas.vector_preview_settled());
    const QImage sharp = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The edge at 4.5 splits the block: white on its left half, red on its right.
    EXPECT_EQ(sharp.pixel(block + QPoint(1, 1)), qRgb(255, 255, 255));
    EXPECT_EQ(sharp.pixel(block + QPoint(3, 1)), qRgb(230, 20, 20));
    // Away from the edges both views agree.
    for (const QPoint inside : {QPoint(10, 10), QPoint(30, 25), QPoint(2, 2)}) {
        const QPoint at = canvas.widget_position(inside) + QPoint(2, 2);
        EXPECT_EQ(sharp.pixel(at), pixel_view.pixel(at)) << inside.x() << "," << inside.y();
    }
    // The statuses on the way: rendering, then sharp.
    ASSERT_GE(statuses_.size(), 2u);
    EXPECT_EQ(statuses_[statuses_.size() - 2].first, QStringLiteral("Dynamic Vector Preview: rendering sharp vectors..."));
    // One render, although the wait repainted again and again: a view being rendered or already
    // installed isn't started twice.
    EXPECT_EQ(canvas.render_cache_diagnostics().vector_preview_renders, 1);
    EXPECT_GT(canvas.render_cache_diagnostics().vector_preview_bytes, 0);

    // Repainting the same view starts nothing more; a pan renders again.
    canvas.repaint();
    canvas.repaint();
    EXPECT_EQ(canvas.render_cache_diagnostics().vector_preview_renders, 1);
    // The size and scale stay the same, so the offset alone makes the installed picture stale.
    Access::place_origin(canvas, kOrigin + QPointF(4.0, 0.0));
    canvas.repaint();
    // The repaint may have started the new render already or may still be holding it back, so
    // either state passes.
    EXPECT_TRUE(canvas.vector_preview_render_in_flight() || !canvas.vector_preview_settled());
    canvas.repaint();
    ASSERT_TRUE(wait_for_sharp(canvas));
    EXPECT_EQ(canvas.render_cache_diagnostics().vector_preview_renders, 2);

    // An edit drops the picture until the next render.
    session_->document.layers().front().set_opacity(0.5f);
    canvas.document_changed();
    EXPECT_TRUE(canvas.vector_preview_image().isNull());
}

TEST_F(CanvasVectorPreview, AShapeUnderFreeTransformStaysSharpWhereTheTransformPutsIt) {
    CanvasWidget& canvas = open(shape_document(), 4.0);
    // The square was added last. The paper is the active layer at first, so the square has to be
    // selected before the transform begins.
    const std::uint64_t square = session_->document.layers().back().id();
    canvas.request_layer_selection({square}, square);
    canvas.set_vector_preview_enabled(true);
    ASSERT_TRUE(wait_for_sharp(canvas)) << last_status().toStdString();
    // These calls depend on their order: the transform begins, its source is prepared, and then a
    // handle can be dragged. Dragging inside the box from x 12 to x 16 moves the square 4 document
    // pixels to the right.
    ASSERT_TRUE(canvas.begin_free_transform());
    ASSERT_TRUE(canvas.prepare_free_transform_source());
    ASSERT_TRUE(canvas.begin_free_transform_handle_drag(CanvasWidget::TransformHandle::Inside, QPointF(12, 12)));
    canvas.update_free_transform_preview(QPointF(16, 12), Qt::NoModifier);
    canvas.finish_free_transform_handle_drag(QPointF(16, 12), Qt::NoModifier);
    canvas.repaint();
    // The transform changed what should be drawn though zoom and pan did not move, so the old
    // picture no longer counts as current.
    EXPECT_FALSE(canvas.vector_preview_settled());
    ASSERT_TRUE(wait_for_sharp(canvas)) << last_status().toStdString();
    // wait_for_sharp() might have been content with the picture from before the drag, so this
    // waits until the picture matches the moved square.
    ASSERT_TRUE(QTest::qWaitFor([&] { canvas.repaint(); return canvas.vector_preview_settled(); }, 10000));
    EXPECT_EQ(last_status(), QStringLiteral("Dynamic Vector Preview: sharp vector view."));
    EXPECT_TRUE(canvas.free_transform_vector_preview_drawn());
    const QImage sharp = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The left edge moved from 4.5 to 8.5: document pixel 8 is split, pixel 4 is paper.
    const QPoint moved = canvas.widget_position(QPoint(8, 10));
    EXPECT_EQ(sharp.pixel(moved + QPoint(1, 1)), qRgb(255, 255, 255));
    EXPECT_EQ(sharp.pixel(moved + QPoint(3, 1)), qRgb(230, 20, 20));
    const QPoint old_edge = canvas.widget_position(QPoint(4, 10));
    // This point was red before the drag. White here shows that the square isn't also drawn at its
    // old place.
    EXPECT_EQ(sharp.pixel(old_edge + QPoint(3, 1)), qRgb(255, 255, 255));
    // The move is still uncommitted, so the sharp picture came from the transform in progress and
    // not from the document's layer.
    EXPECT_TRUE(canvas.free_transform_active());

    // Cancelled: the scene comes from the document again, the square where it was.
    canvas.cancel_free_transform();
    ASSERT_TRUE(wait_for_sharp(canvas));
    ASSERT_TRUE(QTest::qWaitFor([&] { canvas.repaint(); return canvas.vector_preview_settled(); }, 10000));
    const QImage back = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The same point is red again, which a picture left over from the transform would not show.
    EXPECT_EQ(back.pixel(old_edge + QPoint(3, 1)), qRgb(230, 20, 20));
    EXPECT_FALSE(canvas.free_transform_vector_preview_drawn());
}

TEST_F(CanvasVectorPreview, ThePixelViewStaysWhereThePreviewDoesNotApply) {
    CanvasWidget& canvas = open(shape_document(), 1.0);
    canvas.set_vector_preview_enabled(true);
    canvas.repaint();
    EXPECT_EQ(last_status(), QStringLiteral("Dynamic Vector Preview: pixel view at this zoom."));
    // Settled means that nothing is pending, not that a sharp picture exists. At zoom 1 no render
    // is started, so the canvas counts as settled straight away.
    EXPECT_TRUE(canvas.vector_preview_settled());
    EXPECT_EQ(canvas.render_cache_diagnostics().vector_preview_renders, 0);

    canvas.set_zoom(4.0);
    // Placed again after the zoom change, in the same order as in open().
    Access::place_origin(canvas, kOrigin);
    // The zoom now allows the preview, so the tiling view is the one thing left to rule it out.
    canvas.set_tiling_preview_enabled(true);
    canvas.repaint();
    EXPECT_EQ(last_status(), QStringLiteral("Dynamic Vector Preview: pixel view during editing or alternate canvas views."));
    canvas.set_tiling_preview_enabled(false);

    // Off: an empty status once, then nothing more.
    const std::size_t before = statuses_.size();
    canvas.set_vector_preview_enabled(false);
    ASSERT_EQ(statuses_.size(), before + 1);
    EXPECT_EQ(statuses_.back(), std::make_pair(QString(), false));
    canvas.repaint();
    // Switching off what is off already must not call back again.
    canvas.set_vector_preview_enabled(false);
    EXPECT_EQ(statuses_.size(), before + 1);
    EXPECT_TRUE(canvas.vector_preview_status().isEmpty());
}

TEST_F(CanvasVectorPreview, ADocumentWithoutVectorsSaysSoAndCountsAsSettled) {
    CanvasWidget& canvas = open(paper_only_document(), 4.0);
    canvas.set_vector_preview_enabled(true);
    // The canvas's first paint may be this one, which only learns the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { canvas.repaint(); return canvas.vector_preview_settled(); }, 10000));
    EXPECT_EQ(last_status(), QStringLiteral("Dynamic Vector Preview: no vector artwork to sharpen."));
    // The scene is found to have no vectors before a render is started, so the count stays at zero
    // and the pixel view remains.
    EXPECT_EQ(canvas.render_cache_diagnostics().vector_preview_renders, 0);
}

TEST_F(CanvasVectorPreview, TheGridTurnsWithTheView) {
    Document document = paper_only_document();
    // The cycle is given in 32nds of a document pixel, so 10 * 32 puts a line at every tenth
    // pixel.
    document.grid_settings().horizontal_cycle = 10 * 32;
    document.grid_settings().vertical_cycle = 10 * 32;
    // Small enough that the turned document stays clear of the rulers and scroll bars.
    CanvasWidget& canvas = open(std::move(document), 2.0);
    // One subdivision adds no lines between the main ones, which leaves x = 15 free of grid.
    canvas.set_grid_subdivisions(1);
    canvas.set_grid_color(QColor(0, 0, 255, 220));
    canvas.set_view_rotation(30.0);
    canvas.center_document_in_view();
    // Taken after the turn and the centring, so the two grabs differ by the grid alone.
    const QImage plain = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    canvas.set_grid_visible(true);
    const QImage gridded = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // On the turned line x = 10 the grid's blue shows; halfway between lines it does not.
    for (const double y : {5.0, 15.0, 25.0}) {
        const QPoint on = canvas.widget_position_f(QPointF(10.0, y)).toPoint();
        const QPoint off = canvas.widget_position_f(QPointF(15.0, y)).toPoint();
        // At alpha 220 of 255 a full blue line leaves a red of about 35 on white paper. The margin
        // of 40 still accepts a smoothed line spread over two pixels, as its darker pixel is
        // compared with the brightest plain one.
        EXPECT_LT(reddest_near(gridded, on, false), reddest_near(plain, on, true) - 40) << y;
        EXPECT_EQ(gridded.pixel(off), plain.pixel(off)) << y;
    }
    // Lines along the other axis too, and none beyond the document.
    const QPoint across = canvas.widget_position_f(QPointF(5.0, 20.0)).toPoint();
    EXPECT_LT(reddest_near(gridded, across, false), reddest_near(plain, across, true) - 40);
    // This point continues the line x = 10 to 6 pixels above the document, where a line not
    // clipped to the document would show.
    const QPoint outside = canvas.widget_position_f(QPointF(10.0, -6.0)).toPoint();
    EXPECT_EQ(gridded.pixel(outside), plain.pixel(outside));
}

}  // namespace
}  // namespace velmor::ui
