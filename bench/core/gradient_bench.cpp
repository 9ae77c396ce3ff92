// Per-pixel gradient evaluation over one 4096-pixel row, as the effect and
// fill renderers call it: position, dithered colour and opacity per pixel.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/color/gradient.h"
#include "core/color/noise_gradient.h"

namespace {

// Times gradient evaluation one row at a time, and the building of noise tables on its own. Most
// of the benchmarks differ only in the gradient they pass to a shared row loop, which turns each
// pixel into a position and looks up colour and opacity at that position. The precise variant has
// its own loop because it stores three floats per pixel instead of four bytes. Setup stays outside
// the timed loops, and the finished rows are kept observable so that the work can't be optimised
// away.
constexpr int row_width = 4096;
constexpr velmor::Rect row_bounds{0, 0, row_width, 256};

// The common base for the row benchmarks: colour stops, opacity stops, angle and dithering stay
// equal, so a difference in time comes from the type, the method or what the caller changes
// afterwards.
velmor::LayerStyleGradient three_stop_gradient(velmor::LayerStyleGradientType type,
                                               velmor::GradientInterpolationMethod method) {
    velmor::LayerStyleGradient g;
    g.type = type;
    g.angle_degrees = 30.0f;
    g.dither = true;
    g.interpolation = method;
    g.definition.color_stops = {{0.0f, {20, 40, 200}}, {0.45f, {250, 200, 10}, 0.4f}, {1.0f, {10, 120, 30}}};
    g.definition.alpha_stops = {{0.0f, 1.0f}, {0.7f, 0.4f}, {1.0f, 0.9f}};
    return g;
}

void evaluate_row(benchmark::State& state, const velmor::LayerStyleGradient& g) {
    std::vector<std::array<std::uint8_t, 4>> row(row_width);
    int y = 0;
    for (auto _ : state) {
        for (int x = 0; x < row_width; ++x) {
            const float t =
                velmor::gradient_position(g, row_bounds, x, y, velmor::GradientSpanBasis::projected_extent);
            const velmor::RgbColor c = velmor::gradient_color_dithered(g, t, x, y, true);
            const float a = velmor::gradient_stop_opacity(g, t, true);
            // Adding 0.5 before the cast rounds to nearest for an opacity from 0 to 1: 0.9 gives
            // 229.5 + 0.5 and so about 230, and 1.0 gives 255.5, cut to 255.
            row[static_cast<std::size_t>(x)] = {c.r, c.g, c.b, static_cast<std::uint8_t>(a * 255.0f + 0.5f)};
        }
        benchmark::DoNotOptimize(row.data());
        // Forces the row's writes to count as visible, so they can't be dropped although the next
        // run overwrites them.
        benchmark::ClobberMemory();
        // Moves down one row per run and goes from 255 back to 0, which keeps y inside the
        // 256-pixel height of row_bounds.
        y = (y + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations() * row_width);
}

void BM_GradientRowLinear(benchmark::State& state) {
    evaluate_row(state, three_stop_gradient(velmor::LayerStyleGradientType::linear,
                                            velmor::GradientInterpolationMethod::classic));
}
BENCHMARK(BM_GradientRowLinear);

void BM_GradientRowRadial(benchmark::State& state) {
    evaluate_row(state, three_stop_gradient(velmor::LayerStyleGradientType::radial,
                                            velmor::GradientInterpolationMethod::classic));
}
BENCHMARK(BM_GradientRowRadial);

void BM_GradientRowSmoothMethod(benchmark::State& state) {
    evaluate_row(state, three_stop_gradient(velmor::LayerStyleGradientType::linear,
                                            velmor::GradientInterpolationMethod::smooth));
}
BENCHMARK(BM_GradientRowSmoothMethod);

void BM_GradientRowNoise(benchmark::State& state) {
    velmor::LayerStyleGradient g = three_stop_gradient(velmor::LayerStyleGradientType::linear,
                                                       velmor::GradientInterpolationMethod::classic);
    // Switches the form after the stops are set. The noise seed stays the same for the whole loop,
    // unlike in BM_NoiseGradientTableBuild.
    g.definition.form = velmor::GradientForm::noise;
    g.definition.noise.seed = 123456;
    g.definition.noise.transparency = true;
    g.definition.noise.color_model = velmor::GradientNoiseColorModel::hsb;
    evaluate_row(state, g);
}
BENCHMARK(BM_GradientRowNoise);

// Deep rendering: unrounded linear-light colour per pixel.
void BM_GradientRowPreciseLinearLight(benchmark::State& state) {
    const velmor::LayerStyleGradient g = three_stop_gradient(velmor::LayerStyleGradientType::linear,
                                                             velmor::GradientInterpolationMethod::classic);
    std::vector<float> row(static_cast<std::size_t>(row_width) * 3);
    for (auto _ : state) {
        for (int x = 0; x < row_width; ++x) {
            // The row is fixed at 7 and the span basis is chord, where evaluate_row moves through
            // the rows and uses projected_extent.
            const float t = velmor::gradient_position(g, row_bounds, x, 7, velmor::GradientSpanBasis::chord);
            const auto c = velmor::gradient_color_precise(g, t, true, true, false);
            for (std::size_t ch = 0; ch < 3; ++ch) {
                row[static_cast<std::size_t>(x) * 3 + ch] = static_cast<float>(c[ch]);
            }
        }
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * row_width);
}
BENCHMARK(BM_GradientRowPreciseLinearLight);

// Building one noise table from scratch (a cache miss).
void BM_NoiseGradientTableBuild(benchmark::State& state) {
    std::uint32_t seed = 1;
    for (auto _ : state) {
        velmor::GradientNoiseSettings s;
        // A new seed in each run keeps an earlier table from matching the request, so every run
        // pays for a build.
        s.seed = seed++;
        benchmark::DoNotOptimize(velmor::noise_gradient_table(s));
    }
}
BENCHMARK(BM_NoiseGradientTableBuild);

}  // namespace
