// Remove Object of a 256 × 256 and a 1024 × 1024 selection on a 4096 × 4096
// textured layer in a shown window, by content-aware fill and by the nearest
// edge, beside G'MIC's patch-based inpaint (CImg's inpaint_patch, patch size
// 9) on the same pixels and mask through libgmic in process; and a content-aware move of a 256 × 256
// selection by 300 pixels.

#include <benchmark/benchmark.h>
#include <gmic.h>

#include <QRegion>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas_bench_workspace.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "gmic_inpaint_images.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace {

using velmor::ui::CanvasWidget;

// Times object removal and a content-aware move on the application's canvas, and a patch-based
// inpaint on the same picture as the yardstick. waves() draws that picture from a fixed seed and
// centred() places the hole, so both sides start from identical input. The canvas cases run
// through RetouchWorkspace, which owns the window and finds the layer. They change the layer in
// place, so each iteration puts the saved pixels back with the timer paused.
constexpr int kSide = 4096;

// Diagonal waves with a little noise: structure for the fill to follow.
[[nodiscard]] velmor::PixelBuffer waves() {
    velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
    std::uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The unsigned arithmetic wraps at 32 bits by definition, so the noise repeats exactly
            // from one call to the next.
            seed = seed * 1664525u + 1013904223u;
            // The wave repeats about every 30 pixels along x (2π / 0.21) and every 15 along y.
            const double wave = 0.5 + 0.5 * std::sin((x + 2 * y) * 0.21);
            std::uint8_t* p = pixels.pixel(x, y);
            // The top four bits add 0 to 15, so red peaks at 40 + 160 + 15 = 215 and the cast to a
            // byte cannot overflow.
            p[0] = static_cast<std::uint8_t>(40 + 160 * wave + (seed >> 28));
            p[1] = static_cast<std::uint8_t>(90 + 100 * wave);
            p[2] = static_cast<std::uint8_t>(200 - 120 * wave);
            p[3] = 255;
        }
    }
    return pixels;
}

// A 256-pixel hole starts at (4096 - 256) / 2 = 1920 on both axes.
[[nodiscard]] QRect centred(int hole) { return QRect((kSide - hole) / 2, (kSide - hole) / 2, hole, hole); }

struct RetouchWorkspace {
    RetouchWorkspace() : workspace(document()) {
        canvas().set_zoom(1.0);
        canvas().set_retouch_sample_layers(velmor::SampleLayers::current);
    }
    static velmor::Document document() {
        velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
        document.add_pixel_layer("Waves", waves());
        // layer() dereferences the active layer id without a check, so one has to be set here.
        document.set_active_layer(document.layers().back().id());
        return document;
    }
    CanvasWidget& canvas() { return workspace.canvas(); }
    velmor::Layer& layer() {
        velmor::Document& document = workspace.window().session().document;
        return *document.find_layer(*document.active_layer_id());
    }

    velmor::bench::Workspace workspace;
};

// Arguments: the selection's side, then 0 content-aware or 1 nearest edge.
void BM_RemoveObject(benchmark::State& state) {
    RetouchWorkspace w;
    const int hole = static_cast<int>(state.range(0));
    CanvasWidget::RemoveObjectOptions options;
    options.method = state.range(1) == 0 ? CanvasWidget::RemoveObjectMethod::ContentAware
                                         : CanvasWidget::RemoveObjectMethod::NearestEdge;
    w.canvas().set_selection_from_region(QRegion(centred(hole)));
    // A copy by value, taken before the first edit; every later iteration is restored from it.
    const velmor::PixelBuffer original = w.layer().pixels();
    for (auto _ : state) {
        const CanvasWidget::RemoveObjectResult result = w.canvas().remove_object_in_selection(options);
        if (!result.ok) {
            state.SkipWithError(result.message.toStdString().c_str());
            break;
        }
        state.PauseTiming();
        // Without this the second iteration would fill an area that the first had already filled.
        w.layer().set_pixels(original);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveObject)
    ->ArgNames({"side", "nearest"})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_GmicInpaintPatch(benchmark::State& state) {
    const int hole = static_cast<int>(state.range(0));
    const velmor::PixelBuffer source = waves();
    const QRect rect = centred(hole);
    for (auto _ : state) {
        state.PauseTiming();
        // A new float image list for each run, built untimed, keeps the conversion out of the
        // figure and stops a run from starting on an earlier result.
        cimg_library::CImgList<float> images = velmor::bench::gmic_inpaint_images(
            source.const_bytes().data(), kSide, kSide, rect.x(), rect.y(), rect.width(), rect.height());
        state.ResumeTiming();
        // An empty string means success.
        if (const std::string error = velmor::bench::gmic_inpaint_patch(images); !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(images[0]._data);
    }
}
BENCHMARK(BM_GmicInpaintPatch)
    ->ArgNames({"side"})
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_ContentAwareMove256(benchmark::State& state) {
    RetouchWorkspace w;
    CanvasWidget& canvas = w.canvas();
    canvas.set_tool(velmor::ui::CanvasTool::ContentAwareMove);
    const QRect rect = centred(256);
    const velmor::PixelBuffer original = w.layer().pixels();
    for (auto _ : state) {
        state.PauseTiming();
        // Set again each time, so that every drag starts from the same square whatever the last
        // release left selected.
        canvas.set_selection_from_region(QRegion(rect));
        state.ResumeTiming();
        if (!canvas.begin_patch_tool_drag(rect.center())) {
            state.SkipWithError("no drag");
            break;
        }
        // The drag goes from (2047, 2047) to (2347, 2047). The source covers columns 1920 to 2175
        // and the target 2220 to 2475, so the two do not overlap.
        canvas.release_patch_tool_drag(rect.center() + QPoint(300, 0));
        state.PauseTiming();
        w.layer().set_pixels(original);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ContentAwareMove256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
