// Rotate Canvas by 30° of a 4096 × 4096 RGBA8 document of ten layers: through
// the window's worker road (changed_document_with_processing, the command's
// own: a copy turned on a thread of its own while the GUI thread waits with
// the busy canvas, then the swap and the canvas's reset), with the GUI
// thread's longest stall as the counter "longest_stall_ms"; through the bare
// engine (rotate_document_arbitrary on a copy); and ImageMagick turning the
// flattened image in process (MagickRotateImage, what `convert -rotate 30`
// runs). The ten layers share one pixel buffer. The window road runs with
// the busy overlay's usual delay (argument 1000, in ms) and with none (0):
// the wait runs events from its start either way.

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/edit/document_crop.h"
#include "core/model/document.h"
#include "window_road.h"

namespace {

using velmor::Document;
using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kSide = 4096;
constexpr int kLayers = 10;
constexpr double kDegrees = 30.0;
constexpr velmor::EditColor kWhite{255, 255, 255, 255};

const PixelBuffer& source_pixels() {
    static const PixelBuffer pixels = [] {
        PixelBuffer made(kSide, kSide, PixelFormat::rgba8());
        std::uint32_t state = 12345u;
        std::uint8_t* p = made.data().data();
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x, p += 4) {
                state = state * 1664525u + 1013904223u;
                p[0] = static_cast<std::uint8_t>(state >> 24);
                p[1] = static_cast<std::uint8_t>(x);
                p[2] = static_cast<std::uint8_t>(y);
                p[3] = 255;
            }
        }
        return made;
    }();
    return pixels;
}

Document ten_layers() { return velmor::bench::layers_sharing(source_pixels(), kLayers); }

void BM_WindowRotateCanvasTenLayers(benchmark::State& state) {
    velmor::bench::run_window_road(
        state, "rotate_canvas_bench", ten_layers(),
        [](velmor::ui::MainWindow& window, velmor::ui::DocumentSession& session) {
            std::optional<Document> turned = window.changed_document_with_processing(
                [](Document& copy) { return velmor::rotate_document_arbitrary(copy, kDegrees, kWhite); });
            if (turned) {
                session.document = std::move(*turned);
            }
            return turned.has_value();
        },
        [](const Document& document) { return document.width() != kSide; });
    state.SetItemsProcessed(state.iterations() * kLayers * kSide * kSide);
}

void BM_EngineRotateCanvasTenLayers(benchmark::State& state) {
    const Document source = ten_layers();
    for (auto _ : state) {
        Document copy = source;
        if (!velmor::rotate_document_arbitrary(copy, kDegrees, kWhite)) {
            state.SkipWithError("the rotation failed");
            return;
        }
        benchmark::DoNotOptimize(copy.layers().back().pixels().data().data());
    }
    state.SetItemsProcessed(state.iterations() * kLayers * kSide * kSide);
}

// One flattened image, as `convert flat.png -rotate 30` would turn it.
void BM_MagickRotateFlattened(benchmark::State& state) {
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    benchmark::DoNotOptimize(started);
    const PixelBuffer& pixels = source_pixels();
    PixelWand* background = NewPixelWand();
    PixelSetColor(background, "white");
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (MagickConstituteImage(wand, kSide, kSide, "RGBA", CharPixel, pixels.data().data()) == MagickFalse ||
            MagickRotateImage(wand, background, kDegrees) == MagickFalse) {
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick rotate failed");
            break;
        }
        benchmark::DoNotOptimize(wand);
        DestroyMagickWand(wand);
    }
    DestroyPixelWand(background);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_WindowRotateCanvasTenLayers)
    ->Arg(1000)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_EngineRotateCanvasTenLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MagickRotateFlattened)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
