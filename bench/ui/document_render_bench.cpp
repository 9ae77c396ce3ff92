// The interface's document renderer on a 4096 × 4096 document of 16 layers
// rendered into a QImage, on one thread ("VELMOR_RENDER_SINGLE_THREADED")
// and on all worker threads.

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench_noise_layer.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"
#include "ui/render/document_image.h"

namespace {

// Four benchmarks share one timed body and differ in which document is drawn and whether an
// environment variable asks for a single thread. A document is built on its first request, ahead
// of the timed loop, and kept until the process ends, so the second benchmark of each pair starts
// with its layers ready. A timed pass turns the whole document into a fresh QImage. The variable
// belongs to the whole process, so it is set before the loop and cleared after it.
constexpr int kSide = 4096;
constexpr int kLayers = 16;

velmor::PixelBuffer noise_layer(std::uint32_t seed, bool opaque) {
    return velmor::bench::noise_layer(kSide, seed, opaque);
}

// 16 full-canvas layers: an opaque background and 15 partly transparent
// layers in normal mode, or (mixed) in eight blend modes with every third
// layer masked and every fourth at 70 % opacity.
const velmor::Document& document(bool mixed) {
    // Slot 0 keeps the normal document and slot 1 the mixed one; a slot stays null until it is
    // first asked for.
    static std::unique_ptr<velmor::Document> documents[2];
    std::unique_ptr<velmor::Document>& slot = documents[mixed ? 1 : 0];
    if (!slot) {
        using velmor::BlendMode;
        const BlendMode modes[] = {BlendMode::normal,  BlendMode::multiply,   BlendMode::screen,
                                   BlendMode::overlay, BlendMode::darken,     BlendMode::lighten,
                                   BlendMode::difference, BlendMode::soft_light};
        slot = std::make_unique<velmor::Document>(kSide, kSide, velmor::PixelFormat::rgba8());
        for (int i = 0; i < kLayers; ++i) {
            velmor::Layer layer(static_cast<std::uint64_t>(i + 1), "layer",
                                noise_layer(static_cast<std::uint32_t>(i), i == 0));
            if (mixed && i > 0) {
                // Layer 0 stays the plain background. Layer 1 gets multiply, layer 7 soft light,
                // and layer 8 wraps round to normal.
                layer.set_blend_mode(modes[i % 8]);
                if (i % 4 == 0) {
                    layer.set_opacity(0.7f);
                }
                // Layers 3, 6, 9, 12 and 15 get a mask; layer 12 also has the reduced opacity, so
                // both are combined there.
                if (i % 3 == 0) {
                    velmor::LayerMask mask;
                    mask.bounds = {0, 0, kSide, kSide};
                    mask.pixels = velmor::PixelBuffer(kSide, kSide, velmor::PixelFormat::gray8());
                    std::uint8_t* m = mask.pixels.data().data();
                    // The mask is a diagonal ramp that repeats every 256 pixels, shifted by 17 per
                    // layer: on layer 3, the pixel (10, 20) gets 10 + 20 + 51 = 81. One pointer
                    // runs through all rows, which relies on rows lying back to back.
                    for (int y = 0; y < kSide; ++y) {
                        for (int x = 0; x < kSide; ++x) {
                            *m++ = static_cast<std::uint8_t>((x + y + i * 17) & 0xFF);
                        }
                    }
                    layer.set_mask(std::move(mask));
                }
            }
            slot->add_layer(std::move(layer));
        }
    }
    return *slot;
}

void render(benchmark::State& state, bool mixed, bool single_threaded) {
    const velmor::Document& doc = document(mixed);
    if (single_threaded) {
        setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    } else {
        unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    }
    for (auto _ : state) {
        QImage image = velmor::ui::qimage_from_document(doc, false);
        benchmark::DoNotOptimize(image.constBits());
    }
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    state.counters["threads"] = single_threaded ? 1 : velmor::hardware_worker_threads();
    // Items are canvas pixels, 16,777,216 per pass, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_DocumentRenderNormalSingleThread(benchmark::State& state) { render(state, false, true); }
void BM_DocumentRenderNormalAllThreads(benchmark::State& state) { render(state, false, false); }
void BM_DocumentRenderMixedSingleThread(benchmark::State& state) { render(state, true, true); }
void BM_DocumentRenderMixedAllThreads(benchmark::State& state) { render(state, true, false); }

// Real time is used because the CPU time of the calling thread would leave out work done on other
// threads.
BENCHMARK(BM_DocumentRenderNormalSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DocumentRenderNormalAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DocumentRenderMixedSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DocumentRenderMixedAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

