// Perspective Planes: a 2048 × 2048 image rendered through a plane that
// covers a 4096 × 4096 canvas, beside ImageMagick's -distort Perspective of
// the same size and corners in process; a 200-dab clone stroke with a brush
// of 300 plane units; and an accepted result (edits over 2048 × 2048)
// written back into a 4096 × 4096 layer through the window's
// apply_perspective_edits.

#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>

#include <cmath>
#include <cstdint>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/perspective/perspective_canvas.h"
#include "ui/window/main_window.h"
#include "ui/window/perspective/perspective_planes_command.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;
using velmor::PlaneQuad;

constexpr int kImage = 2048;
// The ImageMagick run spells this size out again in its viewport string, so a change here has to
// be repeated there.
constexpr int kCanvas = 4096;
// A wall seen at an angle, its corners near the canvas's corners.
constexpr PlaneQuad kCorners{{{40.0, 120.0}, {4050.0, 10.0}, {3900.0, 4080.0}, {90.0, 3800.0}}};

// Fills an opaque RGBA8 image whose channels wrap modulo 256. At x = 100, y = 10 red is 710 − 512
// = 198, green is 50 + 12 = 62 and blue is 100 ^ 10 = 110. The content depends on position alone,
// so every call with the same size gives the same pixels.
[[nodiscard]] PixelBuffer smooth_pixels(int width, int height) {
    PixelBuffer p(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p.row(y).data();
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(x * 7 + y);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y * 5 + (x >> 3));
            row[x * 4 + 2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
            row[x * 4 + 3] = 255;
        }
    }
    return p;
}

// Built on the first call and kept for the rest of the process, so both renderers read the same
// source pixels.
[[nodiscard]] const PixelBuffer& image() {
    static const PixelBuffer pixels = smooth_pixels(kImage, kImage);
    return pixels;
}

// Dereferences the result directly, which relies on kCorners being a quad that plane_geometry can
// solve; new corners must keep that true.
[[nodiscard]] velmor::PlaneGeometry plane() {
    return *velmor::plane_geometry(kCorners, velmor::default_perspective_camera(kCanvas, kCanvas));
}

// Geometry, sampler and fill mapping are set up once before the loop, so a pass covers the
// target's allocation, its clearing and the render.
void BM_VelmorRenderThroughPlane(benchmark::State& state) {
    const velmor::PlaneGeometry geometry = plane();
    const velmor::PerspectiveSampler sampler(image());
    const velmor::Homography fill = velmor::fill_plane_from_image(geometry, kImage, kImage);
    for (auto _ : state) {
        PixelBuffer target(kCanvas, kCanvas, PixelFormat::rgba8());
        target.clear(0);
        benchmark::DoNotOptimize(velmor::render_perspective_image(target, velmor::Homography{},
                                                                  {0, 0, kCanvas, kCanvas}, geometry, sampler, fill,
                                                                  255));
        benchmark::DoNotOptimize(target.data().data());
    }
    // Counts the canvas's 16,777,216 pixels, not the image's 4,194,304; the ImageMagick run counts
    // the same way, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kCanvas * kCanvas);
}

void BM_MagickDistortPerspectivePlane(benchmark::State& state) {
    // The library calls a benchmark function several times while it settles the iteration count;
    // the static keeps the start-up to one per process.
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    benchmark::DoNotOptimize(started);
    // Four control points, each as source x, y then target x, y. The image's corners go round in
    // the order of kCorners, so the second pair sends (2048, 0) to (4050, 10).
    const double arguments[16] = {0,       0,       kCorners[0].x, kCorners[0].y, kImage,  0,
                                  kCorners[1].x, kCorners[1].y, kImage,  kImage,  kCorners[2].x, kCorners[2].y,
                                  0,       kImage,  kCorners[3].x, kCorners[3].y};
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        // The answer is the method before, undefined on a new image: nothing to check.
        const bool constituted = MagickConstituteImage(wand, kImage, kImage, "RGBA", CharPixel,
                                                       image().const_bytes().data()) != MagickFalse;
        (void)MagickSetImageVirtualPixelMethod(wand, TransparentVirtualPixelMethod);
        // The viewport has to be set before the distortion reads it: without it the result would
        // keep the image's 2048 × 2048 size instead of covering the canvas. A failed step
        // short-circuits the rest.
        if (!constituted || MagickSetImageArtifact(wand, "distort:viewport", "4096x4096+0+0") == MagickFalse ||
            MagickDistortImage(wand, PerspectiveDistortion, 16, arguments, MagickFalse) == MagickFalse) {
            // The wand belongs to this pass, so the early exit has to free it too.
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick distort failed");
            return;
        }
        benchmark::DoNotOptimize(wand);
        DestroyMagickWand(wand);
    }
    state.SetItemsProcessed(state.iterations() * kCanvas * kCanvas);
}

