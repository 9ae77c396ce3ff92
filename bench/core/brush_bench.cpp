// Brush tip preparation and per-dab dynamics sampling: the chain is built
// once per tip, the scaled tip once per size, the softening once per size and
// softness, and a variation once per dab.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_tip.h"

namespace {

// Draws a hard-edged disc that fills the square, testing each pixel at its centre. With side 4 the
// radius is 2: pixel (0, 0) lies at (-1.5, -1.5), and 4.5 > 4 leaves it 0, while pixel (1, 0)
// gives 2.5 and becomes 255.
velmor::BrushTip round_tip(std::int32_t side) {
    velmor::BrushTip tip;
    tip.width = side;
    tip.height = side;
    tip.mask.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    const double r = side * 0.5;
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) {
            const double dx = x + 0.5 - r;
            const double dy = y + 0.5 - r;
            tip.mask[static_cast<std::size_t>(y * side + x)] = dx * dx + dy * dy <= r * r ? 255 : 0;
        }
    }
    return tip;
}

void BM_BuildMips(benchmark::State& state) {
    const velmor::BrushTip tip = round_tip(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::build_brush_tip_mips(tip));
    }
    // Counts the bytes of the full-size mask only, not those of the smaller levels: 65,536 per
    // iteration for side 256.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(tip.mask.size()));
}
BENCHMARK(BM_BuildMips)->Arg(256)->Arg(1024);

void BM_ScaleTip(benchmark::State& state) {
    // Built once before the loop, so only the scaling from the finished chain is timed.
    const velmor::BrushTipMipChain chain = velmor::build_brush_tip_mips(round_tip(1024));
    const auto size = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::make_scaled_brush_tip(chain, size));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * size * size);
}
// From a 1024-pixel tip, 37 and 300 are reductions and 1500 is an enlargement.
BENCHMARK(BM_ScaleTip)->Arg(37)->Arg(300)->Arg(1500);

// The cost per pixel should not grow with the radius.
void BM_SoftenTip(benchmark::State& state) {
    const velmor::ScaledBrushTip scaled = velmor::make_scaled_brush_tip(velmor::build_brush_tip_mips(round_tip(512)), 400);
    const auto radius = static_cast<std::int32_t>(state.range(0));
    std::int64_t pixels = 0;
    for (auto _ : state) {
        // Softening works in place, so each iteration needs an unsoftened copy; the copy is part
        // of the measured time.
        velmor::ScaledBrushTip tip = scaled;
        velmor::soften_scaled_brush_tip(tip, radius);
        // Read after the call, so the pixel rate follows the mask's size as softening leaves it.
        pixels += static_cast<std::int64_t>(tip.mask.size());
        benchmark::DoNotOptimize(tip.mask.data());
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_SoftenTip)->Arg(3)->Arg(30)->Arg(100);

void BM_SampleDab(benchmark::State& state) {
    velmor::BrushDynamics d;
    d.size_jitter = 0.5;
    d.angle_jitter = 0.3;
    d.roundness_jitter = 0.2;
    d.scatter = 1.5;
    d.scatter_both_axes = true;
    d.opacity_jitter = 0.4;
    d.flow_jitter = 0.4;
    d.color_dynamics_enabled = true;
    d.hue_jitter = 0.1;
    d.count = 3;
    d.count_jitter = 0.5;
    velmor::BrushDynamicsRng rng;
    // Generator and context live across iterations: the draws continue one repeatable sequence
    // instead of restarting at each dab.
    rng.seed(1);
    velmor::BrushDynamicsStrokeContext context;
    for (auto _ : state) {
        velmor::advance_stroke_direction(context, 1.0, 0.25);
        // One iteration covers a whole stroke position, the count draw plus n variations, so its
        // time is not that of a single variation.
        const std::int32_t n = velmor::sample_dab_count(d, rng, context);
        for (std::int32_t i = 0; i < n; ++i) {
            benchmark::DoNotOptimize(velmor::sample_dab_variation(d, rng, context, 40));
        }
        ++context.dab_count;
    }
}
BENCHMARK(BM_SampleDab);

}  // namespace
