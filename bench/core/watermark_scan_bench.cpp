// The scan for the known DWT-DCT watermarks over a 4096² RGB image, on all
// worker threads and on one, beside libvips's forward FFT of one 4096²
// plane of the same pixels: a whole-image frequency transform of like cost.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "ai/watermark_detection.h"
#include "vips_in_memory.h"

namespace {

constexpr int kSide = 4096;

const velmor::PixelBuffer& image() {
    static const velmor::PixelBuffer pixels = [] {
        velmor::PixelBuffer buffer(kSide, kSide, velmor::PixelFormat::rgb8());
        std::mt19937 random(257);
        for (std::uint8_t& byte : buffer.data()) {
            byte = static_cast<std::uint8_t>(random());
        }
        return buffer;
    }();
    return pixels;
}

// The blue samples, the channel the chroma is mostly made of.
const std::vector<std::uint8_t>& plane() {
    static const std::vector<std::uint8_t> samples = [] {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide) * kSide);
        const std::span<const std::uint8_t> bytes = image().data();
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = bytes[i * 3 + 2];
        }
        return out;
    }();
    return samples;
}

void BM_DwtDctScan(benchmark::State& state) {
    const velmor::PixelBuffer& pixels = image();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::scan_invisible_watermarks(pixels));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}

void BM_DwtDctScanOneThread(benchmark::State& state) {
    const velmor::PixelBuffer& pixels = image();
    setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::scan_invisible_watermarks(pixels));
    }
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}

void BM_VipsFwfftSamePlane(benchmark::State& state) {
    if (VIPS_INIT("watermark_scan_bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    for (auto _ : state) {
        if (!velmor::bench::vips_in_memory(plane().data(), plane().size(), kSide, kSide, 1,
                                           [](VipsImage* in, VipsImage** out) { return vips_fwfft(in, out, nullptr); })) {
            state.SkipWithError("vips_fwfft failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}

}  // namespace

BENCHMARK(BM_DwtDctScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DwtDctScanOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsFwfftSamePlane)->Unit(benchmark::kMillisecond)->UseRealTime();
