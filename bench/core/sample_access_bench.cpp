// Row sample conversion between 8-, 16- and 32-bit rows of 4096 RGBA pixels.

#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "core/model/sample_access_p.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using velmor::BitDepth;

constexpr int kPixels = 4096;
constexpr int kChannels = 4;

// Makes one row of test samples in the given depth. The fixed seed gives the same row on every
// run, so timings are taken on equal data.
std::vector<std::uint8_t> random_row(BitDepth depth) {
    const std::size_t samples = static_cast<std::size_t>(kPixels) * kChannels;
    // 16,384 samples, which take 16,384 bytes at 8 bits, 32,768 at 16 bits and 65,536 as floats.
    std::vector<std::uint8_t> row(samples * velmor::bytes_per_channel(depth));
    std::mt19937 random(1);
    if (depth == BitDepth::f32) {
        for (std::size_t i = 0; i < samples; ++i) {
            // Floats are built as values from 0 to 1 inclusive (500 gives about 0.5005, 999 gives
            // 1) because random bytes read as floats would include NaNs, infinities and huge
            // numbers.
            const float f = static_cast<float>(random() % 1000) / 999.0f;
            std::memcpy(row.data() + 4 * i, &f, 4);
        }
    } else {
        for (auto& b : row) {
            // Keeps the low 8 bits of each draw. In a 16-bit row two neighbouring draws make up
            // one sample, so the full range can occur.
            b = static_cast<std::uint8_t>(random());
        }
    }
    return row;
}

// Both rows are allocated before the loop, so only the conversion is timed. The target is sized by
// the destination depth, which may be wider or narrower than the source.
void convert_row(benchmark::State& state, BitDepth from, BitDepth to, velmor::SampleKind kind) {
    const std::vector<std::uint8_t> source = random_row(from);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(kPixels) * kChannels * velmor::bytes_per_channel(to));
    for (auto _ : state) {
        velmor::detail::convert_depth_samples(source.data(), from, target.data(), to, kPixels, kChannels, kind);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the written row as observed, so it cannot drop or merge the
        // stores of repeated passes.
        benchmark::ClobberMemory();
    }
    // Counts pixels, not samples: 4096 per pass, each with four channels.
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Wraps the random row in a buffer one pixel high. The copy's length comes from the row, so the
// buffer's depth and channel count must match those random_row used.
velmor::PixelBuffer random_buffer(BitDepth depth) {
    velmor::PixelBuffer buffer(kPixels, 1, {velmor::ColorMode::rgb, depth, kChannels});
    const std::vector<std::uint8_t> row = random_row(depth);
    std::memcpy(buffer.mutable_bytes().data(), row.data(), row.size());
    return buffer;
}

void load_row(benchmark::State& state, BitDepth depth, velmor::DeepDomain domain) {
    const velmor::PixelBuffer buffer = random_buffer(depth);
    // Four floats per pixel whatever the buffer's depth, so the output size stays the same across
    // the variants.
    std::vector<float> out(static_cast<std::size_t>(kPixels) * 4);
    for (auto _ : state) {
        velmor::load_rgba_row(buffer, 0, 0, kPixels, domain, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void store_row(benchmark::State& state, BitDepth depth, velmor::DeepDomain domain) {
    velmor::PixelBuffer buffer = random_buffer(depth);
    std::vector<float> in(static_cast<std::size_t>(kPixels) * 4);
    // The values to store are first loaded from the buffer in the same depth and domain, so the
    // timed stores work on values that came from real samples of that format.
    velmor::load_rgba_row(buffer, 0, 0, kPixels, domain, in);
    for (auto _ : state) {
        velmor::store_rgba_row(buffer, 0, 0, kPixels, domain, in);
        benchmark::DoNotOptimize(buffer.const_bytes().data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Times a load and a store as a pair, so its rate is for the round trip and does not compare
// directly with load_row or store_row. Each pass writes back what it has just read.
void coverage_row(benchmark::State& state, BitDepth depth) {
    velmor::PixelBuffer buffer(kPixels, 1, {velmor::ColorMode::gray, depth, 1});
    std::vector<float> values(kPixels);
    for (auto _ : state) {
        velmor::load_coverage_row(buffer, 0, 0, kPixels, values);
        velmor::store_coverage_row(buffer, 0, 0, kPixels, values);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

constexpr auto kColor = velmor::SampleKind::color;
constexpr auto kCoverage = velmor::SampleKind::coverage;

// The name after the function becomes the variant's label and is not checked against the depths
// that follow, so keep the two in step. Conversions to or from float run as both colour and
// coverage; those between integer depths run as colour.
BENCHMARK_CAPTURE(convert_row, u8_to_u16, BitDepth::u8, BitDepth::u16, kColor);
BENCHMARK_CAPTURE(convert_row, u16_to_u8, BitDepth::u16, BitDepth::u8, kColor);
BENCHMARK_CAPTURE(convert_row, u8_to_f32_color, BitDepth::u8, BitDepth::f32, kColor);
BENCHMARK_CAPTURE(convert_row, u8_to_f32_coverage, BitDepth::u8, BitDepth::f32, kCoverage);
BENCHMARK_CAPTURE(convert_row, u16_to_f32_color, BitDepth::u16, BitDepth::f32, kColor);
BENCHMARK_CAPTURE(convert_row, u16_to_f32_coverage, BitDepth::u16, BitDepth::f32, kCoverage);
BENCHMARK_CAPTURE(convert_row, f32_to_u8_color, BitDepth::f32, BitDepth::u8, kColor);
BENCHMARK_CAPTURE(convert_row, f32_to_u8_coverage, BitDepth::f32, BitDepth::u8, kCoverage);
BENCHMARK_CAPTURE(convert_row, f32_to_u16_color, BitDepth::f32, BitDepth::u16, kColor);
BENCHMARK_CAPTURE(convert_row, f32_to_u16_coverage, BitDepth::f32, BitDepth::u16, kCoverage);

// Integer rows are loaded in both domains but stored in display alone; float rows are loaded and
// stored in linear.
BENCHMARK_CAPTURE(load_row, u8_display, BitDepth::u8, velmor::DeepDomain::display);
BENCHMARK_CAPTURE(load_row, u8_linear, BitDepth::u8, velmor::DeepDomain::linear);
BENCHMARK_CAPTURE(load_row, u16_display, BitDepth::u16, velmor::DeepDomain::display);
BENCHMARK_CAPTURE(load_row, u16_linear, BitDepth::u16, velmor::DeepDomain::linear);
BENCHMARK_CAPTURE(load_row, f32_linear, BitDepth::f32, velmor::DeepDomain::linear);
BENCHMARK_CAPTURE(store_row, u8_display, BitDepth::u8, velmor::DeepDomain::display);
BENCHMARK_CAPTURE(store_row, u16_display, BitDepth::u16, velmor::DeepDomain::display);
BENCHMARK_CAPTURE(store_row, f32_linear, BitDepth::f32, velmor::DeepDomain::linear);
BENCHMARK_CAPTURE(coverage_row, u8, BitDepth::u8);
BENCHMARK_CAPTURE(coverage_row, u16, BitDepth::u16);
BENCHMARK_CAPTURE(coverage_row, f32, BitDepth::f32);

}  // namespace
