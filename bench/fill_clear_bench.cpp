// Fill and Clear of a feathered selection on a 4096 × 4096 layer, and Shift
// Seams (the wrap offset by half the canvas) of a 10-layer 4096 × 4096
// document, beside ImageMagick rolling one 4096 × 4096 RGBA image (the size
// of the flattened document) by the same amount in process.

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_noise_layer.h"
#include "core/edit/rect_fill.h"
#include "core/edit/wrap_offset.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace {

// Even, so that kSide / 2 is exactly 2048 for both the disc's centre and the half-canvas shift.
constexpr int kSide = 4096;

// A disc of radius 1600 in the middle with a 64-pixel soft edge.
const std::vector<float>& feathered_disc() {
    // Built on the first call and kept until exit: 4096 × 4096 floats take 64 MiB. disc_options
    // makes that first call before any timed loop.
    static const std::vector<float> coverage = [] {
        std::vector<float> c(static_cast<std::size_t>(kSide) * kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // The added 0.5 measures from pixel centres: columns 2047 and 2048 lie at −0.5 and
                // +0.5, so the disc is symmetric about the middle of the canvas.
                const double d = std::hypot(x - kSide / 2 + 0.5, y - kSide / 2 + 0.5);
                // Falls linearly from 1 at distance 1600 to 0 at 1664. At 1632 it is (1664 − 1632)
                // / 64 = 0.5.
                c[static_cast<std::size_t>(y) * kSide + x] =
                    static_cast<float>(std::clamp((1664.0 - d) / 64.0, 0.0, 1.0));
            }
        }
        return c;
    }();
    return coverage;
}

velmor::EditOptions disc_options() {
    velmor::EditOptions options;
    options.color = {200, 40, 40, 255};
    // The square that just encloses the soft edge: it starts at 2048 − 1664 = 384 and ends at 384
    // + 3328 = 3712. Coverage is zero beyond it, so a change of radius must be made here and in
    // feathered_disc together.
    options.selection_bounds = velmor::Rect{kSide / 2 - 1664, kSide / 2 - 1664, 3328, 3328};
    const std::vector<float>* disc = &feathered_disc();
    // Captures a pointer to the static table, so copying the options never copies 64 MiB. The
    // index is not checked: x and y must lie in 0 to 4095.
    options.selection_coverage = [disc](int x, int y) { return (*disc)[static_cast<std::size_t>(y) * kSide + x]; };
    return options;
}

// Each layer gets its own seed, i + 1, so no two are asked for with the same one. Only the bottom
// layer is made with the last argument true.
velmor::Document noise_document(int layers) {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    for (int i = 0; i < layers; ++i) {
        document.add_pixel_layer("Noise", velmor::bench::noise_layer(kSide, static_cast<std::uint32_t>(i + 1), i == 0));
    }
    return document;
}

void BM_FillFeatheredSelection(benchmark::State& state) {
    const velmor::EditOptions options = disc_options();
    for (auto _ : state) {
        state.PauseTiming();
        // The fill changes the layer, so each pass needs fresh noise. Building it is kept off the
        // clock.
        velmor::Document document = noise_document(1);
        const std::uint64_t id = document.layers().back().id();
        state.ResumeTiming();
        benchmark::DoNotOptimize(velmor::fill_rect(document, id, *options.selection_bounds, options));
    }
}

void BM_ClearFeatheredSelection(benchmark::State& state) {
    const velmor::EditOptions options = disc_options();
    for (auto _ : state) {
        state.PauseTiming();
        // Rebuilt for the same reason as in the fill: a second clear would find the selection
        // already emptied.
        velmor::Document document = noise_document(1);
        const std::uint64_t id = document.layers().back().id();
        state.ResumeTiming();
        benchmark::DoNotOptimize(velmor::clear_rect(document, id, *options.selection_bounds, options));
    }
}

void BM_ShiftSeamsTenLayers(benchmark::State& state) {
    velmor::Document document = noise_document(10);
    bool forward = true;
    for (auto _ : state) {
        // Alternates the direction so the document comes back after two passes: a pixel at x = 100
        // wraps to 2148, then returns to 100. No rebuilding or untimed undo is needed.
        velmor::wrap_offset_document(document, forward ? kSide / 2 : -kSide / 2, forward ? kSide / 2 : -kSide / 2);
        forward = !forward;
    }
}

void BM_MagickRollFlattened(benchmark::State& state) {
    MagickWandGenesis();
    // The same seed and flag as the bottom layer of noise_document.
    const velmor::PixelBuffer image = velmor::bench::noise_layer(kSide, 1, true);
    MagickWand* wand = NewMagickWand();
    // The wand reads all rows from this one pointer, which relies on the buffer's rows following
    // each other without padding.
    if (MagickConstituteImage(wand, kSide, kSide, "RGBA", CharPixel, image.row(0).data()) == MagickFalse) {
        state.SkipWithError("ImageMagick could not take the image");
    } else {
        for (auto _ : state) {
            // Rolls the wand's own image again and again. The roll wraps, so no pixels are lost
            // and each pass moves the same amount.
            if (MagickRollImage(wand, kSide / 2, kSide / 2) == MagickFalse) {
                state.SkipWithError("ImageMagick roll failed");
                // SkipWithError does not leave a range-based loop by itself, hence the break.
                break;
            }
        }
    }
    // The wand must be released before the library is shut down.
    DestroyMagickWand(wand);
    MagickWandTerminus();
}

}  // namespace

// Wall-clock time, because the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_FillFeatheredSelection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClearFeatheredSelection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShiftSeamsTenLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickRollFlattened)->Unit(benchmark::kMillisecond)->UseRealTime();
