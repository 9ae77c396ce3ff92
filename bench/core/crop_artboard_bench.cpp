// The crop commits on whole documents: an 8000 × 6000 RGBA8 layer cropped
// to a box turned by 30° (crop_document with an angle) beside libvips
// rotating the same pixels by 30° and cropping the same box out of the
// result, and a 4000 × 3000 perspective crop (perspective_crop_document)
// beside ImageMagick's -distort Perspective of the same corners in process.
// Each side writes its whole result into memory. Then the artboard overlay:
// one paint of the frames, labels, handles and "+" buttons of 20 artboards
// over a 1920 × 1080 canvas, and one artboard move (one undo step, its 50
// layers shifted) through the window's command.

#include <benchmark/benchmark.h>

#include <vips/vips.h>
#include <wand/MagickWand.h>

#include <cmath>
#include <cstdint>

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

#include "bench_window.h"
#include "core/edit/artboards.h"
#include "core/edit/document_crop.h"
#include "core/edit/perspective_crop.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "vips_in_memory.h"

namespace {

using velmor::Document;
using velmor::EditColor;
using velmor::Layer;
using velmor::PixelBuffer;
using velmor::PixelFormat;

constexpr double kTurn = 30.0;
// The box's centre is (1500 + 2500, 1200 + 1800) = (4000, 3000), the centre of the 8000 × 6000
// picture, and the libvips side relies on this to find the same box. Turned by 30°, its corners
// reach about 3065 across and 2809 down from there, so it stays inside the picture.
constexpr velmor::Rect kTurnedBox{1500, 1200, 5000, 3600};

[[nodiscard]] PixelBuffer smooth_pixels(int width, int height) {
    PixelBuffer p(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p.row(y).data();
        for (int x = 0; x < width; ++x) {
            // The cast keeps the low eight bits, so the ramps wrap: x = 40, y = 0 gives 280,
            // stored as 24.
            row[x * 4 + 0] = static_cast<std::uint8_t>(x * 7 + y);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y * 5 + (x >> 3));
            row[x * 4 + 2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
            row[x * 4 + 3] = 255;
        }
    }
    return p;
}

// The same picture in two forms: bare pixels to hand to the other libraries, and a one-layer
// document for our own crops.
struct Source {
    PixelBuffer pixels;
    Document document;
};

// Both pictures are built on the first call, whichever size is asked for, and then kept for the
// whole run; callers fetch them before their timed loop. Any size other than 8000 × 6000 returns
// the 4000 × 3000 one, so a new size needs its own entry here.
[[nodiscard]] const Source& source(int width, int height) {
    static const Source large = [] {
        Source s{smooth_pixels(8000, 6000), Document(8000, 6000, PixelFormat::rgba8())};
        Layer layer(1, "Layer", s.pixels);
        layer.set_bounds({0, 0, 8000, 6000});
        s.document.add_layer(std::move(layer));
        return s;
    }();
    static const Source medium = [] {
        Source s{smooth_pixels(4000, 3000), Document(4000, 3000, PixelFormat::rgba8())};
        Layer layer(1, "Layer", s.pixels);
        layer.set_bounds({0, 0, 4000, 3000});
        s.document.add_layer(std::move(layer));
        return s;
    }();
    return width == 8000 && height == 6000 ? large : medium;
}

// A skewed area inside the 4000 × 3000 picture and the upright size it becomes.
constexpr velmor::PerspectiveQuad kQuad{300, 250, 3700, 400, 3500, 2800, 450, 2650};
// The viewport text in BM_MagickDistortPerspective spells out this size again, so the two must
// change together.
constexpr int kQuadWidth = 3300;
constexpr int kQuadHeight = 2400;

void BM_VelmorTurnedCrop(benchmark::State& state) {
    const Source& s = source(8000, 6000);
    for (auto _ : state) {
        // The crop changes the document in place and the source is shared between benchmarks, so
        // each iteration works on its own copy, made inside the timing.
        Document copy = s.document;
        if (!velmor::crop_document(copy, kTurnedBox, kTurn, EditColor{255, 255, 255, 255})) {
            state.SkipWithError("crop refused");
            return;
        }
        benchmark::DoNotOptimize(copy.layers().front().pixels().data().data());
    }
    // Items are pixels of the result, 5000 × 3600 = 18 million per iteration, counted the same way
    // on the libvips side so that the rates compare.
    state.SetItemsProcessed(state.iterations() * kTurnedBox.width * kTurnedBox.height);
}

void BM_VipsRotateAndCrop(benchmark::State& state) {
    if (VIPS_INIT("bench") != 0) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const Source& s = source(8000, 6000);
    for (auto _ : state) {
        if (!velmor::bench::vips_in_memory(
                s.pixels.data().data(), s.pixels.data().size(), 8000, 6000, 4, [](VipsImage* in, VipsImage** out) {
                    VipsImage* turned = nullptr;
                    // Turning the box by 30° and setting the result upright equals turning the
                    // picture by -30° beneath an upright box, hence the minus sign.
                    if (vips_rotate(in, &turned, -kTurn, nullptr) != 0) {
                        return -1;
                    }
                    // The turned picture grows about its centre; the box keeps its centre.
                    const int left = (turned->Xsize - kTurnedBox.width) / 2;
                    // The turned picture measures about 9928 × 9196, which puts the box near left
                    // 2464 and top 2798.
                    const int top = (turned->Ysize - kTurnedBox.height) / 2;
                    const int status = vips_crop(turned, out, left, top, kTurnedBox.width, kTurnedBox.height, nullptr);
                    // Drops only our own reference; the cropped image holds one to its input for
                    // as long as it needs it. The status is kept first so that this also runs when
                    // the crop fails.
                    g_object_unref(turned);
                    return status;
                })) {
            state.SkipWithError("vips_rotate or vips_crop failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTurnedBox.width * kTurnedBox.height);
}

void BM_VelmorPerspectiveCrop(benchmark::State& state) {
    const Source& s = source(4000, 3000);
    for (auto _ : state) {
        Document copy = s.document;
        if (!velmor::perspective_crop_document(copy, kQuad, kQuadWidth, kQuadHeight, EditColor{255, 255, 255, 255})) {
            state.SkipWithError("perspective crop refused");
            return;
        }
        benchmark::DoNotOptimize(copy.layers().front().pixels().data().data());
    }
    state.SetItemsProcessed(state.iterations() * kQuadWidth * kQuadHeight);
}

void BM_MagickDistortPerspective(benchmark::State& state) {
    // A static initialiser starts the library once per process, however often the benchmark
    // function is entered, and outside the timed loop.
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    benchmark::DoNotOptimize(started);
    const Source& s = source(4000, 3000);
    // Four groups of source x, y and target x, y, clockwise from the top left: the third sends
    // (3500, 2800) to (3300, 2400).
    const double arguments[16] = {kQuad[0], kQuad[1], 0,          0,           kQuad[2], kQuad[3], kQuadWidth, 0,
                                  kQuad[4], kQuad[5], kQuadWidth, kQuadHeight, kQuad[6], kQuad[7], 0,          kQuadHeight};
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        // The order matters: the viewport has to be set before the distortion reads it. Without
        // it, and with best fit off, the result would keep the input's 4000 × 3000 size. The chain
        // stops at the first failing call, and the wand is destroyed on that path too.
        if (MagickConstituteImage(wand, 4000, 3000, "RGBA", CharPixel, s.pixels.data().data()) == MagickFalse ||
            MagickSetImageArtifact(wand, "distort:viewport", "3300x2400+0+0") == MagickFalse ||
            MagickDistortImage(wand, PerspectiveDistortion, 16, arguments, MagickFalse) == MagickFalse) {
            DestroyMagickWand(wand);
            state.SkipWithError("ImageMagick distort failed");
            return;
        }
        benchmark::DoNotOptimize(wand);
        DestroyMagickWand(wand);
    }
    state.SetItemsProcessed(state.iterations() * kQuadWidth * kQuadHeight);
}

constexpr int kBoards = 20;
constexpr int kMovedLayers = 50;

// 20 white artboards of 700 × 250 in four rows of five on a 4000 × 1200 document.
velmor::Document artboard_grid() {
    velmor::Document document(4000, 1200, velmor::PixelFormat::rgba8());
    for (int i = 0; i < kBoards; ++i) {
        // Five columns 800 apart and rows 300 apart: board 7 sits at (1600, 300), and the last
        // ends at (3900, 1150), inside the document.
        const velmor::Rect bounds{(i % 5) * 800, (i / 5) * 300, 700, 250};
        document.layers().push_back(velmor::make_artboard_group(document.allocate_layer_id(),
                                                                "Artboard " + std::to_string(i + 1), bounds,
                                                                velmor::ArtboardBackground::white, {}));
    }
    document.set_active_layer(document.layers().front().id());
    return document;
}

void BM_ArtboardOverlayPaint(benchmark::State& state) {
    (void)velmor::bench::offscreen_application("crop_artboard_bench");
    // The canvas is given a pointer to this document, so the document is declared first and
    // destroyed after it.
    velmor::Document document = artboard_grid();
    velmor::ui::CanvasWidget canvas;
    canvas.resize(1920, 1080);
    canvas.set_document(&document);
    canvas.set_tool(velmor::ui::CanvasTool::Artboard);
    // At this zoom the document covers 1800 × 540 of the 1920 × 1080 canvas, so all the boards are
    // in view once it is centred.
    canvas.set_zoom(0.45);
    canvas.center_document_in_view();
    // Done ahead of the loop, which then times only the overlay.
    canvas.ensure_render_cache();
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        canvas.draw_artboard_overlay(painter);
        // Ends the painting inside the iteration, before the image's bits are read.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kBoards);
}

void BM_ArtboardMoveWith50Layers(benchmark::State& state) {
    velmor::bench::BenchWindow bench("crop_artboard_bench");
    velmor::Document document(3000, 2000, velmor::PixelFormat::rgba8());
    velmor::Layer board =
        velmor::make_artboard_group(document.allocate_layer_id(), "Artboard 1", velmor::Rect{100, 100, 2800, 1800},
                                    velmor::ArtboardBackground::white, {});
    for (int i = 0; i < kMovedLayers; ++i) {
        velmor::PixelBuffer pixels(200, 200, velmor::PixelFormat::rgba8());
        pixels.clear(static_cast<std::uint8_t>(40 + i));
        velmor::Layer layer(document.allocate_layer_id(), "Layer " + std::to_string(i + 1), std::move(pixels));
        // Ten columns by five rows: the last layer starts at (2530, 1500) and ends at (2730,
        // 1700), within the board.
        layer.set_bounds(velmor::Rect{100 + (i % 10) * 270, 100 + (i / 10) * 350, 200, 200});
        board.add_child(std::move(layer));
    }
    // Read before the board is moved into the document, as the moved-from layer should not be
    // asked for it.
    const std::uint64_t id = board.id();
    document.layers().push_back(std::move(board));
    document.set_active_layer(id);
    // The window takes the document over here, so the loop reaches it through the window and not
    // through the local variable.
    bench.window->add_document_session(std::move(document), QStringLiteral("Artboards"), QString(), QString(),
                                       velmor::ui::MainWindow::SessionActivation::activate, {});
    // Even steps move by 10 and odd ones by -10, so the board's right edge swings between 2900 and
    // 2910 in a document 3000 wide.
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so that the canvas never has to grow.
        bench.window->move_artboard(id, QPoint((step++ % 2) == 0 ? 10 : -10, 0), false, false, false);
        benchmark::DoNotOptimize(bench.window->document().width());
    }
    // Items are moved layers, so the rate reads as layers per second, not moves.
    state.SetItemsProcessed(state.iterations() * kMovedLayers);
}

// Wall-clock time is used because the CPU time of the calling thread would leave out work done on
// other threads, such as libvips's workers.
BENCHMARK(BM_VelmorTurnedCrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsRotateAndCrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VelmorPerspectiveCrop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MagickDistortPerspective)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArtboardOverlayPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArtboardMoveWith50Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
