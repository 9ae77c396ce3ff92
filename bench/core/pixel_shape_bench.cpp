// The shape tools' pixel engines on large canvases: linear and radial
// gradients over 4096² (one thread and every worker) beside ImageMagick's
// "gradient:" and "radial-gradient:" pseudo-images of the same size in
// process, an anti-aliased 4000 × 3000 ellipse outline 20 pixels wide, and a
// paint-bucket fill of a 4096² layer. Each of ours paints a fresh empty (or
// uniform) layer that grows to the canvas, so the figures include the
// allocation the tools pay on the canvas.

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <cstdint>
#include <cstring>

#include "core/edit/flood_fill.h"
#include "core/edit/gradient_fill.h"
#include "core/edit/pixel_shapes.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace {

using velmor::Document;
using velmor::EditColor;
using velmor::EditOptions;
using velmor::GradientMethod;
using velmor::GradientOptions;
using velmor::Layer;
using velmor::LayerKind;
using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr int kSide = 4096;
// The id given to the layer on creation and passed to each drawing call, which finds its target by
// it.
constexpr std::uint64_t kLayer = 1;

// The layer is given a kind but no pixel buffer, so the drawing call that follows has to provide
// the storage itself.
Document empty_layer_document(int width, int height) {
    Document document(width, height, PixelFormat::rgb8());
    document.add_layer(Layer(kLayer, "Layer 1", LayerKind::pixel));
    return document;
}

// The same two colours that the ImageMagick runs name in their "black-white" sources.
EditOptions black_to_white() {
    EditOptions options;
    options.color = EditColor{0, 0, 0, 255};
    options.secondary_color = EditColor{255, 255, 255, 255};
    return options;
}

// Shared body of both gradient benchmarks. It reads the first benchmark argument, so each
// registration that leads here must supply one.
void run_gradient(benchmark::State& state, GradientMethod method) {
    GradientOptions gradient;
    gradient.method = method;
    gradient.single_threaded = state.range(0) == 1;
    const EditOptions options = black_to_white();
    // Linear corner to corner; radial from the corner out to half the side.
    const int end_x = method == GradientMethod::radial ? kSide / 2 : kSide - 1;
    // Radial runs from (0, 0) to (2048, 0), a radius of half the side; linear ends on the last
    // pixel, (4095, 4095).
    const int end_y = method == GradientMethod::radial ? 0 : kSide - 1;
    for (auto _ : state) {
        state.PauseTiming();
        Document document = empty_layer_document(kSide, kSide);
        state.ResumeTiming();
        const velmor::Rect area =
            velmor::draw_gradient(document, kLayer, 0, 0, end_x, end_y, options, gradient);
        benchmark::DoNotOptimize(area);
        state.PauseTiming();
        // Swapping in a 1 × 1 document frees the painted pixels while the clock is stopped; left
        // to the end of the scope, that release would be timed.
        document = Document(1, 1, PixelFormat::rgb8());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_VelmorLinearGradient(benchmark::State& state) { run_gradient(state, GradientMethod::linear); }
void BM_VelmorRadialGradient(benchmark::State& state) { run_gradient(state, GradientMethod::radial); }

void run_magick(benchmark::State& state, const char* source) {
    // One static for both gradient sources, so ImageMagick starts once whichever of them runs
    // first.
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    benchmark::DoNotOptimize(started);
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        // The size has to be set before the read, since a gradient pseudo-image has no dimensions
        // of its own and takes them from the wand.
        if (MagickSetSize(wand, kSide, kSide) == MagickFalse || MagickReadImage(wand, source) == MagickFalse) {
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick could not make the gradient");
            return;
        }
        benchmark::DoNotOptimize(wand);
        DestroyMagickWand(wand);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// With no direction given, ImageMagick runs this from top to bottom, while ours goes corner to
// corner.
void BM_MagickLinearGradient(benchmark::State& state) { run_magick(state, "gradient:black-white"); }
// ImageMagick centres this one by default, while ours starts in a corner: the canvas size is the
// same, the picture is not.
void BM_MagickRadialGradient(benchmark::State& state) { run_magick(state, "radial-gradient:black-white"); }

// The rectangle ends at 3990 and 2990, which leaves 10 pixels on every side of the 4000 × 3000
// canvas, half the outline's width.
void BM_VelmorEllipseStroke(benchmark::State& state) {
    EditOptions options;
    options.color = EditColor{255, 0, 0, 255};
    options.size = 20;
    for (auto _ : state) {
        state.PauseTiming();
        Document document = empty_layer_document(4000, 3000);
        state.ResumeTiming();
        const velmor::Rect changed =
            velmor::draw_ellipse(document, kLayer, velmor::Rect{10, 10, 3980, 2980}, options, false);
        benchmark::DoNotOptimize(changed);
    }
    // Counts the whole canvas, 12,000,000 pixels, not just those under the outline.
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}

// Every pixel of the template is the same grey, so a fill started in the middle can spread over
// the entire layer. The template is built once, outside the timing.
void BM_VelmorBucketFill(benchmark::State& state) {
    PixelBuffer uniform(kSide, kSide, PixelFormat::rgba8());
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const std::uint8_t bytes[4] = {200, 200, 200, 255};
            std::memcpy(uniform.pixel(x, y), bytes, 4);
        }
    }
    EditOptions options;
    options.color = EditColor{255, 0, 0, 255};
    // Does not affect how far this fill reaches, as no pixel differs from the one it starts on.
    options.tolerance = 32;
    for (auto _ : state) {
        state.PauseTiming();
        Document document(kSide, kSide, PixelFormat::rgb8());
        // Each pass starts from the grey template again; filling the previous result would mean
        // painting red over red.
        document.add_layer(Layer(kLayer, "Layer 1", PixelBuffer(uniform)));
        state.ResumeTiming();
        const velmor::Rect changed = velmor::flood_fill(document, kLayer, kSide / 2, kSide / 2, options);
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// Argument 1: one thread; 0: every worker.
BENCHMARK(BM_VelmorLinearGradient)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorRadialGradient)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// No argument here: run_magick does not read one, and the thread choice applies to our engine
// alone.
BENCHMARK(BM_MagickLinearGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickRadialGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorEllipseStroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorBucketFill)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
