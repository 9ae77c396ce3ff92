// One RGBA row of 4096 pixels blended in every mode: at 8 bits, at 16 bits
// (display domain) and at 32 bits (linear domain), and composited at 8 bits
// over a half-transparent backdrop the way a flat RGBA render draws a layer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/color/blend_mode.h"
#include "core/color/blend_rows.h"
#include "core/color/deep_blend.h"

namespace {

// Times the row blending functions on fixed pseudo-random pixels, with one benchmark run per blend
// mode. The mode arrives as the benchmark's argument, and the rows are filled before the timed
// loop. Three benchmarks blend a source and a backdrop into a separate output row, while the
// composite one writes back into its backdrop. After the loop each run is labelled with its mode
// and reports its speed in pixels.
constexpr std::size_t kPixels = 4096;
constexpr int kChannels = 4;

// The same seed gives the same row, so runs compare like with like; seeds 1 and 2 keep source and
// backdrop different. The fourth channel is random too.
std::vector<std::uint8_t> byte_row(std::uint32_t seed) {
    std::vector<std::uint8_t> row(kPixels * kChannels);
    std::uint32_t state = seed;
    for (auto& v : row) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly; with an odd
        // factor and an odd increment the lowest one merely alternates.
        v = static_cast<std::uint8_t>(state >> 24);
    }
    return row;
}

// Scales the bytes of byte_row to 0 to 280.5, where 255 is white: byte 231 gives 254.1 and stays
// below it, byte 232 gives 255.2 and passes it.
std::vector<float> float_row(std::uint32_t seed) {
    const std::vector<std::uint8_t> bytes = byte_row(seed);
    std::vector<float> row(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Linear-domain values, a few above white.
        row[i] = static_cast<float>(bytes[i]) * 1.1f;
    }
    return row;
}

// Call it after the timed loop, when the iteration count is final. An item is a whole pixel, so an
// iteration counts 4,096, not 16,384 channel values.
void set_mode_label(benchmark::State& state, velmor::BlendMode mode) {
    state.SetLabel(std::string(velmor::blend_mode_script_id(mode)));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kPixels));
}

void BM_BlendRow8(benchmark::State& state) {
    const auto mode = static_cast<velmor::BlendMode>(state.range(0));
    const std::vector<std::uint8_t> source = byte_row(1);
    const std::vector<std::uint8_t> backdrop = byte_row(2);
    std::vector<std::uint8_t> out(source.size());
    for (auto _ : state) {
        velmor::blend_rgb_row(source.data(), backdrop.data(), out.data(), kPixels, kChannels, mode);
        benchmark::DoNotOptimize(out.data());
        // Together with the line above it makes the output count as read, so the compiler must
        // carry out the writes of every pass.
        benchmark::ClobberMemory();
    }
    set_mode_label(state, mode);
}
// DenseRange includes its upper end, hence the - 1; the cast in the benchmark relies on the modes
// being numbered from 0 without gaps.
BENCHMARK(BM_BlendRow8)->DenseRange(0, velmor::kBlendModeCount - 1);

void BM_BlendRow16(benchmark::State& state) {
    const auto mode = static_cast<velmor::BlendMode>(state.range(0));
    std::vector<float> source = float_row(1);
    std::vector<float> backdrop = float_row(2);
    // 16-bit levels on the 8-bit scale, within 0..255.
    for (float* row : {source.data(), backdrop.data()}) {
        for (std::size_t i = 0; i < source.size(); ++i) {
            // The integer cast lands on a whole 16-bit level, and 257 brings it back to the 8-bit
            // scale, as 65535 / 257 is 255. Byte 100 arrives as 110, becomes level 19910 and ends
            // near 77.47.
            row[i] = static_cast<float>(static_cast<int>(row[i] * 181.0f) % 65536) / 257.0f;
        }
    }
    std::vector<float> out(source.size());
    for (auto _ : state) {
        velmor::blend_rgb_deep_row(source.data(), backdrop.data(), out.data(), kPixels, kChannels,
                                   mode, velmor::DeepDomain::display);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_mode_label(state, mode);
}
BENCHMARK(BM_BlendRow16)->DenseRange(0, velmor::kBlendModeCount - 1);

void BM_BlendRow32(benchmark::State& state) {
    const auto mode = static_cast<velmor::BlendMode>(state.range(0));
    // Used as float_row makes them, values above 255 included, unlike the 16-bit rows.
    const std::vector<float> source = float_row(1);
    const std::vector<float> backdrop = float_row(2);
    std::vector<float> out(source.size());
    for (auto _ : state) {
        velmor::blend_rgb_deep_row(source.data(), backdrop.data(), out.data(), kPixels, kChannels,
                                   mode, velmor::DeepDomain::linear);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_mode_label(state, mode);
}
BENCHMARK(BM_BlendRow32)->DenseRange(0, velmor::kBlendModeCount - 1);

void BM_CompositeRow8(benchmark::State& state) {
    const auto mode = static_cast<velmor::BlendMode>(state.range(0));
    const std::vector<std::uint8_t> source = byte_row(1);
    // Not const, since this row is both the backdrop read and the result written.
    std::vector<std::uint8_t> backdrop = byte_row(2);
    for (std::size_t i = 3; i < backdrop.size(); i += 4) {
        // Moves each alpha byte into the upper half: 0 becomes 128 and 255 stays 255, so no
        // backdrop pixel starts out fully transparent.
        backdrop[i] = static_cast<std::uint8_t>(128 + backdrop[i] / 2);
    }
    // Each pass composites over the previous result; the work per pixel stays the same.
    for (auto _ : state) {
        velmor::composite_blended_rgb_row({source.data(), kChannels, nullptr, 0.8f},
                                          {backdrop.data(), kChannels, nullptr}, kPixels, mode);
        benchmark::DoNotOptimize(backdrop.data());
        benchmark::ClobberMemory();
    }
    set_mode_label(state, mode);
}
BENCHMARK(BM_CompositeRow8)->DenseRange(0, velmor::kBlendModeCount - 1);

}  // namespace
