// Flattening a 4096 × 4096 RGBA8 document of 16 full-canvas pixel layers:
// all in normal mode, and with 8 blend modes, groups and masks; each on the
// calling thread only ("VELMOR_RENDER_SINGLE_THREADED") and in strips on all
// worker threads.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/model/document.h"
#include "core/process/worker_threads.h"
#include "render/compositor.h"

namespace {

using velmor::BlendMode;
using velmor::Document;
using velmor::Layer;
using velmor::LayerKind;
using velmor::PixelBuffer;
using velmor::PixelFormat;

// Times Compositor::flatten_rgb8 on two sixteen-layer documents that are built once and kept for
// the rest of the process. rasters() holds the shared pixel planes, make_layer() and add_mask()
// turn them into layers, and normal_document() and mixed_document() stack those layers. flatten()
// chooses the threading through an environment variable before its timed loop and clears it
// afterwards. The benchmark functions pass the document as an argument, so its construction has
// finished before flatten() starts and stays out of the timing.
constexpr int kSize = 4096;

// Smooth colour fields with an alpha of `alpha`, or varying over the
// canvas when `alpha` is 0.
PixelBuffer layer_pixels(std::uint32_t seed, std::uint8_t alpha) {
    PixelBuffer p(kSize, kSize, PixelFormat::rgba8());
    std::uint8_t* d = p.data().data();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            std::uint8_t* q = d + (static_cast<std::size_t>(y) * kSize + x) * 4;
            // The cast keeps the low byte, so the ramps wrap instead of saturating: with seed 4, x
            // = 1024 and y = 10 the sum is 256 + 10 = 266, stored as 10.
            q[0] = static_cast<std::uint8_t>(x * seed / 16 + y);
            q[1] = static_cast<std::uint8_t>(y * (seed + 3) / 16 + x / 2);
            q[2] = static_cast<std::uint8_t>((x + y) * (seed + 7) / 32);
            // An alpha argument of 0 selects the varying field, so a fully transparent raster
            // cannot be requested. With seed 3, pixel (300, 100) gets 100 + 20 + 120 = 240; sums
            // above 255 wrap.
            q[3] = alpha != 0 ? alpha : static_cast<std::uint8_t>((x / 3 + y / 5 + seed * 40) & 255);
        }
    }
    return p;
}

PixelBuffer gradient_mask() {
    PixelBuffer p(kSize, kSize, PixelFormat::gray8());
    std::uint8_t* d = p.data().data();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The largest sum is 8190, and 8190 / 32 = 255, so the ramp goes from 0 at the top
            // left to 255 at the bottom right without wrapping.
            d[static_cast<std::size_t>(y) * kSize + x] = static_cast<std::uint8_t>((x + y) / 32);
        }
    }
    return p;
}

// Four distinct rasters shared (copy on write) by the 16 layers.
struct Rasters {
    PixelBuffer opaque_a = layer_pixels(1, 255);
    PixelBuffer opaque_b = layer_pixels(2, 255);
    PixelBuffer partial_a = layer_pixels(3, 0);
    PixelBuffer partial_b = layer_pixels(4, 160);
    PixelBuffer mask = gradient_mask();

    // Even indices give opaque pixels and odd ones varying or partial alpha; indices 0 to 15 use
    // each raster four times.
    const PixelBuffer& pick(int i) const {
        switch (i % 4) {
        case 0: return opaque_a;
        case 1: return partial_a;
        case 2: return opaque_b;
        default: return partial_b;
        }
    }
};

const Rasters& rasters() {
    // Built on the first call: four RGBA planes of 64 MiB and a mask of 16 MiB, 272 MiB in all.
    static const Rasters r;
    return r;
}

Layer make_layer(Document& document, int i, BlendMode mode, float opacity) {
    // The id has to come from the document that will receive the layer, so that it stays unique
    // there.
    Layer layer(document.allocate_layer_id(), "layer", rasters().pick(i));
    layer.set_blend_mode(mode);
    layer.set_opacity(opacity);
    return layer;
}

