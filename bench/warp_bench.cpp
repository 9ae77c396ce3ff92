// Warp costs on a 4096 × 4096 layer in a hidden window: one preview frame of
// a mesh point drag at fit zoom and at 100 %, baking an Arc preset into the
// layer, and the warped resampler over the whole layer on one thread and on
// all of them.

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdlib>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/text_warp_meshes.h"
#include "core/vector/warp_mesh.h"
#include "mcp_bench_workspace.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/transform_resamplers.h"
#include "ui/render/deep_display_image.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

constexpr int kSide = 4096;

PixelBuffer pattern(int side) {
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* p = pixels.pixel(0, y);
        for (int x = 0; x < side; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x * 255 / side);
            p[1] = static_cast<std::uint8_t>(y * 255 / side);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 255);
            p[3] = 255;
        }
    }
    return pixels;
}

ui::CanvasWidget& open(bench::Workspace& workspace) {
    Document document(kSide, kSide, PixelFormat::rgba8());
    document.add_pixel_layer("Layer 1", pattern(kSide));
    document.set_active_layer(document.layers().back().id());
    ui::CanvasWidget& canvas = workspace.open_fitted(std::move(document));
    canvas.set_selected_layer_ids({canvas.document()->layers().back().id()});
    return canvas;
}

// One move of an inner mesh point during its drag, and a paint of the canvas
// (which rebuilds the stale preview); argument: 1 for 100 %, 0 for fit.
void BM_WarpPointDragFrame(benchmark::State& state) {
    bench::Workspace workspace("warp_bench");
    ui::CanvasWidget& canvas = open(workspace);
    if (state.range(0) == 1) {
        canvas.set_zoom(1.0);
        canvas.center_document_in_view();
    }
    if (!canvas.begin_warp_transform()) {
        state.SkipWithError("the warp did not open");
        return;
    }
    const QPointF start = canvas.warp_handle_document_position(5);
    if (!canvas.begin_warp_handle_drag(canvas.widget_position_f(start))) {
        state.SkipWithError("the point was not hit");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const double d = 40.0 * (1 + (step++ % 8));
        canvas.set_warp_handle_document_position(5, start + QPointF(d, d / 2.0));
        benchmark::DoNotOptimize(canvas.grab());
    }
    canvas.cancel_warp_transform();
}
BENCHMARK(BM_WarpPointDragFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Arc preset chosen and Return's bake into the layer; the reset between runs is not timed.
void BM_BakeArcPreset(benchmark::State& state) {
    bench::Workspace workspace("warp_bench");
    ui::CanvasWidget& canvas = open(workspace);
    const Document original = *canvas.document();
    for (auto _ : state) {
        state.PauseTiming();
        *canvas.document() = original;
        canvas.document_changed();
        if (!canvas.begin_warp_transform()) {
            state.SkipWithError("the warp did not open");
            break;
        }
        state.ResumeTiming();
        canvas.apply_warp_style_preset(QStringLiteral("warpArc"), 50.0);
        canvas.commit_warp_transform();
    }
}
BENCHMARK(BM_BakeArcPreset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The resampler alone through an Arc surface; argument 1: one thread.
void BM_ResampleWarped(benchmark::State& state) {
    const QImage source = ui::qimage_from_pixel_buffer(pattern(kSide)).convertToFormat(QImage::Format_RGBA8888);
    const std::optional<WarpMeshGrid> mesh = generate_style_warp_mesh("warpArc", 50.0, false, kSide, kSide);
    const std::optional<WarpSurfaceGrid> grid =
        mesh ? build_warp_surface_grid(*mesh, {0, 0, kSide, 0, kSide, kSide, 0, kSide}, kSide, kSide, 4.0, 128)
             : std::nullopt;
    if (!grid) {
        state.SkipWithError("no surface");
        return;
    }
    if (state.range(0) == 1) {
        setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::resample_warped_rgba8(source, *grid, ui::TransformInterpolation::bicubic));
    }
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
}
BENCHMARK(BM_ResampleWarped)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
