// The healing tools on large layers in a shown window: a spot healing stroke
// of size 50 over 300 pixels of a 4096 × 4096 layer, the heal engine over a
// 256 × 256 hole in a 512 × 512 area (one thread and all), a Healing Brush
// stroke of 300 pixels with its finish, and a Red Eye click on a
// 6000 × 4000 photo. No library heals the same way, so nothing runs beside.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bench_noise_layer.h"
#include "canvas_bench_workspace.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/retouch/spot_heal_source_map.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace {

using velmor::bench::send_mouse;
using velmor::bench::Workspace;
using velmor::ui::CanvasTool;
using velmor::ui::CanvasWidget;

// Measures retouching tools on opaque noise, driving the brushes with synthetic mouse events and
// calling the canvas directly for the heal engine and Red Eye. The noise comes from fixed seeds,
// so runs are repeatable; square documents use the shared noise layer, others are filled here byte
// by byte and then made opaque. HealWorkspace opens such a document with a tool ready and
// remembers the view's centre for the strokes. Each iteration changes the layer, so it is put back
// with the timer paused, and the next one meets the same pixels.
velmor::Document noise_document(int width, int height) {
    velmor::Document document(width, height, velmor::PixelFormat::rgba8());
    velmor::PixelBuffer pixels = width == height ? velmor::bench::noise_layer(width, 7, true)
                                                 : velmor::PixelBuffer(width, height, velmor::PixelFormat::rgba8());
    if (width != height) {
        std::uint32_t state = 7;
        for (std::uint8_t& byte : pixels.data()) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels.pixel(x, y)[3] = 255;
            }
        }
    }
    document.add_pixel_layer("Noise", pixels);
    document.set_active_layer(document.layers().back().id());
    return document;
}

