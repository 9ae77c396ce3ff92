// The canvas paint pass on a 4096 × 4096 document of 20 layers in a
// 1920 × 1080 widget: a full paint at fit zoom (drawn from the display mip
// levels) and at 100 %, and the repaint after one 50-pixel brush dab (the
// dab, its cache patch and the paint of its damaged widget rectangle only).
// The paint of the damaged rectangle alone, next to the full paint at
// 100 %, is the figure the damage tracking is for.

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <string>

#include "bench_noise_layer.h"
#include "canvas_bench_workspace.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 20;
constexpr int kWidgetWidth = 1920;
constexpr int kWidgetHeight = 1080;
constexpr int kDabSize = 50;

// One canvas bound to the document, its cache rendered once.
struct PaintWorkspace {
    PaintWorkspace() : document(kSide, kSide, velmor::PixelFormat::rgba8()) {
        velmor::bench::application();
        for (int i = 0; i < kLayers; ++i) {
            document.add_pixel_layer("Layer " + std::to_string(i + 1),
                                     velmor::bench::noise_layer(kSide, static_cast<std::uint32_t>(i + 1), i == 0));
        }
        document.set_active_layer(document.layers().back().id());
        canvas = std::make_unique<velmor::ui::CanvasWidget>();
        canvas->resize(kWidgetWidth, kWidgetHeight);
        canvas->set_document(&document);
        canvas->set_tool(velmor::ui::CanvasTool::Brush);
        canvas->set_brush_size(kDabSize);
        canvas->set_brush_softness(0);
        canvas->ensure_render_cache();
        target = QImage(kWidgetWidth, kWidgetHeight, QImage::Format_ARGB32_Premultiplied);
    }

    // QWidget::render takes an empty region for the whole widget; nothing is due then.
    void paint(const QRegion& region) {
        if (!region.isEmpty()) {
            canvas->render(&target, region.boundingRect().topLeft(), region);
        }
    }

    velmor::Document document;
    std::unique_ptr<velmor::ui::CanvasWidget> canvas;
    QImage target;
};

PaintWorkspace& workspace() {
    static PaintWorkspace* w = new PaintWorkspace;
    return *w;
}

void BM_FullPaintAtFitZoom(benchmark::State& state) {
    PaintWorkspace& w = workspace();
    w.canvas->fit_to_view();
    const QRegion all(0, 0, kWidgetWidth, kWidgetHeight);
    w.paint(all);  // builds the mip levels once
    for (auto _ : state) {
        w.paint(all);
        benchmark::DoNotOptimize(w.target.constBits());
    }
    state.counters["zoom"] = w.canvas->zoom();
}
BENCHMARK(BM_FullPaintAtFitZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullPaintAt100(benchmark::State& state) {
    PaintWorkspace& w = workspace();
    w.canvas->set_zoom(1.0);
    w.canvas->center_document_in_view();
    const QRegion all(0, 0, kWidgetWidth, kWidgetHeight);
    for (auto _ : state) {
        w.paint(all);
        benchmark::DoNotOptimize(w.target.constBits());
    }
}
BENCHMARK(BM_FullPaintAt100)->Unit(benchmark::kMillisecond)->UseRealTime();

// One dab at 100 %: painting it, patching the cache through the change
// pipeline, and repainting only the damaged widget rectangle.
void BM_DabRepaintAt100(benchmark::State& state) {
    PaintWorkspace& w = workspace();
    w.canvas->set_zoom(1.0);
    w.canvas->center_document_in_view();
    int step = 0;
    std::int64_t painted = 0;
    for (auto _ : state) {
        const QPoint point(1500 + (step % 20) * 50, 1800 + (step / 20 % 20) * 25);
        // Alternating colours, so that every dab changes its pixels.
        w.canvas->set_primary_color(step % 2 == 0 ? QColor(255, 40, 0) : QColor(0, 90, 255));
        ++step;
        w.canvas->clear_brush_stroke_tracking();
        const QRect dirty = w.canvas->draw_brush_at(point, false);
        w.canvas->active_edit_target_changed_impl(QRegion(dirty), velmor::ui::DocumentChangeReason::StrokeInProgress);
        w.paint(QRegion(w.canvas->widget_repaint_rect_for_document_rect(dirty)));
        benchmark::DoNotOptimize(w.target.constBits());
        painted += dirty.isEmpty() ? 0 : 1;
    }
    state.counters["painted_share"] = static_cast<double>(painted) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DabRepaintAt100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The paint of one dab's damaged widget rectangle alone (51 × 51 document
// pixels at 100 %), the cache already patched.
void BM_DamagedRectPaintAt100(benchmark::State& state) {
    PaintWorkspace& w = workspace();
    w.canvas->set_zoom(1.0);
    w.canvas->center_document_in_view();
    const QRect dab(1575, 1875, kDabSize + 1, kDabSize + 1);
    w.canvas->set_primary_color(QColor(20, 200, 60));
    w.canvas->draw_brush_at(dab.center(), false);
    w.canvas->active_edit_target_changed_impl(QRegion(dab), velmor::ui::DocumentChangeReason::StrokeInProgress);
    const QRegion damaged(w.canvas->widget_repaint_rect_for_document_rect(dab));
    for (auto _ : state) {
        w.paint(damaged);
        benchmark::DoNotOptimize(w.target.constBits());
    }
    state.counters["widget_pixels"] =
        static_cast<double>(damaged.boundingRect().width()) * damaged.boundingRect().height();
}
BENCHMARK(BM_DamagedRectPaintAt100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
