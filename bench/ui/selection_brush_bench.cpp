// The Selection Brush on a 4096 × 4096 document in a 1920 × 1080 canvas:
// one stamp of size 40 and of size 400 with the patch of the cached tint
// tiles it touched; a 2,000-pixel stroke with its tile patches and the
// repaint of its overlay at zoom 1 and 0.25; and one live-outline trace of a
// stroke plane that spans the document.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QRegion>

#include <chrono>
#include <memory>

#include "canvas_bench_workspace.h"
#include "core/edit/selection_brush_stroke.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/background_workers.h"

namespace {

constexpr int kSide = 4096;
constexpr int kWidgetWidth = 1920;
constexpr int kWidgetHeight = 1080;

struct BrushWorkspace {
    BrushWorkspace() : document(kSide, kSide, velmor::PixelFormat::rgba8()) {
        velmor::bench::application();
        canvas = std::make_unique<velmor::ui::CanvasWidget>();
        canvas->resize(kWidgetWidth, kWidgetHeight);
        canvas->set_document(&document);
        canvas->set_tool(velmor::ui::CanvasTool::SelectionBrush);
        canvas->set_selection_brush_hardness(50);
        target = QImage(kWidgetWidth, kWidgetHeight, QImage::Format_ARGB32_Premultiplied);
    }
    void view(double zoom) {
        canvas->set_zoom(zoom);
        canvas->center_document_in_view();
    }
    void paint() { canvas->render(&target, QPoint(), QRegion(0, 0, kWidgetWidth, kWidgetHeight)); }

    velmor::Document document;
    std::unique_ptr<velmor::ui::CanvasWidget> canvas;
    QImage target;
};

BrushWorkspace& workspace() {
    static auto* w = new BrushWorkspace;
    return *w;
}

// Plane stamps alone, a dab then a continuing segment of 8 pixels.
void BM_StrokePlaneStamp(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        velmor::SelectionBrushStroke stroke(kSide, kSide, size, 50, 100);
        stroke.stamp(2000, 2000, 2000, 2000);
        benchmark::DoNotOptimize(stroke.stamp(2000, 2000, 2008, 2003));
    }
}
BENCHMARK(BM_StrokePlaneStamp)->Arg(40)->Arg(400)->Unit(benchmark::kMicrosecond);

// One stamp on the canvas with the cached tiles under it patched.
void BM_CanvasStampWithTilePatch(benchmark::State& state) {
    BrushWorkspace& w = workspace();
    w.view(1.0);
    w.canvas->set_selection_brush_size(static_cast<int>(state.range(0)));
    w.canvas->begin_selection_brush_stroke(QPoint(2048, 2048), Qt::NoModifier);
    w.paint();  // the tiles of the view are cached
    int step = 0;
    for (auto _ : state) {
        // Back and forth over 40 pixels so that every stamp raises some coverage edge.
        const int x = 2048 + (step % 40) * 3 - 60;
        w.canvas->extend_selection_brush_stroke(QPoint(x, 2048 + (step / 40) % 64));
        ++step;
    }
    state.counters["cached_tiles"] = static_cast<double>(w.canvas->selection_brush_overlay_pixels()) / 16384.0;
    w.canvas->cancel_selection_brush_stroke();
}
BENCHMARK(BM_CanvasStampWithTilePatch)->Arg(40)->Arg(400)->Unit(benchmark::kMicrosecond);

// A 2,000-pixel stroke of size 40 in 200 segments, then one repaint of the overlay.
void BM_StrokeOf2000Pixels(benchmark::State& state) {
    BrushWorkspace& w = workspace();
    w.view(static_cast<double>(state.range(0)) / 100.0);
    w.canvas->set_selection_brush_size(40);
    for (auto _ : state) {
        w.canvas->begin_selection_brush_stroke(QPoint(1000, 1500), Qt::NoModifier);
        w.paint();
        for (int i = 1; i <= 200; ++i) {
            w.canvas->extend_selection_brush_stroke(QPoint(1000 + i * 10, 1500 + (i % 2) * 4));
        }
        w.paint();
        benchmark::DoNotOptimize(w.target.constBits());
        w.canvas->cancel_selection_brush_stroke();
    }
    state.counters["zoom_percent"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StrokeOf2000Pixels)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

// One live trace of a stroke plane that spans the document: a diagonal
// stroke of size 400 corner to corner, traced on a worker.
void BM_LiveTraceOf4096Plane(benchmark::State& state) {
    BrushWorkspace& w = workspace();
    w.view(0.25);
    w.canvas->set_selection_brush_size(400);
    for (auto _ : state) {
        state.PauseTiming();
        w.canvas->begin_selection_brush_stroke(QPoint(0, 0), Qt::NoModifier);
        for (int i = 1; i <= 64; ++i) {
            w.canvas->extend_selection_brush_stroke(QPoint(i * 64 - 1, i * 64 - 1));
        }
        state.ResumeTiming();
        w.canvas->schedule_selection_brush_live_outline();
        while (w.canvas->selection_brush_live_outline_pending()) {
            (void)velmor::ui::wait_for_tracked_background_workers(std::chrono::milliseconds(50));
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        w.canvas->cancel_selection_brush_stroke();
        state.ResumeTiming();
    }
    state.counters["plane_side"] = kSide;
}
BENCHMARK(BM_LiveTraceOf4096Plane)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