// A 300-pixel drag at zoom 1 through the view's centre, in 10-pixel moves.
void stroke(CanvasWidget& canvas, QPointF centre) {
    const QPointF start = centre - QPointF(150, 0);
    send_mouse(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Thirty moves, the last landing on the release point.
    for (int x = 10; x <= 300; x += 10) {
        // Qt reports a move with no changing button; the held one appears only in the button
        // state.
        send_mouse(canvas, QEvent::MouseMove, start + QPointF(x, 0), Qt::NoButton, Qt::LeftButton);
    }
    send_mouse(canvas, QEvent::MouseButtonRelease, start + QPointF(300, 0), Qt::LeftButton, Qt::NoButton);
}

struct HealWorkspace {
    HealWorkspace(int width, int height, CanvasTool tool, int size) : workspace(noise_document(width, height)) {
        CanvasWidget& c = canvas();
        c.set_zoom(1.0);
        c.set_tool(tool);
        c.set_brush_size(size);
        c.set_brush_softness(50);
        c.set_retouch_sample_layers(velmor::SampleLayers::current);
        // Taken at zoom 1, where the 300 view pixels of a stroke are also 300 document pixels.
        centre = c.view_content_rect().center();
    }
    CanvasWidget& canvas() { return workspace.canvas(); }

    Workspace workspace;
    QPointF centre;
};

// The second argument 1 runs the bands on the calling thread only.
void BM_SpotHealingStroke(benchmark::State& state) {
    // Set before the workspace exists and cleared after the inner scope has destroyed it, so the
    // whole life of the window falls under one setting and the next benchmark does not inherit it.
    if (state.range(0) == 1) {
        qputenv("VELMOR_RENDER_SINGLE_THREADED", "1");
    }
    {
        HealWorkspace w(4096, 4096, CanvasTool::SpotHealing, 50);
        for (auto _ : state) {
            stroke(w.canvas(), w.centre);
            state.PauseTiming();
            w.workspace.window().undo();
            state.ResumeTiming();
        }
    }
    qunsetenv("VELMOR_RENDER_SINGLE_THREADED");
}
BENCHMARK(BM_SpotHealingStroke)->ArgNames({"single"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Calls the heal engine without a stroke, so neither mouse handling nor mask painting is in the
// time. The mask, the source map and the sample image are prepared once, and only the healing of
// the hole is measured.
void BM_HealHole256(benchmark::State& state) {
    if (state.range(0) == 1) {
        qputenv("VELMOR_RENDER_SINGLE_THREADED", "1");
    }
    {
        HealWorkspace w(4096, 4096, CanvasTool::SpotHealing, 50);
        CanvasWidget& canvas = w.canvas();
        const QRect rect(1024, 1024, 512, 512);
        std::vector<std::uint8_t> mask(512 * 512, 0);
        for (int y = 128; y < 384; ++y) {
            // Marks columns 128 to 383 of rows 128 to 383, which leaves a 128-pixel border of
            // unmasked surroundings on every side. The mask is row by row, 512 wide, so the first
            // marked index is 128 * 512 + 128 = 65,664.
            std::fill_n(mask.begin() + y * 512 + 128, 256, std::uint8_t{255});
        }
        const std::vector<std::uint8_t> painted(mask);
        // The map's rectangle must match rect above, since both place the same 512 × 512 mask in
        // the document.
        const velmor::SpotHealSourceMap map = velmor::spot_heal_source_map(
            painted.data(), velmor::Rect{1024, 1024, 512, 512}, 4096, 4096, 2, 0, nullptr, velmor::Rect{});
        // Taken before the first heal, so every iteration samples the unhealed picture.
        const QImage sample = canvas.retouch_source_snapshot();
        velmor::Document& document = w.workspace.window().session().document;
        velmor::Layer& layer = *document.find_layer(*document.active_layer_id());
        // A copy of the untouched pixels. This benchmark restores the layer from it instead of
        // using the window's undo.
        const velmor::PixelBuffer original = layer.pixels();
        for (auto _ : state) {
            benchmark::DoNotOptimize(canvas.heal_mask_from_surroundings(rect, mask, sample, map, layer, false, 0));
            state.PauseTiming();
            layer.set_pixels(original);
            state.ResumeTiming();
        }
    }
    qunsetenv("VELMOR_RENDER_SINGLE_THREADED");
}
BENCHMARK(BM_HealHole256)->ArgNames({"single"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_HealingBrushStroke(benchmark::State& state) {
    HealWorkspace w(4096, 4096, CanvasTool::HealingBrush, 50);
    CanvasWidget& canvas = w.canvas();
    // The source lies 300 pixels above the stroke's line, far outside the reach of a size 50
    // brush, so the stroke does not paint over the place it starts copying from.
    const QPointF source = w.centre - QPointF(0, 300);
    // An Alt-click sets the source point. It is done once, before the loop, and serves all the
    // strokes.
    send_mouse(canvas, QEvent::MouseButtonPress, source, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    send_mouse(canvas, QEvent::MouseButtonRelease, source, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    canvas.set_healing_mode(state.range(0) == 1 ? velmor::ui::HealingMode::Replace : velmor::ui::HealingMode::Normal);
    for (auto _ : state) {
        stroke(canvas, w.centre);
        state.PauseTiming();
        w.workspace.window().undo();
        state.ResumeTiming();
    }
}
// replace 1: the same stroke as a plain clone, for the finish's share.
BENCHMARK(BM_HealingBrushStroke)->ArgNames({"replace"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RedEyeClick(benchmark::State& state) {
    velmor::Document document = noise_document(6000, 4000);
    velmor::PixelBuffer& pixels = document.layers().back().pixels();
    for (int y = 1970; y <= 2030; ++y) {
        for (int x = 2970; x <= 3030; ++x) {
            // Paints a red disc of radius 30 around (3000, 2000) as the pupil: (3030, 2000) gives
            // 900 and is inside, (3022, 2022) gives 968 and is not. Alpha keeps its 255.
            if ((x - 3000) * (x - 3000) + (y - 2000) * (y - 2000) <= 900) {
                std::uint8_t* p = pixels.pixel(x, y);
                p[0] = 210;
                p[1] = 25;
                p[2] = 25;
            }
        }
    }
    // The document is moved into the workspace, so the pupil has to be painted before this.
    Workspace workspace(std::move(document));
    CanvasWidget& canvas = workspace.canvas();
    canvas.set_tool(CanvasTool::RedEye);
    for (auto _ : state) {
        const velmor::ui::RedEyeResult result = canvas.apply_red_eye_at(QPoint(3000, 2000), std::nullopt, 50, 50, true);
        state.PauseTiming();
        // A click that changed no pixels would give a time for a search alone, so it ends the run
        // as an error.
        if (result.pixels == 0) {
            state.SkipWithError("no pupil found");
            break;
        }
        // Brings the red pupil back; otherwise the next click would land on one already corrected.
        workspace.window().undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RedEyeClick)->Unit(benchmark::kMillisecond);

}  // namespace
