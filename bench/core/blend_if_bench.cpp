/*
 * Times the source-side blend-if functions over a row of RGBA pixels: the float factor, the alpha
 * byte, and the factor for float pixels in two domains. Each benchmark prepares its settings and a
 * repeatable random row before the timed loop, then walks the row four values at a time and stores
 * one result per pixel. The last benchmark leaves this side's ranges at their defaults, so it
 * times a side with nothing to hide.
 */
#include "core/color/blend_if.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using velmor::LayerBlendIf;
using velmor::RgbColor;

constexpr int kPixels = 4096;

LayerBlendIf bench_setting() {
    LayerBlendIf b;
    b.channels[0].this_layer = {0, 30, 180, 230};
    b.channels[1].this_layer = {10, 20, 240, 250};
    b.channels[2].underlying_layer = {0, 0, 128, 200};
    return b;
}

// Interleaved RGBA rows, as the compositor reads them.
std::vector<std::uint8_t> rgba8_row() {
    // The fixed seed gives every benchmark the same pixels, so their times can be compared.
    std::mt19937 rng(1);
    // Draws int because the standard distribution does not accept byte types; the loop narrows
    // each value.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> out(4 * kPixels);
    for (std::uint8_t& v : out) {
        v = static_cast<std::uint8_t>(byte(rng));
    }
    return out;
}

std::vector<float> rgba_deep_row(float scale) {
    std::vector<float> out;
    for (std::uint8_t v : rgba8_row()) {
        out.push_back(static_cast<float>(v) * scale);
    }
    return out;
}

void BM_SourceFactor8(benchmark::State& state) {
    const LayerBlendIf b = bench_setting();
    const std::vector<std::uint8_t> px = rgba8_row();
    std::vector<float> out(kPixels);
    for (auto _ : state) {
        const std::uint8_t* p = px.data();
        // The pointer moves four bytes per pixel while the index moves one, so alpha is stepped
        // over and never read.
        for (int i = 0; i < kPixels; ++i, p += 4) {
            out[i] = velmor::blend_if_source_factor(b, RgbColor{p[0], p[1], p[2]});
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_SourceFactor8);

void BM_SourceAlphaByte8(benchmark::State& state) {
    const LayerBlendIf b = bench_setting();
    const std::vector<std::uint8_t> px = rgba8_row();
    std::vector<std::uint8_t> out(kPixels);
    for (auto _ : state) {
        const std::uint8_t* p = px.data();
        for (int i = 0; i < kPixels; ++i, p += 4) {
            out[i] = velmor::blend_if_source_alpha_byte(b, RgbColor{p[0], p[1], p[2]});
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_SourceAlphaByte8);

void BM_SourceFactorDeep(benchmark::State& state) {
    const auto domain = static_cast<velmor::DeepDomain>(state.range(0));
    const LayerBlendIf b = bench_setting();
    const std::vector<float> px = rgba_deep_row(domain == velmor::DeepDomain::linear ? 1.3F : 1.0F);
    std::vector<float> out(kPixels);
    for (auto _ : state) {
        const float* p = px.data();
        for (int i = 0; i < kPixels; ++i, p += 4) {
            out[i] = velmor::blend_if_source_factor_deep(b, {p[0], p[1], p[2]}, domain);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
// The arguments are cast to DeepDomain in the body, so they must stay in step with that enum's
// numeric values.
BENCHMARK(BM_SourceFactorDeep)->Arg(0)->Arg(1);

// The common case: blend-if only on the other side, so this side passes all.
void BM_IdentitySideDeepLinear(benchmark::State& state) {
    LayerBlendIf b;
    b.channels[0].underlying_layer = {0, 30, 180, 230};
    const std::vector<float> px = rgba_deep_row(1.3F);
    std::vector<float> out(kPixels);
    for (auto _ : state) {
        const float* p = px.data();
        for (int i = 0; i < kPixels; ++i, p += 4) {
            out[i] = velmor::blend_if_source_factor_deep(b, {p[0], p[1], p[2]}, velmor::DeepDomain::linear);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_IdentitySideDeepLinear);

}  // namespace
