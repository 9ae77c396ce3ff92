// The canvas view on a 4096 × 4096 document of 50 layers in a shown window:
// a fit to the view, and 100 zoom steps with the view-changed work each one
// ends in (scroll bars, the window's hook).

#include <benchmark/benchmark.h>

#include "canvas_bench_workspace.h"
#include "ui/canvas/canvas_widget.h"

namespace {

using velmor::bench::Workspace;

void BM_Fit(benchmark::State& state) {
    Workspace workspace;
    velmor::ui::CanvasWidget& canvas = workspace.canvas();
    for (auto _ : state) {
        state.PauseTiming();
        canvas.set_zoom(1.0);
        state.ResumeTiming();
        canvas.fit_to_view();
    }
}
BENCHMARK(BM_Fit)->Unit(benchmark::kMicrosecond);

void BM_HundredZoomSteps(benchmark::State& state) {
    Workspace workspace;
    velmor::ui::CanvasWidget& canvas = workspace.canvas();
    const QPointF at = canvas.view_content_rect().center() + QPointF(37, -21);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            canvas.zoom_at_widget_point(at, i < 50 ? 1.1 : 1.0 / 1.1);
        }
    }
}
BENCHMARK(BM_HundredZoomSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
