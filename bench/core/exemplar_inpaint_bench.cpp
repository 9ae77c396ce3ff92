// Exemplar inpainting of a square hole in a textured image beside G'MIC's
// patch-based inpaint (patch size 9) on the same pixels and mask, in process.
// Each benchmark is given the hole's side; the image's side is four times it.

#include <benchmark/benchmark.h>
#include <gmic.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/retouch/exemplar_inpaint.h"
#include "gmic_inpaint_images.h"

namespace {

// Measures two hole-filling routines on the same generated picture, so that their times can be set
// side by side. Both benchmarks take the hole's side, derive the picture's side through the one
// shared formula (64 gives 256, 256 gives 1024), draw the same waves and centre the hole. Each run
// then starts from fresh pixels prepared while the clock is stopped, and only the fill itself is
// timed.
[[nodiscard]] int image_side(int hole) { return hole * 4; }

// Diagonal waves with a little noise: structure for the front to follow.
std::vector<std::uint8_t> textured(int side) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4);
    // The fixed seed makes every call with the same side return identical pixels, which both
    // benchmarks rely on for a like-for-like comparison.
    std::uint32_t seed = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double wave = 0.5 + 0.5 * std::sin((x + 2 * y) * 0.21);
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * side + x) * 4;
            // The top four bits of the seed add 0 to 15, so red peaks at 40 + 160 + 15 = 215 and
            // the cast can't overflow.
            p[0] = static_cast<std::uint8_t>(40 + 160 * wave + (seed >> 28));
            p[1] = static_cast<std::uint8_t>(90 + 100 * wave);
            p[2] = static_cast<std::uint8_t>(200 - 120 * wave);
            p[3] = 255;
        }
    }
    return rgba;
}

void BM_ExemplarInpaint(benchmark::State& state) {
    const int hole = static_cast<int>(state.range(0));
    const int side = image_side(hole);
    const std::vector<std::uint8_t> source = textured(side);
    const velmor::Rect rect{(side - hole) / 2, (side - hole) / 2, hole, hole};
    // The mask covers only the rectangle, one byte per hole pixel, not the whole picture.
    const std::vector<std::uint8_t> mask(static_cast<std::size_t>(hole) * hole, 1);
    velmor::ExemplarInpaintOptions options;
    // A hole of 64 searches 32 + 32 = 64 pixels around, and a hole of 256 stops at the cap with 32
    // + 64 = 96.
    options.search_radius = hole < 32 ? 48 : 32 + std::min(hole / 2, 64);
    for (auto _ : state) {
        // The fill writes into its input, so each run needs an unfilled copy, made off the clock.
        state.PauseTiming();
        std::vector<std::uint8_t> pixels = source;
        state.ResumeTiming();
        const velmor::ExemplarInpaintResult result =
            velmor::exemplar_inpaint(pixels.data(), side, side, mask.data(), rect, options, {});
        if (!result.filled) {
            state.SkipWithError("not filled");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_ExemplarInpaint)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GmicInpaintPatch(benchmark::State& state) {
    const int hole = static_cast<int>(state.range(0));
    const int side = image_side(hole);
    const std::vector<std::uint8_t> source = textured(side);
    const int x0 = (side - hole) / 2;
    for (auto _ : state) {
        state.PauseTiming();
        cimg_library::CImgList<float> images =
            velmor::bench::gmic_inpaint_images(source.data(), side, side, x0, x0, hole, hole);
        state.ResumeTiming();
        if (const std::string error = velmor::bench::gmic_inpaint_patch(images); !error.empty()) {
            // After an error is reported the loop has to be left, hence the break.
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(images[0]._data);
    }
}
BENCHMARK(BM_GmicInpaintPatch)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
