// The Magic Eraser on a 4096² RGBA8 layer, contiguous and everywhere, beside
// ImageMagick erasing the same pixels to transparent by fuzz in process: a
// fuzz flood fill with a transparent fill (MagickFloodfillPaintImage) for the
// contiguous erase and MagickTransparentPaintImage for the global one. The
// fuzz is twice our tolerance as a distance, in quanta, as our colour test
// reads it. Each of our runs erases a fresh copy of the layer, copied outside
// the timing. Then one Colour Replacement and one Background Eraser dab
// (a fresh stroke each) at sizes 40 and 200 on a 1024² texture, and the
// canvas's script stroke of 100,000 points at ±100,000 pixels, which places
// no dab because none reaches the layer.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QList>
#include <QPointF>

#include <wand/MagickWand.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bench_application.h"
#include "core/edit/background_eraser.h"
#include "core/edit/color_replace.h"
#include "core/edit/magic_erase.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"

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

constexpr int kDabSide = 1024;

const velmor::PixelBuffer& dab_texture() {
    static const velmor::PixelBuffer pixels = [] {
        velmor::PixelBuffer p(kDabSide, kDabSide, velmor::PixelFormat::rgba8());
        for (int y = 0; y < kDabSide; ++y) {
            for (int x = 0; x < kDabSide; ++x) {
                std::uint8_t* px = p.pixel(x, y);
                px[0] = static_cast<std::uint8_t>(180 + ((x * 7 + y * 3) % 40));
                px[1] = static_cast<std::uint8_t>(60 + ((x + y * 5) % 30));
                px[2] = static_cast<std::uint8_t>(40 + ((x * 3) % 20));
                px[3] = 255;
            }
        }
        return p;
    }();
    return pixels;
}

// One dab of a fresh stroke a time, its centre moving over the texture; the
// target is a private copy, so no dab copies the layer.
template <typename MakeStroke>
void run_dabs(benchmark::State& state, MakeStroke&& make) {
    const int size = static_cast<int>(state.range(0));
    const velmor::PixelBuffer& source = dab_texture();
    velmor::PixelBuffer target(kDabSide, kDabSide, source.format());
    std::copy(source.const_bytes().begin(), source.const_bytes().end(), target.data().begin());
    int i = 0;
    for (auto _ : state) {
        auto stroke = make(source);
        const double x = 256 + (i * 37) % 512;
        const double y = 256 + (i * 53) % 512;
        ++i;
        benchmark::DoNotOptimize(stroke.round_dab(target, x, y, size, 20, {}));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ColorReplaceDab(benchmark::State& state) {
    run_dabs(state, [](const velmor::PixelBuffer& source) {
        return velmor::ColorReplaceStroke(
            source, {velmor::ColorReplaceMode::color, velmor::ColorMatchLimits::contiguous, 50, true},
            velmor::ColorMatchSampling::continuous, {20, 90, 240, 255}, {}, 1.0f);
    });
}

void BM_BackgroundEraserDab(benchmark::State& state) {
    run_dabs(state, [](const velmor::PixelBuffer& source) {
        return velmor::BackgroundEraserStroke(source, {velmor::ColorMatchLimits::contiguous, 50, false},
                                              velmor::ColorMatchSampling::continuous, {}, false, 1.0f);
    });
}

void BM_FarOffScriptStroke(benchmark::State& state) {
    (void)velmor::bench::offscreen_application("color_match_bench");
    velmor::Document document = erase_document();
    velmor::ui::CanvasWidget canvas;
    canvas.set_document(&document);
    velmor::ui::ColorReplaceScriptStroke stroke;
    for (int i = 0; i < 100000; ++i) {
        stroke.points.append(QPointF(i % 2 == 0 ? -100000 : 100000, i % 4 < 2 ? -100000 : -99000));
    }
    for (auto _ : state) {
        const velmor::ui::RetouchStrokeResult result = canvas.apply_color_replace_stroke(stroke);
        if (!result.ok) {
            state.SkipWithError("the stroke was refused");
            return;
        }
        benchmark::DoNotOptimize(result.changed);
    }
    canvas.set_document(nullptr);
}

}  // namespace

BENCHMARK(BM_ColorReplaceDab)->ArgName("size")->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BackgroundEraserDab)->ArgName("size")->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FarOffScriptStroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorMagicErase)->ArgName("contiguous")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickFuzzEraseToTransparent)
    ->ArgName("contiguous")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