void BM_CloneStroke200Dabs(benchmark::State& state) {
    const velmor::PlaneGeometry geometry = plane();
    velmor::PerspectiveCanvas canvas(smooth_pixels(kCanvas, kCanvas), {0, 0, kCanvas, kCanvas}, kCanvas, kCanvas);
    velmor::PerspectiveStrokeSetup setup;
    setup.mode = 0;
    setup.target = geometry;
    setup.source = geometry;
    setup.size = 300;
    setup.hardness = 50;
    setup.opacity = 100;
    setup.source_offset = {-400, -300};
    // 45 plane units. The circle below is sized from it: 45.0045 / (2 sin(π/200)) gives a radius
    // of about 1433, and the factor 1.0001 keeps rounding from dropping a chord below the spacing.
    const double spacing = setup.size * 0.15;
    for (auto _ : state) {
        canvas.begin_stroke(setup);
        // 200 dabs round a circle on the plane, its chords a hair over one spacing.
        const double radius = spacing * 1.0001 / (2.0 * std::sin(M_PI / 200.0));
        for (int i = 0; i < 200; ++i) {
            // i stops at 199, one step short of the full turn, so the starting point is not
            // visited twice.
            const double a = 2.0 * M_PI * i / 200.0;
            benchmark::DoNotOptimize(canvas.stroke_to({geometry.width / 2 + radius * std::cos(a),
                                                       geometry.height / 2 + radius * std::sin(a)}));
        }
        // The change is kept because revert needs it to undo the stroke, which happens with the
        // clock stopped.
        const velmor::PerspectiveCanvas::Change change = canvas.end_stroke();
        benchmark::DoNotOptimize(change.tiles.size());
        // Every stroke starts from the same pixels.
        state.PauseTiming();
        (void)canvas.revert(change);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}

void BM_ApplyPerspectiveEdits(benchmark::State& state) {
    velmor::bench::BenchWindow bench("perspective_bench");
    velmor::Document document(kCanvas, kCanvas, PixelFormat::rgba8());
    // Taken before the document is moved into the window; afterwards the id is the handle by which
    // the edits find the layer.
    const std::uint64_t id = document.allocate_layer_id();
    document.layers().emplace_back(id, "Wall", smooth_pixels(kCanvas, kCanvas));
    document.set_active_layer(id);
    bench.window->add_document_session(std::move(document), QStringLiteral("Wall"), QString(), QString(),
                                       velmor::ui::MainWindow::SessionActivation::activate, {});
    // The rectangle runs from 1000 up to 3048 on both axes, inside the 4096 layer, and its size
    // matches the pixel buffer's.
    const std::optional<std::pair<PixelBuffer, velmor::Rect>> edits =
        std::pair{smooth_pixels(kImage, kImage), velmor::Rect{1000, 1000, kImage, kImage}};
    // Nothing is reset between passes: each call hands over the same edits, to the document as the
    // earlier calls left it.
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::apply_perspective_edits(*bench.window, id, edits, nullptr, true,
                                                                     QStringLiteral("Perspective Planes"), false));
    }
    // Counts the whole layer, although the edits cover a quarter of it.
    state.SetItemsProcessed(state.iterations() * kCanvas * kCanvas);
}

// Wall-clock time, because the default CPU time covers the benchmark's own thread and would miss
// work done on others.
BENCHMARK(BM_VelmorRenderThroughPlane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickDistortPerspectivePlane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloneStroke200Dabs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyPerspectiveEdits)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
