// The canvas's render cache on a 4096 × 4096 document of 16 layers: one
// 512 × 512 patch rendered and written into the cache (with its display
// mips), and a full background refresh from start to installed frame; and
// the deep renderer on a 16-bit 4096 × 4096 document, on one thread
// ("VELMOR_RENDER_SINGLE_THREADED") and on all worker threads.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

#include "bench_application.h"
#include "bench_noise_layer.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/deep_rect_renderer.h"
#include "ui/render/document_image.h"

namespace {

// Times two ways of refreshing a canvas's render cache, and one full render by the deep renderer.
// The source documents are built once, on first use. The canvas benchmarks work on a copy of the
// layered document, because the canvas is given a pointer to one that isn't const, and they fill
// the cache before the loop so that only refreshes are timed. The background refresh also has to
// run Qt's events itself while it waits for the new frame.
constexpr int kSide = 4096;
constexpr int kLayers = 16;

QApplication& application() { return velmor::bench::offscreen_application("canvas_cache_bench"); }

velmor::PixelBuffer noise_layer(std::uint32_t seed, bool opaque) {
    return velmor::bench::noise_layer(kSide, seed, opaque);
}

const velmor::Document& layered_document() {
    static const velmor::Document document = [] {
        velmor::Document d(kSide, kSide, velmor::PixelFormat::rgba8());
        for (int i = 0; i < kLayers; ++i) {
            // Only the bottom layer is asked to be opaque, and the seeds 1 to 16 give each layer
            // its own noise.
            d.add_pixel_layer("layer " + std::to_string(i), noise_layer(static_cast<std::uint32_t>(i + 1), i == 0));
        }
        return d;
    }();
    return document;
}

const velmor::Document& deep_document() {
    static const velmor::Document document = [] {
        const velmor::PixelFormat format{velmor::ColorMode::rgb, velmor::BitDepth::u16, 4};
        velmor::Document d(kSide, kSide, format);
        for (int layer = 0; layer < 4; ++layer) {
            velmor::PixelBuffer pixels(kSide, kSide, format);
            // One row of RGBA floats, overwritten for each y. The values stay between 0 and 255
            // although the document has 16 bits a channel; store_rgba_row puts them into the
            // buffer's format.
            std::vector<float> row(static_cast<std::size_t>(kSide) * 4);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    float* p = &row[static_cast<std::size_t>(x) * 4];
                    p[0] = static_cast<float>((x * 7 + y + layer * 31) % 256);
                    p[1] = static_cast<float>((y * 3 + layer) % 256);
                    p[2] = static_cast<float>((x ^ y) % 256);
                    // The bottom layer is fully opaque, while those above have an alpha from 128
                    // to 255 (x + y = 200 gives 128 + 72 = 200), so nearly all of their pixels
                    // need real blending.
                    p[3] = layer == 0 ? 255.0f : static_cast<float>(128 + (x + y) % 128);
                }
                velmor::store_rgba_row(pixels, y, 0, kSide, velmor::DeepDomain::display, row);
            }
            d.add_pixel_layer("deep " + std::to_string(layer), pixels);
        }
        return d;
    }();
    return document;
}

void BM_CanvasPatch512(benchmark::State& state) {
    application();
    // Declared before the canvas, so it is destroyed after it; the canvas is given its address.
    velmor::Document document = layered_document();
    velmor::ui::CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.ensure_render_cache();
    canvas.set_zoom(0.125);  // three display levels to carry each patch down
    (void)canvas.display_image_for_zoom();
    int offset = 0;
    for (auto _ : state) {
        // The remainder is taken by 3584, which is 7 * 512, so x steps through 0, 512 and so on up
        // to 3072 and then starts again. Every patch stays inside the 4096 pixels.
        const QRect rect((offset * 512) % (kSide - 512), 1024, 512, 512);
        canvas.refresh_render_cache_rect(rect);
        ++offset;
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_CanvasPatch512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CanvasBackgroundRefresh(benchmark::State& state) {
    application();
    velmor::Document document = layered_document();
    velmor::ui::CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.ensure_render_cache();
    for (auto _ : state) {
        // The count must be read before the refresh starts. Read afterwards, it might already
        // include the new frame, and the wait below would not see it change.
        const int installed = canvas.render_cache_diagnostics().full_refreshes;
        canvas.document_changed();
        canvas.start_async_render_cache_refresh();
        while (canvas.render_cache_diagnostics().full_refreshes == installed) {
            // The 5 is an upper limit in milliseconds for one call, not a pause: the call returns
            // at once when no events are pending, and the loop then checks the count again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // iterations() comes first and is 64 bits wide, so the whole product is computed in 64 bits;
    // each iteration adds 16,777,216 pixels.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_CanvasBackgroundRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeepRender16(benchmark::State& state) {
    const bool single = state.range(0) == 1;
    if (single) {
        setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    } else {
        // Cleared explicitly, so that a value inherited from the shell can't turn the run on all
        // threads into a run on one.
        unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    }
    const velmor::Document& document = deep_document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::render_document_rect_deep(document, {0, 0, kSide, kSide}, false, nullptr,
                                                                      velmor::ui::kNoStrokePatchWindows));
    }
    // Removed again so that the setting doesn't carry over to benchmarks that run later in this
    // process.
    unsetenv("VELMOR_RENDER_SINGLE_THREADED");
    state.SetLabel(single ? "one thread" : "all threads");
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
// The run on one thread comes first. Real time is needed for the comparison, since the default CPU
// time covers the main thread and would miss work done on the others.
BENCHMARK(BM_DeepRender16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