void add_mask(Layer& layer) {
    velmor::LayerMask mask;
    mask.bounds = {0, 0, kSize, kSize};
    mask.pixels = rasters().mask;
    mask.default_color = 0;
    layer.set_mask(mask);
}

const Document& normal_document() {
    static const Document document = [] {
        Document d(kSize, kSize, PixelFormat::rgba8());
        for (int i = 0; i < 16; ++i) {
            // Layers 0, 3, 6, 9, 12 and 15 have full opacity; of these, 0, 6 and 12 also have
            // opaque pixels.
            d.add_layer(make_layer(d, i, BlendMode::normal, i % 3 == 0 ? 1.0f : 0.75f));
        }
        return d;
    }();
    return document;
}

// 8 modes; an isolated overlay group of four layers at fill 0.7; a masked
// pass-through group at opacity 0.8; two masked layers and a clipping run.
const Document& mixed_document() {
    static const Document document = [] {
        const BlendMode modes[] = {BlendMode::normal,      BlendMode::multiply,   BlendMode::screen,
                                   BlendMode::overlay,     BlendMode::soft_light, BlendMode::color_dodge,
                                   BlendMode::difference,  BlendMode::hue};
        Document d(kSize, kSize, PixelFormat::rgba8());
        // Runs on through all four loops and counts pixel layers, not groups: 6 + 4 + 3 + 3 = 16.
        // It selects both the mode (i % 8) and the raster (i % 4).
        int i = 0;
        for (; i < 6; ++i) {
            Layer layer = make_layer(d, i, modes[i % 8], 0.9f);
            if (i == 3) {
                add_mask(layer);
            }
            d.add_layer(std::move(layer));
        }
        Layer isolated(d.allocate_layer_id(), "isolated", LayerKind::group);
        isolated.set_blend_mode(BlendMode::overlay);
        isolated.set_fill_opacity(0.7f);
        for (int k = 0; k < 4; ++k, ++i) {
            isolated.add_child(make_layer(d, i, modes[i % 8], 0.85f));
        }
        d.add_layer(std::move(isolated));
        Layer pass(d.allocate_layer_id(), "pass", LayerKind::group);
        pass.set_blend_mode(BlendMode::pass_through);
        pass.set_opacity(0.8f);
        add_mask(pass);
        for (int k = 0; k < 3; ++k, ++i) {
            pass.add_child(make_layer(d, i, modes[i % 8], 1.0f));
        }
        d.add_layer(std::move(pass));
        for (; i < 16; ++i) {
            Layer layer = make_layer(d, i, modes[i % 8], 0.8f);
            if (i == 14) {
                add_mask(layer);
            }
            if (i == 15) {
                // Layer 15 directly follows the masked layer 14, which serves as the base of the
                // clipping run.
                layer.set_clipped(true);
            }
            d.add_layer(std::move(layer));
        }
        return d;
    }();
    return document;
}

void flatten(benchmark::State& state, const Document& document) {
    const bool single = state.range(0) == 1;
    if (single) {
        setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    } else {
        unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    }
    std::vector<std::uint8_t> coverage;
    for (auto _ : state) {
        PixelBuffer flat = velmor::Compositor{}.flatten_rgb8(document, &coverage);
        benchmark::DoNotOptimize(flat.data().data());
    }
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    // Counts canvas pixels, not layer pixels. The 64-bit iteration count comes first, so the
    // product is not computed in int.
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    state.SetLabel(single ? "1 thread" : std::to_string(velmor::hardware_worker_threads()) + " threads");
}

void BM_FlattenNormal16Layers(benchmark::State& state) { flatten(state, normal_document()); }
void BM_FlattenMixedModesGroupsMasks(benchmark::State& state) { flatten(state, mixed_document()); }

// Arg(1) is the single-threaded run and Arg(0) the threaded one. Wall time is reported because the
// main thread's CPU time would miss the work of the other threads.
BENCHMARK(BM_FlattenNormal16Layers)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlattenMixedModesGroupsMasks)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
