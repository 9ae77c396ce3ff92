// The path tools on heavy paths: the anchor and segment hit tests that run
// on every pointer move over a 10,000-anchor path, the pen's hover hit, an
// anchor added and one overlay paint on that path, one Direct Select drag
// step on it, one Path Select step of a whole-shape drag on a 2048 × 2048
// shape layer (the raster lags by whole pixels) with the catch-up render at
// the release, one box step of a 4096 × 4096 pending pixel shape (its preview
// rendered, and one step of its resize box drag alone), and path
// transform steps on the 10,000-anchor path and on the 2048 × 2048 shape.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <memory>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"

namespace {

using namespace velmor;
using velmor::ui::CanvasWidget;

// Divides evenly by the 50 waves of the ring, 200 anchors to each.
constexpr int kAnchors = 10000;
// Side of both the ring's document and the square shape, which puts their centre at 1024.
constexpr int kSide = 2048;

// A closed ring of smooth anchors around the document centre.
VectorPath ring_path() {
    VectorPath path;
    PathSubpath subpath;
    subpath.closed = true;
    for (int i = 0; i < kAnchors; ++i) {
        const double a = 2.0 * M_PI * i / kAnchors;
        // The radius swings between 880 and 920 in 50 waves, so the ring reaches 1944 at most and
        // stays inside the document.
        const double r = 900.0 + 20.0 * std::sin(a * 50.0);
        const double x = 1024.0 + r * std::cos(a);
        const double y = 1024.0 + r * std::sin(a);
        // Handle length. Anchors are at least about 0.55 apart (2π × 880 / 10000), so handles stay
        // shorter than half the gap.
        const double h = 0.2;
        // The handles lie along the circle's tangent, the first pointing back to the previous
        // anchor and the second on to the next. For i = 0 the anchor is (1924, 1024) with handles
        // at y 1023.8 and 1024.2.
        subpath.anchors.push_back(PathAnchor{x, y, x + h * std::sin(a), y - h * std::cos(a), x - h * std::sin(a),
                                             y + h * std::cos(a), true});
    }
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// The hit tests pass one point for both of their position arguments, which agree only under a
// mapping that leaves coordinates as they are.
ui::PathScreenMapping unit_mapping() { return ui::PathScreenMapping{}; }

void BM_AnchorHitTest10k(benchmark::State& state) {
    const VectorPath path = ring_path();
    const PathAnchor& target = path.subpaths[0].anchors[kAnchors / 2];
    // Anchor 5000 lies at angle π, at (124, 1024). Aiming at (126, 1026), about 2.8 away, makes
    // this a near hit rather than an exact one.
    const QPointF point(target.x + 2.0, target.y + 2.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::anchor_hit_in(path, point, point, unit_mapping()));
    }
}
BENCHMARK(BM_AnchorHitTest10k);

void BM_SegmentHitTest10k(benchmark::State& state) {
    const VectorPath path = ring_path();
    const PathAnchor& target = path.subpaths[0].anchors[kAnchors / 3];
    const QPointF point(target.x + 3.0, target.y);
    for (auto _ : state) {
        // The hit segment and its parameter come back through these two, fresh for each pass.
        ui::PathPoint segment;
        double t = 0.0;
        benchmark::DoNotOptimize(ui::segment_hit_in(path, point, point, unit_mapping(), segment, t));
    }
}
BENCHMARK(BM_SegmentHitTest10k);

// Keeps a document and the widget showing it together. The widget holds the address of the
// document member, so copies are deleted, which rules out moves as well; helpers return it by
// unique_ptr.
struct Canvas {
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    explicit Canvas(Document doc) : document(std::move(doc)) {
        (void)bench::offscreen_application("path_edit_bench");
        // Made after the application, which a widget needs, so it cannot go in the initializer
        // list.
        canvas = std::make_unique<CanvasWidget>();
        canvas->resize(1200, 900);
        canvas->set_document(&document);
        // At 0.4 a 2048-pixel document takes about 819 pixels and fits the 1200 × 900 widget.
        canvas->set_zoom(0.4);
    }
    // Takes document coordinates. sendEvent delivers the press to the canvas directly and before
    // returning, so the point need not be in view and the drag can be continued on the next line.
    void press(QPointF document_point, Qt::KeyboardModifiers modifiers = {}) {
        const QPointF w = canvas->widget_position_f(document_point);
        QMouseEvent event(QEvent::MouseButtonPress, w, canvas->mapToGlobal(w), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(canvas.get(), &event);
    }
    // Declared before the canvas so that it is destroyed after it; the canvas never outlives the
    // document it points to.
    Document document;
    std::unique_ptr<CanvasWidget> canvas;
};

void BM_DirectSelectDragStep10k(benchmark::State& state) {
    Document doc(kSide, kSide, PixelFormat::rgba8());
    doc.add_path(DocumentPath(doc.allocate_path_id(), "Work Path", DocumentPathKind::work, ring_path()));
    Canvas c(std::move(doc));
    c.canvas->set_tool(ui::CanvasTool::DirectSelect);
    const PathAnchor& anchor = c.document.work_path()->path().subpaths[0].anchors[kAnchors / 2];
    // Copied out before the drag, because the drag changes the path that the reference points
    // into.
    const QPointF start(anchor.x, anchor.y);
    c.press(start);
    int step = 0;
    for (auto _ : state) {
        ++step;
        // The target alternates between (3, 1) and (0, 1) from the start, so each step is a real
        // change from the one before.
        c.canvas->update_path_edit_drag(start + QPointF(step % 2 == 0 ? 0.0 : 3.0, 1.0), Qt::NoModifier);
    }
    // Both targets are one pixel down from the start, so the path must differ from the ring
    // whether the last step was odd or even.
    if (c.document.work_path()->path() == ring_path()) {
        state.SkipWithError("the drag did not move the anchor");
    }
}
BENCHMARK(BM_DirectSelectDragStep10k)->Unit(benchmark::kMicrosecond);

// The ring as the document's work path, with the given tool active and nothing pressed yet.
std::unique_ptr<Canvas> ring_canvas(ui::CanvasTool tool) {
    Document doc(kSide, kSide, PixelFormat::rgba8());
    doc.add_path(DocumentPath(doc.allocate_path_id(), "Work Path", DocumentPathKind::work, ring_path()));
    auto c = std::make_unique<Canvas>(std::move(doc));
    c->canvas->set_tool(tool);
    return c;
}

void BM_PenHoverHit10k(benchmark::State& state) {
    const std::unique_ptr<Canvas> c = ring_canvas(ui::CanvasTool::Pen);
    const PathAnchor& anchor = c->document.work_path()->path().subpaths[0].anchors[kAnchors / 3];
    const QPointF document_point(anchor.x + 3.0, anchor.y);
    // The same place in widget coordinates, converted here to keep that out of the timing.
    const QPointF widget_point = c->canvas->widget_position_f(document_point);
    for (auto _ : state) {
        benchmark::DoNotOptimize(c->canvas->pen_hover_hit(widget_point, document_point, Qt::NoModifier));
    }
}
BENCHMARK(BM_PenHoverHit10k)->Unit(benchmark::kMicrosecond);

void BM_AddAnchor10k(benchmark::State& state) {
    const std::unique_ptr<Canvas> c = ring_canvas(ui::CanvasTool::AddAnchor);
    CanvasWidget::PenHoverHit hit;
    hit.action = ui::PenHoverAction::add_anchor;
    // The hit is filled in by hand, subpath 0 and segment 5000, so only the edit is timed and not
    // the search. Each pass adds an anchor, so the path grows slowly past 10,000.
    hit.segment = {0, kAnchors / 2};
    for (auto _ : state) {
        if (!c->canvas->apply_pen_hover_edit(hit)) {
            state.SkipWithError("no anchor was added");
            break;
        }
    }
}
BENCHMARK(BM_AddAnchor10k)->Unit(benchmark::kMicrosecond);

void BM_PathEditOverlayPaint10k(benchmark::State& state) {
    const std::unique_ptr<Canvas> c = ring_canvas(ui::CanvasTool::DirectSelect);
    const PathAnchor& anchor = c->document.work_path()->path().subpaths[0].anchors[0];
    // The overlay is painted in the state a press on an anchor leaves behind.
    c->press(QPointF(anchor.x, anchor.y));
    QImage image(c->canvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Without clearing, each paint would blend over the last one. The fill is part of the
        // measured time.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        c->canvas->draw_path_edit_overlay(painter);
    }
}
BENCHMARK(BM_PathEditOverlayPaint10k)->Unit(benchmark::kMillisecond);

// A pointer move of a turning path transform on the 10,000-anchor path: the
// new state and the transformed path the overlay draws, then that paint.
void BM_PathTransformStep10k(benchmark::State& state) {
    const std::unique_ptr<Canvas> c = ring_canvas(ui::CanvasTool::PathSelect);
    // Starts the transform session that the press, the moves and the preview below all work on.
    if (!c->canvas->begin_path_transform()) {
        state.SkipWithError("no path transform");
        return;
    }
    // The ring ends at x = 1944 or less, so this press falls outside it, where the drag turns the
    // path instead of moving it.
    const QPointF start(2000.0, 1024.0);
    c->canvas->handle_path_transform_press(start, c->canvas->widget_position_f(start), Qt::NoModifier);
    int step = 0;
    for (auto _ : state) {
        ++step;
        // The pointer goes down in steps of 10, from 10 to 190 below the start, and then jumps
        // back to 0, so consecutive moves always differ.
        const QPointF point(2000.0, 1024.0 + 10.0 * (step % 20));
        const QPointF w = c->canvas->widget_position_f(point);
        // A move event has no button of its own; the left button is passed as held.
        QMouseEvent event(QEvent::MouseMove, w, w, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        c->canvas->handle_path_transform_move(&event, point);
        // Asking for the preview inside the loop puts the cost of transforming the anchors into
        // the measurement.
        benchmark::DoNotOptimize(c->canvas->path_transform_preview_path());
    }
}
BENCHMARK(BM_PathTransformStep10k)->Unit(benchmark::kMicrosecond);

void BM_PathTransformOverlayPaint10k(benchmark::State& state) {
    const std::unique_ptr<Canvas> c = ring_canvas(ui::CanvasTool::PathSelect);
    // No press follows, so this paints the transform at rest.
    if (!c->canvas->begin_path_transform()) {
        state.SkipWithError("no path transform");
        return;
    }
    QImage image(c->canvas->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        c->canvas->draw_path_edit_overlay(painter);
    }
}
BENCHMARK(BM_PathTransformOverlayPaint10k)->Unit(benchmark::kMillisecond);

// One step of a box drag on a pending 4096 × 4096 ellipse: the new geometry
// and the preview rendered for it.
void BM_PendingPixelShapeBoxStep4096(benchmark::State& state) {
    // The box from 50 to 4146 leaves a margin on every side of the 4200-pixel document.
    Canvas c(Document(4200, 4200, PixelFormat::rgba8()));
    c.document.add_pixel_layer("Pixels", PixelBuffer(4200, 4200, PixelFormat::rgba8()));
    c.document.set_active_layer(c.document.layers().back().id());
    // The layer was added to the document directly, so the canvas has to be told before it is
    // used.
    c.canvas->document_changed();
    c.canvas->set_fill_shapes(true);
    c.canvas->begin_pending_pixel_shape(ui::CanvasTool::Ellipse, QRectF(50, 50, 4096, 4096), 0.0);
    int step = 0;
    for (auto _ : state) {
        ++step;
        // The left edge alternates between 51 and 50, so every pass sets a box different from the
        // current one.
        c.canvas->set_pending_pixel_shape_box(QRectF(50 + step % 2, 50, 4096, 4096));
        // A local shape is filled from the box the canvas now reports, so the preview render can
        // be called by itself and its result checked.
        CanvasWidget::PendingPixelShape shape;
        shape.tool = ui::CanvasTool::Ellipse;
        shape.box = *c.canvas->pending_pixel_shape_box();
        c.canvas->refresh_pending_pixel_shape_preview(shape);
        if (shape.preview.isNull()) {
            state.SkipWithError("nothing was previewed");
            break;
        }
    }
}
BENCHMARK(BM_PendingPixelShapeBoxStep4096)->Unit(benchmark::kMillisecond);

// One step of a corner drag of the same shape's resize box, through the box's
// own drag step from a real press on its handle.
void BM_ShapeResizeBoxDragStep4096(benchmark::State& state) {
    Canvas c(Document(4200, 4200, PixelFormat::rgba8()));
    c.document.add_pixel_layer("Pixels", PixelBuffer(4200, 4200, PixelFormat::rgba8()));
    c.document.set_active_layer(c.document.layers().back().id());
    c.canvas->document_changed();
    c.canvas->set_fill_shapes(true);
    c.canvas->set_vector_tool_mode(2);
    c.canvas->set_tool(ui::CanvasTool::Ellipse);
    c.canvas->begin_pending_pixel_shape(ui::CanvasTool::Ellipse, QRectF(50, 50, 4096, 4096), 0.0);
    // The bottom right corner of the box, (4146, 4146). At zoom 0.4 it may lie out of view, which
    // does not matter to a press sent straight to the canvas.
    const QPointF corner(50 + 4096, 50 + 4096);
    c.press(corner);
    // Without a drag in progress the loop would time nothing, so a press that missed the handle
    // ends the benchmark.
    if (!c.canvas->shape_resize_drag()) {
        state.SkipWithError("the corner was not taken");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        ++step;
        // Odd steps pull the corner to (4116, 4126) and even ones to (4126, 4126). This call takes
        // widget coordinates, unlike update_path_edit_drag.
        c.canvas->update_shape_resize_drag(c.canvas->widget_position_f(corner - QPointF(20 + step % 2 * 10, 20)), {});
    }
    c.canvas->cancel_shape_resize_drag();
}
BENCHMARK(BM_ShapeResizeBoxDragStep4096)->Unit(benchmark::kMillisecond);

// A document with one layer, a solid square path that fills it, already rendered.
Document shape_document() {
    Document doc(kSide, kSide, PixelFormat::rgba8());
    VectorShapeContent content;
    PathSubpath box;
    box.closed = true;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {2048.0, 0.0}, {2048.0, 2048.0}, {0.0, 2048.0}}) {
        // Both handles sit on the anchor, which makes the edges straight.
        box.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    content.path.subpaths.push_back(box);
    content.fill.kind = VectorFillKind::solid;
    content.fill.color = RgbColor{200, 40, 40};
    // Starts with an empty buffer; update_vector_shape_raster below fills it once the layer has
    // its shape.
    Layer layer(doc.allocate_layer_id(), "Shape", PixelBuffer(0, 0, PixelFormat::rgb8()));
    layer.set_vector_shape(std::move(content));
    layer.metadata().insert_or_assign("velmor.vector.shape", std::string("1"));
    update_vector_shape_raster(layer, Rect{0, 0, kSide, kSide}, nullptr);
    // Read before the layer is moved into the document, because it is needed afterwards to make
    // the layer active.
    const std::uint64_t id = layer.id();
    doc.add_layer(std::move(layer));
    doc.set_active_layer(id);
    return doc;
}

// A Path Select press inside the shape: the whole shape is selected for the drag.
std::unique_ptr<Canvas> pressed_shape_canvas() {
    auto c = std::make_unique<Canvas>(shape_document());
    c->canvas->set_tool(ui::CanvasTool::PathSelect);
    c->press(QPointF(1024.0, 1024.0));
    return c;
}

void BM_WholeShapeDragStep2048(benchmark::State& state) {
    const std::unique_ptr<Canvas> c = pressed_shape_canvas();
    int step = 0;
    for (auto _ : state) {
        ++step;
        // The offset grows with every step: 0.7, 1.4, 2.1 and so on. Most positions fall between
        // pixels, so the shape and its whole-pixel raster drift apart.
        c->canvas->update_path_edit_drag(QPointF(1024.0 + 0.7 * step, 1024.0), Qt::NoModifier);
    }
    // Checked before the drag is finished, while the lags are still recorded.
    if (c->canvas->path_drag_raster_lags().empty()) {
        state.SkipWithError("the drag did not move the shape");
    }
    // Done after the loop, so the catch-up render does not count towards the step.
    c->canvas->finish_path_drag_rasters();
}
BENCHMARK(BM_WholeShapeDragStep2048)->Unit(benchmark::kMicrosecond);

void BM_WholeShapeDragCatchUp2048(benchmark::State& state) {
    const std::unique_ptr<Canvas> c = pressed_shape_canvas();
    int step = 0;
    for (auto _ : state) {
        ++step;
        // Alternates between 5 pixels and 0, so each pass moves the shape and leaves the finish
        // something to catch up on.
        c->canvas->update_path_edit_drag(QPointF(1024.0 + 5.0 * (step % 2), 1024.0), Qt::NoModifier);
        c->canvas->finish_path_drag_rasters();
    }
}
BENCHMARK(BM_WholeShapeDragCatchUp2048)->Unit(benchmark::kMillisecond);

// A scale step of a path transform on a 2048 × 2048 shape layer: the layer
// shows the transformed shape live, so its raster is rendered again.
void BM_PathTransformShapeStep2048(benchmark::State& state) {
    Canvas c(shape_document());
    c.canvas->set_tool(ui::CanvasTool::PathSelect);
    if (!c.canvas->begin_path_transform()) {
        state.SkipWithError("no path transform");
        return;
    }
    const QPointF corner(2048.0, 2048.0);
    // The press lands on the corner of the shape's box, and Shift is held here and in every move
    // below.
    c.canvas->handle_path_transform_press(corner, c.canvas->widget_position_f(corner), Qt::ShiftModifier);
    int step = 0;
    for (auto _ : state) {
        ++step;
        // The corner is pulled in by 6, 9 and so on up to 150, then 3, and round again. It is
        // never 0, so no step returns to the untouched size.
        const QPointF point = corner - QPointF(3.0 * (step % 50 + 1), 0.0);
        const QPointF w = c.canvas->widget_position_f(point);
        QMouseEvent event(QEvent::MouseMove, w, w, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        c.canvas->handle_path_transform_move(&event, point);
    }
    // Ends the session before the canvas is destroyed, dropping the transform instead of applying
    // it.
    c.canvas->cancel_path_transform();
}
BENCHMARK(BM_PathTransformShapeStep2048)->Unit(benchmark::kMillisecond);

}  // namespace
