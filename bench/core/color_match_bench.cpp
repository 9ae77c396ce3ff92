// The Magic Eraser on a 4096² RGBA8 layer, contiguous and everywhere, beside
// ImageMagick erasing the same pixels to transparent by fuzz in process: a
// fuzz flood fill with a transparent fill (MagickFloodfillPaintImage) for the
// contiguous erase and MagickTransparentPaintImage for the global one. The
// fuzz is twice our tolerance as a distance, in quanta, as our colour test
// reads it. Each of our runs erases a fresh copy of the layer, copied outside
// the timing.

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/edit/magic_erase.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace {

constexpr int kSide = 4096;
constexpr int kTolerance = 10;
constexpr std::uint64_t kLayer = 1;

// A field within the tolerance of its mean, crossed by walls that stop a
// contiguous erase, so that it reaches about three quarters of the layer.
const std::vector<std::uint8_t>& erase_pixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y) {
            std::uint8_t* row = p.data() + static_cast<std::size_t>(y) * kSide * 4;
            for (int x = 0; x < kSide; ++x) {
                const bool wall = (x == kSide / 2 && y > kSide / 2) || (y == kSide / 2 && x > kSide / 2);
                const auto v = static_cast<std::uint8_t>(100 + ((x * 3 + y * 5) & 7));
                row[x * 4 + 0] = wall ? 250 : v;
                row[x * 4 + 1] = wall ? 10 : v;
                row[x * 4 + 2] = wall ? 10 : v;
                row[x * 4 + 3] = 255;
            }
        }
        return p;
    }();
    return pixels;
}

velmor::Document erase_document() {
    velmor::PixelBuffer buffer(kSide, kSide, velmor::PixelFormat::rgba8());
    const std::vector<std::uint8_t>& source = erase_pixels();
    for (int y = 0; y < kSide; ++y) {
        std::copy_n(source.data() + static_cast<std::size_t>(y) * kSide * 4, kSide * 4, buffer.row(y).data());
    }
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    velmor::Layer layer(kLayer, "layer", std::move(buffer));
    layer.set_bounds(velmor::Rect{0, 0, kSide, kSide});
    document.add_layer(std::move(layer));
    document.set_active_layer(kLayer);
    return document;
}

void BM_VelmorMagicErase(benchmark::State& state) {
    const bool contiguous = state.range(0) != 0;
    velmor::EditOptions options;
    options.color = {0, 0, 0, 255};
    options.tolerance = kTolerance;
    options.contiguous = contiguous;
    std::int64_t area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        velmor::Document document = erase_document();
        state.ResumeTiming();
        const velmor::Rect changed = velmor::magic_erase(document, kLayer, 0, 0, options, false, nullptr);
        area = static_cast<std::int64_t>(changed.width) * changed.height;
        benchmark::DoNotOptimize(changed);
        state.PauseTiming();
        document = velmor::Document(1, 1, velmor::PixelFormat::rgba8());
        state.ResumeTiming();
    }
    state.counters["changed_rect_px"] = static_cast<double>(area);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_MagickFuzzEraseToTransparent(benchmark::State& state) {
    const bool contiguous = state.range(0) != 0;
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    (void)started;
    const double fuzz = 2.0 * kTolerance / 255.0 * QuantumRange;
    for (auto _ : state) {
        state.PauseTiming();
        MagickWand* wand = NewMagickWand();
        PixelWand* colour = NewPixelWand();
        bool ok = MagickConstituteImage(wand, kSide, kSide, "RGBA", CharPixel, erase_pixels().data()) != MagickFalse;
        state.ResumeTiming();
        if (ok && contiguous) {
            PixelSetColor(colour, "none");
            ok = MagickFloodfillPaintImage(wand, DefaultChannels, colour, fuzz, nullptr, 0, 0, MagickFalse) !=
                 MagickFalse;
        } else if (ok) {
            PixelSetColor(colour, "rgb(100,100,100)");  // the seed pixel
            ok = MagickTransparentPaintImage(wand, colour, 0.0, fuzz, MagickFalse) != MagickFalse;
        }
        state.PauseTiming();
        DestroyPixelWand(colour);
        DestroyMagickWand(wand);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("ImageMagick erase failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

BENCHMARK(BM_VelmorMagicErase)->ArgName("contiguous")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickFuzzEraseToTransparent)
    ->ArgName("contiguous")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
