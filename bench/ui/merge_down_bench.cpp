// Merge Down in the window: two 4096 × 4096 RGBA8 layers, the upper one with
// a drop shadow and an outer glow at 80 % opacity, merged by the Merge Down
// command (compositing on a worker while the GUI thread polls), with the
// GUI thread's longest stall while it runs (counter "longest_stall_ms": the
// largest gap between two runs of a 1 ms timer on the GUI thread). The
// canvas pumps events only once its busy overlay shows, so the stall is
// measured with the overlay's usual delay (argument 1000, in ms) and with
// none (0). Each iteration undoes the merge outside the timing.

#include <benchmark/benchmark.h>


#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench_window.h"
#include "gui_stall_meter.h"
#include "core/model/document.h"
#include "core/model/layer_style.h"
#include "ui/window/main_window.h"

namespace {

constexpr int kSide = 4096;

velmor::PixelBuffer noise(std::uint32_t seed, bool holes) {
    velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
    std::uint32_t state = 2654435761u * seed;
    std::uint8_t* p = pixels.data().data();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x, p += 4) {
            state = state * 1664525u + 1013904223u;
            p[0] = static_cast<std::uint8_t>(state >> 24);
            p[1] = static_cast<std::uint8_t>(state >> 16);
            p[2] = static_cast<std::uint8_t>(x ^ y);
            // Clear squares give the effects edges to work on.
            p[3] = holes && ((x / 256 + y / 256) % 3 == 0) ? 0 : 255;
        }
    }
    return pixels;
}

velmor::Document two_layers_with_effects() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    document.add_pixel_layer("Below", noise(1, false));
    velmor::Layer* upper = document.add_pixel_layer("Upper", noise(2, true));
    velmor::LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.distance = 12.0f;
    shadow.size = 16.0f;
    shadow.opacity = 0.75f;
    upper->layer_style().drop_shadows.push_back(shadow);
    velmor::LayerOuterGlow glow;
    glow.enabled = true;
    glow.size = 10.0f;
    upper->layer_style().outer_glows.push_back(glow);
    upper->set_opacity(0.8f);
    document.set_active_layer(upper->id());
    return document;
}

void BM_MergeDownTwo4096LayersWithEffects(benchmark::State& state) {
    setenv("VELMOR_PROCESSING_OVERLAY_DELAY_MS", std::to_string(state.range(0)).c_str(), 1);
    velmor::bench::BenchWindow bench("merge_down_bench");
    velmor::ui::MainWindow& window = *bench.window;
    window.add_document_session(two_layers_with_effects(), QStringLiteral("Merge"), QString(), QString(),
                                velmor::ui::MainWindow::SessionActivation::activate, {});
    double longest_ms = 0.0;
    for (auto _ : state) {
        {
            const velmor::bench::GuiStallMeter stall;
            window.merge_down();
            longest_ms = std::max(longest_ms, stall.longest_ms());
        }
        state.PauseTiming();
        if (window.document().layers().size() != 1) {
            state.SkipWithError("the layers were not merged");
            break;
        }
        window.undo();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longest_ms;
    unsetenv("VELMOR_PROCESSING_OVERLAY_DELAY_MS");
}
BENCHMARK(BM_MergeDownTwo4096LayersWithEffects)
    ->Arg(1000)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
