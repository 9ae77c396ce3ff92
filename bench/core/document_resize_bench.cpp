// Resizing a 4096² RGBA8 document with the bicubic method to 2048² and to
// 8192² (resize_image_and_layers on a copy), beside libvips (vips_resize with
// its cubic kernel) and ImageMagick (MagickResizeImage with the Catmull-Rom
// filter, the same a = −0.5 cubic) doing the same scale of the same pixels in
// process, on every worker thread. Each side writes the whole result into
// memory; the documents share the source pixels, so a copy costs nothing.
// Debian's ImageMagick resource policy keeps large pixel caches on disk, which
// its 8192² figure includes.
//
// Ten such layers to 2048² three ways in one run: through the window's
// resize_document_image (the Image Size dialog's road: a thread of its own
// while the GUI thread waits with the busy canvas, then the swap and the
// canvas's reset), with the GUI thread's longest stall as the counter
// "longest_stall_ms"; through the bare engine; and libvips resizing the ten
// layers' pixels. The ten layers share one pixel buffer, which each side
// reads ten times. The window road runs with the busy overlay's usual delay
// (argument 1000, in ms) and with none (0): the wait runs events from its
// start either way.

#include <benchmark/benchmark.h>

#include <vips/vips.h>
#include <wand/MagickWand.h>

// After libvips: the framework's keyword macros would rename members of GLib's headers.
#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/edit/document_resize.h"
#include "core/edit/resample.h"
#include "core/model/document.h"
#include "vips_in_memory.h"
#include "window_road.h"

namespace {

using velmor::Document;
using velmor::Layer;
using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kSource = 4096;

// Smooth colour fields with varying alpha.
const PixelBuffer& source_pixels() {
    static const PixelBuffer pixels = [] {
        PixelBuffer p(kSource, kSource, PixelFormat::rgba8());
        for (int y = 0; y < kSource; ++y) {
            std::uint8_t* row = p.row(y).data();
            for (int x = 0; x < kSource; ++x) {
                row[x * 4 + 0] = static_cast<std::uint8_t>(x * 7 + y);
                row[x * 4 + 1] = static_cast<std::uint8_t>(y * 5 + (x >> 3));
                row[x * 4 + 2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
                row[x * 4 + 3] = static_cast<std::uint8_t>(128 + ((x + y) & 127));
            }
        }
        return p;
    }();
    return pixels;
}

const Document& source_document() {
    static const Document document = [] {
        Document d(kSource, kSource, PixelFormat::rgba8());
        Layer layer(1, "Layer", source_pixels());
        layer.set_bounds({0, 0, kSource, kSource});
        d.add_layer(std::move(layer));
        return d;
    }();
    return document;
}

void BM_VelmorResizeBicubic(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const Document& source = source_document();
    for (auto _ : state) {
        Document copy = source;
        if (!velmor::resize_image_and_layers(copy, side, side, velmor::ResampleMethod::bicubic)) {
            state.SkipWithError("resize refused");
            return;
        }
        benchmark::DoNotOptimize(copy.layers().front().pixels().data().data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_VipsResizeCubic(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    if (VIPS_INIT("bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const PixelBuffer& pixels = source_pixels();
    const double scale = static_cast<double>(side) / kSource;
    for (auto _ : state) {
        if (!velmor::bench::vips_in_memory(pixels.data().data(), pixels.data().size(), kSource, kSource, 4,
                                           [&](VipsImage* in, VipsImage** out) {
                                               return vips_resize(in, out, scale, "kernel", VIPS_KERNEL_CUBIC, nullptr);
                                           })) {
            state.SkipWithError("vips_resize failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_MagickResizeCatrom(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    benchmark::DoNotOptimize(started);
    const PixelBuffer& pixels = source_pixels();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (MagickConstituteImage(wand, kSource, kSource, "RGBA", CharPixel, pixels.data().data()) == MagickFalse ||
            MagickResizeImage(wand, static_cast<size_t>(side), static_cast<size_t>(side), CatromFilter, 1.0) ==
                MagickFalse) {
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick resize failed");
            return;
        }
        benchmark::DoNotOptimize(wand);
        DestroyMagickWand(wand);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

constexpr int kLayers = 10;
constexpr int kLayersTarget = 2048;

Document ten_layers() { return velmor::bench::layers_sharing(source_pixels(), kLayers); }

void BM_WindowResizeTenLayers(benchmark::State& state) {
    velmor::bench::run_window_road(
        state, "document_resize_bench", ten_layers(),
        [](velmor::ui::MainWindow& window, velmor::ui::DocumentSession& session) {
            return window.resize_document_image(session, kLayersTarget, kLayersTarget,
                                                velmor::ResampleMethod::bicubic, {});
        },
        [](const Document& document) { return document.width() == kLayersTarget; });
    state.SetItemsProcessed(state.iterations() * kLayers * kLayersTarget * kLayersTarget);
}

void BM_EngineResizeTenLayers(benchmark::State& state) {
    const Document source = ten_layers();
    for (auto _ : state) {
        Document copy = source;
        if (!velmor::resize_image_and_layers(copy, kLayersTarget, kLayersTarget, velmor::ResampleMethod::bicubic)) {
            state.SkipWithError("resize refused");
            return;
        }
        benchmark::DoNotOptimize(copy.layers().back().pixels().data().data());
    }
    state.SetItemsProcessed(state.iterations() * kLayers * kLayersTarget * kLayersTarget);
}

void BM_VipsResizeTenLayers(benchmark::State& state) {
    if (VIPS_INIT("bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const PixelBuffer& pixels = source_pixels();
    const double scale = static_cast<double>(kLayersTarget) / kSource;
    for (auto _ : state) {
        for (int i = 0; i < kLayers; ++i) {
            if (!velmor::bench::vips_in_memory(pixels.data().data(), pixels.data().size(), kSource, kSource, 4,
                                               [&](VipsImage* in, VipsImage** out) {
                                                   return vips_resize(in, out, scale, "kernel", VIPS_KERNEL_CUBIC,
                                                                      nullptr);
                                               })) {
                state.SkipWithError("vips_resize failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kLayers * kLayersTarget * kLayersTarget);
}

BENCHMARK(BM_VelmorResizeBicubic)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsResizeCubic)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickResizeCatrom)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowResizeTenLayers)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EngineResizeTenLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsResizeTenLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
