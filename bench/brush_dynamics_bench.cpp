// The brush dynamics editor's costs: one sample stroke of the stroke preview
// at its 320 × 130 size with scatter and texture on (the work of one slider
// pause), and loading a full set of values into the dynamics panel (done for
// every tip change and every open panel).

#include <benchmark/benchmark.h>

#include "bench_application.h"
#include "ui/brushes/brush_dynamics_panel.h"
#include "ui/brushes/brush_stroke_preview.h"

namespace {

using velmor::BrushDynamics;

void application() { (void)velmor::bench::offscreen_application("brush_dynamics_bench"); }

BrushDynamics busy_dynamics() {
    BrushDynamics dynamics;
    dynamics.size_jitter = 0.4;
    dynamics.scatter = 2.0;
    dynamics.scatter_both_axes = true;
    dynamics.count = 3;
    dynamics.count_jitter = 0.5;
    dynamics.texture_enabled = true;
    dynamics.texture_style = velmor::brush_texture_canvas;
    dynamics.texture_depth = 0.7;
    dynamics.opacity_jitter = 0.3;
    return dynamics;
}

void BM_StrokePreviewRender(benchmark::State& state) {
    application();
    velmor::ui::BrushStrokePreview preview;
    preview.resize(320, 130);
    preview.set_tip(velmor::ui::procedural_brush_preview_tip(false));
    preview.set_spacing(0.25);
    preview.set_dynamics(busy_dynamics(), 30.0, 70.0);
    for (auto _ : state) {
        preview.rebuild_now();
        benchmark::DoNotOptimize(preview.picture().constBits());
    }
}
BENCHMARK(BM_StrokePreviewRender)->Unit(benchmark::kMillisecond);

void BM_DynamicsPanelSetValues(benchmark::State& state) {
    application();
    velmor::ui::BrushDynamicsPanel panel;
    const BrushDynamics busy = busy_dynamics();
    const BrushDynamics plain;
    bool flip = false;
    for (auto _ : state) {
        panel.set_values(flip ? busy : plain, flip ? 45.0 : 0.0, flip ? 60.0 : 100.0);
        flip = !flip;
    }
}
BENCHMARK(BM_DynamicsPanelSetValues)->Unit(benchmark::kMicrosecond);

}  // namespace
